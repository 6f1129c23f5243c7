/*
 * Checks the wording tables of the interface in each language and the function that fills their
 * placeholders. texts_for gives the table of one language, and the tests reach its fields directly
 * or through pointers to members, so that one loop can cover many fields. Some tests pin exact
 * wording, others a relation between two texts, such as an ending or a shared remainder. A change
 * of wording may therefore have to be made here too.
 */
#include "core/texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvalen {
namespace {

// The loops below cover just what is listed here, so a new language has to be added by hand.
constexpr Language kLanguages[] = {Language::German, Language::English, Language::Russian};

TEST(Texts, EveryKeyHasTextInEveryLanguage) {
    for (Language lang : kLanguages) {
        const Texts& t = texts_for(lang);
        // text_keys pairs a key with a pointer to its field, and t.*k.member reads that field from
        // the table at hand. A field without an entry there is not checked.
        for (const TextKey& k : text_keys()) EXPECT_FALSE((t.*k.member).empty()) << k.key;
    }
}

TEST(Texts, WordingThatTheWindowDependsOn) {
    for (Language lang : kLanguages) EXPECT_EQ(texts_for(lang).app_title, "Korvalen Matching");
    EXPECT_EQ(texts_for(Language::German).theme_system, "System");
    EXPECT_EQ(texts_for(Language::Russian).theme_system, "Системная");
    EXPECT_EQ(texts_for(Language::English).settings, texts_for(Language::English).settings_title);
    // Two fields may share their wording in one language and differ in another, as the Russian
    // pair on the next line does, so neither can stand in for the other.
    EXPECT_EQ(texts_for(Language::German).error_saving, texts_for(Language::German).error_saving_log);
    EXPECT_NE(texts_for(Language::Russian).error_saving, texts_for(Language::Russian).error_saving_log);
    // The version is part of this text, so raising it means changing this line as well.
    EXPECT_EQ(texts_for(Language::English).about_description,
              "Tool for restructuring Excel tables based on template patterns.\nVer. 0.5.0");
}

// The hover texts name the keys the window reacts to, in the key names of the language.
TEST(Texts, ShortcutHoverTextsNameTheirKeys) {
    struct Case {
        Language language;
        std::string_view Texts::*member;
        std::string_view keys;
    };
    const Case cases[] = {
        {Language::English, &Texts::shortcut_load_template, "Ctrl+O"},
        {Language::English, &Texts::shortcut_load_sources, "Ctrl+Shift+O"},
        {Language::English, &Texts::shortcut_preview, "Ctrl+P"},
        {Language::English, &Texts::shortcut_transform, "Ctrl+S"},
        {Language::English, &Texts::shortcut_guide, "F1"},
        {Language::German, &Texts::shortcut_load_template, "Strg+O"},
        {Language::German, &Texts::shortcut_load_sources, "Strg+Umschalt+O"},
        {Language::German, &Texts::shortcut_preview, "Strg+P"},
        {Language::German, &Texts::shortcut_transform, "Strg+S"},
        {Language::German, &Texts::shortcut_guide, "F1"},
        {Language::Russian, &Texts::shortcut_load_template, "Ctrl+O"},
        {Language::Russian, &Texts::shortcut_load_sources, "Ctrl+Shift+O"},
        {Language::Russian, &Texts::shortcut_preview, "Ctrl+P"},
        {Language::Russian, &Texts::shortcut_transform, "Ctrl+S"},
        {Language::Russian, &Texts::shortcut_guide, "F1"},
    };
    for (const Case& c : cases) {
        const std::string_view text = texts_for(c.language).*c.member;
        // The colon and space make the match cover the whole combination: an ending of
        // "Ctrl+Shift+O" alone would also accept a text with another key in front of it.
        EXPECT_TRUE(text.ends_with(": " + std::string(c.keys))) << text;
    }
}

// The warning form of the export's status line differs from it by its mark only.
TEST(Texts, ExportOkWarningIsExportOkWithAWarningMark) {
    for (Language lang : kLanguages) {
        const Texts& t = texts_for(lang);
        // Must hold before the next line cuts the mark off, since substr throws when the text is
        // shorter than the offset. The offset is in bytes: "✅ " takes four.
        ASSERT_TRUE(t.export_ok.starts_with("✅ ")) << t.export_ok;
        EXPECT_EQ(t.export_ok_warning, "⚠ " + std::string(t.export_ok.substr(std::string_view("✅ ").size())));
    }
}

TEST(Texts, PlaceholdersAreFilledLeftToRightAndNeverRescanned) {
    struct Case {
        std::string_view text;
        std::initializer_list<std::string_view> values;
        std::string expected;
    };
    // Both {} and {:?} take the next value just as it is, without adding quotes. Placeholders
    // without a value stay in the text, and surplus values are ignored. Doubled braces are no
    // escape: in "{{}}" the inner pair is filled and the outer braces remain, giving "{v}".
    const Case cases[] = {
        {"✅ Export OK: {} rows ({} skipped)", {"120", "3"}, "✅ Export OK: 120 rows (3 skipped)"},
        // an inserted value holding a placeholder is not filled again
        {"A {} B {}", {"{}", "x"}, "A {} B x"},
        {"Row {}: [{}]. Content: {:?}", {"4", "Nr", "[\"a\"]"}, "Row 4: [Nr]. Content: [\"a\"]"},
        {"{:?} then {}", {"{:?}", "{}"}, "{:?} then {}"},
        {"only {} one", {}, "only {} one"},
        {"no placeholder", {"x"}, "no placeholder"},
        {"{{}}", {"v"}, "{v}"},
    };
    for (const Case& c : cases) EXPECT_EQ(fill(c.text, c.values), c.expected) << c.text;
}

}  // namespace
}  // namespace korvalen
