// The input area: the template panel above the source panel. The buttons ask the file dialogs,
// the combo boxes pick sheets and a text file's encoding and delimiter, files dropped onto the
// window arrive here; all of them go through the core actions.
#include <imgui.h>

#include <algorithm>
#include <memory>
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
#include "core/workbook/text/code_pages.hpp"

namespace korvalen::app {

namespace {

// Points.
constexpr float kMinWidth = 700.0f;
constexpr float kGap = 5.0f;
constexpr float kComboWidth = 220.0f;
constexpr float kRowFieldWidth = 48.0f;
// A typed value not taken, in the colour of a warning.
const ImVec4 kWhyColour(0.93f, 0.62f, 0.05f, 1.0f);

// "supplier.csv (Windows-1251, ;)": a text file's name tells what was found in it.
std::string file_label(const std::filesystem::path& path, const std::optional<TextFormat>& text) {
    std::string label = display_file_name(path);
    if (text) label += " (" + describe_text_format(*text) + ")";
    return label;
}

// "Header row [6]" on the same line as what precedes it; gives the 0-based sheet row the user
// confirmed. Rows count from 1 in the field, as in Excel. A value that is no row stays named
// beside the field until the user edits the field again or the file's header row changes.
std::optional<std::uint32_t> header_row_field(std::string_view id, std::uint32_t header_row, const Texts& t) {
    ImGui::SameLine();
    ui::text(t.header_row_label);
    ui::hover_text(t.header_row_hint);
    ImGui::SameLine();
    const int shown = header_row < INT32_MAX ? static_cast<int>(header_row) + 1 : INT32_MAX;
    auto typed = ui::number_field(id, shown, kRowFieldWidth);
    const bool editing = ImGui::IsItemActivated();
    ui::hover_text(t.header_row_hint);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const std::string key(id);
    const ImGuiID refused = ImGui::GetID((key + "_refused").c_str()),
                  refused_at = ImGui::GetID((key + "_at").c_str());
    if (editing) storage->SetBool(refused, false);
    if (typed) {
        storage->SetBool(refused, *typed < 1);
        storage->SetInt(refused_at, shown);
        storage->SetInt(ImGui::GetID((key + "_value").c_str()), *typed);
    }
    if (storage->GetBool(refused) && storage->GetInt(refused_at) == shown) {
        ImGui::SameLine();
        const int value = storage->GetInt(ImGui::GetID((key + "_value").c_str()));
        ui::marked_text(fill(t.header_row_not_a_row, {std::to_string(value)}), key + "_why", kWhyColour);
    }
    if (!typed || *typed < 1) return std::nullopt;
    return static_cast<std::uint32_t>(*typed - 1);
}

// "Tab" written out, as the file list has always shown it.
std::string delimiter_label(char delimiter) {
    return delimiter == '\t' ? std::string("Tab") : std::string(1, delimiter);
}

// One drop-down of a text file's format, showing what the file was read with, just wide enough
// for its longest entry; gives the entry picked when it differs from the shown one.
std::optional<std::size_t> format_combo(const std::string& id, const std::vector<std::string>& entries,
                                        const std::string& shown, std::string_view hint) {
    std::optional<std::size_t> picked;
    ImGui::SameLine();
    float widest = ImGui::CalcTextSize(display_text(shown).c_str()).x;
    for (const std::string& entry : entries)
        widest = std::max(widest, ImGui::CalcTextSize(display_text(entry).c_str()).x);
    ImGui::SetNextItemWidth(widest + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x);
    if (ui::begin_combo(id, shown)) {
        for (std::size_t j = 0; j < entries.size(); ++j)
            if (ui::selectable(entries[j], id + "_entry_" + std::to_string(j), entries[j] == shown) &&
                entries[j] != shown)
                picked = j;
        ui::end_combo();
    } else {
        ui::hover_text(hint);
    }
    return picked;
}

// The encoding and the delimiter of a CSV or TSV source beside its name; gives the source's
// choice with what the user picked in this frame.
std::optional<TextChoice> text_format_combos(std::size_t i, const TextFormat& found, const TextChoice& chosen,
                                             const Texts& t) {
    static const std::vector<std::string> delimiters = [] {
        std::vector<std::string> out;
        for (char d : kTextDelimiters) out.push_back(delimiter_label(d));
        return out;
    }();
    static const std::vector<std::string> encodings = [] {
        std::vector<std::string> out;
        for (std::string_view name : text_encoding_names()) out.emplace_back(name);
        return out;
    }();
    std::optional<TextChoice> picked;
    const std::string index = std::to_string(i);
    if (auto e = format_combo("src_encoding_" + index, encodings, found.encoding, t.text_encoding_hint))
        picked = TextChoice{encodings[*e], chosen.delimiter};
    if (auto d = format_combo("src_delimiter_" + index, delimiters, delimiter_label(found.delimiter),
                              t.text_delimiter_hint))
        picked = TextChoice{picked ? picked->encoding : chosen.encoding, kTextDelimiters[*d]};
    return picked;
}

// Reads the source again with the choice on the worker, as the jobs of jobs.cpp do.
void start_set_source_text(AppState& state, Services& services, std::size_t index, const TextChoice& choice) {
    auto read = plan_set_source_text(state, index, choice);
    if (!read) return;
    if (!services.jobs.busy()) services.busy_since = ImGui::GetTime();
    auto shared = std::make_shared<SourceSheetRead>(std::move(*read));
    services.jobs.start([shared](Progress& progress) { read_sheet_switch(*shared, &progress); },
                        [shared, &state]() { apply_source_sheet_read(state, std::move(*shared)); });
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
    std::optional<std::pair<std::size_t, TextChoice>> text_choice;
    std::optional<std::size_t> removed;
    for (std::size_t i = 0; i < state.sources.size(); ++i) {
        SourceWorkbook& source = state.sources[i];
        ImGui::AlignTextToFramePadding();
        ImGui::BeginDisabled(!editable);
        if (ui::button("➖", "source_remove_" + std::to_string(i))) removed = i;
        ImGui::EndDisabled();
        ui::hover_text(t.remove_source_hint);
        ImGui::SameLine();
        // A text file's format shows in its drop-downs.
        const std::string label = std::string(marker(source)) + " " + display_file_name(source.path);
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
        if (const std::optional<TextFormat>& found = source.sheet().text) {
            ImGui::BeginDisabled(!editable);
            if (auto choice = text_format_combos(i, *found, source.text_choice, t))
                text_choice.emplace(i, *choice);
            ImGui::EndDisabled();
            // Invalid bytes read as U+FFFD: the texts are there, but some letters are not.
            if (found->damaged > 0) {
                ImGui::SameLine();
                ui::marked_text(fill(t.damaged_characters, {std::to_string(found->damaged)}),
                                "src_damaged_" + std::to_string(i), kWhyColour);
            }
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
    if (text_choice && !services.jobs.busy())
        start_set_source_text(state, services, text_choice->first, text_choice->second);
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
