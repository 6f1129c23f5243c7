#include "core/json_file.hpp"

#include <gtest/gtest.h>

#include "core/file_util.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

using testing::TempDir;

TEST(StrictJson, AcceptsWhatJsonAllowsAndRejectsWhatTheLibraryWouldForgive) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"a": 1, "b": {"a": 2}})", true},  // same name in different objects
        {" \t\r\n[1, 2] \n\t ", true},
        {R"([{"k": 1}, {"k": 2}])", true},
        {R"({"a": 1, "a": 1})", false},
        {R"({"x": {"b": [], "b": []}})", false},  // nested duplicate
        {R"({"a": 1} x)", false},
        {R"({"a": 1} {})", false},
        {"\xEF\xBB\xBF{}", false},
        {"{\"a\": \"\xC3\"}", false},  // cut UTF-8 sequence
        {R"({"a": 1 // note
        })", false},
        {R"({"a": 1,})", false},
        {"", false},
        {R"({"a": )", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_json_strict(c.text).has_value(), c.ok) << c.text;
}

TEST(StrictJson, StringArrayAcceptsOnlyStrings) {
    EXPECT_EQ(string_array(nlohmann::json::parse(R"(["a", ""])")), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(string_array(nlohmann::json::parse("[]")), std::vector<std::string>{});
    EXPECT_FALSE(string_array(nlohmann::json::parse(R"(["a", 1])")));
    EXPECT_FALSE(string_array(nlohmann::json::parse(R"("a")")));
    EXPECT_FALSE(string_array(nlohmann::json::parse(R"([null])")));
}

TEST(StrictJson, PrettyFormKeepsMemberOrderAndUtf8) {
    nlohmann::ordered_json v;
    v["z"] = "Größe";
    v["a"] = nlohmann::ordered_json::array({"x"});
    EXPECT_EQ(pretty_json(v), "{\n  \"z\": \"Größe\",\n  \"a\": [\n    \"x\"\n  ]\n}");
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    dir.write("out.json", "old content");
    ASSERT_TRUE(write_file_atomically(dir.file("out.json"), "new"));
    EXPECT_EQ(dir.read("out.json"), "new");
    ASSERT_TRUE(write_file_atomically(dir.file("fresh.txt"), ""));
    EXPECT_EQ(dir.read("fresh.txt"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(AtomicWrite, AWriteThatFailsHalfwayKeepsTheOldFile) {
    if (!testing::kHasFileSizeLimit) GTEST_SKIP() << "no file size limit on this system";
    TempDir dir;
    dir.write("out.json", "the remembered content");
    Result<void> result;
    {
        testing::FileSizeLimit limit(4096);  // the new content is larger: the disk "fills" midway
        result = write_file_atomically(dir.file("out.json"), std::string(100000, 'x'));
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(dir.read("out.json"), "the remembered content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

TEST(AtomicWrite, FailsWithoutHarmWhenTheTargetCannotBeReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("taken"));
    dir.write("taken/inner", "keep");
    EXPECT_FALSE(write_file_atomically(dir.file("taken"), "x"));
    EXPECT_EQ(dir.read("taken/inner"), "keep");
    EXPECT_FALSE(write_file_atomically(dir.file("missing/dir/file"), "x"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ReadFile, GivesAllBytesOrAnError) {
    TempDir dir;
    std::string bytes("a\0b\r\n", 5);
    dir.write("f", bytes);
    EXPECT_EQ(read_file(dir.file("f")).value(), bytes);
    EXPECT_FALSE(read_file(dir.file("none")));
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(read_file(dir.file("folder")));
    EXPECT_FALSE(read_json_file(dir.file("none")));
}

}  // namespace
}  // namespace korvalen
