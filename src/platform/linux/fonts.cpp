// The window's fonts as Debian's packages install them (and where other distributions put them).
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

constexpr const char* kNoto = "/usr/share/fonts/truetype/noto/";
// Noto Sans of fonts-noto-core, one file per script.
constexpr const char* kNotoScripts[] = {
    "NotoSans",         "NotoSansArabic",   "NotoSansHebrew",   "NotoSansThai",     "NotoSansDevanagari",
    "NotoSansBengali",  "NotoSansTamil",    "NotoSansTelugu",   "NotoSansKannada",  "NotoSansMalayalam",
    "NotoSansGujarati", "NotoSansGurmukhi", "NotoSansSinhala",  "NotoSansKhmer",    "NotoSansLao",
    "NotoSansMyanmar",  "NotoSansArmenian", "NotoSansGeorgian", "NotoSansEthiopic",
};

}  // namespace

FontCandidates system_font_candidates() {
    FontCandidates c{
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"},
        {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
         "/usr/share/fonts/truetype/ancient-scripts/Symbola.ttf"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
        {}};
    // Noto Sans CJK of fonts-noto-cjk: the collection's Simplified Chinese face, which also has
    // kana and hangul.
    c.script.push_back({"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2});
    for (const char* name : kNotoScripts) c.script.push_back({std::string(kNoto) + name + "-Regular.ttf", 0});
    return c;
}

}  // namespace korvalen::platform
