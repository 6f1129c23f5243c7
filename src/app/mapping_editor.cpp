// The mapping editor: per template column its two roles as switches, then a combo box for each
// merged source column, with "➖" to unmerge and "➕" to merge one more. Like a toolkit widget it draws the caller's
// mapping, edits it in place and keeps nothing between frames.
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/glyphs.hpp"
#include "app/panels.hpp"
#include "app/ui.hpp"
#include "core/actions/actions.hpp"
#include "core/export/export.hpp"
#include "core/matching/reason.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

namespace {

constexpr std::string_view kMissingHeader = "???";
// The toolkit's default width is a share of the window, so two slots would already push
// "➕" out of sight; a fixed width keeps the row reachable whatever the header texts are.
constexpr float kComboWidthEm = 12.0f;
// Labels beyond this share of the width do not push every row's boxes to the right.
constexpr float kLabelShare = 0.35f;

// A header may hold line breaks; drawn as they are it would make its row taller than the
// others, and the list clipper relies on rows of equal height.
std::string_view one_line(std::string_view text, std::string& buffer) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return text;
    buffer.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        buffer += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return buffer;
}

std::string_view shown_text(const Slot& slot, const std::vector<std::string>& headers, const Texts& t) {
    if (!slot) return t.not_found;
    if (*slot < headers.size()) return headers[*slot];
    return kMissingHeader;
}

std::string slot_id(std::size_t source, std::size_t row, std::size_t slot) {
    return "map_" + std::to_string(source) + "_" + std::to_string(row) + "_" + std::to_string(slot);
}

// Draws the open popup's entries; returns the slot's new content when the user chose
// something other than what it holds.
std::optional<Slot> draw_popup(const std::vector<std::string>& headers, const Slot& current, const Texts& t) {
    std::optional<Slot> chosen;
    if (ui::selectable(t.not_found, "map_entry_none", !current) && current) chosen = Slot{};
    ui::separator();

    const bool appearing = ImGui::IsWindowAppearing();
    const bool valid = current && *current < headers.size();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(headers.size()));
    // The current entry is laid out on opening so that the popup can scroll to it.
    if (appearing && valid) clipper.ForceDisplayRangeByIndices(static_cast<int>(*current), static_cast<int>(*current) + 1);
    std::string line;
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const bool selected = current == index;
            if (ui::selectable(one_line(headers[index], line), "map_entry_" + std::to_string(index), selected) &&
                !selected)
                chosen = Slot{index};
            if (selected && appearing) ImGui::SetScrollHereY();
        }
    }
    return chosen;
}

std::string hover_line(std::string_view shown, const SlotReason& reason, const Texts& t) {
    std::string line(shown);
    if (std::string why = reason_text(reason, t); !why.empty()) line += " — " + why;
    return line;
}

// What the user did in one row this frame, applied after the row is drawn.
struct RowEdits {
    std::optional<std::pair<std::size_t, Slot>> pick;
    bool append = false;
    std::vector<std::size_t> removals;  // ascending
    bool any() const { return pick || append || !removals.empty(); }
};

void apply(const RowEdits& edits, ColumnMapping& mapping, std::size_t row, MappingReasons& reasons) {
    if (edits.pick) set_slot_by_hand(mapping, reasons, row, edits.pick->first, edits.pick->second);
    if (edits.append) append_slot_by_hand(mapping, reasons, row);
    // Descending, so that a removal does not shift a slot still to be removed.
    for (auto k = edits.removals.rbegin(); k != edits.removals.rend(); ++k) remove_slot(mapping, reasons, row, *k);
}

std::string row_label(std::string_view target) {
    std::string line;
    return std::string(one_line(target, line)) + ": ";
}

// Where the first combo boxes of all rows line up: after the widest label, within limits.
float slots_column(const ColumnMapping& mapping) {
    const float limit = ImGui::GetContentRegionAvail().x * kLabelShare;
    const float colon = ImGui::CalcTextSize(": ").x;
    float widest = 0.0f;
    for (const MappingEntry& entry : mapping) {
        const std::string& t = entry.target;
        // Plain text is measured as it is; only the rare label with line breaks or signs is converted.
        const bool plain = std::all_of(t.begin(), t.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0xE2 && c != '\n' && c != '\r';
        });
        const float width = plain ? ImGui::CalcTextSize(t.data(), t.data() + t.size()).x + colon
                                  : ImGui::CalcTextSize(display_text(row_label(t)).c_str()).x;
        widest = std::max(widest, width);
        if (widest >= limit) return limit;
    }
    return widest;
}

// The hover line of a role switch: what the role means, why the column has it or not, and the click.
std::string role_hover(std::string_view header, bool price, bool on, bool by_user, const Texts& t) {
    std::string line(price ? (on ? t.role_price : t.role_not_price) : (on ? t.role_required : t.role_not_required));
    if (by_user)
        line += "\n" + std::string(t.role_by_user);
    else if (std::string_view word = role_keyword(header, price); !word.empty())
        line += "\n" + fill(t.role_by_name, {word});
    return line + "\n" + std::string(t.role_switch);
}

// The template column's two roles as switches before its name; a click changes the role for
// every source, since it belongs to the template.
void draw_roles(AppState& state, std::size_t source, std::size_t row, const std::string& header, const Texts& t) {
    const ColumnRole role = column_role(header, state.column_rules);
    const bool by_user = state.column_rules.contains(header);
    const std::string id = "map_" + std::to_string(source) + "_" + std::to_string(row);
    ColumnRole changed = role;
    if (ui::toggle("🔑", id + "_required", role.required)) changed.required = !role.required;
    ui::hover_text(role_hover(header, false, role.required, by_user, t));
    ImGui::SameLine(0.0f, 0.0f);
    if (ui::toggle("💶", id + "_price", role.price)) changed.price = !role.price;
    ui::hover_text(role_hover(header, true, role.price, by_user, t));
    ImGui::SameLine();
    if (changed != role) set_column_role(state, header, changed);
}

void draw_row(AppState& state, std::size_t source, std::size_t row, const std::vector<std::string>& headers,
              ColumnMapping& mapping, MappingReasons& reasons, float slots_x, const Texts& t) {
    const MappingEntry& entry = mapping[row];
    std::string line;
    draw_roles(state, source, row, entry.target, t);
    const float start_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ui::text(row_label(entry.target));
    // A label longer than the column's place moves only its own row's boxes.
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start_x + slots_x + ImGui::GetStyle().ItemSpacing.x));

    const std::vector<Slot>& slots = entry.source_columns;
    const bool removable = slots.size() >= 2;  // as at the start of the frame
    RowEdits edits;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (k > 0) ImGui::SameLine();
        const std::string id = slot_id(source, row, k);
        const std::string_view shown = shown_text(slots[k], headers, t);
        if (ui::begin_combo(id, one_line(shown, line))) {
            if (std::optional<Slot> chosen = draw_popup(headers, slots[k], t)) edits.pick = {k, *chosen};
            ui::end_combo();
        } else if (ImGui::IsItemHovered()) {
            ui::hover_text(hover_line(one_line(shown, line), reason_at(reasons, row, k), t));
        }
        if (removable) {
            ImGui::SameLine();
            if (ui::button("➖", id + "_remove")) edits.removals.push_back(k);
        }
    }
    ImGui::SameLine();
    if (ui::button("➕", "map_" + std::to_string(source) + "_" + std::to_string(row) + "_add")) edits.append = true;
    if (edits.any()) apply(edits, mapping, row, reasons);
    ui::separator();
}

}  // namespace

void draw_mapping_editor(AppState& state, std::size_t source, const Texts& texts) {
    SourceWorkbook& workbook = state.sources[source];
    ColumnMapping& mapping = workbook.mapping;
    ImGui::PushItemWidth(ImGui::GetFontSize() * kComboWidthEm);
    const float slots_x = slots_column(mapping);
    // Rows of one line each, so only those in the scroll area's view are laid out.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(mapping.size()));
    while (clipper.Step())
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r)
            draw_row(state, source, static_cast<std::size_t>(r), workbook.headers, mapping, workbook.match_reasons,
                     slots_x, texts);
    ImGui::PopItemWidth();
}

}  // namespace korvalen::app
