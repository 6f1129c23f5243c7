// Font loading, merging and the rasterising of pictographs the atlas cannot address.
#include "app/fonts.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/glyphs.hpp"
#include "platform/platform.hpp"

namespace korvalen::app {

namespace {

using Bytes = std::vector<unsigned char>;

// Ranges stay referenced by the atlas until it is rebuilt, hence static storage.
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF,
                               0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF,
                               0x2200, 0x22FF, 0xFFFD, 0xFFFD, 0};
// The symbol font also fills whatever letters the text font lacks.
const ImWchar kSymbolRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F,
                                 0x2000, 0x2BFF, 0xFFFD, 0xFFFD, 0};

// Sub-pixel placement helps running text; the thousands of signs do without it,
// which halves the atlas.
constexpr int kTextOversample = 2;
constexpr int kSymbolOversample = 1;

std::uint32_t read_u32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           std::uint32_t(b[at + 3]);
}

// stb_truetype trusts the table directory; check that it stays inside the bytes.
bool looks_like_font(const Bytes& b, int index = 0) {
    if (b.size() < 16) return false;
    const int start = stbtt_GetFontOffsetForIndex(b.data(), index);
    if (start < 0 || static_cast<std::size_t>(start) + 12 > b.size()) return false;
    const std::size_t base = static_cast<std::size_t>(start);
    const std::size_t tables = std::size_t(b[base + 4]) << 8 | b[base + 5];
    if (tables == 0 || base + 12 + tables * 16 > b.size()) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t rec = base + 12 + i * 16;
        const std::uint64_t offset = read_u32(b, rec + 8), length = read_u32(b, rec + 12);
        if (offset + length > b.size()) return false;
    }
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, b.data(), start) != 0;
}

std::optional<Bytes> read_font(const std::filesystem::path& file, int index = 0) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !looks_like_font(bytes, index)) return std::nullopt;
    return bytes;
}

// The share of a font's line height that its em takes.
float em_share(const stbtt_fontinfo& info) {
    const float em = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
    return em > 0.0f ? stbtt_ScaleForPixelHeight(&info, 1.0f) / em : 0.8f;
}

// A script font once read, and the characters it gives the atlas.
struct ScriptSource {
    ScriptFont font;
    bool read = false;           // tried, whether or not it could be read
    std::optional<Bytes> bytes;  // kept here: the atlas only reads them while it builds
    stbtt_fontinfo info{};
    std::vector<ImWchar> codes;   // ascending
    std::vector<ImWchar> ranges;  // the codes as runs for the atlas, 0-terminated
};

// The state of one window (or test): every character the texts asked for, those still to be
// taken in, and the script fonts with the characters they give.
struct ScriptGlyphs {
    std::vector<bool> seen = std::vector<bool>(0x10000, false);
    std::vector<ImWchar> wanted;
    std::vector<ScriptSource> sources;
};

ScriptGlyphs& script_glyphs() {
    static ScriptGlyphs glyphs;
    return glyphs;
}

ScriptSource& source_for(const ScriptFont& font) {
    std::vector<ScriptSource>& sources = script_glyphs().sources;
    for (ScriptSource& s : sources)
        if (s.font.file == font.file && s.font.index == font.index) return s;
    sources.emplace_back();
    sources.back().font = font;
    return sources.back();
}

bool has_glyph(ScriptSource& s, ImWchar code) {
    if (!s.read) {
        s.read = true;
        s.bytes = read_font(s.font.file, s.font.index);
        if (s.bytes && stbtt_InitFont(&s.info, s.bytes->data(),
                                      stbtt_GetFontOffsetForIndex(s.bytes->data(), s.font.index)) == 0)
            s.bytes.reset();
    }
    return s.bytes && stbtt_FindGlyphIndex(&s.info, code) != 0;
}

void make_ranges(ScriptSource& s) {
    std::sort(s.codes.begin(), s.codes.end());
    s.ranges.clear();
    for (std::size_t i = 0; i < s.codes.size();) {
        std::size_t j = i;
        while (j + 1 < s.codes.size() && s.codes[j + 1] == s.codes[j] + 1) ++j;
        s.ranges.push_back(s.codes[i]);
        s.ranges.push_back(s.codes[j]);
        i = j + 1;
    }
    s.ranges.push_back(0);
}

// The script fonts that give characters, merged into the face added last. `em` is the text font's
// em in pixels: sized by their em, not by their (often much taller) line, the letters of every
// script are as large as the Latin ones beside them.
void add_script_fonts(ImFontAtlas& atlas, const std::vector<ScriptFont>& fonts, float size, float em) {
    for (const ScriptFont& font : fonts) {
        ScriptSource& s = source_for(font);
        if (!s.bytes || s.codes.empty()) continue;
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.FontNo = s.font.index;
        cfg.OversampleH = kSymbolOversample;
        cfg.FontDataOwnedByAtlas = false;
        std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.0fpx", s.font.file.filename().string().c_str(), size);
        // The toolkit sizes a font by its line height: the one that gives the text font's em.
        atlas.AddFontFromMemoryTTF(s.bytes->data(), static_cast<int>(s.bytes->size()), size * em / em_share(s.info),
                                   &cfg, s.ranges.data());
    }
}

void add_font(ImFontAtlas& atlas, const Bytes& bytes, float size, const ImWchar* ranges, bool merge,
              const std::string& name, int oversample) {
    ImFontConfig cfg;
    cfg.MergeMode = merge;
    cfg.OversampleH = oversample;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.0fpx", name.c_str(), size);
    // The atlas frees the data it is given, so it gets its own copy.
    void* data = IM_ALLOC(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &cfg, ranges);
}

// A pictograph rendered to 8-bit coverage, waiting for its place in the atlas.
struct PendingGlyph {
    ImFont* font;
    ImWchar code;
    int rect;
    int width, height;
    int baseline_offset;  // top of the bitmap relative to the baseline (negative above)
    Bytes pixels;
};

std::optional<PendingGlyph> render_pictograph(const stbtt_fontinfo& info, float size, char32_t cp) {
    if (stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) == 0) return std::nullopt;
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
    PendingGlyph g{};
    g.width = x1 - x0;
    g.height = y1 - y0;
    if (g.width <= 0 || g.height <= 0) return std::nullopt;
    g.baseline_offset = y0;
    g.pixels.assign(static_cast<std::size_t>(g.width * g.height), 0);
    stbtt_MakeCodepointBitmap(&info, g.pixels.data(), g.width, g.height, g.width, scale, scale,
                              static_cast<int>(cp));
    return g;
}

// A digit in a square outline with cut corners, sitting on the baseline like a capital.
std::optional<PendingGlyph> render_keycap(const stbtt_fontinfo& info, float size, char digit) {
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    PendingGlyph g{};
    g.width = g.height = std::max(8, static_cast<int>(std::lround(size * 0.85f)));
    g.baseline_offset = -static_cast<int>(std::lround(g.height * 0.85f));
    g.pixels.assign(static_cast<std::size_t>(g.width * g.height), 0);
    auto px = [&](int x, int y) -> unsigned char& { return g.pixels[static_cast<std::size_t>(y * g.width + x)]; };
    const int last = g.width - 1;
    for (int i = 1; i < last; ++i) px(i, 0) = px(i, last) = px(0, i) = px(last, i) = 255;

    const float digit_scale = scale * 0.62f;
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, digit, digit_scale, digit_scale, &x0, &y0, &x1, &y1);
    const int dw = std::min(x1 - x0, g.width - 4), dh = std::min(y1 - y0, g.height - 4);
    if (dw <= 0 || dh <= 0) return std::nullopt;
    Bytes digit_pixels(static_cast<std::size_t>(dw * dh), 0);
    stbtt_MakeCodepointBitmap(&info, digit_pixels.data(), dw, dh, dw, digit_scale, digit_scale, digit);
    const int left = (g.width - dw) / 2, top = (g.height - dh) / 2;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            px(left + x, top + y) = std::max(px(left + x, top + y), digit_pixels[static_cast<std::size_t>(y * dw + x)]);
    return g;
}

struct FontSources {
    std::optional<Bytes> extra, text, symbol, bold;
    std::string text_name, symbol_name, bold_name;
    std::vector<ScriptFont> script_fonts;
    float em = 0.8f;  // the text font's em per pixel of its line height
};

float em_share(const std::optional<Bytes>& font) {
    if (!font) return 0.8f;
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, font->data(), stbtt_GetFontOffsetForIndex(font->data(), 0)) == 0) return 0.8f;
    return em_share(info);
}

// Earlier fonts of a face win, so the bold face takes from the regular text fonts only
// the letters its own file lacks: it draws everything the body face draws.
ImFont* add_face(ImFontAtlas& atlas, const FontSources& src, float size, bool bold,
                 std::vector<PendingGlyph>& pending) {
    bool merge = false;
    if (bold) {
        add_font(atlas, *src.bold, size, kTextRanges, false, src.bold_name, kTextOversample);
        merge = true;
    }
    if (src.extra) add_font(atlas, *src.extra, size, kTextRanges, merge, kExtraFontName, kTextOversample);
    merge |= src.extra.has_value();
    if (src.text) add_font(atlas, *src.text, size, kTextRanges, merge, src.text_name, kTextOversample);
    if (!merge && !src.text) {
        ImFontConfig cfg;
        cfg.SizePixels = size;
        atlas.AddFontDefault(&cfg);
    }
    add_script_fonts(atlas, src.script_fonts, size, src.em);
    if (!src.symbol) return atlas.Fonts.back();
    add_font(atlas, *src.symbol, size, kSymbolRanges, true, src.symbol_name, kSymbolOversample);

    ImFont* font = atlas.Fonts.back();
    stbtt_fontinfo info;
    stbtt_InitFont(&info, src.symbol->data(), stbtt_GetFontOffsetForIndex(src.symbol->data(), 0));
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    for (const CustomGlyph& c : custom_glyphs()) {
        std::optional<PendingGlyph> g =
            c.pictograph != 0 ? render_pictograph(info, size, c.pictograph) : render_keycap(info, size, c.digit);
        if (!g) continue;
        float advance = static_cast<float>(g->width + 2);
        if (c.pictograph != 0) {
            int adv, lsb;
            stbtt_GetCodepointHMetrics(&info, static_cast<int>(c.pictograph), &adv, &lsb);
            advance = std::max(advance - 1.0f, std::round(adv * scale));
        }
        g->font = font;
        g->code = static_cast<ImWchar>(c.code);
        // The vertical place is set after the build, when the line's ascent is known.
        g->rect = atlas.AddCustomRectFontGlyph(font, g->code, g->width, g->height, advance, ImVec2(1.0f, 0.0f));
        pending.push_back(std::move(*g));
    }
    return font;
}

void place_pending(ImFontAtlas& atlas, const std::vector<PendingGlyph>& pending) {
    for (const PendingGlyph& g : pending) {
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(g.rect);
        for (int y = 0; y < g.height; ++y)
            std::memcpy(atlas.TexPixelsAlpha8 + (r->Y + y) * atlas.TexWidth + r->X,
                        g.pixels.data() + static_cast<std::size_t>(y * g.width), static_cast<std::size_t>(g.width));
        // Glyph coordinates count from the top of the line, the bitmap box from the baseline.
        for (ImFontGlyph& glyph : g.font->Glyphs) {
            if (glyph.Codepoint != g.code) continue;
            glyph.Y0 = std::round(g.font->Ascent) + static_cast<float>(g.baseline_offset);
            glyph.Y1 = glyph.Y0 + static_cast<float>(g.height);
        }
    }
}

}  // namespace

FontFiles default_font_files() {
    const platform::FontCandidates candidates = platform::system_font_candidates();
    auto first_present = [](const std::vector<std::filesystem::path>& list) {
        std::error_code ec;
        for (const std::filesystem::path& c : list)
            if (std::filesystem::is_regular_file(c, ec)) return c;
        return std::filesystem::path();
    };
    std::vector<ScriptFont> script;
    std::error_code ec;
    for (const platform::FontFace& face : candidates.script)
        if (std::filesystem::is_regular_file(face.file, ec)) script.push_back({face.file, face.index});
    return {first_present(candidates.text), first_present(candidates.symbol), first_present(candidates.bold),
            std::move(script)};
}

void install_fonts(ImFontAtlas& atlas, const FontFiles& files, const std::filesystem::path& extra_font,
                   float scale) {
    FontSources src{read_font(extra_font),
                    read_font(files.text_font),
                    read_font(files.symbol_font),
                    read_font(files.bold_font),
                    files.text_font.filename().string(),
                    files.symbol_font.filename().string(),
                    files.bold_font.filename().string(),
                    files.script_fonts};
    src.em = em_share(src.extra ? src.extra : src.text);
    atlas.Clear();
    std::vector<PendingGlyph> pending;
    add_face(atlas, src, kBodySize * scale, false, pending);
    add_face(atlas, src, kHeadingSize * scale, false, pending);
    if (src.bold) add_face(atlas, src, kBodySize * scale, true, pending);
    if (!atlas.Build()) {
        // Cannot happen with checked font files; still, a window with the built-in font beats none.
        atlas.Clear();
        pending.clear();
        ImFontConfig cfg;
        cfg.SizePixels = kBodySize * scale;
        atlas.AddFontDefault(&cfg);
        atlas.Build();
    }
    place_pending(atlas, pending);
    for (ImFont* font : atlas.Fonts) {
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(kWordJoiner)) != nullptr) continue;
        font->AddGlyph(nullptr, static_cast<ImWchar>(kWordJoiner), 0, 0, 0, 0, 0, 0, 0, 0, 0);
        font->BuildLookupTable();
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
}

void want_glyphs(std::string_view text) {
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    if (ascii == text.size() || ImGui::GetCurrentContext() == nullptr) return;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas->Fonts.Size == 0) return;
    const ImFont* body = atlas->Fonts[0];
    ScriptGlyphs& glyphs = script_glyphs();
    const char* at = text.data() + ascii;
    const char* end = text.data() + text.size();
    while (at < end) {
        unsigned int cp = 0;
        const int length = ImTextCharFromUtf8(&cp, at, end);
        at += length > 0 ? length : 1;
        // The private use area holds the hand-made pictographs.
        if (cp < 0x80 || cp > 0xFFFF || (cp >= 0xE000 && cp <= 0xF8FF) || glyphs.seen[cp]) continue;
        glyphs.seen[cp] = true;
        if (body->FindGlyphNoFallback(static_cast<ImWchar>(cp)) == nullptr)
            glyphs.wanted.push_back(static_cast<ImWchar>(cp));
    }
}

bool update_font_atlas() {
    ScriptGlyphs& glyphs = script_glyphs();
    if (glyphs.wanted.empty()) return false;
    // A new atlas drops the text field's measured layout; it waits for the typing to end.
    const ImGuiContext& g = *GImGui;
    if (g.ActiveId != 0 && ImGui::GetInputTextState(g.ActiveId) != nullptr) return false;
    const FontFiles files = default_font_files();
    bool added = false;
    for (ImWchar code : glyphs.wanted) {
        for (const ScriptFont& font : files.script_fonts) {
            ScriptSource& s = source_for(font);
            if (!has_glyph(s, code)) continue;
            s.codes.push_back(code);
            added = true;
            break;
        }
    }
    glyphs.wanted.clear();
    if (!added) return false;
    for (ScriptSource& s : glyphs.sources) make_ranges(s);
    install_fonts(*ImGui::GetIO().Fonts, files, kExtraFontFile, font_scale());
    return true;
}

void reset_script_glyphs() {
    script_glyphs() = ScriptGlyphs{};
}

std::size_t wanted_glyph_count() {
    return script_glyphs().wanted.size();
}

float font_scale() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 0 ? atlas->Fonts[0]->FontSize / kBodySize : 1.0f;
}

ImFont* heading_font() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 1 ? atlas->Fonts[1] : nullptr;
}

ImFont* bold_font() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 2 ? atlas->Fonts[2] : nullptr;
}

}  // namespace korvalen::app
