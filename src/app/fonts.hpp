// The fonts of the window: a body and a heading face, each a text font with a symbol
// font merged in and the pictographs of glyphs.hpp rasterised into the atlas.
#pragma once

#include <filesystem>

struct ImFont;
struct ImFontAtlas;

namespace korvalen::app {

struct FontFiles {
    std::filesystem::path text_font;    // Latin and Cyrillic
    std::filesystem::path symbol_font;  // signs, dingbats and pictographs
    std::filesystem::path bold_font;    // the text font's bold cut
};

// The first installed candidate of each role on this system; an empty path when none is.
FontFiles default_font_files();

// Tried before everything else when it can be read.
inline constexpr const char* kExtraFontFile = "C:\\Windows\\Fonts\\arial.ttf";
inline constexpr const char* kExtraFontName = "my_font";

inline constexpr float kBodySize = 16.0f;
inline constexpr float kHeadingSize = 22.0f;

// Replaces the atlas content with the body font (the default), the heading font and,
// when its file can be read, the bold body font, and builds it, pictograph pixels
// included, so that the texture can be taken as it is. Missing or unreadable files are
// left out; without any text font the toolkit's built-in font takes their place.
void install_fonts(ImFontAtlas& atlas, const FontFiles& files, const std::filesystem::path& extra_font);

// The heading face of the current context, or null when the atlas has none.
ImFont* heading_font();
// The bold body face of the current context, or null when the atlas has none.
ImFont* bold_font();

}  // namespace korvalen::app
