// The mapping editor: per template column its two roles as switches, then a combo box for each
// merged source column, with "➖" to unmerge and "➕" to merge one more. Like a toolkit widget it
// draws the caller's mapping and reports the edits, Ctrl+Z and Ctrl+Y among them; the caller
// applies them.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/column_popup.hpp"
#include "app/glyphs.hpp"
#include "app/panels.hpp"
#include "app/shortcuts.hpp"
#include "app/ui.hpp"
#include "core/export/export.hpp"
#include "core/matching/reason.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

namespace {

constexpr std::string_view kMissingHeader = "???";
// The toolkit's default width is a share of the window, so two slots would already push
// "➕" out of sight; a fixed width keeps the row reachable whatever the header texts are.
constexpr float kComboWidthEm = 12.0f;
// Labels beyond this share of the width are cut, so that they do not push the boxes to the right.
constexpr float kLabelShare = 0.35f;

std::string_view shown_text(const Slot& slot, const std::vector<std::string>& headers, const Texts& t) {
    if (!slot) return t.not_found;
    if (*slot < headers.size()) return headers[*slot];
    return kMissingHeader;
}

std::string slot_id(std::size_t source, std::size_t row, std::size_t slot) {
    return "map_" + std::to_string(source) + "_" + std::to_string(row) + "_" + std::to_string(slot);
}

std::string hover_line(std::string_view shown, std::string_view detail, const SlotReason& reason,
                       const Texts& t) {
    std::string line(shown);
    line += detail;
    if (std::string why = reason_text(reason, t); !why.empty()) line += " — " + why;
    return line;
}

// Amber, as a warning that is not an error.
const ImVec4 kDoubtfulColour(0.93f, 0.62f, 0.05f, 1.0f);

bool is_doubtful(const SlotReason& reason) {
    return reason.origin == SlotOrigin::Matched && reason.doubtful;
}

std::string row_label(std::string_view target) {
    std::string line;
    return std::string(ui::one_line(target, line)) + ": ";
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
void draw_roles(const AppState& state, std::size_t source, std::size_t row, const std::string& header,
                std::vector<MappingEdit>& edits, const Texts& t) {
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
    if (changed != role)
        edits.push_back({.kind = MappingEdit::Kind::set_role, .header = header, .role = changed});
}

void draw_row(const AppState& state, std::size_t source, std::size_t row, float slots_x, ColumnFind& find,
              std::vector<MappingEdit>& edits, const Texts& t) {
    const SourceWorkbook& workbook = state.sources[source];
    const std::vector<std::string>& headers = workbook.layout().headers;
    const ColumnChoices choices{headers, workbook.sheet().samples, workbook.sheet().first_column};
    const MappingEntry& entry = workbook.layout().mapping[row];
    std::string line;
    draw_roles(state, source, row, entry.target, edits, t);
    const float start_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    // Cut to the column's place, so that every row's boxes line up.
    ui::fitted_text(row_label(entry.target), slots_x);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start_x + slots_x + ImGui::GetStyle().ItemSpacing.x));

    const std::vector<Slot>& slots = entry.source_columns;
    const bool removable = slots.size() >= 2;  // as at the start of the frame
    std::vector<std::size_t> removals;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (k > 0) ImGui::SameLine();
        const std::string id = slot_id(source, row, k);
        const std::string_view shown = shown_text(slots[k], headers, t);
        const SlotReason& reason = reason_at(workbook.layout().match_reasons, row, k);
        size_column_popup();
        if (ui::begin_combo(id, ui::one_line(shown, line))) {
            if (std::optional<Slot> chosen = draw_column_popup(choices, slots[k], find, t))
                edits.push_back(
                    {.kind = MappingEdit::Kind::set_slot, .row = row, .slot = k, .column = *chosen});
            ui::end_combo();
        } else if (ImGui::IsItemHovered()) {
            const std::string detail = slots[k] ? column_detail(choices, *slots[k]) : std::string();
            ui::hover_text(hover_line(ui::one_line(shown, line), detail, reason, t));
        }
        if (is_doubtful(reason)) {
            ImGui::SameLine();
            ui::marked_text("≈", id + "_doubtful", kDoubtfulColour);
            ui::hover_text(t.doubtful_match);
        }
        if (removable) {
            ImGui::SameLine();
            if (ui::button("➖", id + "_remove")) removals.push_back(k);
            ui::hover_text(t.remove_slot_hint);
        }
    }
    ImGui::SameLine();
    if (ui::button("➕", "map_" + std::to_string(source) + "_" + std::to_string(row) + "_add"))
        edits.push_back({.kind = MappingEdit::Kind::add_slot, .row = row});
    ui::hover_text(t.add_slot_hint);
    // Descending, so that a removal does not shift a slot still to be removed.
    for (auto k = removals.rbegin(); k != removals.rend(); ++k)
        edits.push_back({.kind = MappingEdit::Kind::remove_slot, .row = row, .slot = *k});
    ui::separator();
}

// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, unless a text field or a popup has the keys.
void undo_keys(std::vector<MappingEdit>& edits) {
    const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    if (disabled || ImGui::GetIO().WantTextInput || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) return;
    if (letter_pressed('z', true, false))
        edits.push_back({.kind = MappingEdit::Kind::undo});
    else if (letter_pressed('y', true, false) || letter_pressed('z', true, true))
        edits.push_back({.kind = MappingEdit::Kind::redo});
}

}  // namespace

std::vector<MappingEdit> draw_mapping_editor(const AppState& state, std::size_t source, ColumnFind& find,
                                             const Texts& texts) {
    const ColumnMapping& mapping = state.sources[source].layout().mapping;
    // A step back or forward goes before the clicks of the rows.
    std::vector<MappingEdit> edits;
    undo_keys(edits);
    ImGui::PushItemWidth(ImGui::GetFontSize() * kComboWidthEm);
    const float slots_x = slots_column(mapping);
    // Rows of one line each, so only those in the scroll area's view are laid out.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(mapping.size()));
    while (clipper.Step())
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r)
            draw_row(state, source, static_cast<std::size_t>(r), slots_x, find, edits, texts);
    ImGui::PopItemWidth();
    return edits;
}

}  // namespace korvalen::app
