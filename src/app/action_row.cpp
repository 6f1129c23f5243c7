// The action row (Preview, Transform) and the grid of the preview snapshot.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fonts.hpp"
#include "app/glyphs.hpp"
#include "app/jobs.hpp"
#include "app/panels.hpp"
#include "app/shortcuts.hpp"
#include "app/ui.hpp"
#include "core/actions/preview.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

namespace {

// The toolkit's tables hold at most this many columns; wider grids are drawn as
// several tables side by side.
constexpr std::size_t kColumnsPerTable = 64;
// Points.
constexpr float kCellSpacingX = 10.0f;
constexpr float kCellSpacingY = 4.0f;

float cell_spacing_x() {
    return kCellSpacingX * font_scale();
}
float cell_spacing_y() {
    return kCellSpacingY * font_scale();
}

bool can_transform(const AppState& state) { return !state.template_.headers.empty() && !state.sources.empty(); }

bool can_preview(const AppState& state) { return can_transform(state) && state.selected_source.has_value(); }

// A button that is drawn disabled when it cannot be pressed; its shortcut then does nothing either.
bool action_button(std::string_view label, std::string_view id, std::string_view hover, Shortcut shortcut,
                   bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ui::button(label, id);
    ImGui::EndDisabled();
    ui::hover_text(hover);
    return enabled && (clicked || shortcut_pressed(shortcut, enabled));
}

// What the grid shows: the snapshot's merged rows, or its rows as exported, where a skipped row
// is greyed and its reason stands in a column of its own after the template's.
struct GridView {
    const std::vector<std::string>& headers;
    const std::vector<std::vector<std::string>>& rows;
    std::vector<std::string> reasons;  // per row, empty for a kept row; none unless a row is skipped
    std::size_t columns = 0;           // the template's, the reason column not counted
};

GridView grid_view(const PreviewData& preview, bool as_exported, const Texts& t) {
    GridView view{preview.headers, as_exported ? preview.exported : preview.rows, {}, preview.headers.size()};
    for (const auto& row : view.rows) view.columns = std::max(view.columns, row.size());
    if (as_exported) {
        bool any = false;
        for (std::size_t r = 0; r < view.rows.size(); ++r) {
            std::string reason;
            if (r < preview.missing.size() && !preview.missing[r].empty()) {
                std::string names;
                for (const std::string& name : preview.missing[r]) names += (names.empty() ? "" : ", ") + name;
                reason = fill(t.preview_row_skipped, {names});
                any = true;
            }
            view.reasons.push_back(std::move(reason));
        }
        if (!any) view.reasons.clear();
    }
    return view;
}

std::size_t column_count(const GridView& view) { return view.columns + (view.reasons.empty() ? 0 : 1); }

bool greyed(const GridView& view, std::size_t row) { return !view.reasons.empty() && !view.reasons[row].empty(); }

std::string_view cell(const std::vector<std::string>& row, std::size_t column) {
    return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

std::string_view cell(const GridView& view, std::size_t row, std::size_t column) {
    if (column == view.columns) return view.reasons[row];
    return cell(view.rows[row], column);
}

// Every column's width and every row's height, measured from the texts: columns as wide as
// their widest text, because a table narrower than its columns would squeeze them instead
// of letting the area scroll, and rows as high as their tallest cell in any of the tables
// side by side, so that those line up.
struct GridSize {
    std::vector<float> widths;
    std::vector<float> heights;  // the header row first, cell padding included
};

GridSize measure(const GridView& view, std::size_t columns) {
    GridSize size;
    size.widths.assign(columns, 0.0f);
    auto add_row = [&](auto&& text_at, std::size_t count) {
        float height = ImGui::GetTextLineHeight();
        for (std::size_t c = 0; c < count; ++c) {
            const ImVec2 text = ImGui::CalcTextSize(display_text(text_at(c)).c_str());
            size.widths[c] = std::max(size.widths[c], text.x);
            height = std::max(height, text.y);
        }
        size.heights.push_back(height + cell_spacing_y());
    };
    ImFont* bold = bold_font();
    ImGui::PushFont(bold != nullptr ? bold : ImGui::GetFont());
    add_row([&](std::size_t c) { return cell(view.headers, c); }, view.headers.size());
    ImGui::PopFont();
    for (std::size_t r = 0; r < view.rows.size(); ++r)
        add_row([&](std::size_t c) { return cell(view, r, c); }, columns);
    return size;
}

void draw_table(const GridView& view, std::size_t first, std::size_t end, const std::string& id,
                const GridSize& size) {
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;
    float width = cell_spacing_x() * static_cast<float>(end - first - 1);
    for (std::size_t c = first; c < end; ++c) width += size.widths[c];
    if (!ImGui::BeginTable(id.c_str(), static_cast<int>(end - first), flags, ImVec2(width, 0.0f))) return;
    for (std::size_t c = first; c < end; ++c)
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, size.widths[c]);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, size.heights[0]);
    for (std::size_t c = first; c < end; ++c) {
        ImGui::TableNextColumn();
        ui::strong(cell(view.headers, c));
    }
    for (std::size_t r = 0; r < view.rows.size(); ++r) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, size.heights[r + 1]);
        const bool grey = greyed(view, r);
        for (std::size_t c = first; c < end; ++c) {
            ImGui::TableNextColumn();
            if (!grey) {
                ui::text(cell(view, r, c));
                continue;
            }
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ui::text(cell(view, r, c));
            ImGui::PopStyleColor();
            // the reason column may be scrolled out of sight
            if (c != view.columns) ui::hover_text(view.reasons[r]);
        }
    }
    ImGui::EndTable();
}

}  // namespace

void draw_action_row(AppState& state, Services& services, const Texts& t, bool editable) {
    // Long work stands in place of the buttons once it has run for a moment; before that they
    // are only disabled, so that quick work does not flicker.
    if (progress_shown(services)) {
        draw_progress_row(services, t);
        return;
    }
    if (action_button(t.preview_button, "preview_button", t.shortcut_preview, Shortcut::preview,
                      editable && can_preview(state)))
        build_preview(state);
    ImGui::SameLine();
    if (action_button(t.transform_button, "transform_button", t.shortcut_transform, Shortcut::transform,
                      editable && can_transform(state)))
        start_transform(state, services);
}

void draw_preview_grid(const PreviewData& preview, bool& as_exported, const Texts& t) {
    ui::text(fill(t.preview_info, {preview.file_name}) + " (" + std::to_string(preview.rows.size()) + " / " +
             std::to_string(preview.total_rows) + ")");
    ImGui::SameLine();
    ui::checkbox(t.preview_as_exported, "preview_as_exported", as_exported);
    ui::space(5.0f);
    const GridView view = grid_view(preview, as_exported, t);
    ui::begin_scroll_area("preview_scroll", 300.0f, true);
    // Half the spacing on each side of a cell makes the full spacing between neighbours.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(cell_spacing_x() / 2.0f, cell_spacing_y() / 2.0f));
    const std::size_t columns = column_count(view);
    const GridSize size = measure(view, columns);
    for (std::size_t first = 0; first < columns; first += kColumnsPerTable) {
        if (first > 0) ImGui::SameLine(0.0f, cell_spacing_x());
        const std::string id = first == 0 ? "preview_grid" : "preview_grid_" + std::to_string(first / kColumnsPerTable);
        draw_table(view, first, std::min(columns, first + kColumnsPerTable), id, size);
    }
    ImGui::PopStyleVar();
    ui::end_scroll_area("preview_scroll");
}

}  // namespace korvalen::app
