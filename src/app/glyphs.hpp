// Text as the font atlas can draw it: pictographs beyond U+FFFF and keycap sequences
// become private-use characters that the atlas holds as hand-rasterised glyphs.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvalen::app {

// One private-use character and what it stands for: a pictograph, or a keycap
// around a digit (pictograph 0, digit set).
struct CustomGlyph {
    char32_t code;       // in the private use area
    char32_t pictograph;  // drawn from the symbol font, 0 for a keycap
    char digit;          // the keycap's digit, 0 for a pictograph
};

std::span<const CustomGlyph> custom_glyphs();

// Replaces the known pictographs and keycaps by their private-use characters and
// drops U+FE0F. Every text passes through here right before the toolkit sees it.
std::string display_text(std::string_view text);

// Invisible and without width; it keeps "##" in a label from being read as the
// start of a hidden identity.
inline constexpr char32_t kWordJoiner = 0x2060;

// display_text for widget labels: every "##" gets a word joiner between its two signs.
std::string label_text(std::string_view text);

}  // namespace korvalen::app
