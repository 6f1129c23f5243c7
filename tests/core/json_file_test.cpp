#include "core/json_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/files/file_util.hpp"
#include "core/files/staged_file.hpp"
#include "core/model.hpp"
#include "core/os/os.hpp"
#include "core/unicode.hpp"
#include "support/file_size_limit.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

using testing::TempDir;

TEST(StrictJson, AcceptsWhatJsonAllowsAndRejectsWhatTheLibraryWouldForgive) {
    struct Case {
        std::string text;
        bool ok;
    };
    const auto nested = [](std::size_t levels, std::string_view inner) {
        return std::string(levels - 1, '[') + std::string(inner) + std::string(levels - 1, ']');
    };
    const Case cases[] = {
        {R"({"a": 1, "b": {"a": 2}})", true},  // same name in different objects
        // nesting: 64 levels, counting the innermost container, and no more
        {nested(64, "[]"), true},
        {nested(64, "{}"), true},
        {nested(64, R"({"a": 1})"), true},
        {nested(65, "[]"), false},
        {nested(65, R"({"a": 1})"), false},
        {std::string(15'000'000, '['), false},  // refused at level 65, not after taking gigabytes
        {" \t\r\n[1, 2] \n\t ", true},
        {R"([{"k": 1}, {"k": 2}])", true},
        {R"({"a": 1, "a": 1})", false},
        {R"({"x": {"b": [], "b": []}})", false},  // nested duplicate
        {R"({"a": 1} x)", false},
        {R"({"a": 1} {})", false},
        {"\xEF\xBB\xBF{}", false},
        {std::string("{}\0", 3), false},  // the library would stop at the NUL byte
        {std::string("{\"a\": \"\0\"}", 9), false},
        {"{\"a\": \"\xC3\"}", false},  // cut UTF-8 sequence
        {R"({"a": 1 // note
        })",
         false},
        {R"({"a": 1,})", false},
        {"", false},
        {R"({"a": )", false},
        {R"({"a": [{"b": 1, "b": 2}]})", false},  // doubled inside an array
        {R"([[[{"x": {"y": [1, {"z": null}], "w": -2.5e3}}]], true, "s", 18446744073709551615])", true},
        {R"("just a text")", true},
        {"{\"\\u00e4\": [], \"\u00e4\": []}", false},  // the same name, once escaped
    };
    for (const Case& c : cases) {
        Result<nlohmann::json> parsed = parse_json_strict(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // What is accepted reads as the library reads it.
        if (parsed && c.ok) {
            EXPECT_EQ(*parsed, nlohmann::json::parse(c.text)) << c.text;
        }
    }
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

// What a run killed mid-write leaves behind is removed by the next write into that folder.
TEST(AtomicWrite, RemovesOurOwnStagedFilesOlderThanADay) {
    namespace fs = std::filesystem;
    TempDir dir;
    const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
    const std::string names[] = {
        ".korvalen-0123456789abcdef.tmp",  // ours and old: removed
        ".korvalen-fedcba9876543210.tmp",  // ours but recent (a write in progress): kept
        ".korvalen-0123456789abcdeg.tmp",  // not a name we give
        ".korvalen-0123456789abcde.tmp",  "korvalen-0123456789abcdef.tmp", "notes.txt",
    };
    for (const std::string& name : names) {
        dir.write(name, "x");
        if (name != names[1]) testing::set_write_time(dir.file(name), two_days_ago);
    }
    fs::create_directory(dir.file(".korvalen-aaaaaaaaaaaaaaaa.tmp"));  // a folder under our name
    testing::set_write_time(dir.file(".korvalen-aaaaaaaaaaaaaaaa.tmp"), two_days_ago);

    ASSERT_TRUE(write_file_atomically(dir.file("out.json"), "new"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".korvalen-0123456789abcde.tmp", ".korvalen-0123456789abcdeg.tmp",
                                        ".korvalen-aaaaaaaaaaaaaaaa.tmp", ".korvalen-fedcba9876543210.tmp",
                                        "korvalen-0123456789abcdef.tmp", "notes.txt", "out.json"}));
}

// A run killed mid-write leaves a staged file named with its machine and process: this machine's
// go at the next write into the folder as soon as their process has ended, whatever their age;
// another machine's (the folder may be shared) wait out the day.
TEST(AtomicWrite, RemovesStagedFilesOfEndedProcessesOfThisMachineAtOnce) {
    namespace fs = std::filesystem;
    TempDir dir;
    // This machine's part of the names, as a staged file of this process shows it.
    auto staged = StagedFile::create(dir.file("held.json"));
    ASSERT_TRUE(staged);
    const std::string own = staged->path().filename().string();
    const std::string pid = "-" + std::to_string(os::current_process_id()) + "-";
    ASSERT_TRUE(own.starts_with(".korvalen-") && own.ends_with(".tmp")) << own;
    const std::size_t at = own.rfind(pid);
    ASSERT_NE(at, std::string::npos) << own;
    const std::string host = own.substr(10, at - 10);
    const std::string ended = std::to_string(testing::ended_process_id());

    const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
    struct Case {
        std::string name;
        bool old;
        bool kept;
    };
    const Case cases[] = {
        {".korvalen-" + host + "-" + ended + "-0123456789abcdef.tmp", false, false},  // its process ended
        {".korvalen-" + host + pid + "0123456789abcdef.tmp", false, true},            // a write in progress
        {".korvalen-" + host + pid + "00000000000000ff.tmp", true, false},            // but a day old
        {".korvalen-other.host-" + ended + "-0123456789abcdef.tmp", false, true},     // another machine's
        {".korvalen-other.host-" + ended + "-00000000000000ff.tmp", true, false},
        {".korvalen-" + host + "-" + ended + "-0123456789abcdeg.tmp", false, true},  // not a name we give
        {".korvalen-" + host + "--0123456789abcdef.tmp", false, true},
        {".korvalen--" + ended + "-0123456789abcdef.tmp", false, true},
    };
    for (const Case& c : cases) {
        dir.write(c.name, "x");
        if (c.old) testing::set_write_time(dir.file(c.name), two_days_ago);
    }
    ASSERT_TRUE(write_file_atomically(dir.file("out.json"), "new"));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.file(c.name)), c.kept) << c.name;
    EXPECT_TRUE(fs::exists(staged->path())) << "this process's own staged file is in use";
}

// Names in any script survive the trip through a path; a name that is not text comes back as
// bytes that are not UTF-8 rather than as an exception.
TEST(PathText, Utf8BothWaysAndInvalidNamesWithoutThrowing) {
    for (const std::string text : {"", "C:/x/a b.xlsx", "Прайс-лист.xlsx", "日本語 ☃ 😀 𝄞.csv", "ä\u00A0€"}) {
        EXPECT_EQ(path_to_utf8(path_from_utf8(text)), text);
        EXPECT_TRUE(path_from_utf8(text).u8string() == std::u8string(text.begin(), text.end())) << text;
    }
    const std::string invalid = path_to_utf8(testing::invalid_text_file_name());
    EXPECT_FALSE(is_valid_utf8(invalid));
    EXPECT_TRUE(invalid.starts_with("bad") && invalid.ends_with(".xlsx")) << invalid;
    const std::string shown =
        display_file_name(std::filesystem::path("/in") / testing::invalid_text_file_name());
    EXPECT_TRUE(shown.starts_with("bad\xEF\xBF\xBD") && shown.ends_with(".xlsx")) << shown;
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

    // A limit refuses a larger file before its bytes are held.
    EXPECT_EQ(read_file(dir.file("f"), 5).value(), bytes);
    EXPECT_FALSE(read_file(dir.file("f"), 4));
}

// A JSON file over 64 MiB is broken however valid, refused before it is read (a sparse file here;
// the limit's edge is the one of read_file above).
TEST(ReadFile, JsonFilesOverTheLimitAreRefusedUnread) {
    TempDir dir;
    dir.write("f.json", "{}");
    EXPECT_TRUE(read_json_file(dir.file("f.json")));
    std::filesystem::resize_file(dir.file("f.json"), kJsonFileLimit + 1);
    Result<nlohmann::json> read = read_json_file(dir.file("f.json"));
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("larger than 67108864 bytes"), std::string::npos) << read.error();
}

}  // namespace
}  // namespace korvalen
