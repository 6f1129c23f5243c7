// Widget wrappers: glyph conversion, stable identities, and the optional draw log.
#include "app/ui.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "app/fonts.hpp"
#include "app/glyphs.hpp"

namespace korvalen::app::ui {

namespace {

void note(ItemKind kind, std::string_view id, std::string_view text, ImVec2 min, ImVec2 max) {
    DrawLog& log = draw_log();
    if (log.enabled)
        log.items.push_back({kind, std::string(id), std::string(text), min, max,
                             (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0});
}

void note(ItemKind kind, std::string_view id, std::string_view text) {
    if (draw_log().enabled) note(kind, id, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

std::string labelled(std::string_view label, std::string_view id) {
    std::string out = label_text(label);
    out += "###";
    out += id;
    return out;
}

void unformatted(const std::string& s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

// Per-window memory of a measured size, kept in the toolkit's own state storage.
ImGuiID size_key(std::string_view id) {
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID key = ImGui::GetID("measured_size");
    ImGui::PopID();
    return key;
}

}  // namespace

DrawLog& draw_log() {
    static DrawLog log;
    return log;
}

void text(std::string_view s) {
    unformatted(display_text(s));
    note(ItemKind::Text, {}, s);
}

void wrapped_text(std::string_view s) {
    const std::size_t blanks = std::min(s.find_first_not_of(' '), s.size());
    const float indent = ImGui::CalcTextSize(s.data(), s.data() + blanks).x;
    if (indent > 0.0f) ImGui::Indent(indent);
    ImGui::PushTextWrapPos(0.0f);
    unformatted(display_text(s.substr(blanks)));
    ImGui::PopTextWrapPos();
    note(ItemKind::Text, {}, s);
    if (indent > 0.0f) ImGui::Unindent(indent);
}

void heading(std::string_view s) {
    ImFont* font = heading_font();
    ImGui::PushFont(font != nullptr ? font : ImGui::GetFont());
    unformatted(display_text(s));
    ImGui::PopFont();
    note(ItemKind::Heading, {}, s);
}

void strong(std::string_view s) {
    ImFont* font = bold_font();
    ImGui::PushFont(font != nullptr ? font : ImGui::GetFont());
    unformatted(display_text(s));
    ImGui::PopFont();
    note(ItemKind::Strong, {}, s);
}

bool button(std::string_view label, std::string_view id) {
    const bool pressed = ImGui::Button(labelled(label, id).c_str());
    note(ItemKind::Button, id, label);
    return pressed;
}

bool checkbox(std::string_view label, std::string_view id, bool& value) {
    const bool clicked = ImGui::Checkbox(labelled(label, id).c_str(), &value);
    note(ItemKind::Checkbox, id, label);
    return clicked;
}

bool toggle(std::string_view label, std::string_view id, bool on) {
    if (!on) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.3f);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    const bool pressed = ImGui::Button(labelled(label, id).c_str());
    if (!on) {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    note(ItemKind::Button, id, label);
    return pressed;
}

void progress_bar(float fraction, std::string_view label, std::string_view id, float width) {
    ImGui::ProgressBar(fraction, ImVec2(width * font_scale(), 0.0f), display_text(label).c_str());
    note(ItemKind::ProgressBar, id, label);
}

void hover_text(std::string_view s) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    unformatted(display_text(s));
    note(ItemKind::Tooltip, {}, s);
    ImGui::EndTooltip();
}

bool collapsing_header(std::string_view label, std::string_view id) {
    const bool open = ImGui::CollapsingHeader(labelled(label, id).c_str());
    note(ItemKind::Header, id, label);
    return open;
}

void separator() {
    ImGui::Separator();
    note(ItemKind::Separator, {}, {});
}

void space(float height) { ImGui::Dummy(ImVec2(0.0f, height * font_scale())); }

void begin_scroll_area(std::string_view id, float max_height, bool sideways) {
    const float content = ImGui::GetStateStorage()->GetFloat(size_key(id), 0.0f);
    // A height of 0 would make the child take all the remaining room.
    const float height = std::clamp(content, 1.0f, max_height * font_scale());
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::BeginChild("scroll", ImVec2(0.0f, height), false, sideways ? ImGuiWindowFlags_HorizontalScrollbar : 0);
}

void end_scroll_area(std::string_view id) {
    const ImGuiWindow* child = ImGui::GetCurrentWindow();
    float content = child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y;
    // A horizontal scrollbar takes its height from the area; the content keeps its room.
    if (child->ScrollbarX) content += child->ScrollbarSizes.y;
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::GetStateStorage()->SetFloat(size_key(id), content);
}

void begin_framed_group() {
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x + pad.x, at.y + pad.y));
    ImGui::BeginGroup();
}

void end_framed_group() {
    ImGui::EndGroup();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pad = style.WindowPadding;
    const ImVec2 inner_min = ImGui::GetItemRectMin(), inner_max = ImGui::GetItemRectMax();
    const ImVec2 min(inner_min.x - pad.x, inner_min.y - pad.y);
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const ImVec2 max(std::max(inner_max.x + pad.x, right), inner_max.y + pad.y);
    ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
}

void begin_centered_row(std::string_view id) {
    const float width = ImGui::GetStateStorage()->GetFloat(size_key(id), 0.0f);
    const float free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free / 2.0f);
    ImGui::BeginGroup();
}

void end_centered_row(std::string_view id) {
    ImGui::EndGroup();
    ImGui::GetStateStorage()->SetFloat(size_key(id), ImGui::GetItemRectSize().x);
}

bool begin_combo(std::string_view id, std::string_view shown) {
    const std::string label = "###" + std::string(id);
    // An open combo has begun its popup on return, so the frame's place is taken before.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 end(at.x + ImGui::CalcItemWidth(), at.y + ImGui::GetFrameHeight());
    const bool open = ImGui::BeginCombo(label.c_str(), label_text(shown).c_str());
    note(ItemKind::Combo, id, shown, at, end);
    return open;
}

bool selectable(std::string_view label, std::string_view id, bool selected, float width) {
    const bool clicked = ImGui::Selectable(labelled(label, id).c_str(), selected, 0, ImVec2(width, 0.0f));
    note(ItemKind::Selectable, id, label);
    return clicked;
}

void end_combo() { ImGui::EndCombo(); }

std::optional<int> number_field(std::string_view id, int shown, float width) {
    // While the user types, the number typed so far lives in the toolkit's storage: `shown`
    // changes only once it is confirmed and the file read again.
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID typed = ImGui::GetID("typed"), editing = ImGui::GetID("editing");
    int value = storage->GetBool(editing) ? storage->GetInt(typed, shown) : shown;
    ImGui::SetNextItemWidth(width * font_scale());
    ImGui::InputInt("##number", &value, 0, 0);
    ImGui::PopID();
    storage->SetBool(editing, ImGui::IsItemActive());
    storage->SetInt(typed, value);
    note(ItemKind::NumberField, id, std::to_string(shown));
    if (ImGui::IsItemDeactivatedAfterEdit() && value != shown) return value;
    return std::nullopt;
}

bool link(std::string_view label, std::string_view id) {
    const std::string shown = display_text(label);
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("link", size);
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    // The colour later versions of the toolkit give their own links.
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_HeaderActive);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddText(at, colour, shown.c_str());
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float base = at.y + size.y - 1.0f;
        draw->AddLine(ImVec2(at.x, base), ImVec2(at.x + size.x, base), colour);
    }
    note(ItemKind::Link, id, label);
    return clicked;
}

bool begin_window(std::string_view title, std::string_view id, bool* open, ImGuiWindowFlags flags) {
    const bool visible = ImGui::Begin(label_text(title).c_str(), open, flags);
    if (draw_log().enabled) {
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        note(ItemKind::Window, id, title, pos, ImVec2(pos.x + size.x, pos.y + size.y));
    }
    return visible;
}

void end_window() { ImGui::End(); }

}  // namespace korvalen::app::ui
