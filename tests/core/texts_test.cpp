#include "core/texts.hpp"

#include <gtest/gtest.h>

namespace korvalen {
namespace {

constexpr Language kLanguages[] = {Language::German, Language::English, Language::Russian};

TEST(Texts, EveryKeyHasTextInEveryLanguage) {
    for (Language lang : kLanguages) {
        const Texts& t = texts_for(lang);
        for (const TextKey& k : text_keys()) EXPECT_FALSE((t.*k.member).empty()) << k.key;
    }
}

TEST(Texts, WordingThatTheWindowDependsOn) {
    for (Language lang : kLanguages) EXPECT_EQ(texts_for(lang).app_title, "Korvalen Matching");
    EXPECT_EQ(texts_for(Language::German).theme_system, "System");
    EXPECT_EQ(texts_for(Language::Russian).theme_system, "Системная");
    EXPECT_EQ(texts_for(Language::English).settings, texts_for(Language::English).settings_title);
    EXPECT_EQ(texts_for(Language::German).error_saving, texts_for(Language::German).error_saving_log);
    EXPECT_NE(texts_for(Language::Russian).error_saving, texts_for(Language::Russian).error_saving_log);
    EXPECT_EQ(texts_for(Language::English).about_description,
              "Tool for restructuring Excel tables based on template patterns.\nVer. 0.5.0");
}

TEST(Texts, PlaceholdersAreFilledLeftToRightAndNeverRescanned) {
    struct Case {
        std::string_view text;
        std::initializer_list<std::string_view> values;
        std::string expected;
    };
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
