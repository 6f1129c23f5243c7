/*
 * Round-trips a Config through the file that save_config writes and load_config reads, and pins
 * the exact text on disk. A failed save returns false, while a failed load shows up as the default
 * Config. Each test or case works in a fresh TempDir, so no file carries over from one case to the
 * next.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

using testing::TempDir;
constexpr Config kDefault{};

TEST(Settings, SavedFormIsExactlyFourLines) {
    TempDir dir;
    // An empty initializer stands for the defaults, which the expected text shows to be German and
    // System.
    ASSERT_TRUE(save_config({}, dir.file("korvalen_config.json")));
    EXPECT_EQ(dir.read("korvalen_config.json"), "{\n  \"language\": \"German\",\n  \"theme\": \"System\"\n}");
    ASSERT_TRUE(save_config({Language::Russian, Theme::Dark}, dir.file("korvalen_config.json")));
    EXPECT_EQ(dir.read("korvalen_config.json"), "{\n  \"language\": \"Russian\",\n  \"theme\": \"Dark\"\n}");
    EXPECT_EQ(load_config(dir.file("korvalen_config.json")), (Config{Language::Russian, Theme::Dark}));
    EXPECT_FALSE(save_config({}, dir.file("no/such/dir/korvalen_config.json")));
}

TEST(Settings, LoadAcceptsOnlyCompleteValidFiles) {
    struct Case {
        std::optional<std::string_view> file;
        Config expected;
    };
    // A file counts as a whole or not at all: a valid "English" beside a bad theme still gives
    // kDefault, not a mix. The array form goes by position, language first, so ["Dark", "English"]
    // fails.
    const Case cases[] = {
        {std::nullopt, kDefault},
        {R"({"theme": "Light", "extra": [1], "language": "English"})", {Language::English, Theme::Light}},
        {"\n[ \"Russian\" ,\t\"Dark\" ]\r\n", {Language::Russian, Theme::Dark}},
        {R"({"language": "german", "theme": "Dark"})", kDefault},  // names are case-sensitive
        {R"({"language": "English"})", kDefault},
        {R"({"language": "English", "theme": "Dark", "theme": "Light"})", kDefault},
        {R"({"language": "English", "theme": 1})", kDefault},
        {R"(["English"])", kDefault},
        {R"(["English", "Dark", "Light"])", kDefault},
        {R"(["Dark", "English"])", kDefault},
        {R"({"language": "English", "theme": "Dark"} x)", kDefault},
        {R"({"language": "English", "th)", kDefault},  // cut off during a write
        {"{\"language\": \"English\", \"theme\": \"Dark\", \"x\": \"\xFF\"}", kDefault},  // not UTF-8
        {"", kDefault},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // nullopt leaves the file absent, while "" creates an empty one.
        if (c.file) dir.write("korvalen_config.json", *c.file);
        EXPECT_EQ(load_config(dir.file("korvalen_config.json")), c.expected) << c.file.value_or("-");
    }
}

TEST(Settings, NamesRoundTrip) {
    for (Language l : {Language::German, Language::English, Language::Russian})
        EXPECT_EQ(language_from_name(language_name(l)), l);
    for (Theme t : {Theme::Light, Theme::Dark, Theme::System}) EXPECT_EQ(theme_from_name(theme_name(t)), t);
    EXPECT_FALSE(theme_from_name("system"));
}

}  // namespace
}  // namespace korvalen
