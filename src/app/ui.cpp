// Widget wrappers: glyph conversion, stable identities, and the optional draw log.
#include "app/ui.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "app/fonts.hpp"
#include "app/glyphs.hpp"

namespace korvalen::app::ui {

namespace {

// Wraps the toolkit's widgets: a text is converted for the font, drawn, and then recorded by
// note() while the draw log is enabled. The short note() reads the rectangle of the last item, so
// wrappers call it before anything else is submitted. Sizes known only after drawing, those of
// scroll areas and centred rows, are measured by the end function, kept in the window's state
// storage under size_key(), and used by the begin function one frame later; both halves of a pair
// therefore need the same id. Texts too long for their room are cut by a search over whole code
// points.
void note(ItemKind kind, std::string_view id, std::string_view text, ImVec2 min, ImVec2 max) {
    DrawLog& log = draw_log();
    if (log.enabled)
        log.items.push_back({kind, std::string(id), std::string(text), min, max,
                             (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0});
}

// Takes its rectangle from the last submitted item, so a widget drawn between the wrapped one and
// this call would be logged in its place.
void note(ItemKind kind, std::string_view id, std::string_view text) {
    if (draw_log().enabled) note(kind, id, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// Two buttons that both show "➖" stay distinct, since only the part from "###" on counts for the
// identity.
std::string labelled(std::string_view label, std::string_view id) {
    std::string out = label_text(label);
    out += "###";
    out += id;
    return out;
}

// Nothing is read as a format here, so a percent sign in a file name or header is drawn as it is.
void unformatted(const std::string& s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

// Per-window memory of a measured size, kept in the toolkit's own state storage.
ImGuiID size_key(std::string_view id) {
    // The key also depends on the current window and its identity stack, so a begin and end pair
    // must ask for it at the same level.
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID key = ImGui::GetID("measured_size");
    ImGui::PopID();
    return key;
}

}  // namespace

DrawLog& draw_log() {
    // One log for the whole program, created on first use; nothing in these wrappers empties it.
    static DrawLog log;
    return log;
}

void text(std::string_view s) {
    unformatted(display_text(s));
    note(ItemKind::Text, {}, s);
}

void wrapped_text(std::string_view s) {
    // A text that is empty or all blanks gives npos, which is cut to the size: three blanks give
    // 3, and the rest to draw is empty.
    const std::size_t blanks = std::min(s.find_first_not_of(' '), s.size());
    const float indent = ImGui::CalcTextSize(s.data(), s.data() + blanks).x;
    // An indent of 0 must be skipped, as the toolkit takes 0 to mean its default indentation.
    if (indent > 0.0f) ImGui::Indent(indent);
    ImGui::PushTextWrapPos(0.0f);
    unformatted(display_text(s.substr(blanks)));
    ImGui::PopTextWrapPos();
    note(ItemKind::Text, {}, s);
    if (indent > 0.0f) ImGui::Unindent(indent);
}

void heading(std::string_view s) {
    ImFont* font = heading_font();
    // The current font stands in for a missing heading font, so that the push and the pop stay
    // paired.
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

// The result points into either text or buffer, so both must outlive it, and buffer must not be
// reused while the result is in use.
std::string_view one_line(std::string_view text, std::string& buffer) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return text;
    buffer.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a pair is dropped and its LF becomes the space: "a\r\nb" gives "a b", while a
        // lone CR gives a space of its own.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        buffer += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return buffer;
}

namespace {

constexpr std::string_view kEllipsis = "…";

// Measures the converted text, as that is what gets drawn, and in the current font, so a caller
// using another face pushes it first.
float shown_width(std::string_view s) {
    return ImGui::CalcTextSize(display_text(s).c_str()).x;
}

// Byte offsets of the code points of s.
std::vector<std::size_t> code_point_starts(std::string_view s) {
    std::vector<std::size_t> starts;
    // Bytes of the form 10xxxxxx continue a code point and are passed over: "é…", two bytes and
    // then three, gives the starts 0 and 2. Cutting only at these offsets keeps the UTF-8 whole.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// The longest `keep(n)` of at most n code points that fits `width`, found by halving.
template <class Keep>
std::string longest_fitting(std::size_t n, float width, Keep keep) {
    // Counts up to low are taken to fit and those above high not to, which needs keep(n) to grow
    // wider with n. If nothing fits, keep(0) is returned although it is too wide.
    std::size_t low = 0, high = n;
    while (low < high) {
        // Rounded up so that the range shrinks in each round: with low 3 and high 4 this tries 4,
        // whereas rounding down would try 3 for ever.
        const std::size_t mid = (low + high + 1) / 2;
        if (shown_width(keep(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return keep(low);
}

std::string cut_middle(std::string_view s, float width) {
    if (shown_width(s) <= width) return std::string(s);
    const std::vector<std::size_t> starts = code_point_starts(s);
    return longest_fitting(starts.size(), width, [&](std::size_t kept) {
        // The front gets the odd code point: of 5 kept, 3 stand before the ellipsis and 2 after
        // it.
        const std::size_t front = (kept + 1) / 2, back = kept / 2;
        // With a single code point kept from a text of one, front equals the number of starts, so
        // the end of the text is used instead of reading past the list.
        const std::size_t front_end = front < starts.size() ? starts[front] : s.size();
        // With no code point kept at the back, the index would be one past the last start; the end
        // of the text gives an empty tail.
        const std::size_t back_start = back > 0 ? starts[starts.size() - back] : s.size();
        return std::string(s.substr(0, front_end)) + std::string(kEllipsis) +
               std::string(s.substr(back_start));
    });
}

std::string cut_end(std::string_view s, float width) {
    if (shown_width(s) <= width) return std::string(s);
    const std::vector<std::size_t> starts = code_point_starts(s);
    return longest_fitting(starts.size(), width, [&](std::size_t kept) {
        // Keeping 3 of "abcdef" ends at the start of "d" and gives "abc…"; keeping all has no next
        // start and ends at the text's size.
        const std::size_t end = kept < starts.size() ? starts[kept] : s.size();
        return std::string(s.substr(0, end)) + std::string(kEllipsis);
    });
}

}  // namespace

void heading_fitted(std::string_view prefix, std::string_view name) {
    ImFont* font = heading_font();
    ImGui::PushFont(font != nullptr ? font : ImGui::GetFont());
    // Measured after the heading font is pushed, as another face would give other widths. When the
    // prefix alone fills the line the room is negative, and the name shrinks to the ellipsis.
    const float room = ImGui::GetContentRegionAvail().x - shown_width(prefix);
    const std::string whole = std::string(prefix) + std::string(name);
    const std::string shown = std::string(prefix) + cut_middle(name, room);
    unformatted(display_text(shown));
    ImGui::PopFont();
    note(ItemKind::Heading, {}, shown);
    // Comes after the font is popped, so the tooltip uses the surrounding face, and before any
    // other item, so it belongs to this heading.
    if (shown != whole) hover_text(whole);
}

void fitted_text(std::string_view s, float width) {
    const std::string shown = cut_end(s, width);
    unformatted(display_text(shown));
    note(ItemKind::Text, {}, shown);
    if (shown != s) hover_text(s);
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

// The caller's setting is not changed here; a press is only reported.
bool toggle(std::string_view label, std::string_view id, bool on) {
    if (!on) {
        // Scales the alpha in force rather than setting one, so a button in an already dimmed area
        // gets fainter still: 0.6 becomes 0.18.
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
    // Logged before the tooltip ends, while its text is still the last item.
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
    // Nothing is stored in the first frame, so the area starts 1 pixel high and takes its real
    // height in the next. The limit must be at least 1 pixel after scaling, as std::clamp needs
    // its bounds in order.
    const float content = ImGui::GetStateStorage()->GetFloat(size_key(id), 0.0f);
    // A height of 0 would make the child take all the remaining room.
    const float height = std::clamp(content, 1.0f, max_height * font_scale());
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::BeginChild("scroll", ImVec2(0.0f, height), false, sideways ? ImGuiWindowFlags_HorizontalScrollbar : 0);
}

void end_scroll_area(std::string_view id) {
    // Has to be read before EndChild(), after which the current window is the parent.
    const ImGuiWindow* child = ImGui::GetCurrentWindow();
    float content = child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y;
    // A horizontal scrollbar takes its height from the area; the content keeps its room.
    if (child->ScrollbarX) content += child->ScrollbarSizes.y;
    ImGui::EndChild();
    ImGui::PopID();
    // Stored only after the child and the pushed identity are closed, so that it lands in the
    // parent's storage under the key begin_scroll_area() reads.
    ImGui::GetStateStorage()->SetFloat(size_key(id), content);
}

void begin_framed_group() {
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Moves the content in by the padding, leaving room for the border that end_framed_group() can
    // draw only once the size is known.
    ImGui::SetCursorScreenPos(ImVec2(at.x + pad.x, at.y + pad.y));
    ImGui::BeginGroup();
}

void end_framed_group() {
    ImGui::EndGroup();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pad = style.WindowPadding;
    // Once the group is closed it is the last item, so this rectangle spans all that was drawn in
    // it.
    const ImVec2 inner_min = ImGui::GetItemRectMin(), inner_max = ImGui::GetItemRectMax();
    const ImVec2 min(inner_min.x - pad.x, inner_min.y - pad.y);
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // The border reaches the right edge of the window's content, or further if the content itself
    // is wider.
    const ImVec2 max(std::max(inner_max.x + pad.x, right), inner_max.y + pad.y);
    ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    // Goes back to the outer corner and lays an empty item over the whole frame, so that what
    // follows starts below the border and not below the content.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
}

void begin_centered_row(std::string_view id) {
    // The first frame finds no width and starts the row in the middle; from the second on it is
    // centred. With 600 free and a row of 200 the shift is 200.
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
    // With nothing before "###" the toolkit draws no label beside the field.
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

// To be called only when begin_combo() returned true, as the toolkit demands of the pair.
void end_combo() { ImGui::EndCombo(); }

std::optional<int> number_field(std::string_view id, int shown, float width) {
    // While the user types, the number typed so far lives in the toolkit's storage: `shown`
    // changes only once it is confirmed and the file read again.
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID typed = ImGui::GetID("typed"), editing = ImGui::GetID("editing");
    // With 5 shown and 12 typed so far, the next frame goes on from 12; once the field is left, it
    // starts from shown again.
    int value = storage->GetBool(editing) ? storage->GetInt(typed, shown) : shown;
    ImGui::SetNextItemWidth(width * font_scale());
    // Steps of 0 leave out the plus and minus buttons.
    ImGui::InputInt("##number", &value, 0, 0);
    ImGui::PopID();
    // The item state asked for here and below is that of the number field, so no other item may
    // come in between.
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
    // An invisible button takes the click and the room in the layout, and the text is painted over
    // it. The toolkit asserts that its size is not zero, so the label must have a visible width.
    const bool clicked = ImGui::InvisibleButton("link", size);
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    // The colour later versions of the toolkit give their own links.
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_HeaderActive);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Painting to the draw list submits no item, so the link stays the last one and a caller's
    // hover_text() applies to it.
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
        // Logs the window's own position and size rather than the rectangle of the last item.
        note(ItemKind::Window, id, title, pos, ImVec2(pos.x + size.x, pos.y + size.y));
    }
    return visible;
}

void end_window() { ImGui::End(); }

bool selectable_with_detail(std::string_view label, std::string_view detail, std::string_view id,
                            bool selected) {
    // Both texts go straight to the draw list, so that the selectable stays the last item.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(("###" + std::string(id)).c_str(), selected);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::string shown = display_text(label);
    draw->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    if (!detail.empty()) {
        // The detail starts where the label's measured width ends, with no gap added; a caller
        // wanting one puts it into the text.
        const ImVec2 after(at.x + ImGui::CalcTextSize(shown.c_str()).x, at.y);
        draw->AddText(after, ImGui::GetColorU32(ImGuiCol_TextDisabled), display_text(detail).c_str());
    }
    note(ItemKind::Selectable, id, std::string(label) + std::string(detail));
    return clicked;
}

void marked_text(std::string_view s, std::string_view id, ImVec4 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    unformatted(display_text(s));
    ImGui::PopStyleColor();
    note(ItemKind::Text, id, s);
}

namespace {

int grow_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // The resize may move the string's storage, so the toolkit must be given the new address
        // or it would go on writing to the old one. It also keeps size() in step with the typed
        // text.
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

}  // namespace

// A capacity of 15 offers the toolkit 16 bytes; when the text outgrows them, grow_string()
// enlarges the string during the call.
bool string_field(std::string_view id, std::string& text, float width) {
    ImGui::SetNextItemWidth(width * font_scale());
    // The toolkit writes the terminating NUL into the string's own one past the end.
    const bool changed = ImGui::InputText(("###" + std::string(id)).c_str(), text.data(), text.capacity() + 1,
                                          ImGuiInputTextFlags_CallbackResize, grow_string, &text);
    note(ItemKind::TextField, id, text);
    return changed;
}

bool text_field(std::string_view id, std::string_view hint, char* buffer, std::size_t size) {
    // The smallest negative width stretches the field to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Edits reach buffer without Enter too; the flag only limits when true is returned.
    const bool entered =
        ImGui::InputTextWithHint(("###" + std::string(id)).c_str(), display_text(hint).c_str(), buffer, size,
                                 ImGuiInputTextFlags_EnterReturnsTrue);
    note(ItemKind::TextField, id, buffer);
    return entered;
}

}  // namespace korvalen::app::ui
