// Mapping of pictographs and keycaps onto the private use area.
#include "app/glyphs.hpp"

#include <array>

#include "core/unicode.hpp"

namespace korvalen::app {

namespace {

constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kEnclosingKeycap = 0x20E3;

// The keycap codes must stay consecutive and in digit order, because keycap_code() computes them
// instead of searching here.
constexpr std::array<CustomGlyph, 20> kGlyphs{{
    {0xE000, U'📂', 0},  {0xE001, U'📄', 0},  {0xE002, U'📖', 0},  {0xE003, U'📌', 0},  {0xE004, U'🔍', 0},
    {0xE005, U'🔄', 0},  {0xE006, U'💾', 0},  {0xE007, U'💡', 0},  {0xE008, U'🔑', 0},  {0xE009, U'💶', 0},
    {0xE010, 0, '0'},    {0xE011, 0, '1'},
    {0xE012, 0, '2'},    {0xE013, 0, '3'},    {0xE014, 0, '4'},    {0xE015, 0, '5'},    {0xE016, 0, '6'},
    {0xE017, 0, '7'},    {0xE018, 0, '8'},    {0xE019, 0, '9'},
}};

char32_t pictograph_code(char32_t cp) {
    // Keycap entries hold 0 as their pictograph; without the first test a NUL character would
    // match one and become 0xE010.
    for (const CustomGlyph& g : kGlyphs)
        if (g.pictograph != 0 && g.pictograph == cp) return g.code;
    return 0;
}

// '7' gives 0xE017; 0 means not a digit.
char32_t keycap_code(char32_t digit) { return digit >= U'0' && digit <= U'9' ? 0xE010 + (digit - U'0') : 0; }

// Only multi-byte sequences can need a change; plain ASCII goes through untouched.
bool needs_conversion(std::string_view text) {
    // 0xE2 is the lead byte of U+20E3, the lowest character that display_text() changes, so
    // Cyrillic text also skips the decoding.
    for (unsigned char c : text)
        if (c >= 0xE2) return true;
    return false;
}

}  // namespace

std::span<const CustomGlyph> custom_glyphs() { return kGlyphs; }

std::string display_text(std::string_view text) {
    if (!needs_conversion(text)) return std::string(text);
    const std::u32string cps = decode_utf8(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        if (cp == kVariationSelector16) continue;
        // A digit, an optional U+FE0F and U+20E3 form one keycap.
        if (char32_t key = keycap_code(cp); key != 0) {
            // Looks ahead without moving i, so a digit with no U+20E3 after it falls through and
            // is written as itself. For '1', U+FE0F, U+20E3, next ends on the third character and
            // the loop's own step passes it.
            std::size_t next = i + 1;
            if (next < cps.size() && cps[next] == kVariationSelector16) ++next;
            if (next < cps.size() && cps[next] == kEnclosingKeycap) {
                append_utf8(out, key);
                i = next;
                continue;
            }
        }
        const char32_t code = pictograph_code(cp);
        append_utf8(out, code != 0 ? code : cp);
    }
    return out;
}

// ImGui hides what follows "##" in a label and uses it for the ID, so a joiner is put between
// neighbouring signs. "a##b" gets one joiner and "###" two, which leaves no two signs adjacent.
std::string label_text(std::string_view text) {
    std::string shown = display_text(text);
    std::string out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        out += shown[i];
        if (shown[i] == '#' && i + 1 < shown.size() && shown[i + 1] == '#') append_utf8(out, kWordJoiner);
    }
    return out;
}

}  // namespace korvalen::app
