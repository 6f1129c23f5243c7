// The fonts of the window: a body and a heading face, each a text font with a symbol
// font merged in and the pictographs of glyphs.hpp rasterised into the atlas.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace korvalen::app {

// A face of a font file that has the letters of other scripts.
struct ScriptFont {
    std::filesystem::path file;
    int index = 0;  // the face within a collection
};

struct FontFiles {
    std::filesystem::path text_font;    // Latin and Cyrillic
    std::filesystem::path symbol_font;  // signs, dingbats and pictographs
    std::filesystem::path bold_font;    // the text font's bold cut
    // Asked in this order for the letters that texts on screen need and the text font lacks.
    std::vector<ScriptFont> script_fonts = {};
};

// The first installed candidate of each role on this system; an empty path when none is. Every
// installed script font.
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
// The sizes above are points; `scale` is the display's pixels per point, so the glyphs
// are rasterised sharp at the size they are shown.
void install_fonts(ImFontAtlas& atlas, const FontFiles& files, const std::filesystem::path& extra_font,
                   float scale = 1.0f);

// Letters of other scripts come into the atlas when a text on screen needs them: every text passes
// want_glyphs() (display_text does it), which notes the characters of the Basic Multilingual Plane
// that the body face lacks; update_font_atlas(), between two frames, takes them from the first
// script font that has them into every face and builds the atlas again. Never while a text field
// is being typed into. Gives whether it built the atlas: the renderer must then take its texture
// anew. A character no script font has stays as the atlas's fallback sign and is not asked again.
void want_glyphs(std::string_view text);
bool update_font_atlas();
// Forgets the characters asked for and the script fonts read (a new state starts afresh).
void reset_script_glyphs();
// Characters noted but not in the atlas yet.
std::size_t wanted_glyph_count();

// Pixels per point of the current context's fonts (1 until fonts are installed at another scale).
float font_scale();

// The heading face of the current context, or null when the atlas has none.
ImFont* heading_font();
// The bold body face of the current context, or null when the atlas has none.
ImFont* bold_font();

}  // namespace korvalen::app
