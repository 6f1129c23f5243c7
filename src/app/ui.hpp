// The few widgets the window is made of. Each converts its text for the font atlas
// and gives widgets a "label###id" identity that survives language changes.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen::app::ui {

// What the last frames drew, collected only while enabled: tests find items
// (and what they say) here instead of looking at pixels.
enum class ItemKind {
    Text,
    Heading,
    Button,
    Tooltip,
    Header,
    Separator,
    Combo,
    Selectable,
    Link,
    Window,
    Strong,
    ProgressBar,
    NumberField,
    Checkbox,
    TextField
};
struct DrawnItem {
    ItemKind kind;
    std::string id;    // empty for plain texts, tooltips and separators
    std::string text;  // as given, before the glyph conversion
    ImVec2 min, max;       // a window's whole frame, title bar included
    bool enabled = true;  // false inside BeginDisabled
};
struct DrawLog {
    bool enabled = false;
    std::vector<DrawnItem> items;
};
DrawLog& draw_log();

void text(std::string_view s);
// A header may hold line breaks; drawn as they are it would make its row taller than the others,
// and the list clipper relies on rows of equal height. Each line break (CR LF too) becomes a
// space; `buffer` holds the text when it had any.
std::string_view one_line(std::string_view text, std::string& buffer);
// Broken into lines at the right edge of the window; the leading blanks indent
// every line of it, not just the first.
void wrapped_text(std::string_view s);
void heading(std::string_view s);
// `prefix` and `name` in the heading face on one line no wider than the room left in the window:
// a name too long for it loses its middle ("supplier_…_2026.xlsx"), and the whole line shows on hover.
void heading_fitted(std::string_view prefix, std::string_view name);
// Body text cut at the end with "…" to at most `width` pixels; the whole text shows on hover.
void fitted_text(std::string_view s, float width);
// Body text in the bold face (the body face where there is none).
void strong(std::string_view s);
bool button(std::string_view label, std::string_view id);
// A check box with its label after it; true when clicked (the value then changed).
bool checkbox(std::string_view label, std::string_view id, bool& value);
// A button that shows a setting: its sign faint and without a frame while off.
bool toggle(std::string_view label, std::string_view id, bool on);
// A bar filled to `fraction` (0..1) with `label` on it, `width` points wide.
void progress_bar(float fraction, std::string_view label, std::string_view id, float width);
// Shown while the previous item is hovered.
void hover_text(std::string_view s);
bool collapsing_header(std::string_view label, std::string_view id);
void separator();
// Sizes given to these helpers are points; they grow with the display scale (font_scale()).
void space(float height);

// A child area as high as its content, at most max_height, scrolling beyond that;
// with `sideways` it also scrolls horizontally when its content is wider.
void begin_scroll_area(std::string_view id, float max_height, bool sideways = false);
void end_scroll_area(std::string_view id);

// A border around everything drawn in between, as wide as the window.
void begin_framed_group();
void end_framed_group();

// Everything in between as one row centred horizontally (its width is last frame's).
void begin_centered_row(std::string_view id);
void end_centered_row(std::string_view id);

// Drop-down showing `shown`; entries are selectables drawn while it returns true.
bool begin_combo(std::string_view id, std::string_view shown);
// width 0: as wide as the row.
bool selectable(std::string_view label, std::string_view id, bool selected, float width = 0.0f);
void end_combo();

// A whole number typed into a field `width` points wide (its text is the number shown); gives the
// number once the user confirms one other than `shown`: Enter, Tab or a click elsewhere.
std::optional<int> number_field(std::string_view id, int shown, float width);

// A text drawn as a web link; true when clicked.
bool link(std::string_view label, std::string_view id);

// A floating window whose toolkit identity is its title (so a new title starts it afresh);
// `id` only names it in the draw log. Returns whether its content is to be drawn;
// end_window() follows in any case. A click on the close button clears *open.
bool begin_window(std::string_view title, std::string_view id, bool* open, ImGuiWindowFlags flags);
void end_window();

// A selectable whose label is followed by `detail` in the dimmed text colour; the draw log
// holds both as one text.
bool selectable_with_detail(std::string_view label, std::string_view detail, std::string_view id,
                            bool selected);
// A text in its own colour, with an identity in the draw log.
void marked_text(std::string_view s, std::string_view id, ImVec4 colour);
// A one-line text field over `buffer` (NUL-terminated, `size` bytes) showing `hint` while empty,
// as wide as the row; true in the frame Enter was pressed in it.
bool text_field(std::string_view id, std::string_view hint, char* buffer, std::size_t size);
// A one-line text field editing `text` in place, `width` points wide; true when it changed.
bool string_field(std::string_view id, std::string& text, float width);

}  // namespace korvalen::app::ui
