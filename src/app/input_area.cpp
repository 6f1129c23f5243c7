// The input area: the template panel above the source panel. The buttons ask the file dialogs,
// the combo boxes pick sheets, files dropped onto the window arrive here; all of them go
// through the core actions.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/fonts.hpp"
#include "app/glyphs.hpp"
#include "app/jobs.hpp"
#include "app/panels.hpp"
#include "app/shortcuts.hpp"
#include "app/ui.hpp"
#include "core/actions/common.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/files/file_util.hpp"
#include "core/state.hpp"

namespace korvalen::app {

namespace {

// Points.
constexpr float kMinWidth = 700.0f;
constexpr float kGap = 5.0f;
constexpr float kComboWidth = 220.0f;
constexpr float kRowFieldWidth = 48.0f;

// "supplier.csv (Windows-1251, ;)": a text file's name tells what was found in it.
std::string file_label(const std::filesystem::path& path, const std::optional<TextFormat>& text) {
    std::string label = display_file_name(path);
    if (text) label += " (" + describe_text_format(*text) + ")";
    return label;
}

// "Header row [6]" on the same line as what precedes it; gives the 0-based sheet row the user
// confirmed. Rows count from 1 in the field, as in Excel.
std::optional<std::uint32_t> header_row_field(std::string_view id, std::uint32_t header_row, const Texts& t) {
    ImGui::SameLine();
    ui::text(t.header_row_label);
    ui::hover_text(t.header_row_hint);
    ImGui::SameLine();
    const int shown = header_row < INT32_MAX ? static_cast<int>(header_row) + 1 : INT32_MAX;
    auto typed = ui::number_field(id, shown, kRowFieldWidth);
    ui::hover_text(t.header_row_hint);
    if (!typed || *typed < 1) return std::nullopt;
    return static_cast<std::uint32_t>(*typed - 1);
}

// "✅" when every template column has a source column (also with no columns at all), else "⚠".
std::string_view marker(const SourceWorkbook& source) {
    for (const MappingEntry& entry : source.layout().mapping)
        if (is_unmapped(entry)) return "⚠";
    return "✅";
}

// The template panel's place on screen in the last frame, kept by the toolkit between frames,
// so that a drop can be told apart from one elsewhere.
struct PanelRect {
    ImGuiID key;
    void store(ImVec2 min, ImVec2 max) const {
        ImGuiStorage* s = ImGui::GetStateStorage();
        s->SetFloat(key, min.x);
        s->SetFloat(key + 1, min.y);
        s->SetFloat(key + 2, max.x);
        s->SetFloat(key + 3, max.y);
    }
    bool contains(float x, float y) const {
        ImGuiStorage* s = ImGui::GetStateStorage();
        return x >= s->GetFloat(key, 1.0f) && y >= s->GetFloat(key + 1, 1.0f) && x <= s->GetFloat(key + 2, 0.0f) &&
               y <= s->GetFloat(key + 3, 0.0f);
    }
};

PanelRect template_rect() { return {ImGui::GetID("template_panel_rect")}; }

// The dialog gave nothing: a cancel changes nothing, a dialog that could not be shown says so.
void dialog_gave_nothing(AppState& state, const Services& services, const Texts& t) {
    if (services.dialogs.last_dialog_failed()) state.status_message = t.error_no_dialog;
}

// Dropped onto the template panel, the first file is the template; anywhere else, all are sources,
// added to the list when Shift was held. Files dropped while other work runs are ignored.
void take_dropped_files(AppState& state, Services& services, bool editable) {
    if (!services.dropped) return;
    DroppedFiles dropped = std::move(*services.dropped);
    services.dropped.reset();
    if (dropped.paths.empty() || !editable) return;
    if (template_rect().contains(dropped.x, dropped.y))
        start_load_template(state, services, dropped.paths.front());
    else if (dropped.shift)
        start_add_sources(state, services, std::move(dropped.paths));
    else
        start_load_sources(state, services, std::move(dropped.paths));
}

// A combo box of the workbook's sheets; gives the picked name when it differs from the shown one.
std::optional<std::string> sheet_combo(std::string_view id, const std::vector<std::string>& names,
                                       const std::string& shown) {
    std::optional<std::string> picked;
    ImGui::SetNextItemWidth(kComboWidth * font_scale());
    if (ui::begin_combo(id, shown)) {
        for (std::size_t j = 0; j < names.size(); ++j) {
            const std::string entry_id = std::string(id) + "_entry_" + std::to_string(j);
            if (ui::selectable(names[j], entry_id, names[j] == shown) && names[j] != shown) picked = names[j];
        }
        ui::end_combo();
    }
    return picked;
}

void draw_template_panel(AppState& state, Services& services, const Texts& t, bool editable) {
    ImGui::BeginGroup();
    // Labels sit on the same baseline as the framed widgets beside them.
    ImGui::AlignTextToFramePadding();
    ui::text(t.template_label);
    ImGui::SameLine();
    const bool load = ui::button(t.load_template_button, "load_template_button");
    ui::hover_text(t.shortcut_load_template);
    if (load || shortcut_pressed(Shortcut::load_template, editable)) {
        if (auto path = services.dialogs.open_file(workbook_filters()))
            start_load_template(state, services, *path);
        else
            dialog_gave_nothing(state, services, t);
    }
    const TemplateWorkbook& tmpl = state.template_;
    if (tmpl.path) {
        ImGui::AlignTextToFramePadding();
        ui::text("📄 " + file_label(*tmpl.path, tmpl.text));
        if (tmpl.sheet_names.size() >= 2) {
            ImGui::SameLine();
            if (auto sheet = sheet_combo("tmpl_sheet", tmpl.sheet_names, tmpl.sheet))
                start_switch_template_sheet(state, services, *sheet);
        }
        if (auto row = header_row_field("tmpl_header_row", tmpl.header_row, t))
            start_set_template_header_row(state, services, *row);
    }
    ImGui::EndGroup();
    // Wide enough to drop onto even when the panel holds little.
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    template_rect().store(min, ImVec2(std::max(max.x, min.x + kMinWidth * font_scale()), max.y));
}

void draw_source_panel(AppState& state, Services& services, const Texts& t, bool editable) {
    ImGui::AlignTextToFramePadding();
    ui::text(t.source_label);
    ImGui::SameLine();
    const bool load = ui::button(t.load_source_button, "load_source_button");
    ui::hover_text(t.shortcut_load_sources);
    ImGui::SameLine();
    const bool add = ui::button(t.add_source_button, "add_source_button");
    ui::hover_text(t.shortcut_add_sources);
    const bool replace = load || shortcut_pressed(Shortcut::load_sources, editable);
    if (replace || add || shortcut_pressed(Shortcut::add_sources, editable)) {
        std::vector<std::filesystem::path> paths = services.dialogs.open_files(workbook_filters());
        if (paths.empty())
            dialog_gave_nothing(state, services, t);
        else if (replace)
            start_load_sources(state, services, std::move(paths));
        else
            start_add_sources(state, services, std::move(paths));
    }
    if (state.sources.empty()) return;

    ui::text(std::to_string(state.sources.size()) + " " + std::string(t.files_loaded));
    // Sheets picked in this frame are read after every row is drawn.
    std::vector<std::pair<std::size_t, std::string>> switched;
    std::optional<std::pair<std::size_t, std::uint32_t>> header_row;
    std::optional<std::size_t> removed;
    for (std::size_t i = 0; i < state.sources.size(); ++i) {
        SourceWorkbook& source = state.sources[i];
        ImGui::AlignTextToFramePadding();
        ImGui::BeginDisabled(!editable);
        if (ui::button("➖", "source_remove_" + std::to_string(i))) removed = i;
        ImGui::EndDisabled();
        ui::hover_text(t.remove_source_hint);
        ImGui::SameLine();
        const std::string label =
            std::string(marker(source)) + " " + file_label(source.path, source.sheet().text);
        const float width = ImGui::CalcTextSize(display_text(label).c_str()).x;
        ImGui::AlignTextToFramePadding();
        if (ui::selectable(label, "source_row_" + std::to_string(i), state.selected_source == i, width))
            state.selected_source = i;
        if (source.sheet_names.size() >= 2) {
            ImGui::SameLine();
            // The picked name shows once its sheet is read.
            if (auto sheet =
                    sheet_combo("src_sheet_" + std::to_string(i), source.sheet_names, source.sheet().name))
                switched.emplace_back(i, std::move(*sheet));
        }
        if (auto row = header_row_field("src_header_row_" + std::to_string(i), source.sheet().header_row, t))
            header_row.emplace(i, *row);
    }
    // Positions change with a removal, so nothing else of this frame's rows is acted on then.
    if (removed) {
        remove_source(state, *removed);
        return;
    }
    start_switch_source_sheets(state, services, std::move(switched));
    if (header_row && !services.jobs.busy()) start_set_source_header_row(state, services, header_row->first, header_row->second);
}

}  // namespace

void draw_input_area(AppState& state, Services& services, const Texts& t, bool editable) {
    take_dropped_files(state, services, editable);
    if (editable) open_handed_files(state, services);
    ImGui::BeginGroup();
    draw_template_panel(state, services, t, editable);
    ui::space(kGap);
    draw_source_panel(state, services, t, editable);
    ImGui::Dummy(ImVec2(kMinWidth * font_scale(), 0.0f));
    ImGui::EndGroup();
}

}  // namespace korvalen::app
