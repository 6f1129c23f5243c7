// The slot popup: a find field over the list, the keys that walk it, and entries drawn through
// the list clipper however many columns the sheet has.
#include "app/column_popup.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "app/ui.hpp"
#include "core/unicode.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen::app {

namespace {

constexpr float kPopupWidthEm = 32.0f;
constexpr float kPopupRows = 14.0f;

void refilter(ColumnFind& f, const ColumnChoices& c) {
    const std::string typed = to_lower(f.typed.data());
    if (typed == f.applied) return;
    f.applied = typed;
    f.matches.clear();
    if (!typed.empty())
        for (std::size_t i = 0; i < c.headers.size(); ++i)
            if (c.samples.lowered[i].find(typed) != std::string::npos) f.matches.push_back(i);
    f.cursor = typed.empty() || f.matches.empty() ? -1 : 0;
    f.moved = true;
}

}  // namespace

std::string column_detail(const ColumnChoices& c, std::size_t index) {
    if (index >= c.headers.size()) return {};
    std::string out = " · " + column_letters(c.first_column + index);
    if (index < c.samples.shown.size() && !c.samples.shown[index].empty())
        out += " · " + c.samples.shown[index];
    return out;
}

void size_column_popup() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float limit = ImGui::GetMainViewport()->WorkSize.x * 0.9f;
    const float width =
        std::min(std::max(ImGui::CalcItemWidth(), ImGui::GetFontSize() * kPopupWidthEm), limit);
    const float height = ImGui::GetTextLineHeightWithSpacing() * kPopupRows +
                         ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y;
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, height));
}

std::optional<Slot> draw_column_popup(const ColumnChoices& c, const Slot& current, ColumnFind& f,
                                      const Texts& t) {
    const bool appearing = ImGui::IsWindowAppearing();
    const bool valid = current && *current < c.headers.size();
    if (appearing) {
        f = {};
        f.cursor = valid ? static_cast<int>(*current) : -1;
        f.moved = true;
        ImGui::SetKeyboardFocusHere();
    }
    const bool entered = ui::text_field("map_find", t.find_hint, f.typed.data(), f.typed.size());
    // The arrow keys walk the list, not the toolkit's focus, while the field takes the typing.
    if (ImGui::IsItemActive()) GImGui->ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    refilter(f, c);

    const bool all = f.applied.empty();
    const int count = static_cast<int>(all ? c.headers.size() : f.matches.size());
    auto header_at = [&](int position) {
        return all ? static_cast<std::size_t>(position) : f.matches[position];
    };
    const int up = ImGui::GetKeyIndex(ImGuiKey_UpArrow), down = ImGui::GetKeyIndex(ImGuiKey_DownArrow);
    if (ImGui::IsKeyPressed(up) && f.cursor > -1) --f.cursor, f.moved = true;
    if (ImGui::IsKeyPressed(down) && f.cursor + 1 < count) ++f.cursor, f.moved = true;

    std::optional<Slot> chosen;
    if (entered) {
        const Slot picked = f.cursor < 0 ? Slot{} : Slot{header_at(f.cursor)};
        if (picked != current) chosen = picked;
        ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();

    auto mark_cursor = [&](int position) {
        if (position != f.cursor) return;
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(ImGuiCol_NavHighlight));
        if (f.moved) ImGui::SetScrollHereY();
    };
    // The field stays in place above the entries, which scroll in a child of their own.
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float list_height =
        std::min(static_cast<float>(count + 1) * line + ImGui::GetStyle().ItemSpacing.y, kPopupRows * line);
    ImGui::BeginChild("map_entries", ImVec2(0.0f, list_height));
    // Entries in a child do not close the popup by themselves.
    bool clicked = false;
    if (ui::selectable(t.not_found, "map_entry_none", !current)) {
        clicked = true;
        if (current) chosen = Slot{};
    }
    mark_cursor(-1);
    ui::separator();
    ImGuiListClipper clipper;
    clipper.Begin(count);
    // The cursor's entry is laid out when it moved (or the popup opened on it) so that it can be scrolled to.
    if (f.moved && f.cursor >= 0) clipper.ForceDisplayRangeByIndices(f.cursor, f.cursor + 1);
    std::string one_line_buffer;
    while (clipper.Step()) {
        for (int p = clipper.DisplayStart; p < clipper.DisplayEnd; ++p) {
            const std::size_t index = header_at(p);
            const bool selected = current == index;
            if (ui::selectable_with_detail(ui::one_line(c.headers[index], one_line_buffer), column_detail(c, index),
                                           "map_entry_" + std::to_string(index), selected)) {
                clicked = true;
                if (!selected) chosen = Slot{index};
            }
            mark_cursor(p);
        }
    }
    ImGui::EndChild();
    if (clicked) ImGui::CloseCurrentPopup();
    if (!appearing) f.moved = false;
    return chosen;
}

}  // namespace korvalen::app
