// The preview build: refusals, the row limit, the merge and the snapshot's life.
#include "core/actions/preview.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.hpp"
#include "support/system.hpp"

namespace korvalen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Sets just the path, the data rows and the mapping. Source headers and match reasons stay at
// their defaults, so these tests also show that the preview is built without them.
SourceWorkbook source(std::filesystem::path path, const Rows& rows, ColumnMapping mapping) {
    SourceWorkbook s;
    s.path = std::move(path);
    s.sheet().rows = TextTable::from_rows(rows);
    s.layout().mapping = std::move(mapping);
    return s;
}

// Rows "r1" to "rn" with a second cell "x". The mapping named first reads column 0, so an "x" in a
// preview would mean that the wrong column was taken.
Rows numbered(int n) {
    Rows rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"r" + std::to_string(i), "x"});
    return rows;
}

// The last two members of PreviewData are left empty here and are not part of what expect_same
// compares.
PreviewData snapshot(std::vector<std::string> headers, Rows rows, std::string file_name, std::size_t total) {
    return PreviewData{std::move(headers), std::move(rows), std::move(file_name), total, {}, {}};
}

// Compares field by field, so a failure names the part that differs along with the case.
void expect_same(const PreviewData& got, const PreviewData& want, const char* name) {
    EXPECT_EQ(got.headers, want.headers) << name;
    EXPECT_EQ(got.rows, want.rows) << name;
    EXPECT_EQ(got.file_name, want.file_name) << name;
    EXPECT_EQ(got.total_rows, want.total_rows) << name;
}

// Each state starts with an older snapshot and the status "before". A refusal can then be told
// from a build: the older snapshot has to survive it untouched.
TEST(BuildPreview, Cases) {
    const Texts& de = texts_for(Language::German);
    const std::string built = "✅ " + std::string(de.preview_title);
    const std::vector<std::string> one_column = {"Nr"};
    const ColumnMapping first = {{"Nr", {0}}};
    const Rows ten_first = {{"r1"}, {"r2"}, {"r3"}, {"r4"}, {"r5"}, {"r6"}, {"r7"}, {"r8"}, {"r9"}, {"r10"}};
    const PreviewData earlier = snapshot({"Alt"}, {{"alt"}}, "alt.xlsx", 1);

    struct Case {
        const char* name;
        std::vector<std::string> headers;
        std::vector<SourceWorkbook> sources;
        // An index into sources, or none when nothing is selected. It may also lie past the end,
        // which one case does on purpose.
        std::optional<std::size_t> selected;
        Language language = Language::German;
        std::function<void(AppState&)> after = {};  // an edit once the build is done
        // Expected: the status line, and the new snapshot (none: the earlier one stays).
        std::string status;
        // None also means that show_preview has to stay off.
        std::optional<PreviewData> preview;
    };
    // A missing template is reported before a missing selection, and a selection past the end
    // leaves even the status alone. With 25 rows the snapshot holds ten but total_rows still says
    // 25. In the merge case "Rest" reads columns 2, 3 and 7: the blank cell is skipped, " C " is
    // kept with its blanks and column 7 lies past the row's end, so the result is " C ". "Name"
    // joins "A" and "B" with one blank, without a second one for the empty slot between them.
    const Case cases[] = {
        {"no template", {}, {source("a.xlsx", numbered(3), first)}, 0, Language::German, {},
         std::string(de.error_no_template), std::nullopt},
        {"no template, nothing selected: the template is named first", {}, {}, std::nullopt, Language::German, {},
         std::string(de.error_no_template), std::nullopt},
        {"sources but none selected", one_column, {source("a.xlsx", numbered(3), first)}, std::nullopt,
         Language::German, {}, std::string(de.error_no_sources), std::nullopt},
        {"selection past the end changes nothing", one_column, {source("a.xlsx", numbered(3), first)}, 1,
         Language::German, {}, "before", std::nullopt},
        {"25 rows: the first ten", one_column, {source("/in/lang.xlsx", numbered(25), first)}, 0, Language::German,
         {}, built, snapshot(one_column, ten_first, "lang.xlsx", 25)},
        {"three rows: all three", one_column, {source("drei.xlsx", numbered(3), first)}, 0, Language::German, {},
         built, snapshot(one_column, {{"r1"}, {"r2"}, {"r3"}}, "drei.xlsx", 3)},
        {"no data rows: only the header", one_column, {source("leer.xlsx", {}, first)}, 0, Language::German, {},
         built, snapshot(one_column, {}, "leer.xlsx", 0)},
        {"the second source when it is selected", one_column,
         {source("a.xlsx", numbered(3), first), source("b.xlsx", {{"b1"}}, first)}, 1, Language::German, {}, built,
         snapshot(one_column, {{"b1"}}, "b.xlsx", 1)},
        {"merge: joined, blanks and empty slots passed over, untrimmed, past the row's end empty",
         {"Name", "Rest", "Leer"},
         {source("m.xlsx", {{"A", "B", "  ", " C "}, {"", "\t", "x"}},
                 {{"Name", {0, std::nullopt, 1}}, {"Rest", {2, 3, 7}}, {"Leer", {std::nullopt}}})},
         0, Language::German, {}, built,
         snapshot({"Name", "Rest", "Leer"}, {{"A B", " C ", ""}, {"", "x", ""}}, "m.xlsx", 2)},
        {"required column empty and price unchanged: no export rules", {"Artikelnr", "VK-Preis"},
         {source("p.xlsx", {{"", "1.299"}, {"7", "€ 12,5"}}, {{"Artikelnr", {0}}, {"VK-Preis", {1}}})}, 0,
         Language::German, {}, built,
         snapshot({"Artikelnr", "VK-Preis"}, {{"", "1.299"}, {"7", "€ 12,5"}}, "p.xlsx", 2)},
        {"a file name that is not valid text",
         one_column,
         {source(testing::invalid_text_file_name(), {{"1"}}, first)},
         0,
         Language::German,
         {},
         built,
         snapshot(one_column, {{"1"}}, "Unknown", 1)},
        {"a path without a file name",
         one_column,
         {source("", {{"1"}}, first)},
         0,
         Language::German,
         {},
         built,
         snapshot(one_column, {{"1"}}, "Unknown", 1)},
        {"the status line speaks the current language",
         one_column,
         {source("r.xlsx", {{"1"}}, first)},
         0,
         Language::Russian,
         {},
         "✅ " + std::string(texts_for(Language::Russian).preview_title),
         snapshot(one_column, {{"1"}}, "r.xlsx", 1)},
        {"later edits leave the snapshot alone", {"Nr", "Name"},
         {source("e.xlsx", {{"1", "a"}}, {{"Nr", {0}}, {"Name", {1}}})}, 0, Language::German,
         [](AppState& s) {
             // These edits touch the mapping, the template, the list of sources and the selection.
             // The snapshot must own copies of what it shows: push_back may move the sources in
             // memory, so a reference into them would be left dangling.
             s.sources[0].layout().mapping[1].source_columns = {0};
             s.template_.headers.push_back("Neu");
             s.sources.push_back(source("f.xlsx", {{"2", "b"}}, {{"Nr", {1}}, {"Name", {0}}}));
             s.selected_source = 1;
         },
         built, snapshot({"Nr", "Name"}, {{"1", "a"}}, "e.xlsx", 1)},
    };
    for (const Case& c : cases) {
        // A new state per case, filled with copies, so the case table stays as written and can be
        // compared with afterwards.
        AppState state;
        state.language = c.language;
        state.template_.headers = c.headers;
        state.sources = c.sources;
        state.selected_source = c.selected;
        state.preview = earlier;
        state.status_message = "before";
        // The build comes before the edit; the other way round, the edit would become part of the
        // snapshot.
        build_preview(state);
        if (c.after) c.after(state);

        EXPECT_EQ(state.status_message, c.status) << c.name;
        // Fatal, because the next line reads the optional. A snapshot is expected after a refusal
        // too, namely the earlier one.
        ASSERT_TRUE(state.preview.has_value()) << c.name;
        expect_same(*state.preview, c.preview.value_or(earlier), c.name);
        EXPECT_EQ(state.show_preview, c.preview.has_value()) << c.name;
        // The build reads and never changes what it works from.
        EXPECT_TRUE(state.log_lines.empty()) << c.name;
        // Skipped when the case edits the state itself, since template and mapping then differ
        // from the case by intention.
        if (!c.after) {
            EXPECT_EQ(state.template_.headers, c.headers) << c.name;
            for (std::size_t i = 0; i < c.sources.size(); ++i)
                EXPECT_EQ(state.sources[i].layout().mapping, c.sources[i].layout().mapping) << c.name;
        }
    }
}

// A new press replaces the snapshot with the state of that moment.
TEST(BuildPreview, EachPressReplacesTheSnapshot) {
    AppState state;
    state.template_.headers = {"Nr"};
    // One row with "1" and "2", so the cell shown tells which column the mapping pointed at.
    state.sources = {source("a.xlsx", {{"1", "2"}}, {{"Nr", {0}}})};
    state.selected_source = 0;
    build_preview(state);
    // Changing the mapping does not refresh the snapshot; it takes the second build_preview to do
    // that.
    state.sources[0].layout().mapping[0].source_columns = {1};
    build_preview(state);
    ASSERT_TRUE(state.preview);
    // The first press gave "1". A single row "2" shows that the new snapshot replaced the old rows
    // and was not appended to them.
    EXPECT_EQ(state.preview->rows, (Rows{{"2"}}));
}

}  // namespace
}  // namespace korvalen
