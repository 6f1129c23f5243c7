/*
 * Checks how source columns are found for template headers, from the score of two names up to the
 * synonym file. similarity rates a pair from 0 to 1, best_match picks a column by that score,
 * directly or through a synonym group, and auto_match does so for a whole template row.
 * apply_remembered_mapping puts remembered names first and falls back to automatic matching for a
 * column where none exists. load_mapping_config supplies the synonym table, or the built-in one
 * when the file is absent or unusable. Tests that need a file write it to a temporary folder of
 * their own.
 */
#include "core/matching/matching.hpp"

#include <gtest/gtest.h>

#include "core/data_paths.hpp"
#include "core/matching/similarity.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

using Headers = std::vector<std::string>;
// Stands for "no source column", both as a result of best_match and as an empty slot in an
// expected mapping.
constexpr std::optional<std::size_t> kNone = std::nullopt;

// The score is 1.0 for equal texts, 0.9 when one contains the other, and otherwise Jaro–Winkler.
// The first argument is lower-cased by the function; the second has to arrive in lower case.
TEST(Similarity, ReferenceValuesAndEdgeCases) {
    struct Case {
        std::string source, target_lower;
        double expected;
    };
    // These two straddle the 256-character limit. In a255 plus a letter the difference is the
    // 256th character and costs a little, 0.9984375. In a256 plus a letter it is the 257th, is not
    // seen, and the score is 1.0.
    const std::string a255(255, 'a'), a256(256, 'a');
    const std::string cell(32767, 'k');  // Excel's longest cell text
    // "preis" and "price" share p, r and i, so Jaro is (3/5 + 3/5 + 1) / 3 = 0.7333, and two
    // common leading letters add 0.2 × 0.2667, giving 0.7867. For " K " the blanks are trimmed for
    // the containment test but not for Jaro–Winkler: its one match with "netto ek" is a blank, so
    // (1/3 + 1/8 + 1) / 3 = 0.4861.
    const Case cases[] = {
        {"martha", "marhta", 0.961111},            // Jaro 0.944, three common leading letters
        {"MARTHA", "marhta", 0.961111},            // the source is lower-cased, the target is not
        {"abcxyz", "bcaxyz", 0.944444},            // three differing positions count as one transposition
        {"Artikelnr", "artikelnummer", 0.938462},  // accepted
        {"Preis", "price", 0.786667},              // rejected
        {"dixon", "dicksonx", 0.813333},
        {"ARTIKEL", "artikel", 1.0},
        {"Nachname", "name", 0.9},
        {"Na", "name", 0.9},  // containment works both ways
        // containment counts only for a contained text of two or more characters after trimming
        {"", "x", 0.0},
        {"x", "", 0.0},
        {"E", "price", 0.0},
        {"E ", "price", 0.0},
        {"Price", "e", 0.0},
        {"EK", "netto ek", 0.9},
        {"Netto VK", "vk", 0.9},
        {" K ", "netto ek", 0.486111},  // one character between blanks: Jaro–Winkler only
        {"Ö", "größe", 0.0},       // one character of two bytes
        {"Nr", "nr.", 0.9},
        {"", "", 1.0},
        {"xyz", "abc", 0.0},
        {"ΟΔΟΣ", "οδος", 1.0},  // capital sigma at the end of a word lowers to the final form
        {"ΟΔΟΣ", "οδοσ", 0.883333},
        {"İnfo", "i̇nfo", 1.0},  // İ lowers to two scalars: i and a combining dot
        {"İnfo", "info", 0.94},  // Jaro–Winkler counts scalars, not bytes
        // Jaro–Winkler sees the first 256 characters; equality and containment the whole text
        {a255 + "b", a255 + "c", 0.9984375},
        {a256 + "b", a256 + "c", 1.0},
        {"Ä" + std::string(254, 'a') + "b", "ä" + std::string(254, 'a') + "c", 0.9984375},  // characters, not bytes
        {"X" + cell, "x" + cell, 1.0},
        {"Nr " + cell, cell, 0.9},
        {cell + "x", cell + "y", 1.0},
    };
    // Expected values are written to six decimals, so the tolerance is half a unit of the sixth.
    for (const Case& c : cases)
        EXPECT_NEAR(similarity(c.source, c.target_lower), c.expected, 5e-7) << c.source << " / " << c.target_lower;
}

TEST(Similarity, ShortcutNeverChangesAScoreAboveTheFloor) {
    // The shortcut may only skip work when the real score could not pass the floor.
    const std::string long_a(300, 'a');
    // The list mixes equal, contained, similar and unrelated texts, and some longer than 256
    // characters. Pairing it with itself covers both argument orders. The texts are written in
    // lower case because the functions called below take lowered text.
    const std::string texts[] = {"nr", "nr.", "artikelnummer", "artikelnr", "ean code", "e", "größe", "grosse",
                                 "description 2", "descr", "i̇nfo", "netto vk", "vk", "x", "preis", "price",
                                 "martha", "marhta", "ápple", "apple",  // á and a share a bucket
                                 "aaaaab", "aaaaba", long_a + "b", "b" + long_a, long_a};
    for (const auto& a : texts)
        for (const auto& t : texts)
            for (double floor : {0.8, 0.85, 0.9, 0.95}) {
                // The full score is the reference and the shortcut has to agree with it to the
                // last bit above the floor. At or below the floor it may return anything up to the
                // floor. For "nr" and "nr.", which score 0.9, a floor of 0.85 demands exactly 0.9,
                // while a floor of 0.9 demands no more than 0.9.
                double exact = lowered_similarity(as_lowered(a), as_lowered(t));
                double fast = lowered_similarity_above(as_lowered(a), as_lowered(t), floor);
                if (exact > floor) EXPECT_EQ(fast, exact) << a << " / " << t;
                else EXPECT_LE(fast, floor) << a << " / " << t;
            }
}

// An equal name beats a contained one, and a contained one beats a similar one. Within a pass over
// one name the leftmost column wins a tie.
TEST(BestMatch, OrderOfStrengthAndTies) {
    struct Case {
        const char* what;
        Headers sources;
        std::string template_header;
        // The index of the winning source column, or none when nothing passes the threshold.
        std::optional<std::size_t> expected;
    };
    // The threshold lies between "Preis" for "Price" at 0.787, which is rejected, and "Artikelnr"
    // at 0.938, which is accepted. "Nr. alt" scores 0.9 directly and "Item Code x" 0.9 by a
    // synonym, so the direct column stays; a source "Nr" reaches 1.0 by synonym and wins. In the
    // first cell-long case both columns agree with the header over the first 256 characters, yet
    // the truly equal one at index 1 must win, so a leftmost rule on the score alone is not
    // enough.
    const Case cases[] = {
        {"case change beats an earlier containment", {"Artikelnummer alt", "ARTIKELNUMMER"}, "Artikelnummer", 1},
        {"leftmost of two containments", {"Kundenname", "Nachname"}, "Name", 0},
        {"synonym found through a member", {"Menge", "Artikelnummer"}, "Nr.", 1},
        {"no synonym pass for a lower-cased key", {"Menge", "Artikelnummer"}, "nr.", kNone},
        {"no synonym pass for a member", {"Netto VK"}, "Price", kNone},
        {"keys are not trimmed", {"Artikelnummer"}, "Nr. ", kNone},
        {"Artikelnr accepted", {"Farbe", "Artikelnr"}, "Artikelnummer", 1},
        {"Preis rejected", {"Preis"}, "Price", kNone},
        {"empty template header matches nothing", {"A", "B"}, "", kNone},
        {"blank template header matches nothing", {"A", " "}, " ", kNone},
        {"one letter is not contained in Price", {"E", "Preis"}, "Price", kNone},
        {"one letter does not take a group's direct pass", {"E", "Netto"}, "Netto VK", 1},
        {"two letters are contained", {"Menge", "VK"}, "Netto VK", 1},
        {"a two-letter template header is contained", {"Menge", "EK netto"}, "EK", 1},
        {"nothing above the threshold", {"Farbe", "Menge"}, "Gewicht", kNone},
        {"a synonym needs a strictly higher score", {"Nr. alt", "Item Code x"}, "Nr.", 0},
        {"a synonym with a higher score wins", {"Nr. alt", "Nr"}, "Nr.", 1},
        {"earlier member wins a tie over the leftmost column", {"Bezeichnung lang", "Description lang"}, "Beschreibung", 1},
        {"a later member scoring higher wins", {"Size x", "Größe"}, "Beschreibung", 1},
        {"final sigma", {"οδοσ", "οδος"}, "ΟΔΟΣ", 1},
        {"dotted capital I", {"info", "İnfo"}, "İNFO", 1},
        {"no source headers", {}, "Nr.", kNone},
        {"a cell-long header matches its equal", {"A" + std::string(32766, 'b') + "c", "A" + std::string(32767, 'b')},
         "a" + std::string(32767, 'b'), 1},
        {"and the first of equal prefixes otherwise", {std::string(32767, 'b'), std::string(32766, 'b') + "c"},
         std::string(32766, 'b') + "d", 0},
    };
    // Built once and shared by the cases, since best_match is handed the table and the cases do
    // not alter it.
    const SynonymTable table = builtin_synonyms();
    for (const Case& c : cases) EXPECT_EQ(best_match(table, c.sources, c.template_header), c.expected) << c.what;
}

TEST(AutoMatch, ReplacesTheWholeMappingWithOneSlotPerTemplateColumn) {
    SourceWorkbook source;
    source.layout().headers = {"Artikelnummer", "Bezeichnung", "EAN-Code", "Preis"};
    // The old mapping has another header and two slots, so anything left over from it would show
    // in the comparison below.
    source.layout().mapping = {{"old", {3, 2}}};
    set_mapping(source.layout(),
                auto_match(builtin_synonyms(), {"Nr.", "Beschreibung", "Gewicht", "Nr.", "Netto VK"},
                           source.layout().headers));
    // The result follows the template's order and length. "Nr." occurs twice and takes source
    // column 0 both times, since a source column is not used up by a match. "Gewicht" finds
    // nothing but keeps its entry with one empty slot.
    const ColumnMapping expected = {
        {"Nr.", {0}}, {"Beschreibung", {1}}, {"Gewicht", {kNone}}, {"Nr.", {0}}, {"Netto VK", {3}}};
    EXPECT_EQ(source.layout().mapping, expected);

    // the fast path over a whole row agrees with best_match column by column
    const Headers tmpl = {"EAN", "Netto VK", "Preis", "", "Nr"};
    set_mapping(source.layout(), auto_match(builtin_synonyms(), tmpl, source.layout().headers));
    // best_match is the plain reference here. The blank header in the row has to come out as one
    // empty slot and must not shift the columns after it.
    for (std::size_t i = 0; i < tmpl.size(); ++i)
        EXPECT_EQ(source.layout().mapping[i].source_columns,
                  std::vector<Slot>{best_match(builtin_synonyms(), source.layout().headers, tmpl[i])});
}

TEST(RememberedMapping, MergesNamesThatExistAndFallsBackOtherwise) {
    // "ID" is remembered twice for "Nr." on purpose: a repeated name gives a repeated slot.
    const std::map<std::string, std::vector<std::string>> remembered = {
        {"Name", {"Vorname", "Nachname"}}, {"Nr.", {"ID", "ID"}}, {"E-Mail", {"Kontakt"}}};
    const Headers tmpl = {"Name", "Nr.", "E-Mail"};
    struct Case {
        const char* what;
        Headers sources;
        ColumnMapping expected;
    };
    // In the first case "Vorname" sits at 1 and "Nachname" at 0, so "Name" becomes {1, 0}, the
    // remembered order and not the sheet's. One name present is enough to prevent the fallback: in
    // the second case "Nr." takes the remembered "ID" at 2 although "Nr" at 1 would match
    // automatically. Names are compared exactly, so "vorname" is passed over for "Vorname" at 1,
    // and the later equal header is not used.
    const Case cases[] = {
        {"both names present, in remembered order",
         {"Nachname", "Vorname", "ID", "Mail"},
         {{"Name", {1, 0}}, {"Nr.", {2, 2}}, {"E-Mail", {3}}}},
        {"one name present",
         {"Vorname", "Nr", "ID"},
         {{"Name", {0}}, {"Nr.", {2, 2}}, {"E-Mail", {kNone}}}},
        {"no name present: automatic match",
         {"Kundenname", "Artikelnummer", "Kontakt"},
         {{"Name", {0}}, {"Nr.", {1}}, {"E-Mail", {2}}}},
        {"leftmost of equal headers, compared byte for byte",
         {"vorname", "Vorname", "Vorname", "$D", "ID"},
         {{"Name", {1}}, {"Nr.", {4, 4}}, {"E-Mail", {kNone}}}},
    };
    for (const Case& c : cases) {
        SourceWorkbook source;
        source.layout().headers = c.sources;
        // Planted so that a column kept from before would be noticed.
        source.layout().mapping = {{"stale", {0}}};
        set_mapping(source.layout(),
                    apply_remembered_mapping(source.layout().headers, tmpl, remembered, builtin_synonyms()));
        EXPECT_EQ(source.layout().mapping, c.expected) << c.what;
    }
}

TEST(RememberedMapping, YieldsAtMostAsManySlotsAsTheSourceHasColumns) {
    // A cache listing one name 10,000 times would otherwise make every output cell 10,000 copies long.
    std::map<std::string, std::vector<std::string>> remembered = {
        {"Nr.", std::vector<std::string>(10'000, "ID")}, {"Name", {"Vorname", "Vorname"}}};
    // Three source columns set the bound at three slots for a template column.
    const std::vector<std::string> source = {"ID", "Vorname", "Nachname"};
    MatchedMapping m = apply_remembered_mapping(source, {"Nr.", "Name"}, remembered, builtin_synonyms());
    // "Nr." is cut from 10,000 slots to three, while "Name" with its two stays under the bound.
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(m.mapping, (ColumnMapping{{"Nr.", {0, 0, 0}}, {"Name", {1, 1}}}));
    // The reasons are cut together with the slots; otherwise the two lists would no longer run in
    // parallel.
    EXPECT_EQ(m.reasons[0].size(), 3u);
    // 10,000 names less the 3 kept; "Name" adds nothing to the count.
    EXPECT_EQ(m.names_ignored, 9'997u);
    // within the bound a repeated name keeps its slots, as a merge made by hand does
    EXPECT_EQ(apply_remembered_mapping(source, {"Name"}, remembered, builtin_synonyms()).names_ignored, 0u);
}

TEST(MappingConfig, TheFileReplacesTheBuiltInTableOnlyWhenItIsUsable) {
    const SynonymTable builtin = builtin_synonyms();
    // Fatal, because the cases below compare against this table and would say little if it were
    // not the expected one.
    ASSERT_EQ(builtin.size(), 9u);
    EXPECT_EQ(builtin.at("Beschreibung")[4], "Größe");
    struct Case {
        std::optional<std::string_view> file;  // none: no file at all
        SynonymTable expected;
    };
    // A usable file replaces the built-in table as a whole and is not merged with it. An empty
    // "mappings" object is usable and means no synonyms at all, and a group with an empty list is
    // kept. Other top-level keys are ignored. A name given twice, at either level, a value that is
    // not a list of texts, or broken syntax discards the whole file, including groups that were
    // well formed.
    const Case cases[] = {
        {std::nullopt, builtin},
        {R"({"other": 1, "mappings": {"Kunde": ["Client", "Customer"]}})", {{"Kunde", {"Client", "Customer"}}}},
        {R"({"mappings": {}})", {}},
        {R"({"mappings": {"Kunde": []}})", {{"Kunde", {}}}},
        {R"({"mappings": {"A": ["x"]}, "mappings": {}})", builtin},
        {R"({"mappings": {"A": ["x"], "A": ["y"]}})", builtin},
        {R"({"mappings": {"A": "x"}})", builtin},
        {R"({"mappings": {"A": ["x", 1]}})", builtin},
        {R"({"mappings": ["A"]})", builtin},
        {R"({"synonyms": {}})", builtin},
        {R"([{"mappings": {}}])", builtin},
        {R"({"mappings": {}} trailing)", builtin},
        {R"({"mappings": {)", builtin},
        {"", builtin},
    };
    for (const Case& c : cases) {
        // A new folder per case, so the case without a file cannot pick up the one written before
        // it.
        testing::TempDir dir;
        if (c.file) dir.write("mapping_config.json", *c.file);
        EXPECT_EQ(load_mapping_config(dir.file("mapping_config.json")).mappings, c.expected) << c.file.value_or("-");
    }
}

// A file that is there but unusable is reported with where it broke; a missing one is not.
TEST(MappingConfig, AFileThatCannotBeUsedIsReportedWithItsPlace) {
    using enum ConfigProblem::Kind;
    struct Case {
        std::optional<std::string_view> file;
        // Kind, line, column and repeated name. Line and column are counted from 1 and stay 0 for
        // problems other than syntax.
        ConfigProblem problem;
        std::string_view english;  // the line shown, empty: none
    };
    const Case cases[] = {
        {std::nullopt, {}, ""},
        {R"({"mappings": {}})", {}, ""},
        {"{\n  \"mappings\": {\n    \"Nr.\": [\"Nr\",],\n  }\n}\n", {syntax, 3, 18, {}},
         "⚠ mapping_config.json was not used (error at line 3, column 18); the built-in synonyms apply"},
        // columns count characters, not bytes; the place is the end of the token that broke the syntax
        {"{\"mappings\": {\"Größe\": [\"Size\"] \"x\"}}", {syntax, 1, 35, {}},
         "⚠ mapping_config.json was not used (error at line 1, column 35); the built-in synonyms apply"},
        {R"({"mappings": {)", {syntax, 1, 15, {}},
         "⚠ mapping_config.json was not used (error at line 1, column 15); the built-in synonyms apply"},
        {R"({"mappings": {"A": ["x"], "A": ["y"]}})", {repeated, 0, 0, "A"},
         "⚠ mapping_config.json was not used (the name \"A\" is given twice); the built-in synonyms apply"},
        {R"({"mappings": {"A": "x"}})",
         {shape, 0, 0, {}},
         "⚠ mapping_config.json was not used (\"mappings\" with lists of names is missing); the built-in "
         "synonyms "
         "apply"},
        {"\xEF\xBB\xBF{\"mappings\": {}}",
         {encoding, 0, 0, {}},
         "⚠ mapping_config.json was not used (not UTF-8 text without byte order mark); the built-in synonyms "
         "apply"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        if (c.file) dir.write("mapping_config.json", *c.file);
        const MappingConfig config = load_mapping_config(dir.file("mapping_config.json"));
        EXPECT_EQ(config.problem, c.problem) << c.file.value_or("-");
        // Both conditions are needed: a missing file has no problem either, yet its table does not
        // come from a file.
        EXPECT_EQ(config.from_file, c.file.has_value() && c.problem.kind == none) << c.file.value_or("-");
        EXPECT_EQ(describe_config_problem(config.problem, texts_for(Language::English)), c.english);
        // After a problem the built-in table has to be in force, which is what the message tells
        // the user.
        if (c.problem.kind != none) {
            EXPECT_EQ(config.mappings, builtin_synonyms());
        }
    }
    // One problem put into the other two languages, to see that line and column land in the right
    // places of each sentence.
    const ConfigProblem at{syntax, 3, 19, {}};
    EXPECT_EQ(describe_config_problem(at, texts_for(Language::German)),
              "⚠ mapping_config.json wurde nicht verwendet (Fehler in Zeile 3, Spalte 19); es gelten die "
              "eingebauten "
              "Synonyme");
    EXPECT_EQ(describe_config_problem(at, texts_for(Language::Russian)),
              "⚠ mapping_config.json не использован (ошибка в строке 3, столбце 19); действуют встроенные "
              "синонимы");
}

TEST(MappingConfig, IsTheFileOfItsFolder) {
    testing::TempDir dir;
    dir.write("mapping_config.json", R"({"mappings": {"K": ["V"]}})");
    // Loading through data_paths_in shows that the path points at mapping_config.json directly in
    // the given folder. The table read back differs from the built-in one, so a wrong path would
    // not pass by falling back.
    EXPECT_EQ(load_mapping_config(data_paths_in(dir.path()).mapping_config).mappings, (SynonymTable{{"K", {"V"}}}));
}

}  // namespace
}  // namespace korvalen
