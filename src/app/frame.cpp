// One frame of the main window: theme check, top bar, central panel, windows.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/fonts.hpp"
#include "app/glyphs.hpp"
#include "app/info_windows.hpp"
#include "app/jobs.hpp"
#include "app/panels.hpp"
#include "app/shortcuts.hpp"
#include "app/synonyms_window.hpp"
#include "app/theme.hpp"
#include "app/ui.hpp"
#include "core/actions/mapping.hpp"
#include "core/actions/settings.hpp"
#include "core/actions/template.hpp"
#include "core/files/file_util.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

namespace {

// Both panels are fixed parts of the window; floating windows stay in front of them.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

struct TopButton {
    std::string_view glyph;
    std::string_view id;
    std::string hover;
    bool* flag;
};

// Returns the bar's height.
float draw_top_bar(AppState& state, const Texts& t) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImFont* title_font = heading_font();
    const float title_height = title_font != nullptr ? title_font->FontSize : ImGui::GetFontSize();
    const float button_height = ImGui::GetFrameHeight();
    const float row = std::max(title_height, button_height);
    const float height = row + 2.0f * style.WindowPadding.y;

    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(view->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(view->WorkSize.x, height));
    ImGui::Begin("top_panel", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const float top = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(top + (row - title_height) / 2.0f);
    ui::heading(t.app_title);

    // Listed from the right edge leftwards.
    const TopButton buttons[] = {
        {"ℹ", "about_button", std::string(t.about), &state.show_about},
        {"📖", "guide_button", std::string(t.guide) + "\n" + std::string(t.shortcut_guide), &state.show_guide},
        {"⚙", "settings_button", std::string(t.settings), &state.show_settings},
        {"✎", "synonyms_button", std::string(t.synonyms_title), &state.show_synonyms}};
    float right = ImGui::GetWindowContentRegionMax().x;
    for (const TopButton& b : buttons) {
        right -= ImGui::CalcTextSize(display_text(b.glyph).c_str()).x + 2.0f * style.FramePadding.x;
        ImGui::SetCursorPos(ImVec2(right, top + (row - button_height) / 2.0f));
        // Only ever sets: an open window stays open.
        if (ui::button(b.glyph, b.id)) *b.flag = true;
        ui::hover_text(b.hover);
        right -= style.ItemSpacing.x;
    }
    ImGui::End();
    return height;
}

void apply_mapping_edit(AppState& state, std::size_t source, const MappingEdit& edit) {
    switch (edit.kind) {
        case MappingEdit::Kind::set_slot:
            set_mapping_slot(state, source, edit.row, edit.slot, edit.column);
            break;
        case MappingEdit::Kind::add_slot:
            add_mapping_slot(state, source, edit.row);
            break;
        case MappingEdit::Kind::remove_slot:
            remove_mapping_slot(state, source, edit.row, edit.slot);
            break;
        case MappingEdit::Kind::undo:
            undo_mapping_edit(state, source);
            break;
        case MappingEdit::Kind::redo:
            redo_mapping_edit(state, source);
            break;
        case MappingEdit::Kind::set_role:
            set_column_role(state, edit.header, edit.role);
            break;
    }
}

void draw_mapping_area(AppState& state, WindowState& windows, const Texts& t) {
    if (!state.selected_source) {
        if (!state.sources.empty()) ui::text(t.select_file_hint);
        return;
    }
    const std::size_t index = *state.selected_source;
    if (index >= state.sources.size()) return;  // a stale selection counts as none
    ui::separator();
    ui::heading_fitted(std::string(t.mapping_for) + " ", display_file_name(state.sources[index].path));
    ui::space(5.0f);
    fit_column_samples(state, index);
    ui::begin_scroll_area("mapping_scroll", 400.0f);
    const std::vector<MappingEdit> edits = draw_mapping_editor(state, index, windows.column_find, t);
    ui::end_scroll_area("mapping_scroll");
    for (const MappingEdit& edit : edits) apply_mapping_edit(state, index, edit);
}

// The whole log, one line each, as the clipboard gets it.
std::string log_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

void draw_log_section(AppState& state, const Texts& t) {
    ui::separator();
    if (state.log_news) ImGui::SetNextItemOpen(true);
    state.log_news = false;
    if (ui::collapsing_header(t.log_title, "log_section")) {
        if (ui::button(t.copy_button, "log_copy")) ImGui::SetClipboardText(log_text(state.log_lines).c_str());
        ui::begin_scroll_area("log_scroll", 200.0f);
        // Long runs log a line per skipped row; only the visible ones are drawn.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(state.log_lines.size()));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                ui::text(state.log_lines[static_cast<std::size_t>(i)]);
        ui::end_scroll_area("log_scroll");
    }
    ui::space(10.0f);
}

void draw_preview_section(AppState& state, const Texts& t) {
    ui::separator();
    if (state.preview_news) ImGui::SetNextItemOpen(true);
    state.preview_news = false;
    if (ui::collapsing_header(t.preview_title, "preview_section"))
        draw_preview_grid(*state.preview, state.preview_as_exported, t);
    ui::space(10.0f);
}

// Between the top bar and the status strip; scrolls when its content is taller.
void draw_central_panel(AppState& state, Services& services, const Texts& t, float top, bool editable) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(view->WorkPos.x, view->WorkPos.y + top));
    ImGui::SetNextWindowSize(
        ImVec2(view->WorkSize.x, std::max(0.0f, view->WorkSize.y - top - status_strip_height())));
    ImGui::Begin("central_panel", nullptr, kPanelFlags);

    ui::space(10.0f);
    ui::begin_framed_group();
    ImGui::BeginDisabled(!editable);
    draw_input_area(state, services, t, editable);
    ImGui::EndDisabled();
    ui::end_framed_group();
    ui::space(15.0f);
    ImGui::BeginDisabled(!editable);
    draw_mapping_area(state, services.windows, t);
    ImGui::EndDisabled();
    ui::space(20.0f);
    ui::begin_centered_row("action_row");
    draw_action_row(state, services, t, editable);
    ui::end_centered_row("action_row");
    ui::space(15.0f);
    if (!state.log_lines.empty()) draw_log_section(state, t);
    if (state.show_preview && state.preview) draw_preview_section(state, t);
    // News for a section that is not shown is no news once it is.
    state.log_news = state.preview_news = false;

    ImGui::End();
}

// Escape goes to a popup or a text field that had the keyboard in the last frame (the toolkit
// has already closed or left it by now); otherwise it closes the focused small window.
void close_focused_window(AppState& state, const Services& services, const Texts& t) {
    if (services.keyboard_taken || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return;
    const ImGuiWindow* focused = GImGui->NavWindow != nullptr ? GImGui->NavWindow->RootWindow : nullptr;
    if (focused == nullptr) return;
    const std::pair<std::string_view, bool*> windows[] = {{t.settings_title, &state.show_settings},
                                                          {t.about_title, &state.show_about},
                                                          {t.guide, &state.show_guide},
                                                          {t.synonyms_title, &state.show_synonyms}};
    for (const auto& [title, flag] : windows)
        if (*flag && focused == ImGui::FindWindowByName(label_text(title).c_str())) *flag = false;
}

// Every header and file name loaded, also those not in view yet, so that the characters a load
// brings come into the atlas together rather than one scrolled row at a time.
void want_loaded_glyphs(const AppState& state) {
    for (const std::string& header : state.template_.headers) want_glyphs(header);
    for (const SourceWorkbook& source : state.sources) {
        want_glyphs(display_file_name(source.path));
        for (const std::string& header : source.layout().headers) want_glyphs(header);
    }
}

}  // namespace

void frame(AppState& state, Services& services) {
    // Work that ended since the last frame is applied before anything is drawn from the state.
    services.jobs.poll();
    const bool editable = may_edit(services);
    if (state.theme != state.applied_theme) {
        state.applied_theme = state.theme;
        apply_theme(state.theme);
    }
    const Texts& t = texts_for(state.language);
    want_loaded_glyphs(state);
    const float top = draw_top_bar(state, t);
    if (shortcut_pressed(Shortcut::guide, editable)) state.show_guide = !state.show_guide;
    close_focused_window(state, services, t);
    draw_central_panel(state, services, t, top, editable);
    draw_status_strip(state, services, t, kPanelFlags);
    // A failed write is not reported; the settings stay in effect for this run.
    if (state.show_settings && draw_settings_window(&state.show_settings, state.language, state.theme, t))
        (void)save_settings(state, services.paths);
    if (state.show_about) draw_about_window(&state.show_about, t, services.links, services.paths.folder);
    if (state.show_guide) draw_guide_window(&state.show_guide, state.language, t);
    if (state.show_synonyms)
        draw_synonyms_window(state, services.windows.synonyms, services.paths.mapping_config, t);
    draw_close_question(services, t);
    services.keyboard_taken = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup) ||
                              ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive();
}

}  // namespace korvalen::app
