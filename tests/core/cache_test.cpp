/*
 * Checks how column mappings are remembered between exports in one JSON file, keyed by a hash of
 * the template's header row. Many tests build a state with exported_state(), store it through
 * test::remember_mapping() into a file in a TempDir, then read it with load_mapping_cache() and
 * look the entry up with find_template(). Others feed hand-written JSON to the reader and expect
 * the writer to give back the same bytes. File and memory are merged on each update, so the order
 * in which a test loads and writes decides what it proves: a state loaded before someone else's
 * write stands for a second running process. Backups, size limits, trimming to the newest entries
 * and concurrent writers are checked on the same file.
 */
#include "core/matching/cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/json_file.hpp"
#include "core/matching/cache_format.hpp"
#include "core/matching/matching.hpp"
#include "core/matching/timestamp.hpp"
#include "support/file_size_limit.hpp"
#include "support/remember.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

using Headers = std::vector<std::string>;
using testing::set_time_zone;
using testing::TempDir;
namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted before they are returned; a
// test can then compare the whole listing with a literal list and notice a stray temporary file as
// well as a missing one.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The digests are fixed values, not computed ones, because keys are stored in users' files: a
// change in the hash would leave every remembered entry under a key that is no longer looked up.
TEST(TemplateKey, SipHash13OverHeadersEachFollowedByFF) {
    // Expected digests from an independent SipHash-1-3 (Python's bytes hash with a zero key).
    struct Case {
        Headers headers;
        std::string_view key;
    };
    // The second digest has 14 hex digits instead of 16, which shows the missing padding. The
    // third and fifth rows differ by one empty header at the end, so an empty header cell still
    // counts towards the key.
    const Case cases[] = {
        {{"abc"}, "ef09e0f4895a251d"},
        {{"h29"}, "5133ab639f7a2f"},  // leading zeros are not written
        {{"Nr.", "Größe", ""}, "e732c836bd75d7ca"},
        {{"Größe", "Nr.", ""}, "7f49d395f4765f8b"},  // order matters
        {{"Nr.", "Größe"}, "4da889cbf21159d8"},      // so does the count
        {{"a long header with more than eight bytes"}, "33ac8cdff3c1f91a"},
    };
    for (const Case& c : cases) EXPECT_EQ(template_key(c.headers), c.key);
    // Joined without a separator both rows would hash the same text "abc". The 0xFF byte after
    // each header keeps them apart, and as it never occurs in valid UTF-8 no header text can
    // imitate it.
    EXPECT_NE(template_key({"ab", "c"}), template_key({"a", "bc"}));
}

// The fraction is written with no digits or with 3, 6 or 9, whichever is the shortest that loses
// nothing: 500000000 ns gives .500, 123456000 gives .123456 and 1 needs all nine digits.
TEST(Timestamp, Rfc3339WithTheShortestExactFractionAndANumericOffset) {
    struct Case {
        std::uint32_t nanosecond;
        int offset;
        std::string_view expected;
    };
    // Offsets are in seconds. 3629 is 60 minutes and 29 seconds and rounds down to +01:00, while
    // 3631 rounds up to +01:01. For -34200 the sign belongs to the offset as a whole, so 9 hours
    // 30 minutes west is -09:30 and not -10:30.
    const Case cases[] = {
        {0, 0, "2026-03-04T05:06:07+00:00"},
        {500000000, 3600, "2026-03-04T05:06:07.500+01:00"},
        {123456000, -10800, "2026-03-04T05:06:07.123456-03:00"},
        {1, 19800, "2026-03-04T05:06:07.000000001+05:30"},
        {0, 3600 + 29, "2026-03-04T05:06:07+01:00"},  // offsets to the nearest minute
        {0, 3600 + 31, "2026-03-04T05:06:07+01:01"},
        {0, -(9 * 3600 + 30 * 60), "2026-03-04T05:06:07-09:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_rfc3339({2026, 3, 4, 5, 6, 7, c.nanosecond, c.offset}), c.expected);
}

// dddd-dd-ddTdd:dd:dd, an optional fraction of 3, 6 or 9 digits, then +hh:mm or -hh:mm.
bool is_rfc3339_local(std::string_view s) {
    // A small pattern matcher: 'd' stands for a digit, 's' for a plus or minus sign, and any other
    // pattern character must appear as it is.
    auto fits = [](std::string_view text, std::string_view pattern) {
        // Equal lengths are required first, so the loop can index both texts with one counter and
        // trailing characters are never ignored.
        if (text.size() != pattern.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            bool ok = pattern[i] == 'd' ? (text[i] >= '0' && text[i] <= '9')
                    : pattern[i] == 's' ? (text[i] == '+' || text[i] == '-')
                                        : text[i] == pattern[i];
            if (!ok) return false;
        }
        return true;
    };
    // 25 is the 19 characters of date and time plus the 6 of the offset. The length test has to
    // come first: for a text shorter than 6 characters, s.size() - 6 would wrap around and substr
    // would throw.
    if (s.size() < 25 || !fits(s.substr(0, 19), "dddd-dd-ddTdd:dd:dd") || !fits(s.substr(s.size() - 6), "sdd:dd"))
        return false;
    // What lies between the fixed head and the fixed tail. For "2026-01-02T03:04:05.12+01:00", 28
    // characters long, that is ".12", which fits none of the three allowed lengths, so the text is
    // refused.
    std::string_view fraction = s.substr(19, s.size() - 25);
    return fraction.empty() || fits(fraction, ".ddd") || fits(fraction, ".dddddd") || fits(fraction, ".ddddddddd");
}

// The two refusals at the start check the helper itself; if it accepted everything, the
// expectations on the clock's time below would mean nothing.
TEST(Timestamp, NowCarriesTheLocalOffset) {
    EXPECT_FALSE(is_rfc3339_local("2026-01-02T03:04:05Z"));
    EXPECT_FALSE(is_rfc3339_local("2026-01-02T03:04:05.12+01:00"));
    const char* old = std::getenv("TZ");
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // the variable is changed. From here on the old pointer serves only to tell "was set" from
    // "was not set".
    std::string saved = old ? old : "";
    // In POSIX TZ strings the number is what must be added to local time to get UTC, so the sign
    // is the reverse of the one in the timestamp: "IST-5:30" lies east and gives +05:30, "XYZ+3"
    // lies west and gives -03:00.
    for (auto [tz, suffix] : {std::pair{"UTC0", "+00:00"}, {"IST-5:30", "+05:30"}, {"XYZ+3", "-03:00"}}) {
        set_time_zone(tz);
        std::string now = local_timestamp_now();
        EXPECT_TRUE(is_rfc3339_local(now)) << now;
        EXPECT_TRUE(now.ends_with(suffix)) << tz << " " << now;
    }
    // The zone is a setting of the whole process, so it is put back for the tests that follow. A
    // null pointer is passed when the variable was not set, which is different from one set to an
    // empty text.
    set_time_zone(old ? saved.c_str() : nullptr);
}

// A state after an export: a template and two sources, the first one mapped.
AppState exported_state(const std::filesystem::path& template_path) {
    AppState s;
    s.template_.path = template_path;
    // "Nr." appears twice on purpose: the list of headers must keep both, while the remembered
    // mapping, a map from target name to source names, has room for one.
    s.template_.headers = {"Nr.", "Name", "Preis", "Nr."};
    s.sources.resize(2);
    // The slots below index this list, so for "Name" the slots 1 and 2 give Vorname and Nachname,
    // the empty one is skipped and 9 lies beyond the four columns. For "Nr." the later slot 3
    // gives Betrag, in place of ID from slot 0.
    s.sources[0].layout().headers = {"ID", "Vorname", "Nachname", "Betrag"};
    s.sources[0].layout().mapping = {
        {"Nr.", {0}},
        {"Name", {1, std::nullopt, 2, 9}},  // empty and out-of-range slots add nothing
        {"Preis", {std::nullopt}},          // unmapped: no key
        {"Nr.", {3}}};                      // the later entry with the same target wins
    // A source with a single column, mapped onto all template columns. Its header row differs from
    // the first source's, so it gets a layout of its own under another key.
    s.sources[1].layout().headers = {"other"};
    s.sources[1].layout().mapping = {{"Nr.", {0}}, {"Name", {0}}, {"Preis", {0}}, {"Nr.", {0}}};
    return s;
}

// The text of one remembered layout, at the indentation of the entry's members' values.
std::string layout_text(const std::string& key, const std::vector<std::string>& headers,
                        const std::string& mappings) {
    // Builds the expected text by hand rather than with a JSON library, so that the writer's
    // layout is what is tested. The mappings must come already indented, with each line ended. The
    // result has no comma or line break at its end; the caller adds them when joining two layouts.
    std::string out = "        \"" + key + "\": {\n          \"source_headers\": [\n";
    // A comma follows each header but the last. The date is fixed in the text below, so the caller
    // has to export with that same stamp.
    for (std::size_t i = 0; i < headers.size(); ++i)
        out += "            \"" + headers[i] + "\"" + (i + 1 < headers.size() ? ",\n" : "\n");
    return out +
           "          ],\n          \"last_used\": \"2026-01-02T03:04:05+01:00\",\n          \"mappings\": "
           "{\n" +
           mappings + "          }\n        }";
}

// Compares the whole file, which pins the order of members, the indentation and the missing line
// break at the end, none of which a reader of the JSON would notice.
TEST(MappingCache, WritesTheFirstSourcesMappingInTheDocumentedForm) {
    TempDir dir;
    AppState s = exported_state("/some/where/Vorlage.xlsx");
    // Stands for the end of an export: it updates the mappings held in the state and writes them
    // to the given file. The stamp is passed in, since the clock's time could not be compared with
    // a fixed text.
    test::remember_mapping(s, "2026-01-02T03:04:05+01:00", dir.file("mapping_cache.json"));
    const std::string key = template_key(s.template_.headers);
    // Every source's layout after the Part's four members, in key order.
    const std::string first_key = template_key(s.sources[0].layout().headers),
                      second_key = template_key({"other"});
    const std::string first =
        layout_text(first_key, s.sources[0].layout().headers,
                    "            \"Name\": [\n              \"Vorname\",\n"
                    "              \"Nachname\"\n            ],\n"
                    "            \"Nr.\": [\n              \"Betrag\"\n            ]\n");
    const std::string second =
        layout_text(second_key, {"other"},
                    "            \"Name\": [\n              \"other\"\n            ],\n"
                    "            \"Nr.\": [\n              \"other\"\n            ],\n"
                    "            \"Preis\": [\n              \"other\"\n            ]\n");
    // Layouts are written in the order of their keys, and keys are hashes, so the order of the
    // sources says nothing about it. Comparing the two keys here spares the test from knowing
    // which hash is smaller.
    const std::string layouts = first_key < second_key ? first + ",\n" + second : second + ",\n" + first;
    // The headers keep the template's order with both "Nr.", whereas the mappings are sorted by
    // target, "Name" before "Nr.". "Preis" is missing from the first source's mappings because its
    // one slot is empty, but present in the layout of the second source.
    EXPECT_EQ(dir.read("mapping_cache.json"),
              "{\n"
              "  \"templates\": {\n"
              "    \"" +
                  key +
                  "\": {\n"
                  "      \"template_name\": \"Vorlage.xlsx\",\n"
                  "      \"template_headers\": [\n"
                  "        \"Nr.\",\n"
                  "        \"Name\",\n"
                  "        \"Preis\",\n"
                  "        \"Nr.\"\n"
                  "      ],\n"
                  "      \"last_used\": \"2026-01-02T03:04:05+01:00\",\n"
                  "      \"mappings\": {\n"
                  "        \"Name\": [\n"
                  "          \"Vorname\",\n"
                  "          \"Nachname\"\n"
                  "        ],\n"
                  "        \"Nr.\": [\n"
                  "          \"Betrag\"\n"
                  "        ]\n"
                  "      },\n"
                  "      \"source_layouts\": {\n" +
                  layouts +
                  "\n"
                  "      }\n"
                  "    }\n"
                  "  }\n"
                  "}");
}

TEST(MappingCache, ColumnRulesReadBackAsWrittenAndMissingMembersAreNoRole) {
    TempDir dir;
    AppState s = exported_state("/a/Vorlage.xlsx");
    // Each rule holds the required flag first, then the price flag. "Preis" has neither, and the
    // comparison below shows that such a rule is written and read too instead of being dropped as
    // empty.
    s.column_rules = {{"Name", {true, false}}, {"Preis", {false, false}}};
    test::remember_mapping(s, {}, dir.file("mapping_cache.json"));
    MappingCache loaded = load_mapping_cache(dir.file("mapping_cache.json"));
    // The update leaves in memory exactly what it wrote, so loading the file must give an equal
    // map, column rules included.
    EXPECT_EQ(loaded.templates, s.mapping_cache.templates);
    EXPECT_EQ(find_template(loaded, s.template_.headers)->column_rules, s.column_rules);

    // A file written before there were roles reads with none and is written back byte for byte.
    AppState old = exported_state("/a/Vorlage.xlsx");
    // No rules are set on this state, so the file lacks the member altogether, as one written
    // before rules existed would.
    test::remember_mapping(old, "2026-01-02T03:04:05+01:00", dir.file("old.json"));
    const std::string old_bytes = dir.read("old.json");
    MappingCache reread = load_mapping_cache(dir.file("old.json"));
    EXPECT_TRUE(reread.templates.begin()->second.column_rules.empty());
    // Updating with an unchanged cache must not add an empty column_rules member; the byte
    // comparison after it would show one.
    EXPECT_TRUE(update_mapping_cache(reread, dir.file("old.json")).written);
    EXPECT_EQ(dir.read("old.json"), old_bytes);

    // "A" names only the price flag and "B" names none; a flag that is absent reads as false,
    // giving {false, true} and {false, false}.
    dir.write("mapping_cache.json", R"({"templates": {"k": {"template_name": "t", "template_headers": ["A"],
        "last_used": "", "mappings": {}, "column_rules": {"A": {"price": true}, "B": {}}}}})");
    EXPECT_EQ(load_mapping_cache(dir.file("mapping_cache.json")).templates.at("k").column_rules,
              (ColumnRules{{"A", {false, true}}, {"B", {false, false}}}));
}

// The file's bytes are those of the JSON library's two-space dump of the same document, for
// texts that need escaping, broken UTF-8 (replaced), empty lists, an entry without mappings and
// the roles a user gave columns.
TEST(MappingCache, WritesTheBytesOfTheLibrarysDump) {
    // The text with the NUL is built with an explicit length of 5, since a string made from the
    // bare literal would end at the NUL and leave the escaping of that byte untested.
    const std::string odd[] = {
        "",          "quote \" and \\ back", "\b\f\n\r\t", std::string("nul\0x", 5), "\x01\x1f\x7f",
        "Größe ✅ 𝄞", "bad \xFF\xC3 end",     "/slash/"};
    MappingCache memory;
    for (std::size_t i = 0; i < std::size(odd); ++i) {
        // The indices wrap around the list, so that over the whole loop each odd text appears as a
        // name, as a header and as a stamp, next to different neighbours.
        TemplateMapping t{odd[i], {odd[i], odd[(i + 1) % std::size(odd)]}, odd[(i + 2) % std::size(odd)], {}, {}, {}};
        // Entries with an even index stay without mappings and so cover the empty object. Those
        // with an odd index use an odd text as member name too, because names need the same
        // escaping as values.
        if (i % 2) t.mappings[odd[(i + 3) % std::size(odd)]] = {odd[i], odd[0]};
        // Entries 0, 3 and 6 get rules and the others none, so both forms of an entry stand in the
        // same file.
        if (i % 3 == 0) t.column_rules = {{odd[i], {true, false}}, {odd[(i + 4) % std::size(odd)], {false, true}}};
        // Entry 3 covers an empty list, which the library writes as [] on one line and not as
        // brackets on two lines.
        if (i == 3) t.template_headers.clear();
        // The number in front keeps the keys distinct and valid as a start, while the odd text
        // behind it tests the escaping of keys.
        memory.templates["k" + std::to_string(i) + odd[i]] = t;
    }
    // The ordered variant of the library's type keeps members in the order they are added; the
    // plain one would sort them by name and the bytes could not match.
    nlohmann::ordered_json templates = nlohmann::ordered_json::object();
    for (const auto& [key, t] : memory.templates) {
        nlohmann::ordered_json mappings = nlohmann::ordered_json::object();
        for (const auto& [target, names] : t.mappings) mappings[target] = names;
        templates[key] = {{"template_name", t.template_name},
                          {"template_headers", t.template_headers},
                          {"last_used", t.last_used},
                          {"mappings", std::move(mappings)}};
        // An entry without rules has no such member at all, so nothing is added to the expected
        // document.
        if (t.column_rules.empty()) continue;
        nlohmann::ordered_json rules = nlohmann::ordered_json::object();
        for (const auto& [target, rule] : t.column_rules)
            rules[target] = {{"required", rule.required}, {"price", rule.price}};
        templates[key]["column_rules"] = std::move(rules);
    }
    // The expected text is made before the update runs, because the update takes the cache by
    // reference and may change it while merging.
    const std::string expected = pretty_json({{"templates", std::move(templates)}});

    TempDir dir;
    ASSERT_TRUE(update_mapping_cache(memory, dir.file("mapping_cache.json")).written);
    EXPECT_EQ(dir.read("mapping_cache.json"), expected);

    TempDir empty;
    MappingCache none;
    ASSERT_TRUE(update_mapping_cache(none, empty.file("mapping_cache.json")).written);
    // An empty map is written as {} on the same line, also when the whole cache is empty.
    EXPECT_EQ(empty.read("mapping_cache.json"), "{\n  \"templates\": {}\n}");
}

// The file name is kept for information, but recognition goes by the header row: the lookup gets
// headers and no path.
TEST(MappingCache, RoundTripRecognisesTheHeaderRowUnderAnotherFileName) {
    TempDir dir;
    AppState first = exported_state("/a/Vorlage.xlsx");
    test::remember_mapping(first, {}, dir.file("mapping_cache.json"));

    MappingCache loaded = load_mapping_cache(dir.file("mapping_cache.json"));
    EXPECT_EQ(loaded.templates, first.mapping_cache.templates);
    // The pointer leads into the loaded cache, which therefore has to stay alive and unchanged
    // while the entry is used below.
    const TemplateMapping* found = find_template(loaded, {"Nr.", "Name", "Preis", "Nr."});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->template_name, "Vorlage.xlsx");
    // An empty stamp in the call above makes the export use the current local time, so the test
    // can check its form but not its value.
    EXPECT_TRUE(is_rfc3339_local(found->last_used)) << found->last_used;

    // Recognition is exact. A missing last column, an additional one, two columns exchanged and a
    // different case of one letter each give another key and so find nothing.
    for (const Headers& other : {Headers{"Nr.", "Name", "Preis"}, Headers{"Nr.", "Name", "Preis", "Nr.", "X"},
                                 Headers{"Name", "Nr.", "Preis", "Nr."}, Headers{"Nr.", "name", "Preis", "Nr."}})
        EXPECT_EQ(find_template(loaded, other), nullptr);

    // Next run: another template file with the same header row, a new source with the headers reordered.
    SourceWorkbook source;
    // The remembered names are looked up in this new order: "Nr." finds Betrag at 1, and "Name"
    // finds Vorname at 2 and Nachname at 0. The slots become {2, 0}, because the remembered order
    // counts and not the order in the source. Nothing was remembered for "Preis", whose {3} comes
    // from the source's own column of that name.
    source.layout().headers = {"Nachname", "Betrag", "Vorname", "Preis"};
    set_mapping(source.layout(),
                apply_remembered_mapping(source.layout().headers, {"Nr.", "Name", "Preis", "Nr."},
                                         found->mappings, builtin_synonyms()));
    // Both "Nr." columns of the template receive the one remembered mapping, since the map could
    // hold just one for that name.
    EXPECT_EQ(source.layout().mapping,
              (ColumnMapping{{"Nr.", {1}}, {"Name", {2, 0}}, {"Preis", {3}}, {"Nr.", {1}}}));
}

TEST(MappingCache, AnExportKeepsEarlierEntriesAndReplacesItsOwn) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState other = exported_state("/x/t.xlsx");
    // Another header row gives another key, although the template path is the same as that of the
    // second state; the two must not share an entry.
    other.template_.headers = {"Anders"};
    other.sources[0].layout().mapping = {{"Anders", {0}}};
    test::remember_mapping(other, "2020-01-01T00:00:00+00:00", file);

    AppState s = exported_state("/x/t.xlsx");
    s.mapping_cache = load_mapping_cache(file);
    test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    // This changes the first "Nr." entry, which the later one with slot 3 overrides, so the name
    // remembered for "Nr." stays Betrag.
    s.sources[0].layout().mapping[0].source_columns = {2};
    test::remember_mapping(s, "2022-01-01T00:00:00+00:00", file);

    MappingCache loaded = load_mapping_cache(file);
    // Three exports but two header rows: the second export of the same template replaced its own
    // entry and left the other one alone.
    ASSERT_EQ(loaded.templates.size(), 2u);
    EXPECT_EQ(find_template(loaded, {"Anders"})->mappings.at("Anders"), Headers{"ID"});
    const TemplateMapping* mine = find_template(loaded, s.template_.headers);
    EXPECT_EQ(mine->last_used, "2022-01-01T00:00:00+00:00");
    EXPECT_EQ(mine->mappings.at("Nr."), Headers{"Betrag"});
    EXPECT_EQ(mine->mappings.at("Name"), (Headers{"Vorname", "Nachname"}));
}

// Each of the three states lacks one thing without which there is no template to recognise or no
// mapping to store. The call must then change neither the memory nor the disk.
TEST(MappingCache, NothingIsRememberedWithoutTemplatePathSourceOrHeader) {
    TempDir dir;
    AppState no_path = exported_state("t.xlsx");
    no_path.template_.path.reset();
    AppState no_source = exported_state("t.xlsx");
    no_source.sources.clear();
    AppState no_header = exported_state("t.xlsx");
    no_header.template_.headers.clear();
    for (AppState* s : {&no_path, &no_source, &no_header}) {
        test::remember_mapping(*s, {}, dir.file("mapping_cache.json"));
        EXPECT_TRUE(s->mapping_cache.templates.empty());
    }
    // Not even an empty cache file may be created when there was nothing to remember.
    EXPECT_FALSE(std::filesystem::exists(dir.file("mapping_cache.json")));

    AppState unnamed = exported_state("/");  // a path without a file name
    test::remember_mapping(unnamed, {}, dir.file("mapping_cache.json"));
    EXPECT_EQ(find_template(unnamed.mapping_cache, unnamed.template_.headers)->template_name, "Unknown");
}

// The unknown members a file kept, "name=value" each, those of an entry as "key.name=value" and of
// a layout as "key.layout.name=value".
std::string kept_members(const CacheDocument& document) {
    // Lists the outer object's members first, then those of each entry followed by those of its
    // layouts, with entries and layouts in key order. The position in the file does not show
    // across objects: a member standing after the layouts in an entry is still listed before the
    // members of those layouts.
    std::string out;
    const auto add = [&](const std::string& where, const UnknownMembers& members) {
        for (const auto& [name, value] : members)
            out += (out.empty() ? "" : "; ") + where + name + "=" + value;
    };
    add("", document.unknown_members);
    for (const auto& [key, entry] : document.cache.templates) {
        add(key + ".", entry.unknown_members);
        for (const auto& [layout_key, layout] : entry.source_layouts)
            add(key + "." + layout_key + ".", layout.unknown_members);
    }
    return out;
}

// One bad spot anywhere makes the whole text unusable: with a good k1 and a k2 that lacks
// last_used, no entry is loaded. Taking over the good half would mean that the next write silently
// drops the rest.
TEST(MappingCache, ReadingIsStrictPerEntryAndKeepsExtraMembers) {
    // These are the members without the braces around them, so that a case can place others before
    // or after them, repeat one of them, or cut the text short.
    const std::string entry =
        R"("template_name": "t.xlsx", "template_headers": ["A"], "last_used": "x", "mappings": {"A": ["B"]})";
    const std::string without_last_used = R"("template_name": "t.xlsx", "template_headers": ["A"], "mappings": {})";
    const std::string layout = R"("source_headers": ["B"], "last_used": "x", "mappings": {})";
    struct Case {
        std::string text;
        // The count is 0 both for a text that is refused and for one that is valid but holds no
        // templates.
        std::size_t entries;
        std::string kept = {};  // as kept_members() lists them
    };
    // Nesting may reach 64 levels, counted from the outer object. A value in the outer object
    // starts at level 2, so 63 brackets fit and 64 do not. In an entry three levels are already
    // open and 61 brackets fit; in a layout five are open and 59 fit. The cases with 100000
    // brackets need a reader that gives up at the limit instead of going down until the stack is
    // exhausted. For numbers, 1e400 and -0.001e312, which is -1e309, exceed a double and are
    // refused, while 2e-400 merely underflows and is accepted.
    const Case cases[] = {
        {R"({"templates": {"k1": {)" + entry + R"(}}})", 1},
        {R"({"version": 3, "templates": {"k1": {"note": [1, {}], )" + entry + R"(}}})", 1,
         "version=3; k1.note=[1, {}]"},
        {R"({"templates": {"k1": {"mappings": {}, "last_used": "", "template_headers": [], "template_name": ""}}})",
         1},
        {R"({"templates": {}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(}, "k2": {)" + without_last_used + R"(}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "last_used": "y"}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(}, "k1": {)" + entry + R"(}}})", 0},
        {R"({"templates": {"k1": {"template_name": 1, "template_headers": [], "last_used": "", "mappings": {}}}})",
         0},
        {R"({"templates": {"k1": {"template_name": "", "template_headers": [], "last_used": "", "mappings": {"A": "B"}}}})",
         0},
        {R"({"templates": {"k1": {)" + entry + R"(}}} x)", 0},
        {R"({"templates": [])", 0},
        {R"({})", 0},
        {"{\"templates\": {\"k1\": {" + entry.substr(0, 40), 0},
        {"\xEF\xBB\xBF{\"templates\": {}}", 0},
        {"\xEF\xBB\xBF{\"templates\": {\"k1\": {" + entry + "}}}", 1},  // what Windows editors save
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"templates\": {\"k1\": {" + entry + "}}}", 0},
        {" \xEF\xBB\xBF{\"templates\": {\"k1\": {" + entry + "}}}", 0},
        {R"({"templates": {"k1": {"template_name": "t", "template_headers": [], "last_used": null, "mappings": {}}}})", 0},
        {R"({"templates": {"k1": {"template_name": "t", "template_headers": ["A", 1], "last_used": "", "mappings": {}}}})", 0},
        {R"({"templates": {"k1": {"template_name": "t", "template_headers": [], "last_used": "", "mappings": {"A": [{}]}}}})", 0},
        {R"({"templates": {"k1": {"template_name": "t", "template_headers": [], "last_used": "", "mappings": {"A": [], "A": []}}}})", 0},
        {R"({"templates": {"k1": {"template_name": "t", "template_headers": [], "last_used": "", "mappings": []}}})", 0},
        {R"({"templates": {"k1": []}})", 0},
        // remembered layouts: optional, each with its three members
        {R"({"templates": {"k1": {)" + entry + R"(, "source_layouts": {}}}})", 1},
        {R"({"templates": {"k1": {)" + entry +
             R"(, "source_layouts": {"s": {"source_headers": ["B"], "last_used": "x", "mappings": {"A": ["B"]}, "more": 1}}}}})",
         1, "k1.s.more=1"},
        {R"({"templates": {"k1": {)" + entry +
             R"(, "source_layouts": {"s": {"source_headers": ["B"], "mappings": {}}}}}})",
         0},
        {R"({"templates": {"k1": {)" + entry +
             R"(, "source_layouts": {"s": {"source_headers": ["B"], "last_used": "x", "mappings": {"A": "B"}}}}}})",
         0},
        {R"({"templates": {"k1": {)" + entry + R"(, "source_layouts": []}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "source_layouts": {}, "source_layouts": {}}}})", 0},
        {R"({"templates": {"k1": {"template_name": "t", "template_headers": [], "source_layouts": {}, "mappings": {}}}})",
         0},
        {R"({"x": [[{"a": 1, "b": {"c": [null, true, 1.5, -2]}}]], "templates": {"k1": {)" + entry +
             R"(}}, "y": "z"})",
         1, R"(x=[[{"a": 1, "b": {"c": [null, true, 1.5, -2]}}]]; y="z")"},
        {R"({"x": [{"a": 1, "a": 2}], "templates": {"k1": {)" + entry + R"(}}})",
         0},  // doubled in a passed-over value
        {R"({"templates": {}, "templates": {}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(}, "k2": {)" + entry + R"(}}})", 2},
        // unknown members of an entry and of a layout: kept in the order read, the value's text as
        // it stood (white space inside it too), the name decoded and once per object
        {R"({"templates": {"k1": {"future_option": {"a": [1, 2]}, )" + entry + R"(, "source_layouts": {"s": {)" +
             R"("source_headers": ["B"], "note": "x", "last_used": "x", "mappings": {}}}, "alpha": null}}})",
         1, R"(k1.future_option={"a": [1, 2]}; k1.alpha=null; k1.s.note="x")"},
        {R"({"templates": {"k1": {)" + entry + "  ,\n  \"w\" :  [ 1 ,\n2 ]\t ,\"t\":false,\"f\":-0.5e3}}}", 1,
         "k1.w=[ 1 ,\n2 ]; k1.t=false; k1.f=-0.5e3"},
        {R"({"templates": {"k1": {)" + entry + R"(, "s": "a}\"],{\\", "o": {"k\"}": "]", "l": []}}}})", 1,
         R"(k1.s="a}\"],{\\"; k1.o={"k\"}": "]", "l": []})"},
        {R"({"templates": {"k1": {)" + entry + R"(, "n\u006fte": "\u00e9"}}})", 1, R"(k1.note="\u00e9")"},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {"note": {"x": 1}, "price": true}}, "after": 2}}})",
         1, "k1.after=2"},  // a role's unknown members are passed over
        {R"({"templates": {"k1": {)" + entry + R"(, "u": 1}, "k2": {"u": {"v": 2}, )" + entry + R"(}}, "u": 3})", 2,
         R"(u=3; k1.u=1; k2.u={"v": 2})"},
        {R"({"templates": {"k1": {)" + entry + R"(, "note": 1, "n\u006fte": 2}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "source_layouts": {"s": {)" + layout +
             R"(, "note": 1, "note": 1}}}}})",
         0},
        {R"({"v": 1, "templates": {"k1": {)" + entry + R"(}}, "v": 1})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "f": [{"a": 1, "a": 2}]}}})", 0},
        // an entry's values start at the fourth level, a layout's at the sixth
        {R"({"templates": {"k1": {)" + entry + R"(, "deep": )" + std::string(61, '[') + std::string(61, ']') + "}}}",
         1, "k1.deep=" + std::string(61, '[') + std::string(61, ']')},
        {R"({"templates": {"k1": {)" + entry + R"(, "deep": )" + std::string(62, '[') + std::string(62, ']') + "}}}",
         0},
        {R"({"templates": {"k1": {)" + entry + R"(, "source_layouts": {"s": {)" + layout + R"(, "deep": )" +
             std::string(59, '[') + std::string(59, ']') + "}}}}}",
         1, "k1.s.deep=" + std::string(59, '[') + std::string(59, ']')},
        {R"({"templates": {"k1": {)" + entry + R"(, "source_layouts": {"s": {)" + layout + R"(, "deep": )" +
             std::string(60, '[') + std::string(60, ']') + "}}}}}",
         0},
        // the roles a user gave columns: truth values only, each name once
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {"required": true, "price": false}}}}})", 1},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {"price": true, "note": [1]}}, "B": {}}}})", 1,
         "k1.B={}"},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {}}}})", 1},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {"required": "yes"}}}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {"required": 1}}}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {"price": true, "price": false}}}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": {}, "A": {}}}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {"A": [true]}}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": []}}})", 0},
        {R"({"templates": {"k1": {)" + entry + R"(, "column_rules": {}, "column_rules": {}}}})", 0},
        {R"({"templates": {"k1": {"template_name": true, "template_headers": [], "last_used": "", "mappings": {}}}})", 0},
        {R"(["templates"])", 0},
        {R"("templates")", 0},
        {"{\"templates\": {\"k1\": {" + entry + "}}}\n\t ", 1},
        // escapes decode before names are compared
        {R"({"templates": {"k1": {)" + entry + R"(}, "k\u0031": {)" + entry + R"(}}})", 0},
        {"{\"templates\": {\"\xF0\x9F\x98\x80\": {" + entry + R"(}, "\ud83d\ude00": {)" + entry + "}}}", 0},
        {"{\"templates\": {\"k1\": {" + entry + "}, \"\xC3\xA9\": {" + entry + R"(}, "\u00e9x": {)" + entry +
             "}}}",
         3},
        {R"({"x": "\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00\u0000", "templates": {"k1": {)" + entry + R"(}}})", 1,
         R"(x="\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00\u0000")"},
        {R"({"x": "\ud83d", "templates": {"k1": {)" + entry + R"(}}})", 0},  // lone surrogates
        {R"({"x": "\ude00", "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": "\ud83d\u0041", "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": "\u12", "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": "\x", "templates": {"k1": {)" + entry + R"(}}})", 0},
        {"{\"x\": \"a\tb\", \"templates\": {\"k1\": {" + entry + "}}}", 0},          // raw control character
        {"{\"x\": \"\xC0\xAF\", \"templates\": {\"k1\": {" + entry + "}}}", 0},      // overlong form
        {"{\"x\": \"\xED\xA0\x80\", \"templates\": {\"k1\": {" + entry + "}}}", 0},  // encoded surrogate
        // numbers: the grammar, and none beyond a double
        {R"({"x": [0, -0, -0.5, 1E+2, 3e-1, 2e-400, 123456789012345678901234567890], "templates": {"k1": {)" +
             entry + R"(}}})",
         1, "x=[0, -0, -0.5, 1E+2, 3e-1, 2e-400, 123456789012345678901234567890]"},
        {R"({"x": 01, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": 1., "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": .5, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": +1, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": -, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": 1e, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": 1e400, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": -0.001e312, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": [1,], "templates": {"k1": {)" + entry + R"(}}})", 0},  // trailing commas
        {R"({"templates": {"k1": {)" + entry + R"(}},})", 0},
        {R"({"x": tru, "templates": {"k1": {)" + entry + R"(}}})", 0},
        // nesting in a passed-over value: 64 levels with the outer object, and no more
        {R"({"x": )" + std::string(63, '[') + std::string(63, ']') + R"(, "templates": {"k1": {)" + entry + R"(}}})", 1,
         "x=" + std::string(63, '[') + std::string(63, ']')},
        {R"({"x": )" + std::string(64, '[') + std::string(64, ']') + R"(, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": )" + std::string(62, '[') + "{}" + std::string(62, ']') + R"(, "templates": {"k1": {)" + entry + R"(}}})", 1,
         "x=" + std::string(62, '[') + "{}" + std::string(62, ']')},
        {R"({"x": )" + std::string(63, '[') + "{}" + std::string(63, ']') + R"(, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "templates": {"k1": {)" + entry + R"(}}})", 0},
        {R"({"x": )" + std::string(100000, '[') + std::string(99999, ']') + R"(, "templates": {"k1": {)" + entry + R"(}}})", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("mapping_cache.json", c.text);
        // The text is read once through a file and once directly with parse_cache(), so that both
        // ways in are held to the same rules.
        EXPECT_EQ(load_mapping_cache(dir.file("mapping_cache.json")).templates.size(), c.entries) << c.text;
        const std::optional<CacheDocument> read = parse_cache(c.text);
        // A refused text yields no document and so lists no members, which is why its case leaves
        // the expected list empty.
        EXPECT_EQ(read ? kept_members(*read) : "", c.kept) << c.text;
        // There is nothing to write back for a refused text, so the round trip is limited to those
        // that were read.
        if (!read) continue;
        // Written back where they stood, so that the text reads again (within the nesting limit
        // too) to the same and is then written byte for byte.
        const std::string written = cache_text(*read);
        // The first writing may reorder known members and change white space, so it is not
        // compared with the input. It is read again, and from then on content and bytes must both
        // stay the same.
        const std::optional<CacheDocument> again = parse_cache(written);
        ASSERT_TRUE(again) << written;
        EXPECT_EQ(again->cache.templates, read->cache.templates) << c.text;
        EXPECT_EQ(kept_members(*again), c.kept) << c.text;
        EXPECT_EQ(cache_text(*again), written) << c.text;
    }
    TempDir empty;
    // A missing file is the normal state at the first start and reads as an empty cache, not as an
    // error.
    EXPECT_TRUE(load_mapping_cache(empty.file("mapping_cache.json")).templates.empty());
}

// Limits the size of files to imitate a disk that runs full in the middle of a write. The old file
// can survive only if the new text goes to another name first and takes the old one's place when
// complete.
TEST(MappingCache, AWriteThatFailsHalfwayKeepsTheRememberedMappings) {
    if (!testing::kHasFileSizeLimit) GTEST_SKIP() << "no file size limit on this system";
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState s = exported_state("/x/t.xlsx");
    test::remember_mapping(s, "2020-01-01T00:00:00+00:00", file);
    const std::string before = dir.read("mapping_cache.json");

    // Many more remembered templates than fit before the disk "fills up".
    for (int i = 0; i < 200; ++i) s.mapping_cache.templates["k" + std::to_string(i)] = {"n", {"h"}, "t", {{"h", {"s"}}}, {}, {}};
    // One more header changes the key of the template, so the export adds an entry instead of
    // replacing the existing one. Together with the 200 added above, the memory then holds 202.
    s.template_.headers.push_back("Neu");
    s.sources[0].layout().mapping.push_back({"Neu", {0}});
    {
        // The limit lies 100 bytes above the present size: the old content would still fit, the
        // one with 200 more entries does not. The inner block ends the limit, so the checks and
        // the next export run without it.
        testing::FileSizeLimit limit(before.size() + 100);
        test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    }
    EXPECT_EQ(dir.read("mapping_cache.json"), before);
    // The lock file is expected to stay behind, whereas the unfinished new file has to be gone.
    // Comparing the full listing covers both.
    EXPECT_EQ(entries_of(dir.path()), (Headers{"mapping_cache.json", "mapping_cache.json.lock"}))
        << "temporary file left";
    EXPECT_NE(find_template(s.mapping_cache, s.template_.headers), nullptr) << "kept in memory for the next export";

    // The same export again, now without the limit. It writes everything that was held in memory
    // since the failure, 1 + 200 + 1 entries.
    test::remember_mapping(s, "2022-01-01T00:00:00+00:00", file);
    EXPECT_EQ(load_mapping_cache(file).templates.size(), 202u);
}

// What another program or an editor makes of a good cache file.
TEST(MappingCache, AnUnusableFileIsKeptAsBakBeforeItIsReplaced) {
    // A file that would load as one entry. The texts below are each derived from it by a single
    // kind of damage, so the damage alone is the reason they are refused.
    const std::string good =
        R"({"templates": {"k1": {"template_name": "t.xlsx", "template_headers": ["A"], "last_used": "x", )"
        R"("mappings": {"A": ["B"]}}}})";
    const std::string unusable[] = {
        "\xEF\xBB\xBF\xEF\xBB\xBF" + good,                               // byte order mark added twice
        std::string(good).replace(good.find("\"x\""), 3, "null"),        // one last_used set to null
        good.substr(0, good.size() / 2),                                  // a write cut short
        std::string(good).replace(good.find("t.xlsx"), 1, "\xFF"),        // not UTF-8
        "",
    };
    for (const std::string& text : unusable) {
        TempDir dir;
        const auto file = dir.file("mapping_cache.json");
        // A backup that is already there must not be lost to the new one; it has to move on to
        // .bak.1.
        dir.write("mapping_cache.json.bak", "an older backup");
        dir.write("mapping_cache.json", text);
        AppState s = exported_state("/x/t.xlsx");
        s.mapping_cache = load_mapping_cache(file);
        EXPECT_TRUE(s.mapping_cache.templates.empty());  // read as empty, as before

        // The export itself succeeds despite the unusable file, and reports separately that the
        // old content was set aside.
        CacheWrite first = test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
        EXPECT_TRUE(first.written && first.kept_backup) << text;
        // The backup holds the bytes as they were found, whether cut short, not UTF-8 or empty, so
        // that a user can still repair it by hand.
        EXPECT_EQ(dir.read("mapping_cache.json.bak"), text);
        EXPECT_EQ(dir.read("mapping_cache.json.bak.1"), "an older backup");
        EXPECT_EQ(load_mapping_cache(file).templates, s.mapping_cache.templates);
        // Nothing is salvaged from the unusable text, not even k1, so the new file holds just the
        // entry of this export.
        EXPECT_EQ(s.mapping_cache.templates.size(), 1u);

        // The file is usable now: replaced as always, the backups stay as they were.
        CacheWrite second = test::remember_mapping(s, "2022-01-01T00:00:00+00:00", file);
        EXPECT_TRUE(second.written && !second.kept_backup);
        EXPECT_EQ(dir.read("mapping_cache.json.bak"), text);
        EXPECT_EQ(dir.read("mapping_cache.json.bak.1"), "an older backup");
    }

    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    dir.write("mapping_cache.json", good);
    // This state was not loaded from the file and does not know k1. The two entries at the end
    // show that the update read the usable file and merged it, without making a backup.
    AppState s = exported_state("/x/t.xlsx");
    CacheWrite usable = test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    EXPECT_TRUE(usable.written && !usable.kept_backup);
    EXPECT_FALSE(fs::exists(dir.file("mapping_cache.json.bak")));
    EXPECT_EQ(load_mapping_cache(file).templates.size(), 2u);
}

// Broken again and again (an editor that keeps adding its mark): the newest is .bak, earlier
// ones move older, and only the oldest of five goes.
TEST(MappingCache, BackupsOfBrokenFilesInARowKeepTheLastFive) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState s = exported_state("/x/t.xlsx");
    // The first export in each round leaves a good file, which the next round overwrites with
    // broken text again. After seven rounds .bak to .bak.4 hold the texts 7, 6, 5, 4 and 3, and
    // the first two are gone.
    for (int i = 1; i <= 7; ++i) {
        const std::string broken = "broken " + std::to_string(i);
        dir.write("mapping_cache.json", broken);
        CacheWrite w = test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
        EXPECT_TRUE(w.written && w.kept_backup) << i;
    }
    EXPECT_EQ(dir.read("mapping_cache.json.bak"), "broken 7");
    EXPECT_EQ(dir.read("mapping_cache.json.bak.1"), "broken 6");
    EXPECT_EQ(dir.read("mapping_cache.json.bak.4"), "broken 3");
    // The full listing shows that there is no .bak.5 and no temporary file left.
    EXPECT_EQ(entries_of(dir.path()),
              (Headers{"mapping_cache.json", "mapping_cache.json.bak", "mapping_cache.json.bak.1",
                       "mapping_cache.json.bak.2", "mapping_cache.json.bak.3", "mapping_cache.json.bak.4",
                       "mapping_cache.json.lock"}));

    // One larger than a cache can be is read as empty without being read, and kept all the same
    // (a sparse file: a few bytes, then a hole that is never read).
    dir.write("mapping_cache.json", "{\"templates\": {}}");
    // One byte above the limit is enough to be refused. Without this growth the same text would be
    // a valid empty cache, so the size is the only reason for the backup that follows.
    fs::resize_file(file, kCacheFileLimit + 1);
    EXPECT_TRUE(load_mapping_cache(file).templates.empty());
    CacheWrite w = test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    EXPECT_TRUE(w.written && w.kept_backup);
    // The size shows that the oversized file was kept whole and not cut to what may be read.
    EXPECT_EQ(fs::file_size(dir.file("mapping_cache.json.bak")), kCacheFileLimit + 1);
    // The oversized file counts as one more backup, so each earlier one moves on by one place.
    EXPECT_EQ(dir.read("mapping_cache.json.bak.1"), "broken 7");
    EXPECT_EQ(load_mapping_cache(file).templates.size(), 1u);
}

// What Windows editors save: read as if the mark were not there, written again without it.
TEST(MappingCache, AByteOrderMarkAloneIsNoFault) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState first = exported_state("/x/a.xlsx");
    // The first state gets a header row of its own, so that its entry and the one exported later
    // are both expected at the end.
    first.template_.headers = {"Anders"};
    test::remember_mapping(first, "2020-01-01T00:00:00+00:00", file);
    // Puts the three bytes of a UTF-8 byte order mark in front of an otherwise unchanged file.
    dir.write("mapping_cache.json", "\xEF\xBB\xBF" + dir.read("mapping_cache.json"));
    EXPECT_EQ(load_mapping_cache(file).templates.size(), 1u);

    AppState s = exported_state("/x/t.xlsx");
    CacheWrite w = test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    EXPECT_TRUE(w.written && !w.kept_backup);
    EXPECT_FALSE(fs::exists(dir.file("mapping_cache.json.bak")));
    // The update writes its own text, which starts with the brace; the mark is not carried over
    // from the file.
    EXPECT_EQ(dir.read("mapping_cache.json").substr(0, 1), "{");
    // The entry from the marked file survived the merge although this state never loaded it, so
    // the file was taken as usable and not just replaced.
    EXPECT_EQ(load_mapping_cache(file).templates.size(), 2u);
}

TEST(MappingCache, AFileThatCanNeitherBeReadNorKeptIsLeftAlone) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    // A directory under the cache's name can be opened neither as a text to read nor as a file to
    // replace. With a file inside, it is not empty and a plain remove would fail too.
    fs::create_directory(file);
    dir.write("mapping_cache.json/inner", "keep");
    AppState s = exported_state("/x/t.xlsx");
    CacheWrite outcome = test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    // When the old content can be neither read nor set aside, the write is given up. The caller
    // sees both flags false and must take the export's mapping as not saved.
    EXPECT_FALSE(outcome.written || outcome.kept_backup);
    EXPECT_EQ(dir.read("mapping_cache.json/inner"), "keep");
    EXPECT_FALSE(fs::exists(dir.file("mapping_cache.json.bak")));
    // The entry remains in the state, so a later export in the same run can still save it.
    EXPECT_NE(find_template(s.mapping_cache, s.template_.headers), nullptr) << "kept in memory";
}

TEST(MappingCache, AnUpdateMergesWhatAnotherProcessWroteMeanwhile) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState window = exported_state("/x/t.xlsx");
    // Loaded before the other state writes, so this memory does not know about the entry that
    // reaches the file next. Moving this line below the other's export would leave no merge to
    // test.
    window.mapping_cache = load_mapping_cache(file);  // both start from no file

    AppState other = exported_state("/x/other.xlsx");
    other.template_.headers = {"Anders"};
    other.sources[0].layout().mapping = {{"Anders", {0}}};
    other.mapping_cache = load_mapping_cache(file);
    test::remember_mapping(other, "2020-01-01T00:00:00+00:00", file);

    // The window's own entry for the same key wins over the file's.
    window.mapping_cache.templates[template_key({"Anders"})] = {"mine.xlsx", {"Anders"}, "t", {}, {}, {}};
    test::remember_mapping(window, "2021-01-01T00:00:00+00:00", file);
    MappingCache loaded = load_mapping_cache(file);
    // The update brings memory and file to the same content; the entries read during the merge are
    // added to the cache that was passed in.
    EXPECT_EQ(loaded.templates, window.mapping_cache.templates);
    ASSERT_EQ(loaded.templates.size(), 2u);
    // Both sides have an entry for {"Anders"}, one named other.xlsx in the file and one named
    // mine.xlsx in memory. The name shows which of the two was kept.
    EXPECT_EQ(find_template(loaded, {"Anders"})->template_name, "mine.xlsx");

    // And an entry the other process wrote is gained in memory and kept by the next update.
    other.template_.headers = {"Drittes"};
    other.sources[0].layout().mapping = {{"Drittes", {0}}};
    test::remember_mapping(other, "2022-01-01T00:00:00+00:00", file);
    // The other state held just its own {"Anders"} entry. It gains the window's template through
    // this update and adds {"Drittes"}, which makes three.
    EXPECT_EQ(other.mapping_cache.templates.size(), 3u);
    test::remember_mapping(window, "2023-01-01T00:00:00+00:00", file);
    // The window's second export repeats its own template, so {"Drittes"} can have come from the
    // file alone.
    EXPECT_NE(find_template(window.mapping_cache, {"Drittes"}), nullptr);
    EXPECT_EQ(load_mapping_cache(file).templates.size(), 3u);
}

// What a newer build added to the file's outer object, to an entry and to its layouts outlives an
// export of this one, where it stood, and the file then keeps its bytes.
TEST(MappingCache, MembersOfANewerBuildSurviveAnExport) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState s = exported_state("/x/t.xlsx");
    // The first key belongs to the layout that the export below updates; the second belongs to a
    // layout no open source has, which must be left as it is.
    const std::string layout_key = template_key(s.sources[0].layout().headers), gone = template_key({"gone"});
    // The unknown members stand in different places, one before the known ones, one between them
    // and one behind them, so that a reader depending on the order would be noticed.
    dir.write("mapping_cache.json",
              R"({"format": 2, "templates": {")" + template_key(s.template_.headers) +
                  R"(": {"template_name": "t.xlsx", "template_headers": ["Nr.", "Name", "Preis", "Nr."],
        "last_used": "2020-01-01T00:00:00+00:00", "mappings": {"Nr.": ["ID"]}, "future_option": {"a": [1, 2]},
        "source_layouts": {")" +
                  layout_key + R"(": {"source_headers": ["ID", "Vorname", "Nachname", "Betrag"],
            "note": "x", "last_used": "2020-01-01T00:00:00+00:00", "mappings": {}},
          ")" + gone +
                  R"(": {"source_headers": ["gone"], "last_used": "2020-01-01T00:00:00+00:00", "mappings": {},
            "note": "y"}}}}})");
    // The state must start from the file here, as a program does at its start, so that the export
    // updates an entry which already carries unknown members.
    s.mapping_cache = load_mapping_cache(file);
    ASSERT_TRUE(test::remember_mapping(s, "2026-01-02T03:04:05+01:00", file).written);

    const TemplateMapping* entry = find_template(s.mapping_cache, s.template_.headers);
    ASSERT_NE(entry, nullptr);
    // The value is kept as the text that stood in the file and is not parsed into a structure,
    // since its meaning is not known here.
    EXPECT_EQ(entry->unknown_members, (UnknownMembers{{"future_option", R"({"a": [1, 2]})"}}));
    const SourceLayout& exported = entry->source_layouts.at(layout_key);
    // The file had an empty mapping for this layout. The export fills it in while the note of the
    // same layout stays.
    EXPECT_EQ(exported.mappings, mapping_names(s.sources[0].layout())) << "updated by the export";
    EXPECT_EQ(exported.unknown_members, (UnknownMembers{{"note", R"("x")"}}));
    const std::string text = dir.read("mapping_cache.json");
    // In the file the note stood before last_used; it is written after the known members. This
    // fixed place is what makes repeated writes give equal bytes.
    EXPECT_NE(text.find("            ]\n          },\n          \"note\": \"x\"\n        }"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("        \"" + gone +
                        "\": {\n"
                        "          \"source_headers\": [\n"
                        "            \"gone\"\n"
                        "          ],\n"
                        "          \"last_used\": \"2020-01-01T00:00:00+00:00\",\n"
                        "          \"mappings\": {},\n"
                        "          \"note\": \"y\"\n"
                        "        }"),
              std::string::npos)
        << text;
    // The unknown value stays on one line with its own spacing, unlike the indented known members.
    // "format" led the file and now follows "templates", again behind what is known.
    EXPECT_TRUE(
        text.ends_with("\n      },\n"
                       "      \"future_option\": {\"a\": [1, 2]}\n"
                       "    }\n"
                       "  },\n"
                       "  \"format\": 2\n"
                       "}"))
        << text;

    // Rewritten from memory, by another process that loads it and exports the same, and by one
    // that remembers nothing: the same bytes each time.
    ASSERT_TRUE(update_mapping_cache(s.mapping_cache, file).written);
    EXPECT_EQ(dir.read("mapping_cache.json"), text);
    // A fresh state that loads the file and exports the same mapping with the same stamp acts as a
    // second process with nothing new to say.
    AppState again = exported_state("/x/t.xlsx");
    again.mapping_cache = load_mapping_cache(file);
    ASSERT_TRUE(test::remember_mapping(again, "2026-01-02T03:04:05+01:00", file).written);
    EXPECT_EQ(dir.read("mapping_cache.json"), text);
    // An empty cache does not mean "delete everything": the update merges the file's entries into
    // it and writes them back.
    MappingCache none;
    ASSERT_TRUE(update_mapping_cache(none, file).written);
    EXPECT_EQ(dir.read("mapping_cache.json"), text);
}

// A source whose every template column is mapped onto its columns in order.
SourceWorkbook mapped_source(const Headers& headers, const Headers& template_headers) {
    // Column i of the template gets column i of the source. If the source has fewer columns, the
    // remaining template columns get an empty slot. Without template headers the mapping has no
    // entries at all, which a later test uses for a source with nothing mapped.
    SourceWorkbook source;
    source.layout().headers = headers;
    for (std::size_t i = 0; i < template_headers.size(); ++i)
        source.layout().mapping.push_back(
            {template_headers[i], {i < headers.size() ? Slot(i) : std::nullopt}});
    return source;
}

TEST(SourceLayouts, EverySourceRoundTripsUnderItsOwnKeyTheFirstOfAKeyWinning) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState s = exported_state("/x/t.xlsx");
    SourceWorkbook twin = s.sources[0];  // same header row, mapped otherwise: the first one counts
    // The twin maps "Nr." to Betrag and says nothing about "Name". If it replaced the first
    // source's layout, the comparison of the mappings below would fail.
    twin.layout().mapping = {{"Nr.", {3}}};
    s.sources.push_back(twin);
    test::remember_mapping(s, "2026-01-02T03:04:05+01:00", file);

    MappingCache loaded = load_mapping_cache(file);
    EXPECT_EQ(loaded.templates, s.mapping_cache.templates);
    const TemplateMapping* entry = find_template(loaded, s.template_.headers);
    ASSERT_NE(entry, nullptr);
    // Three sources but two different header rows, so two layouts.
    ASSERT_EQ(entry->source_layouts.size(), 2u);
    const SourceLayout& first = entry->source_layouts.at(template_key(s.sources[0].layout().headers));
    EXPECT_EQ(first.source_headers, s.sources[0].layout().headers);
    EXPECT_EQ(first.last_used, "2026-01-02T03:04:05+01:00");
    EXPECT_EQ(first.mappings, mapping_names(s.sources[0].layout()));
    EXPECT_EQ(first.mappings.at("Nr."), Headers{"Betrag"});
    EXPECT_EQ(entry->source_layouts.at(template_key({"other"})).mappings.at("Preis"), Headers{"other"});
    // The mappings directly in the entry, known from before there were layouts, still come from
    // the first source, so a reader that knows nothing of layouts gets the same answer.
    EXPECT_EQ(entry->mappings, first.mappings) << "the template's own member stays the first source's";
}

TEST(SourceLayouts, AFileOfTheOldFormReadsAndIsKeptUnchanged) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    dir.write("mapping_cache.json",
              R"({"templates": {"k1": {"template_name": "t.xlsx", "template_headers": ["A"],
        "last_used": "2020-01-01T00:00:00+00:00", "mappings": {"A": ["B", "C"]}}}})");
    // An entry without layouts reads as one with an empty map of them; the comparison covers every
    // other member as well.
    const TemplateMapping old{"t.xlsx", {"A"}, "2020-01-01T00:00:00+00:00", {{"A", {"B", "C"}}}, {}, {}};
    AppState s = exported_state("/x/t.xlsx");
    s.mapping_cache = load_mapping_cache(file);
    ASSERT_EQ(s.mapping_cache.templates.size(), 1u);
    EXPECT_EQ(s.mapping_cache.templates.at("k1"), old);
    // The exported template has another key than k1, so this write only passes the old entry
    // through.
    test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    const std::string text = dir.read("mapping_cache.json");
    EXPECT_EQ(load_mapping_cache(file).templates.at("k1"), old);
    // The untouched entry is written without the new member.
    const std::size_t k1 = text.find("\"k1\"");
    ASSERT_NE(k1, std::string::npos);
    // The first search finds the name inside k1, the second the one in the entry after it. Hash
    // keys consist of the digits 0-9 and the letters a-f and sort before "k1", so k1 is the last
    // entry and the second search gives npos.
    const std::size_t next_entry = text.find("\"template_name\"", text.find("\"template_name\"", k1) + 1);
    // With npos the length is larger than what is left, and substr then stops at the end of the
    // text. The part searched is therefore the old entry alone, without the layouts the new entry
    // rightly has.
    EXPECT_EQ(text.substr(k1, next_entry - k1).find("source_layouts"), std::string::npos);
}

// At most kMaxSourceLayouts per template; the oldest go, also when another process added some.
TEST(SourceLayouts, FiftyOneLayoutsKeepTheNewestFifty) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    const Headers tmpl = {"Nr."};
    AppState s;
    s.template_.path = "/x/t.xlsx";
    s.template_.headers = tmpl;
    // Fifty exports of one template, each with a single source of another header row. The stamps
    // run from second 00 to 49, so col0 is the oldest and col49 the newest.
    for (int i = 0; i < 50; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2020-01-01T00:00:%02d+00:00", i);
        s.sources = {mapped_source({"col" + std::to_string(i)}, tmpl)};
        test::remember_mapping(s, stamp, file);
    }
    // Exactly at the limit nothing may be dropped yet; the next export is the one that goes over
    // it.
    ASSERT_EQ(find_template(load_mapping_cache(file), tmpl)->source_layouts.size(), 50u);
    s.sources = {mapped_source({"newest"}, tmpl)};
    test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    // The pointer leads into a temporary cache that is destroyed at the end of this statement.
    // Declaring the variable as a value makes a copy in time; a reference would dangle.
    const auto layouts = find_template(load_mapping_cache(file), tmpl)->source_layouts;
    EXPECT_EQ(layouts.size(), kMaxSourceLayouts);
    EXPECT_FALSE(layouts.contains(template_key({"col0"}))) << "the oldest went";
    EXPECT_TRUE(layouts.contains(template_key({"col1"})));
    EXPECT_TRUE(layouts.contains(template_key({"newest"})));

    // Another process knows two more layouts, one newer than all: the merge still keeps fifty.
    AppState other = s;
    // The second source has the header row of col1 but nothing mapped. Its export makes col1 newer
    // without taking away the mapping already remembered, so col2 becomes the oldest and is
    // dropped to make room for "other new".
    other.sources = {mapped_source({"other new"}, tmpl), mapped_source({"col1"}, {})};
    test::remember_mapping(other, "2022-01-01T00:00:00+00:00", file);
    s.sources = {mapped_source({"window"}, tmpl)};
    // This state still knows col1 with its stamp of 2020. Together with the file there are 52
    // layouts: col1 to col49, newest, window and other new. The file's stamp of 2022 saves col1,
    // and the two oldest, col2 and col3, go.
    test::remember_mapping(s, "2021-06-01T00:00:00+00:00", file);
    const auto merged = find_template(load_mapping_cache(file), tmpl)->source_layouts;
    EXPECT_EQ(merged.size(), kMaxSourceLayouts);
    EXPECT_TRUE(merged.contains(template_key({"other new"})));
    EXPECT_TRUE(merged.contains(template_key({"window"})));
    EXPECT_EQ(merged.at(template_key({"col1"})).last_used, "2022-01-01T00:00:00+00:00") << "the newer one";
    EXPECT_TRUE(merged.at(template_key({"col1"})).mappings.contains("Nr.")) << "not replaced by an empty one";
    EXPECT_FALSE(merged.contains(template_key({"col2"})));
}

// A file with more layouts than an export keeps (written by hand, or by a fault) is cut to the
// newest fifty when it is read, so nothing after the start works through all of them.
TEST(SourceLayouts, AFileWithThousandsOfLayoutsIsReadWithTheNewestFifty) {
    TempDir dir;
    std::string layouts;
    std::vector<std::pair<std::string, std::string>> by_age;  // last_used, key
    // Days repeat every 28 and seconds every 60 entries, so many layouts share a stamp and the
    // newest are scattered over the whole file. Cutting by position in the file would give a
    // different set.
    for (int i = 0; i < 5000; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2020-01-%02dT00:00:%02d+00:00", 1 + i % 28, i % 60);
        const std::string key = "k" + std::to_string(i);
        // The same pairs are kept aside, so that the expected choice can be worked out below
        // without the code under test.
        by_age.emplace_back(stamp, key);
        layouts += (i ? ", " : "") + std::string("\"") + key + "\": {\"source_headers\": [\"c" + std::to_string(i) +
                   "\"], \"last_used\": \"" + stamp + "\", \"mappings\": {}}";
    }
    dir.write("mapping_cache.json", R"({"templates": {"t": {"template_name": "t.xlsx", "template_headers": ["Nr."],
        "last_used": "2020-01-01T00:00:00+00:00", "mappings": {}, "source_layouts": {)" + layouts + "}}}}");
    const MappingCache cache = load_mapping_cache(dir.file("mapping_cache.json"));
    const auto& kept = cache.templates.at("t").source_layouts;
    // The limit falls among equals. On day 28 the seconds 59, 55, 51 and 47 account for 11 + 12 +
    // 12 + 12 = 47 layouts, and second 43 has 12 more, of which three fit. The earlier keys in
    // text order are taken: k1063, k1483 and k1903.
    ASSERT_EQ(kept.size(), kMaxSourceLayouts);
    // The newest by last_used; among equals the earlier key, as an export trims.
    std::sort(by_age.begin(), by_age.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (std::size_t i = 0; i < kMaxSourceLayouts; ++i) EXPECT_TRUE(kept.contains(by_age[i].second)) << by_age[i].second;
}

// A mapping with nothing mapped never replaces one that has something: neither the template's
// member nor a layout, neither in memory nor in the file another process wrote.
TEST(SourceLayouts, AnEmptyMappingDoesNotReplaceARememberedOne) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    AppState s = exported_state("/x/t.xlsx");
    // With one source left, the entry's own mapping and the single layout hold the same thing, and
    // both can be compared with one value.
    s.sources.resize(1);
    test::remember_mapping(s, "2021-01-01T00:00:00+00:00", file);
    const auto good = mapping_names(s.sources[0].layout());
    // Without this check an empty mapping at the start would make the comparisons below pass
    // without proving anything.
    ASSERT_FALSE(good.empty());

    AppState empty = s;
    // The targets stay listed but each has a single empty slot, as when a user clears every
    // column. No names result from that, so it counts as nothing mapped.
    for (MappingEntry& m : empty.sources[0].layout().mapping) m.source_columns = {std::nullopt};
    test::remember_mapping(empty, "2022-01-01T00:00:00+00:00", file);
    const MappingCache loaded = load_mapping_cache(file);
    const TemplateMapping* entry = find_template(loaded, s.template_.headers);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mappings, good);
    // The stamp does move on: the template was used, even if its old mapping was kept. Otherwise a
    // template in use would look old.
    EXPECT_EQ(entry->last_used, "2022-01-01T00:00:00+00:00");
    EXPECT_EQ(entry->source_layouts.at(template_key(s.sources[0].layout().headers)).mappings, good);

    // A process that never saw the good mapping exports nothing mapped: the file's stays.
    AppState fresh = empty;
    // With the memory cleared, the good mapping exists in the file alone, so this time the merge
    // has to protect it and not the update in memory.
    fresh.mapping_cache = {};
    test::remember_mapping(fresh, "2023-01-01T00:00:00+00:00", file);
    EXPECT_EQ(find_template(load_mapping_cache(file), s.template_.headers)->mappings, good);

    // Something else mapped does replace it.
    AppState changed = s;
    // One mapped column is enough to replace the old mapping, and it replaces it as a whole: "Nr."
    // and "Name" are gone afterwards and not mixed in from before.
    changed.sources[0].layout().mapping = {{"Preis", {3}}};
    test::remember_mapping(changed, "2024-01-01T00:00:00+00:00", file);
    EXPECT_EQ(find_template(load_mapping_cache(file), s.template_.headers)->mappings,
              (std::map<std::string, Headers>{{"Preis", {"Betrag"}}}));
}

// They may belong to the other members of their object, so they go with the entry or layout that
// wins the merge, never mixed with the other's.
TEST(SourceLayouts, UnknownMembersGoWithTheEntryOrLayoutThatWins) {
    // Both sides have a member "m" with different values, and "f" exists on one side. A mixture of
    // the two lists would therefore differ from either of them.
    const UnknownMembers mine_members{{"m", "1"}}, file_members{{"f", "2"}, {"m", "3"}};
    // Mine is newer with stamp "2" but maps nothing, while the file's entry is older and does map
    // something. This separates the two rules, as the mapping comes from one side and the unknown
    // members from the other.
    TemplateMapping mine{"t", {"A"}, "2", {}, {}, {}, mine_members};
    mine.source_layouts["newer here"] = {{"B"}, "2", {}, mine_members};
    mine.source_layouts["newer there"] = {{"B"}, "1", {}, mine_members};
    TemplateMapping file{"t", {"A"}, "1", {{"A", {"B"}}}, {}, {}, file_members};
    file.source_layouts["newer here"] = {{"B"}, "1", {}, file_members};
    file.source_layouts["newer there"] = {{"B"}, "2", {}, file_members};
    file.source_layouts["only there"] = {{"C"}, "1", {}, file_members};
    // Works on two entries in memory and changes the first; the second is read as what the file
    // held.
    merge_cache_entry(mine, file);
    EXPECT_EQ(mine.mappings, file.mappings) << "mine maps nothing";
    EXPECT_EQ(mine.unknown_members, mine_members);
    EXPECT_EQ(mine.source_layouts.at("newer here").unknown_members, mine_members);
    // The decision is made for each layout by its own stamp: here the file's "2" beats "1",
    // although the entry around it is the older one.
    EXPECT_EQ(mine.source_layouts.at("newer there").unknown_members, file_members);
    // A layout that one side alone has is taken over together with its unknown members.
    EXPECT_EQ(mine.source_layouts.at("only there").unknown_members, file_members);
}

// Two writers that both read the cache, then both remember their own templates at once. Threads,
// each with its own handle on the lock file, so the lock is contended on every system, the
// Windows one included; the forked test below does the same with two processes.
TEST(MappingCache, TwoWritersAtOnceKeepBothTemplates) {
    constexpr int kRounds = 5, kTemplatesEach = 15;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        const auto file = dir.file("mapping_cache.json");
        // The counter and the flag form a starting gate. Both threads load the empty cache before
        // either of them writes, so each relies on the merge to keep the other's entries.
        std::atomic<int> ready = 0;
        std::atomic<bool> go = false;
        // Each thread writes its own element, and the main thread reads them after the joins, so
        // they need no atomics.
        bool ok[2] = {false, false};
        auto writer = [&](int who) {
            AppState s = exported_state("/x/t.xlsx");
            s.mapping_cache = load_mapping_cache(file);
            ++ready;
            while (!go) std::this_thread::yield();
            bool all = true;
            for (int i = 0; i < kTemplatesEach && all; ++i) {
                // The number of the writer is part of the header, "T0-3" or "T1-3" for instance,
                // so no two exports share a key and every lost update shows as a missing entry.
                s.template_.headers = {"T" + std::to_string(who) + "-" + std::to_string(i)};
                s.sources[0].layout().mapping = {{s.template_.headers[0], {0}}};
                // A given time: the clock's local time is not safe to read from two threads.
                all = test::remember_mapping(s, "2026-01-01T00:00:00+00:00", file).written;
            }
            ok[who] = all;
        };
        // The threads use the locals of this round by reference. They are joined before the round
        // ends, while the directory and the flags still exist.
        std::thread first(writer, 0), second(writer, 1);
        while (ready < 2) std::this_thread::yield();
        // Released when both have reported ready, so that the writes overlap as far as possible.
        go = true;
        first.join();
        second.join();
        EXPECT_TRUE(ok[0] && ok[1]) << "round " << round;
        MappingCache loaded = load_mapping_cache(file);
        // Two writers with 15 templates each must leave 30 entries. If one had written without
        // first merging the other's latest content, there would be fewer.
        EXPECT_EQ(loaded.templates.size(), 2u * kTemplatesEach) << "round " << round;
        for (int who = 0; who < 2; ++who)
            for (int i = 0; i < kTemplatesEach; ++i)
                EXPECT_NE(find_template(loaded, {"T" + std::to_string(who) + "-" + std::to_string(i)}), nullptr);
    }
}

// Two processes that both read the cache, then both remember their own templates at once.
TEST(MappingCache, TwoProcessesUpdatingAtOnceKeepBothTemplates) {
    constexpr int kRounds = 5, kTemplatesEach = 15;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        const auto file = dir.file("mapping_cache.json");
        // Split in two: the call loads the cache and prepares the state, and the function it
        // returns does the writing. The helper can thus have both states ready before the writers
        // run at once.
        auto writer = [&](int who) -> std::function<bool()> {
            AppState s = exported_state("/x/t.xlsx");
            s.mapping_cache = load_mapping_cache(file);
            // The state moves into the returned function, because it would be gone when the call
            // ends. The function is mutable since each export changes that state.
            return [s = std::move(s), who, &file]() mutable {
                bool ok = true;
                for (int i = 0; i < kTemplatesEach && ok; ++i) {
                    s.template_.headers = {"P" + std::to_string(who) + "-" + std::to_string(i)};
                    s.sources[0].layout().mapping = {{s.template_.headers[0], {0}}};
                    // An empty stamp takes the current local time. That is possible here because
                    // each writer is a process of its own, unlike the threads above.
                    ok = test::remember_mapping(s, {}, file).written;
                }
                return ok;
            };
        };
        // No result at all means the system cannot fork, and the test is skipped; otherwise there
        // is one success flag for each process.
        const auto results = testing::in_processes_at_once(2, writer);
        if (!results)
            GTEST_SKIP() << "no fork on this system; the threads above contend for its lock the same way";
        for (bool ok : *results) EXPECT_TRUE(ok);
        // Memory is not shared between the processes, so the file is the one place where the
        // outcome can be seen.
        MappingCache loaded = load_mapping_cache(file);
        EXPECT_EQ(loaded.templates.size(), 2u * kTemplatesEach) << "round " << round;
        for (int who = 0; who < 2; ++who)
            for (int i = 0; i < kTemplatesEach; ++i)
                EXPECT_NE(find_template(loaded, {"P" + std::to_string(who) + "-" + std::to_string(i)}), nullptr);
    }
}

// Text files' choices: an optional member of the outer object, each entry with what was chosen
// and when; a delimiter that is not one character is no choice.
TEST(TextFiles, ReadAsWrittenAndKeptByteForByte) {
    // The text is already in the form the writer uses, with the known members in order and the
    // unknown ones behind them, so it can be compared byte for byte after a round trip.
    const std::string text = R"({
  "templates": {},
  "text_files": {
    "a.csv": {
      "encoding": "KOI8-R",
      "delimiter": ";",
      "last_used": "2026-01-01T00:00:00+00:00"
    },
    "b.tsv": {
      "delimiter": "\t",
      "last_used": "2026-01-02T00:00:00+00:00",
      "note": [1]
    }
  },
  "later": true
})";
    auto document = parse_cache(text);
    ASSERT_TRUE(document);
    const auto& files = document->cache.text_files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("a.csv").choice, (TextChoice{"KOI8-R", ';'}));
    // No encoding was chosen for this file, which is kept apart from an empty name. The escaped
    // tab in the JSON is decoded to the one character it stands for.
    EXPECT_EQ(files.at("b.tsv").choice, (TextChoice{std::nullopt, '\t'}));
    EXPECT_EQ(files.at("b.tsv").unknown_members, (UnknownMembers{{"note", "[1]"}}));
    // kept_members() covers the outer object, the entries and the layouts; the note of a text file
    // is not among them and is checked separately above.
    EXPECT_EQ(kept_members(*document), "later=true");
    EXPECT_EQ(cache_text(*document), text);
    EXPECT_EQ(*remembered_text_choice(document->cache, "a.csv"), (TextChoice{"KOI8-R", ';'}));
    // Names are compared exactly, so a different case is a different file and nothing is
    // remembered for it.
    EXPECT_EQ(remembered_text_choice(document->cache, "A.csv"), nullptr);

    struct Case {
        std::string text;
        bool usable;
        TextChoice choice = {};
    };
    // The delimiter "ab" is not one character: the text stays usable and the choice is simply
    // empty. A wrong type such as a number for the encoding, or any name given twice, makes the
    // whole text unusable. A missing last_used is accepted here, unlike in a template's entry, and
    // "templates" is required even when there are text files.
    const Case cases[] = {
        {R"({"templates": {}, "text_files": {}})", true},
        {R"({"templates": {}, "text_files": {"x.csv": {"delimiter": "ab", "last_used": ""}}})", true},
        {R"({"templates": {}, "text_files": {"x.csv": {"encoding": "UTF-8"}}})",
         true,
         {"UTF-8", std::nullopt}},
        {R"({"text_files": {"x.csv": {}}, "templates": {}})", true},
        {R"({"templates": {}, "text_files": {"x.csv": {"encoding": 1}}})", false},
        {R"({"templates": {}, "text_files": {"x.csv": {}, "x.csv": {}}})", false},
        {R"({"templates": {}, "text_files": {"x.csv": {"encoding": "A", "encoding": "B"}}})", false},
        {R"({"templates": {}, "text_files": []})", false},
        {R"({"templates": {}, "text_files": {}, "text_files": {}})", false},
        {R"({"text_files": {}})", false},
    };
    for (const Case& c : cases) {
        auto read = parse_cache(c.text);
        EXPECT_EQ(read.has_value(), c.usable) << c.text;
        // The first case has no file in it and refused texts give no document, so the choice is
        // compared only where there is one.
        if (read && read->cache.text_files.contains("x.csv")) {
            EXPECT_EQ(read->cache.text_files.at("x.csv").choice, c.choice) << c.text;
        }
    }
}

// The file keeps the newest 200 names, in memory and through a merge with another process's; the
// later choice of a name wins; nothing chosen forgets the name.
TEST(TextFiles, TheNewestTwoHundredNamesAreKept) {
    TempDir dir;
    const auto file = dir.file("mapping_cache.json");
    MappingCache mine;
    // Spreads the numbers over minutes and seconds, so that 200 becomes 00:03:20 and stamps
    // compared as text keep the order of the numbers.
    auto stamp = [](int i) {
        char s[40];
        std::snprintf(s, sizeof s, "2026-01-01T00:%02d:%02d+00:00", i / 60, i % 60);
        return std::string(s);
    };
    // 201 names, one more than are kept. The trimming already happens in memory when a choice is
    // remembered, without any file.
    for (int i = 0; i < 201; ++i)
        remember_text_choice(mine, "f" + std::to_string(i) + ".csv", {std::nullopt, ','}, stamp(i));
    EXPECT_EQ(mine.text_files.size(), kMaxTextFiles);
    EXPECT_FALSE(mine.text_files.contains("f0.csv")) << "the oldest went";
    ASSERT_TRUE(update_mapping_cache(mine, file).written);
    const std::string written = dir.read("mapping_cache.json");
    EXPECT_EQ(load_mapping_cache(file).text_files, mine.text_files);

    // Nothing changed: the same bytes.
    MappingCache loaded = load_mapping_cache(file);
    ASSERT_TRUE(update_mapping_cache(loaded, file).written);
    EXPECT_EQ(dir.read("mapping_cache.json"), written);

    // Another process chose anew for two names, one of them later than this one's choice.
    MappingCache other;
    // f5 gets a stamp later than the file's of 2026 and f6 an earlier one, so the merge has to
    // decide the two names differently.
    remember_text_choice(other, "f5.csv", {"KOI8-R", std::nullopt}, "2027-01-01T00:00:00+00:00");
    remember_text_choice(other, "f6.csv", {"KOI8-R", std::nullopt}, "2000-01-01T00:00:00+00:00");
    remember_text_choice(other, "new.csv", {"UTF-8", ';'}, "2027-01-01T00:00:00+00:00");
    ASSERT_TRUE(update_mapping_cache(other, file).written);
    const auto merged = load_mapping_cache(file).text_files;
    // The file's 200 names and new.csv make 201, so one has to go. f0 was dropped before, which
    // leaves f1 as the oldest.
    EXPECT_EQ(merged.size(), kMaxTextFiles);
    EXPECT_EQ(merged.at("f5.csv").choice, (TextChoice{"KOI8-R", std::nullopt}));
    EXPECT_EQ(merged.at("f6.csv").choice, (TextChoice{std::nullopt, ','})) << "the newer choice";
    EXPECT_TRUE(merged.contains("new.csv"));
    EXPECT_FALSE(merged.contains("f1.csv"));
    EXPECT_EQ(other.text_files, merged) << "memory gains what the file held";

    // A choice with neither encoding nor delimiter removes the name from memory instead of storing
    // an empty entry that would take up one of the 200 places.
    remember_text_choice(other, "new.csv", {}, "2028-01-01T00:00:00+00:00");
    EXPECT_FALSE(other.text_files.contains("new.csv"));
}

}  // namespace
}  // namespace korvalen
