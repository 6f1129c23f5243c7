// Font loading, merging and the rasterising of pictographs the atlas cannot address.
#include "app/fonts.hpp"

#include <imgui.h>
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
bool looks_like_font(const Bytes& b) {
    if (b.size() < 16) return false;
    const int start = stbtt_GetFontOffsetForIndex(b.data(), 0);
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

std::optional<Bytes> read_font(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !looks_like_font(bytes)) return std::nullopt;
    return bytes;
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
};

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
    return {first_present(candidates.text), first_present(candidates.symbol), first_present(candidates.bold)};
}

void install_fonts(ImFontAtlas& atlas, const FontFiles& files, const std::filesystem::path& extra_font,
                   float scale) {
    FontSources src{read_font(extra_font),
                    read_font(files.text_font),
                    read_font(files.symbol_font),
                    read_font(files.bold_font),
                    files.text_font.filename().string(),
                    files.symbol_font.filename().string(),
                    files.bold_font.filename().string()};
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
