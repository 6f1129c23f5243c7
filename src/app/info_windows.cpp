// The three small windows of the top bar: Settings, About, Guide.
#include "app/info_windows.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "app/fonts.hpp"
#include "app/glyphs.hpp"
#include "app/guide_text.hpp"
#include "app/ui.hpp"
#include "core/files/file_util.hpp"
#include "core/settings.hpp"
#include "core/unicode.hpp"

namespace korvalen::app {

namespace {

// Points: each is used times the display scale.
constexpr float kMinContentWidth = 300.0f;
const ImVec2 kGridSpacing(20.0f, 10.0f);
const ImVec2 kGuideFirstSize(500.0f, 450.0f);
// The toolkit puts every new window at (60, 60), where the Guide would hide the whole
// Settings window; it starts lower and to the right so that both title bars stay in reach.
const ImVec2 kGuideFirstPos(100.0f, 100.0f);

ImVec2 scaled(ImVec2 points) {
    return ImVec2(points.x * font_scale(), points.y * font_scale());
}

// Sized by their content, never folded to the title bar.
constexpr ImGuiWindowFlags kFixedWindow =
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;

// The names of the languages are the same in every interface language.
struct LanguageEntry {
    Language value;
    std::string_view name;
};
constexpr std::array<LanguageEntry, 3> kLanguageEntries = {
    {{Language::German, "Deutsch"}, {Language::English, "English"}, {Language::Russian, "Russian"}}};

struct ThemeEntry {
    Theme value;
    std::string_view Texts::*name;
};
constexpr std::array<ThemeEntry, 3> kThemeEntries = {
    {{Theme::Light, &Texts::theme_light}, {Theme::Dark, &Texts::theme_dark}, {Theme::System, &Texts::theme_system}}};

std::string_view shown_language(Language language) {
    for (const LanguageEntry& e : kLanguageEntries)
        if (e.value == language) return e.name;
    return {};
}

std::string_view shown_theme(Theme theme, const Texts& t) {
    for (const ThemeEntry& e : kThemeEntries)
        if (e.value == theme) return t.*e.name;
    return {};
}

void min_content_width(float width) {
    const float padding = 2.0f * ImGui::GetStyle().WindowPadding.x;
    ImGui::SetNextWindowSizeConstraints(ImVec2(width * font_scale() + padding, 0.0f),
                                        ImVec2(FLT_MAX, FLT_MAX));
}

float text_width(std::string_view s) { return ImGui::CalcTextSize(display_text(s).c_str()).x; }

// Wide enough for the longest entry of either drop-down, and filling the row otherwise.
float combo_width(const Texts& t, float label_width) {
    float widest = 0.0f;
    for (const LanguageEntry& e : kLanguageEntries) widest = std::max(widest, text_width(e.name));
    for (const ThemeEntry& e : kThemeEntries) widest = std::max(widest, text_width(t.*e.name));
    const float needed = widest + 2.0f * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
    return std::max(needed, (kMinContentWidth - kGridSpacing.x) * font_scale() - label_width);
}

void draw_settings_grid(Language& language, Theme& theme, const Texts& t) {
    const float label_width = std::max(text_width(t.language_label), text_width(t.theme_label));
    const float width = combo_width(t, label_width);
    // Without borders a table puts one cell padding on each side of a cell.
    const ImVec2 spacing = scaled(kGridSpacing);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing.x / 2.0f, spacing.y / 2.0f));
    if (ImGui::BeginTable("settings_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ui::text(t.language_label);
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(width);
        if (ui::begin_combo("lang_combo", shown_language(language))) {
            for (const LanguageEntry& e : kLanguageEntries)
                if (ui::selectable(e.name, "lang_" + std::string(language_name(e.value)), e.value == language))
                    language = e.value;
            ui::end_combo();
        }

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ui::text(t.theme_label);
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(width);
        if (ui::begin_combo("theme_combo", shown_theme(theme, t))) {
            for (const ThemeEntry& e : kThemeEntries)
                if (ui::selectable(t.*e.name, "theme_" + std::string(theme_name(e.value)), e.value == theme))
                    theme = e.value;
            ui::end_combo();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace

bool draw_settings_window(bool* open, Language& language, Theme& theme, const Texts& t) {
    // The widgets work on copies that go back into the state once the window is drawn,
    // also in the frame in which its close button was clicked.
    Language local_language = language;
    Theme local_theme = theme;
    bool save = false;

    min_content_width(kMinContentWidth);
    if (ui::begin_window(t.settings_title, "settings_window", open, kFixedWindow)) {
        draw_settings_grid(local_language, local_theme, t);
        ui::space(15.0f);
        ui::begin_centered_row("save_row");
        save = ui::button(t.save_button, "save_button");
        ui::end_centered_row("save_row");
    }
    ui::end_window();

    language = local_language;
    theme = local_theme;
    if (save) *open = false;
    return save;
}

void draw_about_window(bool* open, const Texts& t, LinkOpener& links,
                       const std::filesystem::path& data_folder) {
    bool ok = false;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(view->Pos.x + view->Size.x / 2.0f, view->Pos.y + view->Size.y / 2.0f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    min_content_width(kMinContentWidth);
    if (ui::begin_window(t.about_title, "about_window", open, kFixedWindow | ImGuiWindowFlags_NoMove)) {
        ui::text(kVersionLine);
        ui::text(fill(t.data_folder_line, {sanitize_utf8(path_to_utf8(data_folder))}));
        ui::separator();
        ui::text(kAuthor);
        ui::space(4.0f);
        ui::text("Freiwillige Spenden / Donations:");
        // A link the system cannot open is ignored.
        if (ui::link("PayPal", "donation_link")) (void)links.open(kDonationUrl);
        ui::separator();
        ui::text("Haftungsausschluss / Disclaimer:");
        ui::text("As-is software. Use at your own risk.");
        ui::separator();
        ui::text(t.about_description);
        ui::space(10.0f);
        ok = ui::button("OK", "about_ok");
    }
    ui::end_window();
    if (ok) *open = false;
}

void draw_guide_window(bool* open, Language language, const Texts& t) {
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    const ImVec2 first = scaled(kGuideFirstPos);
    ImGui::SetNextWindowPos(ImVec2(origin.x + first.x, origin.y + first.y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(scaled(kGuideFirstSize), ImGuiCond_FirstUseEver);
    if (ui::begin_window(t.guide, "guide_window", open, ImGuiWindowFlags_NoCollapse)) {
        ImGui::BeginChild("guide_scroll");
        for (const GuideItem& item : guide_for(language)) {
            switch (item.kind) {
                case GuideItem::Kind::Heading: ui::heading(item.text); break;
                case GuideItem::Kind::Line: ui::wrapped_text(item.text); break;
                case GuideItem::Kind::Space: ui::space(item.height); break;
                case GuideItem::Kind::Separator: ui::separator(); break;
            }
        }
        ImGui::EndChild();
    }
    ui::end_window();
}

}  // namespace korvalen::app
