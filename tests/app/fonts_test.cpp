// The fonts draw every text of every language, and the extra font is tried first.
#include "app/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/glyphs.hpp"
#include "core/texts.hpp"
#include "core/unicode.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::app {
namespace {

namespace fs = std::filesystem;

// Symbols of the guide and of the panels beyond the Texts members.
constexpr std::string_view kSymbols[] = {
    "✅", "❌", "⚠", "▶", "ℹ", "⚙", "➕", "➖", "→", "•", "«", "»", "📂", "🔍", "💾", "📌", "🔄",
    "📖", "📄", "💡", "1️⃣", "2️⃣", "3️⃣", "4️⃣", "5️⃣", "⚠️", "???", "Deutsch", "English", "Russian",
    "Wählen Sie ggf. das spezifische Arbeitsblatt (Sheet) pro Datei aus.", "Нажмите «Преобразовать».",
};

std::vector<std::string> every_text() {
    std::vector<std::string> out(std::begin(kSymbols), std::end(kSymbols));
    for (Language lang : {Language::German, Language::English, Language::Russian})
        for (const TextKey& k : text_keys()) out.emplace_back(texts_for(lang).*k.member);
    return out;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = default_font_files();
        if (files_.text_font.empty() || files_.symbol_font.empty()) {
            // Every Windows 10 and 11 has them: not finding them is a fault of the lookup.
            if (korvalen::testing::kWindows) FAIL() << "no text or symbol font found under C:\\Windows\\Fonts";
            GTEST_SKIP() << "the system lacks the default text or symbol font";
        }
        context_ = ImGui::CreateContext();
    }
    void TearDown() override {
        if (context_ != nullptr) ImGui::DestroyContext(context_);
    }
    ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }

    // Whether any pixel of the glyph's rectangle in the atlas is set.
    bool has_pixels(const ImFontGlyph& g) {
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        atlas().GetTexDataAsAlpha8(&px, &w, &h);
        const int x0 = static_cast<int>(g.U0 * w), x1 = static_cast<int>(g.U1 * w);
        const int y0 = static_cast<int>(g.V0 * h), y1 = static_cast<int>(g.V1 * h);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (px[y * w + x] != 0) return true;
        return false;
    }

    FontFiles files_;
    ImGuiContext* context_ = nullptr;
};

TEST_F(Fonts, EveryTextAndSymbolHasItsOwnGlyphInEveryFace) {
    install_fonts(atlas(), files_, "/nonexistent/arial.ttf");
    ASSERT_EQ(atlas().Fonts.Size, 3);
    for (ImFont* font : atlas().Fonts) {
        for (const std::string& text : every_text()) {
            for (char32_t cp : decode_utf8(display_text(text))) {
                if (cp == U'\n') continue;
                const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(cp));
                ASSERT_NE(g, nullptr) << "U+" << std::hex << static_cast<unsigned>(cp) << " in \"" << text << "\"";
                if (cp >= 0xE000 && cp <= 0xF8FF) {
                    EXPECT_TRUE(has_pixels(*g)) << "empty pictograph in " << text;
                }
            }
        }
    }
}

TEST_F(Fonts, WordJoinerIsInvisibleInEveryFace) {
    for (const FontFiles& files : {files_, FontFiles{}}) {
        install_fonts(atlas(), files, "/nonexistent/arial.ttf");
        for (ImFont* font : atlas().Fonts) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(kWordJoiner));
            ASSERT_NE(g, nullptr) << files.text_font;
            EXPECT_EQ(g->AdvanceX, 0.0f);
            EXPECT_FALSE(g->Visible);
        }
    }
}

TEST_F(Fonts, PictographsSitOnTheLineLikeTheOtherSymbols) {
    install_fonts(atlas(), files_, "/nonexistent/arial.ttf");
    for (ImFont* font : atlas().Fonts) {
        // A sign from the same symbol font, placed by the toolkit itself.
        const ImFontGlyph* check = font->FindGlyphNoFallback(0x2705);
        ASSERT_NE(check, nullptr);
        const float check_middle = (check->Y0 + check->Y1) / 2.0f;
        for (const CustomGlyph& c : custom_glyphs()) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c.code));
            ASSERT_NE(g, nullptr);
            EXPECT_GE(g->Y0, 0.0f) << std::hex << static_cast<unsigned>(c.code);
            EXPECT_LE(g->Y1, font->FontSize + 1.0f) << std::hex << static_cast<unsigned>(c.code);
            EXPECT_NEAR((g->Y0 + g->Y1) / 2.0f, check_middle, font->FontSize * 0.2f)
                << std::hex << static_cast<unsigned>(c.code);
            EXPECT_GT(g->AdvanceX, 0.0f);
        }
    }
}

// Sizes are points: at a display scale the faces are rasterised that much larger, not stretched.
TEST_F(Fonts, FacesAreRasterisedAtTheirSizeTimesTheScale) {
    for (const FontFiles& files : {files_, FontFiles{}}) {
        install_fonts(atlas(), files, "/nonexistent/arial.ttf");
        ASSERT_EQ(font_scale(), 1.0f);
        const ImFontGlyph* plain = atlas().Fonts[0]->FindGlyphNoFallback('H');
        ASSERT_NE(plain, nullptr);
        const float plain_height = plain->Y1 - plain->Y0;
        for (float scale : {1.25f, 1.5f, 2.0f}) {
            SCOPED_TRACE(::testing::Message() << files.text_font << " at " << scale);
            install_fonts(atlas(), files, "/nonexistent/arial.ttf", scale);
            ASSERT_TRUE(atlas().IsBuilt());
            EXPECT_FLOAT_EQ(atlas().Fonts[0]->FontSize, kBodySize * scale);
            if (atlas().Fonts.Size > 1) {
                EXPECT_FLOAT_EQ(atlas().Fonts[1]->FontSize, kHeadingSize * scale);
            }
            EXPECT_FLOAT_EQ(font_scale(), scale);
            const ImFontGlyph* scaled = atlas().Fonts[0]->FindGlyphNoFallback('H');
            ASSERT_NE(scaled, nullptr);
            EXPECT_NEAR(scaled->Y1 - scaled->Y0, plain_height * scale, 1.0f);
        }
    }
}

// The extra font leads when its file is a readable font and is left out otherwise.
TEST_F(Fonts, ExtraFontIsFirstOnlyWhenItCanBeRead) {
    korvalen::testing::TempDir temp;  // fresh, so no copy over a file (MinGW's copy_file cannot overwrite)
    const fs::path& dir = temp.path();
    const fs::path copy = dir / "arial.ttf", garbage = dir / "garbage.ttf", empty = dir / "empty.ttf";
    fs::copy_file(files_.text_font, copy);
    std::ofstream(garbage, std::ios::binary) << "This is not a font, just some bytes.";
    std::ofstream(empty, std::ios::binary).flush();
    struct Case {
        fs::path extra;
        bool used;
    };
    const Case cases[] = {{copy, true}, {dir / "missing.ttf", false}, {dir, false}, {garbage, false}, {empty, false}};
    for (const Case& c : cases) {
        install_fonts(atlas(), files_, c.extra);
        ASSERT_TRUE(atlas().IsBuilt()) << c.extra;
        ASSERT_EQ(atlas().Fonts.Size, 3) << c.extra;
        // Per face, in the order tried: the bold cut for the bold face, the extra font if
        // used, then the default set; all but a face's first merged in.
        std::vector<std::pair<std::string, bool>> expected;  // name, merged
        for (int face = 0; face < 3; ++face) {
            const std::size_t first = expected.size();
            if (face == 2) expected.emplace_back(files_.bold_font.filename().string(), true);
            if (c.used) expected.emplace_back(kExtraFontName, true);
            expected.emplace_back(files_.text_font.filename().string(), true);
            expected.emplace_back(files_.symbol_font.filename().string(), true);
            expected[first].second = false;
        }
        ASSERT_EQ(atlas().ConfigData.Size, static_cast<int>(expected.size())) << c.extra;
        for (int i = 0; i < atlas().ConfigData.Size; ++i) {
            const ImFontConfig& cfg = atlas().ConfigData[i];
            const auto& [name, merged] = expected[static_cast<std::size_t>(i)];
            EXPECT_TRUE(std::string_view(cfg.Name).starts_with(name)) << c.extra << ": " << cfg.Name;
            EXPECT_EQ(cfg.MergeMode, merged) << cfg.Name;
        }
        EXPECT_TRUE(std::string_view(atlas().Fonts[0]->ConfigData->Name).starts_with(expected[0].first));
        EXPECT_NE(atlas().Fonts[0]->FindGlyphNoFallback(0x0416), nullptr) << c.extra;  // Ж
    }
}

TEST_F(Fonts, MissingFontFilesLeaveTheBuiltInFont) {
    install_fonts(atlas(), FontFiles{"/nonexistent/text.ttf", "/nonexistent/symbol.ttf", "/nonexistent/bold.ttf"},
                  "/nonexistent/arial.ttf");
    ASSERT_TRUE(atlas().IsBuilt());
    ASSERT_GE(atlas().Fonts.Size, 1);
    EXPECT_NE(atlas().Fonts[0]->FindGlyphNoFallback('K'), nullptr);
    // Only the symbol font present: it still supplies letters and signs.
    install_fonts(atlas(), FontFiles{"/nonexistent/text.ttf", files_.symbol_font, "/nonexistent/bold.ttf"},
                  "/nonexistent/arial.ttf");
    ASSERT_TRUE(atlas().IsBuilt());
    for (ImWchar cp : {ImWchar(0x0416), ImWchar(0x2705), ImWchar(0xE000)})
        EXPECT_NE(atlas().Fonts[0]->FindGlyphNoFallback(cp), nullptr) << std::hex << cp;
}

// The bold face is a real bold cut and lacks nothing the body face has; without its
// file there is no bold face and bold text falls back to the body face.
TEST_F(Fonts, BoldFaceDrawsWhatTheBodyFaceDraws) {
    if (files_.bold_font.empty()) GTEST_SKIP() << "the system lacks the bold text font";
    install_fonts(atlas(), files_, "/nonexistent/arial.ttf");
    ASSERT_EQ(bold_font(), atlas().Fonts[2]);
    const ImFont* body = atlas().Fonts[0];
    const ImFont* bold = bold_font();
    EXPECT_EQ(bold->FontSize, body->FontSize);
    for (const ImFontGlyph& g : body->Glyphs)
        EXPECT_NE(bold->FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint)), nullptr)
            << "U+" << std::hex << g.Codepoint;
    // Heavier strokes: the same word is wider, in Latin and in Cyrillic.
    for (const char* word : {"Artikelnummer", "Цена"}) {
        const float body_width = body->CalcTextSizeA(body->FontSize, 1e9f, 0.0f, word).x;
        EXPECT_GT(bold->CalcTextSizeA(bold->FontSize, 1e9f, 0.0f, word).x, body_width) << word;
    }

    for (const char* missing : {"/nonexistent/bold.ttf", ""}) {
        FontFiles files = files_;
        files.bold_font = missing;
        install_fonts(atlas(), files, "/nonexistent/arial.ttf");
        EXPECT_EQ(atlas().Fonts.Size, 2) << missing;
        EXPECT_EQ(bold_font(), nullptr) << missing;
    }
}

TEST(LabelText, KeepsDoubleHashesVisible) {
    EXPECT_EQ(decode_utf8(label_text("a##b ###c 📂")), U"a#\u2060#b #\u2060#\u2060#c \uE000");
    EXPECT_EQ(label_text("a#b"), "a#b");
}

TEST(DisplayText, ConvertsWhatTheAtlasCannotAddress) {
    struct Case {
        std::string_view in;
        std::u32string out;
    };
    const Case cases[] = {
        {"plain Über Шаблон", U"plain Über Шаблон"},
        {"📂 Load", U"\uE000 Load"},
        {"1️⃣ Load Template", U"\uE011 Load Template"},
        {"1️⃣Template laden", U"\uE011Template laden"},
        {"5\u20E3", U"\uE015"},                  // keycap without the variation selector
        {"⚠️ x", U"⚠ x"},                         // variation selector dropped
        {"10 ️", U"10 "},
        {"1 \u20E3", U"1 \u20E3"},                 // not a keycap: something in between
        {"😀", U"😀"},                           // unknown pictographs stay (drawn as the fallback)
        {"💡 Tip 💾📌", U"\uE007 Tip \uE006\uE003"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(display_text(c.in)), c.out) << c.in;
}

}  // namespace
}  // namespace korvalen::app
