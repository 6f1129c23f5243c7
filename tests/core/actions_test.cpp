#include <gtest/gtest.h>

#include <span>

#include "core/actions/common.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/data_paths.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/state.hpp"
#include "core/workbook/byte_source.hpp"
#include "core/workbook/workbook.hpp"
#include "support/remember.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::string>;
using testing::TempDir;

// The workbooks every test loads, written once per test into its own folder.
struct Books {
    TempDir dir;
    fs::path tmpl = dir.file("template.xlsx");
    fs::path a = dir.file("a.xlsx");
    fs::path b = dir.file("b.xlsx");
    fs::path bad = dir.file("bad.xlsx");
    fs::path no_sheets = dir.file("nosheets.xlsx");
    fs::path empty_first = dir.file("empty first.xlsx");
    fs::path months = dir.file("months.xlsx");

    Books() {
        dir.write("template.xlsx", testing::text_workbook({{"Vorlage", {{"Nr.", "Beschreibung", "Menge"}}},
                                                           {"Kunden", {{"Kunde", "Nr."}}},
                                                           {"Leer", {}}}));
        dir.write("a.xlsx", testing::text_workbook(
                                {{"Daten", {{"Artikelnummer", "Bezeichnung", "Anzahl"}, {"A1", "Reifen", "4", "x"}}},
                                 {"Zweites", {{"Bezeichnung", "Artikelnummer", "Anzahl"}, {"B", "B1", "5"}}}}));
        dir.write("b.xlsx", testing::text_workbook({{"Blatt", {{"Nr", "Text", "Menge"}, {"1", "t", "2"}}}}));
        dir.write("bad.xlsx", std::string("\x7F" "ELF\0\0 no workbook", 17));
        dir.write("nosheets.xlsx", testing::make_workbook({}));
        dir.write("empty first.xlsx", testing::text_workbook({{"Leer", {}}, {"Voll", {{"X"}}}}));
        // Two sheets of one layout and one of another.
        dir.write("months.xlsx",
                  testing::text_workbook({{"Jan", {{"Artikelnummer", "Bezeichnung", "Anzahl"}, {"J"}}},
                                          {"Feb", {{"Artikelnummer", "Bezeichnung", "Anzahl"}, {"F"}}},
                                          {"Andere", {{"Menge", "Nr"}, {"1", "2"}}}}));
    }
    // The reader's own words for a file that is no workbook.
    std::string open_error() const { return describe(list_sheet_names(bad).error()); }
};

AppState english() {
    AppState state;
    state.language = Language::English;
    state.mapping_config.mappings = builtin_synonyms();
    return state;
}

// The template "Vorlage" remembered: a two-name merge and a name that only a.xlsx has.
void remember_vorlage(AppState& state) {
    state.mapping_cache.templates[template_key({"Nr.", "Beschreibung", "Menge"})] = {
        "template.xlsx", {}, "2026-01-01T00:00:00+01:00",
        {{"Beschreibung", {"Bezeichnung", "Artikelnummer"}}, {"Menge", {"Anzahl"}}}, {}, {}};
}

std::vector<std::string> names_of(const AppState& state) {
    std::vector<std::string> out;
    for (const SourceWorkbook& s : state.sources) out.push_back(display_file_name(s.path));
    return out;
}

// Automatic matching (one slot per column) and the remembered mapping of "Vorlage" for a.xlsx.
const ColumnMapping kAutoA = {{"Nr.", {0}}, {"Beschreibung", {1}}, {"Menge", {std::nullopt}}};
const ColumnMapping kRememberedA = {{"Nr.", {0}}, {"Beschreibung", {1, 0}}, {"Menge", {2}}};
const ColumnMapping kRememberedB = {{"Nr.", {0}}, {"Beschreibung", {std::nullopt}}, {"Menge", {2}}};
const ColumnMapping kAutoB = {{"Nr.", {0}}, {"Beschreibung", {std::nullopt}}, {"Menge", {2}}};

TEST(LoadSources, EachFileAtItsFirstSheetWithBlankHeadersNamed) {
    Books books;
    AppState state = english();
    const fs::path paths[] = {books.a, books.b};
    EXPECT_TRUE(load_sources(state, paths).empty());
    ASSERT_EQ(names_of(state), (std::vector<std::string>{"a.xlsx", "b.xlsx"}));
    const SourceWorkbook& a = state.sources[0];
    EXPECT_EQ(a.path, books.a);
    EXPECT_EQ(a.sheet_names, (Headers{"Daten", "Zweites"}));
    EXPECT_EQ(a.sheet().name, "Daten");
    EXPECT_EQ(a.layout().headers, (Headers{"Artikelnummer", "Bezeichnung", "Anzahl", "$D"}));
    EXPECT_EQ(a.sheet().rows, (TextTable{{"A1", "Reifen", "4", "x"}}));
    // No template: nothing to map.
    EXPECT_TRUE(a.layout().mapping.empty());
    EXPECT_TRUE(state.sources[1].layout().mapping.empty());
    EXPECT_EQ(state.selected_source, 0u);
    EXPECT_EQ(state.status_message, "✅ 2 Files loaded:");
}

// A load replaces the list and the log, an add appends and keeps the log and the selection;
// failures are listed, each with the prefix once more; when every file fails, nothing but the
// status line changes.
TEST(LoadSources, LoadReplacesAddAppendsAndAllFailingChangesNothing) {
    Books books;
    const std::string open = books.open_error();
    ASSERT_TRUE(open.starts_with("Failed to open Excel file: ")) << open;
    const std::string all_fail = "❌ Error: ❌ Error: bad.xlsx (" + open +
                                 "), ❌ Error: nosheets.xlsx (No sheets), ❌ Error: empty first.xlsx "
                                 "(No header row found)";
    enum Action { load, add };
    struct Case {
        Action action;
        std::vector<fs::path> paths;
        std::vector<std::string> loaded;
        std::optional<std::size_t> selected;
        std::string status;
        std::size_t failures;
        bool log_kept;
    };
    const std::vector<std::string> before_names = {"b.xlsx", "a.xlsx"};
    const Case cases[] = {
        {load, {books.a}, {"a.xlsx"}, 0, "✅ 1 Files loaded:", 0, false},
        {load, {books.b, books.a, books.b}, {"b.xlsx", "a.xlsx", "b.xlsx"}, 0, "✅ 3 Files loaded:", 0, false},
        {load,
         {books.a, books.bad, books.b},
         {"a.xlsx", "b.xlsx"},
         0,
         "❌ Error: ❌ Error: bad.xlsx (" + open + ")",
         1,
         false},
        {load, {books.no_sheets}, before_names, 1, "❌ Error: ❌ Error: nosheets.xlsx (No sheets)", 1, true},
        {load, {books.bad, books.no_sheets, books.empty_first}, before_names, 1, all_fail, 3, true},
        {load,
         {books.dir.file("missing.xlsx"), books.b},
         {"b.xlsx"},
         0,
         "❌ Error: ❌ Error: missing.xlsx (" +
             describe(list_sheet_names(books.dir.file("missing.xlsx")).error()) + ")",
         1,
         false},
        // A dialog confirmed without a file changes nothing.
        {load, {}, before_names, 1, "before", 0, true},
        {add, {books.a, books.b}, {"b.xlsx", "a.xlsx", "a.xlsx", "b.xlsx"}, 1, "✅ 2 Files loaded:", 0, true},
        {add,
         {books.bad, books.tmpl},
         {"b.xlsx", "a.xlsx", "template.xlsx"},
         1,
         "❌ Error: ❌ Error: bad.xlsx (" + open + ")",
         1,
         true},
        {add, {books.bad, books.no_sheets, books.empty_first}, before_names, 1, all_fail, 3, true},
        {add, {}, before_names, 1, "before", 0, true},
    };
    for (const Case& c : cases) {
        AppState state = english();
        ASSERT_TRUE(load_template(state, books.tmpl));
        const fs::path before[] = {books.b, books.a};
        load_sources(state, before);
        state.selected_source = 1;
        state.sources[1].layout().mapping[2].source_columns = {0, 2};  // a hand edit
        const ColumnMapping edited = state.sources[1].layout().mapping;
        state.log_lines = {"old log"};
        state.status_message = "before";
        const std::vector<std::string> failures =
            c.action == load ? load_sources(state, c.paths) : add_sources(state, c.paths);
        SCOPED_TRACE(c.status);
        EXPECT_EQ(names_of(state), c.loaded);
        EXPECT_EQ(state.selected_source, c.selected);
        EXPECT_EQ(state.status_message, c.status);
        EXPECT_EQ(failures.size(), c.failures);
        EXPECT_EQ(state.log_lines,
                  c.log_kept ? std::vector<std::string>{"old log"} : std::vector<std::string>{});
        if (c.log_kept) {
            EXPECT_EQ(state.sources[1].layout().mapping, edited) << "the sources kept stay as they were";
        }
        for (const SourceWorkbook& source : state.sources) EXPECT_EQ(source.layout().mapping.size(), 3u);
    }
}

// Added with nothing selected, the first added file is selected.
// A pipe given as a source or template would block the load for good (no cancel reaches a
// blocked open); it is refused before it is opened.
TEST(LoadSources, APipeIsRefusedBeforeItIsOpened) {
    Books books;
    const fs::path pipe = books.dir.file("pipe.csv");
    if (!testing::make_fifo(pipe)) GTEST_SKIP() << "no named pipes here";
    AppState state = english();
    const fs::path paths[] = {pipe, books.a};
    EXPECT_EQ(load_sources(state, paths),
              std::vector<std::string>{
                  "❌ Error: pipe.csv (Failed to open file: cannot open the file (not a regular file))"});
    EXPECT_EQ(names_of(state), std::vector<std::string>{"a.xlsx"});
    EXPECT_FALSE(load_template(state, pipe));
    EXPECT_EQ(state.status_message, "❌ Error: Failed to open file: cannot open the file (not a regular file)");
}

// A load lists the sheets and reads one from a single opening of each file; a sheet switch and a
// template load open their file once too.
TEST(LoadSources, EachFileIsOpenedOncePerLoadOrSwitch) {
    Books books;
    AppState state = english();
    const fs::path paths[] = {books.a, books.b};
    std::uint64_t before = ByteSource::files_opened();
    load_sources(state, paths);
    EXPECT_EQ(ByteSource::files_opened() - before, 2u);
    before = ByteSource::files_opened();
    ASSERT_TRUE(load_template(state, books.tmpl));
    EXPECT_EQ(ByteSource::files_opened() - before, 1u);
    before = ByteSource::files_opened();
    ASSERT_TRUE(switch_source_sheet(state, 0, "Zweites"));
    EXPECT_EQ(ByteSource::files_opened() - before, 1u);
}

TEST(AddSources, SelectsTheFirstAddedWhenNothingIsSelected) {
    Books books;
    AppState state = english();
    const fs::path two[] = {books.bad, books.a, books.b};
    EXPECT_EQ(add_sources(state, two).size(), 1u);
    EXPECT_EQ(names_of(state), (std::vector<std::string>{"a.xlsx", "b.xlsx"}));
    EXPECT_EQ(state.selected_source, 0u);
    state.selected_source.reset();
    const fs::path one[] = {books.tmpl};
    add_sources(state, one);
    EXPECT_EQ(state.selected_source, 2u);
    EXPECT_EQ(state.status_message, "✅ 1 Files loaded:");
}

TEST(RemoveSource, TheSelectionFollowsItsFileOrTakesTheRowInItsPlace) {
    Books books;
    struct Case {
        std::size_t count;
        std::optional<std::size_t> selected;
        std::size_t removed;
        bool done;
        std::vector<std::string> left;
        std::optional<std::size_t> selected_after;
    };
    const Case cases[] = {
        {3, 1, 0, true, {"a.xlsx", "template.xlsx"}, 0},
        {3, 1, 1, true, {"b.xlsx", "template.xlsx"}, 1},
        {3, 2, 2, true, {"b.xlsx", "a.xlsx"}, 1},
        {3, 0, 2, true, {"b.xlsx", "a.xlsx"}, 0},
        {3, std::nullopt, 1, true, {"b.xlsx", "template.xlsx"}, std::nullopt},
        {1, 0, 0, true, {}, std::nullopt},
        {3, 1, 3, false, {"b.xlsx", "a.xlsx", "template.xlsx"}, 1},
    };
    for (const Case& c : cases) {
        AppState state = english();
        const fs::path all[] = {books.b, books.a, books.tmpl};
        load_sources(state, std::span(all, c.count));
        state.selected_source = c.selected;
        SCOPED_TRACE(::testing::Message() << c.removed << " of " << c.count);
        EXPECT_EQ(remove_source(state, c.removed), c.done);
        EXPECT_EQ(names_of(state), c.left);
        EXPECT_EQ(state.selected_source, c.selected_after);
    }
}

// The remembered mapping reaches the sources whichever comes first, the template or the sources.
TEST(LoadSources, ARememberedTemplateReachesSourcesLoadedOrAddedAfterIt) {
    Books books;
    enum Order { sources_first, template_first, added_later };
    for (Order order : {sources_first, template_first, added_later}) {
        SCOPED_TRACE(static_cast<int>(order));
        AppState state = english();
        remember_vorlage(state);
        const fs::path paths[] = {books.a, books.b};
        if (order == sources_first) load_sources(state, paths);
        ASSERT_TRUE(load_template(state, books.tmpl));
        EXPECT_EQ(state.status_message, "📌 Saved mappings loaded");
        if (order == template_first) {
            load_sources(state, paths);
            EXPECT_EQ(state.status_message, "✅ 2 Files loaded:");
        }
        if (order == added_later) {
            add_sources(state, std::span(paths, 1));
            add_sources(state, std::span(paths + 1, 1));
        }
        ASSERT_EQ(state.sources.size(), 2u);
        EXPECT_EQ(state.sources[0].layout().mapping, kRememberedA);
        EXPECT_EQ(state.sources[1].layout().mapping, kRememberedB);
    }
}

// A cache naming one column a thousand times gives no more slots than the file has columns, and
// the status line says so once in a run.
TEST(LoadTemplate, RememberedNamesBeyondTheSourceColumnsAreCountedAndToldOnce) {
    Books books;
    AppState state = english();
    remember_vorlage(state);
    state.mapping_cache.templates.begin()->second.mappings["Menge"] = std::vector<std::string>(1000, "Anzahl");
    const fs::path paths[] = {books.a};
    load_sources(state, paths);
    ASSERT_TRUE(load_template(state, books.tmpl));
    // a.xlsx has four columns, the last one without a header
    EXPECT_EQ(state.sources[0].layout().mapping[2].source_columns, (std::vector<Slot>{2, 2, 2, 2}));
    EXPECT_EQ(state.remembered_names_ignored, 996u);
    EXPECT_EQ(state.status_message,
              "📌 Saved mappings loaded ⚠ mapping_cache.json names more source columns for a template column "
              "than the file has; 996 names were ignored.");
    load_sources(state, paths);
    EXPECT_EQ(state.remembered_names_ignored, 1992u);
    EXPECT_EQ(state.status_message, "✅ 1 Files loaded:");
}

// Each supplier's layout comes back after an export, through the file, in either order of the
// files and also when the template comes last.
TEST(SourceLayouts, TwoSourcesGetTheirOwnRememberedMappingInEitherOrder) {
    Books books;
    const fs::path cache = books.dir.file("mapping_cache.json");
    {
        AppState state = english();
        ASSERT_TRUE(load_template(state, books.tmpl));
        const fs::path paths[] = {books.a, books.b};
        load_sources(state, paths);
        state.sources[0].layout().mapping = kRememberedA;  // by hand: a merge on the first
        state.sources[1].layout().mapping = {
            {"Nr.", {1}}, {"Beschreibung", {0, 1}}, {"Menge", {std::nullopt}}};  // and on the second
        test::remember_mapping(state, "2026-01-01T00:00:00+00:00", cache);
    }
    const ColumnMapping by_hand_b = {
        {"Nr.", {1}}, {"Beschreibung", {0, 1}}, {"Menge", {2}}};  // Menge matched again
    for (bool reversed : {false, true}) {
        for (bool template_last : {false, true}) {
            SCOPED_TRACE(::testing::Message() << reversed << template_last);
            AppState state = english();
            state.mapping_cache = load_mapping_cache(cache);
            const fs::path paths[] = {reversed ? books.b : books.a, reversed ? books.a : books.b};
            if (!template_last) {
                ASSERT_TRUE(load_template(state, books.tmpl));
            }
            load_sources(state, paths);
            if (template_last) {
                ASSERT_TRUE(load_template(state, books.tmpl));
            }
            EXPECT_EQ(state.sources[reversed ? 1 : 0].layout().mapping, kRememberedA);
            EXPECT_EQ(state.sources[reversed ? 0 : 1].layout().mapping, by_hand_b);
        }
    }
}

// A sheet of the same header row keeps the mapping; a sheet seen before gets back the one it had;
// another template forgets them.
TEST(SwitchSourceSheet, TheSameLayoutKeepsTheMappingAndASheetSeenBeforeGetsItsOwnBack) {
    Books books;
    AppState state = english();
    ASSERT_TRUE(load_template(state, books.tmpl));
    const fs::path paths[] = {books.months};
    load_sources(state, paths);
    SourceWorkbook& source = state.sources[0];
    ASSERT_EQ(source.layout().mapping, kAutoA);
    const ColumnMapping jan = {{"Nr.", {0}}, {"Beschreibung", {1, 0}}, {"Menge", {2}}};
    source.layout().mapping = jan;

    ASSERT_TRUE(switch_source_sheet(state, 0, "Feb"));
    EXPECT_EQ(source.sheet().rows, (TextTable{{"F", "", ""}}));
    EXPECT_EQ(source.layout().mapping, jan) << "same header row";
    const ColumnMapping feb = {{"Nr.", {std::nullopt}}, {"Beschreibung", {1}}, {"Menge", {2}}};
    source.layout().mapping = feb;

    ASSERT_TRUE(switch_source_sheet(state, 0, "Andere"));
    const ColumnMapping andere = {{"Nr.", {1}}, {"Beschreibung", {std::nullopt}}, {"Menge", {0}}};
    EXPECT_EQ(source.layout().mapping, andere) << "another header row is matched";
    ASSERT_TRUE(switch_source_sheet(state, 0, "Jan"));
    EXPECT_EQ(source.layout().mapping, jan);
    ASSERT_TRUE(switch_source_sheet(state, 0, "Feb"));
    EXPECT_EQ(source.layout().mapping, feb);
    EXPECT_EQ(source.layout().match_reasons.size(), 3u);

    // Another template's sheet and back: the template's header row changed, the sheets' mappings go.
    ASSERT_TRUE(switch_template_sheet(state, "Kunden"));
    ASSERT_TRUE(switch_template_sheet(state, "Vorlage"));
    ASSERT_TRUE(switch_source_sheet(state, 0, "Andere"));
    ASSERT_TRUE(switch_source_sheet(state, 0, "Jan"));
    EXPECT_EQ(source.layout().mapping, kAutoA);
}

TEST(LoadTemplate, ReadsTheFirstSheetAndMatchesEverySourceAutomatically) {
    Books books;
    AppState state = english();
    const fs::path paths[] = {books.a, books.b};
    load_sources(state, paths);
    ASSERT_TRUE(load_template(state, books.tmpl));
    EXPECT_EQ(state.template_.path, books.tmpl);
    EXPECT_EQ(state.template_.sheet_names, (Headers{"Vorlage", "Kunden", "Leer"}));
    EXPECT_EQ(state.template_.sheet, "Vorlage");
    EXPECT_EQ(state.template_.headers, (Headers{"Nr.", "Beschreibung", "Menge"}));
    EXPECT_EQ(state.sources[0].layout().mapping, kAutoA);
    EXPECT_EQ(state.sources[1].layout().mapping, kAutoB);
    EXPECT_EQ(state.status_message, "✅ Template loaded");
}

TEST(LoadTemplate, StatusInEveryLanguageAlsoWithoutSources) {
    Books books;
    struct Case {
        Language language;
        bool remembered;
        std::string status;
    };
    const Case cases[] = {
        {Language::German, false, "✅ Template geladen"},
        {Language::English, false, "✅ Template loaded"},
        {Language::Russian, false, "✅ Шаблон загружен"},
        {Language::German, true, "📌 Gespeicherte Mappings geladen"},
        {Language::English, true, "📌 Saved mappings loaded"},
        {Language::Russian, true, "📌 Сохранённые сопоставления загружены"},
    };
    for (const Case& c : cases) {
        AppState state = english();
        state.language = c.language;
        if (c.remembered) remember_vorlage(state);
        EXPECT_TRUE(load_template(state, books.tmpl));
        EXPECT_EQ(state.status_message, c.status);
    }
}

TEST(LoadTemplate, ARememberedTemplateRebuildsEveryMappingUntilASheetIsNotRemembered) {
    Books books;
    AppState state = english();
    remember_vorlage(state);
    const fs::path paths[] = {books.a, books.b};
    load_sources(state, paths);
    ASSERT_TRUE(load_template(state, books.tmpl));
    EXPECT_EQ(state.sources[0].layout().mapping, kRememberedA);
    EXPECT_EQ(state.sources[1].layout().mapping, kRememberedB);
    EXPECT_EQ(state.status_message, "📌 Saved mappings loaded");

    // Not remembered: matched automatically, and the status line is left alone.
    state.status_message = "left alone";
    ASSERT_TRUE(switch_template_sheet(state, "Kunden"));
    EXPECT_EQ(state.template_.sheet, "Kunden");
    EXPECT_EQ(state.template_.headers, (Headers{"Kunde", "Nr."}));
    EXPECT_EQ(state.sources[0].layout().mapping, (ColumnMapping{{"Kunde", {std::nullopt}}, {"Nr.", {0}}}));
    EXPECT_EQ(state.status_message, "left alone");

    // Back to the remembered sheet: remembered again, and said so.
    ASSERT_TRUE(switch_template_sheet(state, "Vorlage"));
    EXPECT_EQ(state.sources[0].layout().mapping, kRememberedA);
    EXPECT_EQ(state.status_message, "📌 Saved mappings loaded");

    // A sheet without a header row: the name shows, the headers and mappings stay.
    EXPECT_FALSE(switch_template_sheet(state, "Leer"));
    EXPECT_EQ(state.template_.sheet, "Leer");
    EXPECT_EQ(state.template_.headers, (Headers{"Nr.", "Beschreibung", "Menge"}));
    EXPECT_EQ(state.sources[0].layout().mapping, kRememberedA);
    EXPECT_EQ(state.status_message, "❌ Error: No header row found");
}

// What a failed template load leaves: only the sheet list and choice change, and only once the
// sheets could be listed.
TEST(LoadTemplate, FailuresKeepThePreviousTemplate) {
    Books books;
    struct Case {
        fs::path file;
        std::string status;
        Headers sheet_names;
        std::string sheet;
    };
    const Headers old_sheets = {"Vorlage", "Kunden", "Leer"};
    const Case cases[] = {
        {books.bad, "❌ Error: " + books.open_error(), old_sheets, "Vorlage"},
        {books.no_sheets, "❌ Error: No sheets found", old_sheets, "Vorlage"},
        {books.empty_first, "❌ Error: No header row found", {"Leer", "Voll"}, "Leer"},
    };
    for (const Case& c : cases) {
        AppState state = english();
        const fs::path paths[] = {books.a};
        load_sources(state, paths);
        ASSERT_TRUE(load_template(state, books.tmpl));
        state.sources[0].layout().mapping[2].source_columns = {2};  // an edit that a failed load must keep
        const ColumnMapping edited = state.sources[0].layout().mapping;
        EXPECT_FALSE(load_template(state, c.file));
        SCOPED_TRACE(c.status);
        EXPECT_EQ(state.status_message, c.status);
        EXPECT_EQ(state.template_.path, books.tmpl);
        EXPECT_EQ(state.template_.headers, (Headers{"Nr.", "Beschreibung", "Menge"}));
        EXPECT_EQ(state.template_.sheet_names, c.sheet_names);
        EXPECT_EQ(state.template_.sheet, c.sheet);
        EXPECT_EQ(state.sources[0].layout().mapping, edited);
    }
}

// The combo offers the new workbook's sheets, but picking one reads the old template's file.
TEST(LoadTemplate, AfterAFailedHeaderReadASheetIsReadFromThePreviousFile) {
    Books books;
    AppState state = english();
    ASSERT_TRUE(load_template(state, books.tmpl));
    EXPECT_FALSE(load_template(state, books.empty_first));
    EXPECT_FALSE(switch_template_sheet(state, "Voll"));
    EXPECT_TRUE(state.status_message.starts_with("❌ Error: Sheet 'Voll' error: ")) << state.status_message;
    EXPECT_EQ(state.template_.headers, (Headers{"Nr.", "Beschreibung", "Menge"}));
    EXPECT_EQ(state.template_.path, books.tmpl);
}

TEST(LoadTemplate, ANamedSheetInsteadOfTheFirst) {
    Books books;
    AppState state = english();
    ASSERT_TRUE(load_template(state, books.tmpl, "Kunden"));
    EXPECT_EQ(state.template_.sheet, "Kunden");
    EXPECT_EQ(state.template_.headers, (Headers{"Kunde", "Nr."}));
    AppState none = english();
    EXPECT_FALSE(switch_template_sheet(none, "Kunden")) << "no template loaded";
    EXPECT_TRUE(none.template_.sheet.empty());
}

// A sheet of another header row gets the remembered mapping, as a loaded source does.
TEST(SwitchSourceSheet, AppliesTheRememberedMappingToAnotherHeaderRow) {
    Books books;
    AppState state = english();
    remember_vorlage(state);
    ASSERT_TRUE(load_template(state, books.tmpl));
    const fs::path paths[] = {books.a, books.b};
    load_sources(state, paths);
    state.sources[1].layout().mapping = kAutoB;

    state.status_message = "left alone";
    ASSERT_TRUE(switch_source_sheet(state, 0, "Zweites"));
    const SourceWorkbook& a = state.sources[0];
    EXPECT_EQ(a.sheet().name, "Zweites");
    EXPECT_EQ(a.layout().headers, (Headers{"Bezeichnung", "Artikelnummer", "Anzahl"}));
    EXPECT_EQ(a.sheet().rows, (TextTable{{"B", "B1", "5"}}));
    EXPECT_EQ(a.layout().mapping, (ColumnMapping{{"Nr.", {1}}, {"Beschreibung", {0, 1}}, {"Menge", {2}}}));
    EXPECT_EQ(state.status_message, "left alone");
    EXPECT_EQ(state.sources[1].layout().mapping, kAutoB) << "the other source is not touched";

    // Without a remembered template the switch matches automatically (once the sheets' own
    // mappings are forgotten with the template's).
    state.mapping_cache.templates.clear();
    ASSERT_TRUE(load_template(state, books.tmpl));
    ASSERT_TRUE(switch_source_sheet(state, 0, "Daten"));
    EXPECT_EQ(state.sources[0].layout().mapping, kAutoA);
}

TEST(SwitchSourceSheet, AnUnreadableSheetKeepsTheContentButShowsTheName) {
    Books books;
    AppState state = english();
    ASSERT_TRUE(load_template(state, books.tmpl));
    const fs::path paths[] = {books.a};
    load_sources(state, paths);
    const SourceWorkbook before = state.sources[0];

    EXPECT_FALSE(switch_source_sheet(state, 0, "Nope"));
    const SourceWorkbook& a = state.sources[0];
    EXPECT_EQ(a.sheet().name, "Nope");
    EXPECT_EQ(a.layout().headers, before.layout().headers);
    EXPECT_EQ(a.sheet().rows, before.sheet().rows);
    EXPECT_EQ(a.layout().mapping, before.layout().mapping);
    EXPECT_TRUE(state.status_message.starts_with("❌ Error: Sheet 'Nope' error: ")) << state.status_message;

    // A position past the end of the list is passed over.
    state.status_message = "unchanged";
    EXPECT_FALSE(switch_source_sheet(state, 1, "Daten"));
    EXPECT_EQ(state.sources.size(), 1u);
    EXPECT_EQ(state.status_message, "unchanged");
}

// Any name the file system allows loads; the display name replaces bytes that are not UTF-8.
TEST(LoadSources, NamesWithSpacesOtherScriptsAndInvalidBytes) {
    Books books;
    struct Case {
        std::string name;  // UTF-8 where the system's names are text
        std::string shown;
        bool any_byte_names_only = false;  // "|", line feeds and such bytes are POSIX names only
    };
    const Case cases[] = {
        {"Lieferant A 2026.xlsx", "Lieferant A 2026.xlsx"},
        {"Прайс-лист.xlsx", "Прайс-лист.xlsx"},
        {"日本語 ☃ 😀.xlsx", "日本語 ☃ 😀.xlsx"},
        {"a|b\nc.xlsx", "a|b\nc.xlsx", true},
        {"caf\xE9.xlsx", "caf\xEF\xBF\xBD.xlsx", true},
    };
    for (const Case& c : cases) {
        if (c.any_byte_names_only && !testing::kAnyByteFileNames) continue;
        const fs::path path =
            books.dir.path() / (c.any_byte_names_only ? fs::path(c.name) : path_from_utf8(c.name));
        fs::copy_file(books.b, path);
        AppState state = english();
        ASSERT_TRUE(load_sources(state, std::span(&path, 1)).empty()) << c.shown;
        EXPECT_EQ(state.sources[0].path, path);
        EXPECT_EQ(display_file_name(state.sources[0].path), c.shown);
        ASSERT_TRUE(load_template(state, path)) << c.shown;
        EXPECT_EQ(state.template_.path, path);
    }
}

// A title block above the header, in a workbook template and in a Windows-1252 CSV source: the
// real header rows are found, the template is remembered by its real header, and a row set by
// hand is read again with the mapping following as after a sheet switch.
TEST(SetHeaderRow, TitleBlocksFoundAndRowsChosenByHand) {
    TempDir dir;
    const fs::path tmpl = dir.file("order.xlsx"), csv = dir.file("lieferant.csv");
    dir.write("order.xlsx", testing::text_workbook({{"Bestellung", {{"Bestellvorlage"}, {}, {"Nr.", "Beschreibung", "Menge"}}}}));
    dir.write("lieferant.csv", "Preisliste M\xFCller\r\nStand 12/2026\r\n\r\nArtikelnummer;Bezeichnung;Anzahl\r\n"
                               "04711;Gr\xF6\xDF" "e M8;5\r\n");
    AppState state = english();
    remember_vorlage(state);
    ASSERT_TRUE(load_sources(state, std::span(&csv, 1)).empty());
    ASSERT_TRUE(load_template(state, tmpl));
    EXPECT_EQ(state.template_.header_row, 2u);
    EXPECT_EQ(state.status_message, "📌 Saved mappings loaded");
    const SourceWorkbook& source = state.sources[0];
    EXPECT_EQ(source.sheet().header_row, 3u);
    EXPECT_EQ(source.sheet().text, (TextFormat{"Windows-1252", ';'}));
    EXPECT_EQ(source.layout().headers, (Headers{"Artikelnummer", "Bezeichnung", "Anzahl"}));
    EXPECT_EQ(source.sheet().rows.to_rows(), (std::vector<Headers>{{"04711", "Größe M8", "5"}}));
    EXPECT_EQ(source.layout().mapping, kRememberedA);

    // The source's header one row up: blank headers named, the mapping matched again.
    ASSERT_TRUE(set_source_header_row(state, 0, 2));
    EXPECT_EQ(source.sheet().header_row, 2u);
    EXPECT_EQ(source.layout().headers, (Headers{"$A", "$B", "$C"}));
    EXPECT_EQ(source.sheet().rows.row_count(), 2u);
    EXPECT_EQ(source.layout().mapping,
              (ColumnMapping{
                  {"Nr.", {std::nullopt}}, {"Beschreibung", {std::nullopt}}, {"Menge", {std::nullopt}}}));
    ASSERT_TRUE(set_source_header_row(state, 0, 3));
    EXPECT_EQ(source.layout().mapping, kRememberedA);

    // A row outside the file: an error, and the source as it was.
    EXPECT_FALSE(set_source_header_row(state, 0, 40));
    EXPECT_EQ(state.status_message,
              "❌ Error: Sheet 'lieferant' error: the header row lies outside the rows that hold values (row "
              "41; values "
              "are in rows 1 to 5)");
    EXPECT_EQ(source.sheet().header_row, 3u);
    EXPECT_EQ(source.layout().mapping, kRememberedA);
    EXPECT_FALSE(set_source_header_row(state, 1, 3)) << "no such source";

    // The template's title as its header: no longer the remembered template.
    ASSERT_TRUE(set_template_header_row(state, 0));
    EXPECT_EQ(state.template_.header_row, 0u);
    EXPECT_EQ(state.template_.headers, (Headers{"Bestellvorlage", "", ""}));
    ASSERT_EQ(source.layout().mapping.size(), 3u);
    EXPECT_EQ(source.layout().mapping[0].target, "Bestellvorlage");
    ASSERT_TRUE(set_template_header_row(state, 2));
    EXPECT_EQ(source.layout().mapping, kRememberedA);
    EXPECT_EQ(state.status_message, "📌 Saved mappings loaded");
}

// "Артикул;Цена,Rabatt" in Windows-1251, detected as such with the semicolon, and two rows.
constexpr std::string_view kTyres =
    "\xC0\xF0\xF2\xE8\xEA\xF3\xEB;\xD6\xE5\xED\xE0,Rabatt\r\n04711;5,10\r\n04712;6,20\r\n";
const Headers kTyresFound = {"Артикул", "Цена,Rabatt"};
// The same bytes read as KOI8-R, and split by the comma.
const Headers kTyresKoi8 = {"юПРХЙСК", "жЕМЮ,Rabatt"};
const Headers kTyresComma = {"Артикул;Цена", "Rabatt"};
const Headers kTyresKoi8Comma = {"юПРХЙСК;жЕМЮ", "Rabatt"};

// A choice as a table row writes it: no encoding as null, no delimiter as 0.
TextChoice choice(const char* encoding, char delimiter = 0) {
    TextChoice out;
    if (encoding) out.encoding = encoding;
    if (delimiter) out.delimiter = delimiter;
    return out;
}

// A choice reads the file again with it, is kept by the source through its later reads and is
// remembered under the file's name. The effects on the texts wait for the text reader to honour
// the choice.
TEST(SetSourceText, AChoiceRereadsTheFileAndIsRememberedByItsName) {
    TempDir dir;
    const fs::path csv = dir.file("tyres.csv"), xlsx = dir.file("b.xlsx");
    dir.write("tyres.csv", kTyres);
    dir.write("b.xlsx", testing::text_workbook({{"Blatt", {{"Nr"}, {"1"}}}}));
    AppState state = english();
    const fs::path files[] = {csv, xlsx};
    ASSERT_TRUE(load_sources(state, files).empty());
    const SourceWorkbook& source = state.sources[0];
    EXPECT_EQ(source.layout().headers, kTyresFound);
    EXPECT_EQ(source.sheet().text, (TextFormat{"Windows-1251", ';'}));
    EXPECT_EQ(source.text_choice, TextChoice{});

    struct Case {
        const char* encoding;
        char delimiter;
        Headers headers;
        TextFormat format;
    };
    const Case cases[] = {
        {"KOI8-R", 0, kTyresKoi8, {"KOI8-R", ';'}},
        {"KOI8-R", ',', kTyresKoi8Comma, {"KOI8-R", ','}},
        {nullptr, ',', kTyresComma, {"Windows-1251", ','}},
        {"Windows-1251", ';', kTyresFound, {"Windows-1251", ';'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.encoding + " " + c.format.delimiter);
        const TextChoice chosen = choice(c.encoding, c.delimiter);
        ASSERT_TRUE(set_source_text(state, 0, chosen));
        EXPECT_EQ(source.text_choice, chosen);
        ASSERT_NE(remembered_text_choice(state.mapping_cache, "tyres.csv"), nullptr);
        EXPECT_EQ(*remembered_text_choice(state.mapping_cache, "tyres.csv"), chosen);
        EXPECT_EQ(source.layout().headers, c.headers);
        EXPECT_EQ(source.sheet().text, c.format);
        EXPECT_EQ(source.sheet().rows.row_count(), 2u);
    }

    // A header row chosen afterwards reads with the choice still.
    ASSERT_TRUE(set_source_text(state, 0, {"KOI8-R", std::nullopt}));
    ASSERT_TRUE(set_source_header_row(state, 0, 0));
    EXPECT_EQ(source.text_choice, (TextChoice{"KOI8-R", std::nullopt}));
    EXPECT_EQ(source.layout().headers, kTyresKoi8);

    // Only a text file has a choice; a position past the end does nothing.
    EXPECT_FALSE(plan_set_source_text(state, 1, {"KOI8-R", std::nullopt}));
    EXPECT_FALSE(set_source_text(state, 1, {"KOI8-R", std::nullopt}));
    EXPECT_FALSE(set_source_text(state, 2, {"KOI8-R", std::nullopt}));
    EXPECT_EQ(state.mapping_cache.text_files.size(), 1u);
    EXPECT_EQ(state.sources[1].text_choice, TextChoice{});
}

// A file of a remembered name is read with its remembered choice when the header row that gives is
// a supplier layout remembered for the loaded template, else as detected; a choice given for the
// load (the command line's) goes to every text file, whatever is remembered. The cases whose
// headers differ from detection wait for the text reader to honour the choice.
TEST(LoadSources, ARememberedTextChoiceIsKeptForARememberedLayoutOnly) {
    TempDir dir;
    const fs::path tmpl = dir.file("template.xlsx"), csv = dir.file("tyres.csv"), xlsx = dir.file("b.xlsx");
    dir.write("template.xlsx", testing::text_workbook({{"Vorlage", {{"Artikel", "Preis"}}}}));
    dir.write("tyres.csv", kTyres);
    dir.write("b.xlsx", testing::text_workbook({{"Blatt", {{"Nr"}, {"1"}}}}));
    const TextChoice koi8 = choice("KOI8-R");
    struct Case {
        const char* name;
        bool with_template;
        Headers layout;  // remembered for the template; none when empty
        TextChoice given;
        TextChoice kept;
        Headers headers;
    };
    const Case cases[] = {
        {"the remembered layout", true, kTyresKoi8, {}, koi8, kTyresKoi8},
        {"another layout", true, Headers{"Nr"}, {}, {}, kTyresFound},
        {"the layout of the detected read", true, kTyresFound, {}, {}, kTyresFound},
        {"no template loaded", false, kTyresKoi8, {}, {}, kTyresFound},
        {"given for the load", false, {}, choice(nullptr, ','), choice(nullptr, ','), kTyresComma},
        {"given over the remembered", true, kTyresKoi8, choice("Windows-1251"), choice("Windows-1251"),
         kTyresFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state = english();
        remember_text_choice(state.mapping_cache, "tyres.csv", koi8, "2026-01-01T00:00:00+00:00");
        TemplateMapping& entry = state.mapping_cache.templates[template_key({"Artikel", "Preis"})];
        entry.template_headers = {"Artikel", "Preis"};
        if (!c.layout.empty())
            entry.source_layouts[template_key(c.layout)] = {
                c.layout, "2026-01-01", {{"Artikel", {c.layout[0]}}}};
        if (c.with_template) {
            ASSERT_TRUE(load_template(state, tmpl));
        }
        const fs::path files[] = {csv, xlsx};
        ASSERT_TRUE(load_sources(state, files, std::nullopt, nullptr, {}, c.given).empty());
        EXPECT_EQ(state.sources[0].text_choice, c.kept);
        EXPECT_EQ(state.sources[0].layout().headers, c.headers);
        EXPECT_EQ(state.sources[1].text_choice, TextChoice{}) << "a workbook has no text choice";
        if (c.with_template && c.kept == koi8) {
            EXPECT_EQ(state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{0})
                << "its own layout";
        }
    }
}

TEST(Actions, OpenFiltersEveryReadableFileFirst) {
    const std::vector<FileFilter>& filters = workbook_filters();
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "Excel, CSV/TSV");
    EXPECT_EQ(filters[0].extensions, (std::vector<std::string>{"xlsx", "xls", "csv", "tsv", "txt"}));
    EXPECT_EQ(filters[1].name, "Excel");
    EXPECT_EQ(filters[1].extensions, (std::vector<std::string>{"xlsx", "xls"}));
    EXPECT_EQ(filters[2].name, "CSV/TSV");
    EXPECT_EQ(filters[2].extensions, (std::vector<std::string>{"csv", "tsv", "txt"}));
}

TEST(DataPaths, TheThreeFilesOfOneFolder) {
    const DataPaths paths = data_paths_in("/some/folder");
    EXPECT_EQ(paths.config, fs::path("/some/folder/korvalen_config.json"));
    EXPECT_EQ(paths.mapping_config, fs::path("/some/folder/mapping_config.json"));
    EXPECT_EQ(paths.mapping_cache, fs::path("/some/folder/mapping_cache.json"));
}

TEST(IsUnmapped, OnlyWhenNoSlotHoldsAColumn) {
    struct Case {
        std::vector<Slot> slots;
        bool unmapped;
    };
    const Case cases[] = {{{std::nullopt}, true},
                          {{std::nullopt, std::nullopt}, true},
                          {{0}, false},
                          {{std::nullopt, 3}, false},
                          {{7, std::nullopt}, false}};
    for (const Case& c : cases) EXPECT_EQ(is_unmapped(MappingEntry{"T", c.slots}), c.unmapped) << c.slots.size();
}

}  // namespace
}  // namespace korvalen
