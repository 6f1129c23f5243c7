/*
 * Runs the export end to end: a test fills an AppState with template headers and sources, queues
 * answers in a FakeFileDialogs, calls run_transform and compares the written file, the status
 * line, the log and the mapping cache. The run goes through the sources in order, skips rows that
 * lack a required field and only then asks for a destination, so a cancelled run has already
 * filled the log. After a successful write the mapping is remembered in memory and on disk. State
 * carries over between runs on the same AppState, so the order of calls within a test matters. One
 * test enters lower down, with write_rows and finish_transform on a hand-built ExportRun, and
 * content_list is checked alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/actions/transform.hpp"
#include "core/export/export.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/texts.hpp"
#include "platform/fake_dialogs.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The UTF-8 byte order mark, three bytes. Expected CSV and TSV contents start with it, and it
// counts in lengths passed to head() and in expected file sizes.
const std::string kBom = "\xEF\xBB\xBF";

// Counts bytes, not characters. The recurring 26 is 3 for the mark, 21 for the header line
// "Artikelnr;Name;Preis" with its line break, and 2 for "A1", so it proves the separator and the
// start of the first data row.
std::string head(const std::string& bytes, std::size_t n) {
    return bytes.substr(0, n);
}

// Builds a source in memory, without a file at the path. The layout's headers stay unset, so a
// test that expects column names to be remembered must fill them in itself.
SourceWorkbook source(std::string path, TextTable rows, ColumnMapping mapping) {
    SourceWorkbook s;
    s.path = path;
    s.sheet().rows = std::move(rows);
    s.layout().mapping = std::move(mapping);
    return s;
}

// Template Artikelnr | Name | Preis; two sources with their own column orders.
AppState two_sources(Language language) {
    // The row without "A..." in the first source and the second row of the other one lack the
    // article number and are skipped, which gives the 3 rows and 2 skipped that many tests expect.
    // "A3" has no name but is kept, since a name is not required.
    AppState state;
    state.language = language;
    state.template_.path = "vorlage.xlsx";
    state.template_.headers = {"Artikelnr", "Name", "Preis"};
    state.sources.push_back(source("in/lieferant a.xlsx",
                                   TextTable{{"A1", "Schraube", "1,5"}, {"", "Mutter", "2"}, {"A3", "", "x"}},
                                   {{"Artikelnr", {0}}, {"Name", {1}}, {"Preis", {2}}}));
    // Mapping numbers are zero-based source columns. Name takes columns 2 and 3, so "Nagel" and
    // "M6" come out joined by a space as "Nagel M6", while the price is read from column 0.
    state.sources.push_back(source("in/b.xlsx", TextTable{{"3", "B1", "Nagel", "M6"}, {"4", "", "Dübel", ""}},
                                   {{"Artikelnr", {1}}, {"Name", {2, 3}}, {"Preis", {0}}}));
    return state;
}

TEST(RunTransform, TwoSourcesInOrderWithTheirLogLines) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state = two_sources(Language::English);
    state.status_message = "before";
    FakeFileDialogs dialogs;
    dialogs.save_answers.push_back(dir.file("out.csv"));
    run_transform(state, dialogs, paths);

    // Prices get two decimals and a decimal comma, so "1,5" becomes "1,50" and needs quotes in a
    // comma-separated file. The "x" is no number and passes through unchanged.
    EXPECT_EQ(dir.read("out.csv"), kBom +
                                       "Artikelnr,Name,Preis\n"
                                       "A1,Schraube,\"1,50\"\n"
                                       "A3,,x\n"
                                       "B1,Nagel M6,\"3,00\"\n");
    // Skipped rows are numbered as in the sheet: the header is row 1, so the second data row is
    // row 3, and the count starts afresh in each source. Empty cells are left out of the content,
    // which is why the last source row shows two of its four cells.
    const std::vector<std::string> log = {
        "🔄 Processing file: lieferant a.xlsx",
        R"(⚠ Row 3: Skipped. Missing fields: [Artikelnr]. Content: ["Mutter", "2"])",
        "🔄 Processing file: b.xlsx",
        R"(⚠ Row 3: Skipped. Missing fields: [Artikelnr]. Content: ["4", "Dübel"])",
        "✅ Export successfully completed.",
    };
    EXPECT_EQ(state.log_lines, log);
    // The status opens with ⚠ because rows were skipped, although the log's last line still
    // reports a completed export.
    EXPECT_EQ(state.status_message, "⚠ Export OK: 3 rows (2 skipped)");

    // An ASSERT rather than an EXPECT, because the lines below index into the vector and must not
    // run when it is empty.
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    EXPECT_EQ(dialogs.save_requests[0].suggested_name, "export.xlsx");
    const auto& filters = dialogs.save_requests[0].filters;
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "Excel (*.xlsx)");
    EXPECT_EQ(filters[0].extensions, std::vector<std::string>{"xlsx"});
    EXPECT_EQ(filters[1].name, "CSV Semikolon (*.csv)");
    EXPECT_EQ(filters[1].extensions, std::vector<std::string>{"csv"});
    EXPECT_EQ(filters[2].name, "TSV Tab (*.tsv)");
    EXPECT_EQ(filters[2].extensions, std::vector<std::string>{"tsv"});

    // A second run starts a new log.
    dialogs.save_answers.push_back(dir.file("out.tsv"));
    // The dialog answer from the first run is used up, so a second one is queued before this call.
    // The log equals the same five lines again; lines appended to the old log would make ten.
    run_transform(state, dialogs, paths);
    EXPECT_EQ(state.log_lines, log);
    EXPECT_EQ(head(dir.read("out.tsv"), 26), kBom + "Artikelnr\tName\tPreis\nA1");
}

TEST(RunTransform, FormatFollowsTheExtensionAndTheLanguage) {
    struct Case {
        std::string path;
        Language language;
        ExportFormat format;
    };
    // The extension is taken from the file name alone, as std::filesystem splits it: ".csv" is a
    // name without an extension, "..csv" has one, and "dir.csv/a" has none of its own. Anything
    // that is not CSV or TSV falls back to xlsx. For CSV the language picks the separator:
    // semicolon for German, comma for English and Russian.
    const Case cases[] = {
        {"a.csv", Language::German, ExportFormat::csv_semicolon},
        {"a.csv", Language::English, ExportFormat::csv_comma},
        {"a.csv", Language::Russian, ExportFormat::csv_comma},
        {"dir.x/a.tsv", Language::German, ExportFormat::tsv},
        {"a.xlsx", Language::German, ExportFormat::xlsx},
        {"EXPORT.CSV", Language::German, ExportFormat::csv_semicolon},  // Windows users type capitals
        {"EXPORT.CSV", Language::English, ExportFormat::csv_comma},
        {"export.Tsv", Language::English, ExportFormat::tsv},
        {"a.XLSX", Language::English, ExportFormat::xlsx},
        {"a", Language::German, ExportFormat::xlsx},
        {".csv", Language::German, ExportFormat::xlsx},
        {"..csv", Language::German, ExportFormat::csv_semicolon},
        {"a.csv.xls", Language::German, ExportFormat::xlsx},
        {"a.xlsx.csv", Language::German, ExportFormat::csv_semicolon},
        {"dir.csv/a", Language::German, ExportFormat::xlsx},
        {"a.", Language::German, ExportFormat::xlsx},
    };
    for (const Case& c : cases) EXPECT_EQ(format_for_path(c.path, c.language), c.format) << c.path;

    // The run writes what the name says, whatever the case of its extension.
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state = two_sources(Language::German);
    FakeFileDialogs dialogs;
    // The answers are handed out in this order, one per run. The names differ in more than their
    // case, so none of the files overwrites another on a file system that ignores case.
    dialogs.save_answers = {dir.file("out.csv"), dir.file("EXPORT.CSV"), dir.file("export.Tsv"),
                            dir.file("OUT.XLSX")};
    for (int i = 0; i < 4; ++i) run_transform(state, dialogs, paths);
    EXPECT_EQ(head(dir.read("out.csv"), 26), kBom + "Artikelnr;Name;Preis\nA1");
    EXPECT_EQ(head(dir.read("EXPORT.CSV"), 26), kBom + "Artikelnr;Name;Preis\nA1");
    EXPECT_EQ(head(dir.read("export.Tsv"), 26), kBom + "Artikelnr\tName\tPreis\nA1");
    // An xlsx file is a zip archive, and those begin with the letters "PK"; a text export would
    // begin with the byte order mark.
    EXPECT_EQ(head(dir.read("OUT.XLSX"), 2), "PK");
    EXPECT_EQ(state.status_message, "⚠ Export OK: 3 Zeilen (2 übersprungen)");
}

// An export without a single data row is still a success and yields a file with just the header
// line. "SKU" is required by its name alone, as "Artikelnr" is elsewhere.
TEST(RunTransform, AllRowsSkippedStillWritesTheHeader) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state;
    state.language = Language::English;
    state.template_.headers = {"SKU", "Menge"};
    state.sources.push_back(
        source("x.xlsx", TextTable{{"", "1"}, {"", "2"}}, {{"SKU", {0}}, {"Menge", {1}}}));
    FakeFileDialogs dialogs;
    dialogs.save_answers.push_back(dir.file("out.tsv"));
    run_transform(state, dialogs, paths);
    EXPECT_EQ(dir.read("out.tsv"), kBom + "SKU\tMenge\n");
    EXPECT_EQ(state.status_message, "⚠ Export OK: 0 rows (2 skipped)");
    // One processing line, two skipped rows and the completion line.
    EXPECT_EQ(state.log_lines.size(), 4u);
}

// The checks run in a fixed order: template first, then sources, then the transformation, then the
// save dialog. A run refused by the first two leaves the old log alone and never opens the dialog.
TEST(RunTransform, ChecksWarningAndCancel) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state = two_sources(Language::English);
    state.log_lines = {"old"};
    FakeFileDialogs dialogs;

    // Sources are present here, so the error can come only from the empty template headers.
    state.template_.headers.clear();
    EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::failed);
    EXPECT_EQ(state.status_message, "❌ Error: Please load a template first!");
    // The sources are set aside to test the empty list and put back further down for the cancelled
    // run.
    auto sources = std::move(state.sources);
    state.sources.clear();
    state.template_.headers = {"Artikelnr", "Name", "Preis"};
    run_transform(state, dialogs, paths);
    EXPECT_EQ(state.status_message, "❌ Error: Please load source files first!");
    EXPECT_EQ(state.log_lines, std::vector<std::string>{"old"});
    EXPECT_TRUE(dialogs.save_requests.empty());

    // Cancelled: the log of the run stays, the status keeps what it had.
    state.sources = std::move(sources);
    state.status_message = "before";
    // No answer is queued, which the fake dialog reports as a cancel. The rows were already
    // transformed by then, so the log holds two processing lines and two skipped rows, four in
    // all, without a completion line.
    EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::cancelled);
    EXPECT_EQ(dialogs.save_requests.size(), 1u);
    EXPECT_EQ(state.status_message, "before");
    EXPECT_EQ(state.log_lines.size(), 4u);

    // An unmapped column counts once per source in which it is unmapped.
    state.sources[0].layout().mapping[1].source_columns = {std::nullopt, std::nullopt};
    state.sources[1].layout().mapping[1].source_columns = {std::nullopt};
    state.sources[1].layout().mapping[2].source_columns = {std::nullopt};
    run_transform(state, dialogs, paths);
    // This run is cancelled as well, so the warning set before the dialog is what remains in the
    // status line.
    EXPECT_EQ(state.status_message, "⚠ Warning: 3 columns unmapped!");
    // The four lines of the cancelled run plus the warning. The size is asserted before the first
    // element is read.
    ASSERT_EQ(state.log_lines.size(), 5u);
    EXPECT_EQ(state.log_lines[0], "⚠ Warning: 3 columns unmapped!");
}

// The unmapped warning opens the log, and an export that lost something (unmapped columns,
// skipped rows) ends with ⚠ in place of ✅.
TEST(RunTransform, WarningsStayVisibleAfterTheExport) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    struct Case {
        bool unmapped;
        bool skipped;
        std::string status;
        std::string first_log_line;
    };
    // The four combinations of the two kinds of loss. Just the first, with neither, earns the ✅ in
    // the status; an unmapped column is enough for ⚠ even when no row was skipped.
    const Case cases[] = {
        {false, false, "✅ Export OK: 2 rows (0 skipped)", "🔄 Processing file: a.xlsx"},
        {false, true, "⚠ Export OK: 1 rows (1 skipped)", "🔄 Processing file: a.xlsx"},
        {true, false, "⚠ Export OK: 2 rows (0 skipped)", "⚠ Warning: 1 columns unmapped!"},
        {true, true, "⚠ Export OK: 1 rows (1 skipped)", "⚠ Warning: 1 columns unmapped!"},
    };
    for (const Case& c : cases) {
        AppState state;
        state.language = Language::English;
        state.template_.headers = {"Artikelnr", "Name"};
        // An empty article number makes the second row a skipped one. An empty Slot leaves Name
        // unmapped, while Slot(1) takes it from the second source column.
        state.sources.push_back(source("a.xlsx", TextTable{{"A1", "x"}, {c.skipped ? "" : "A2", "y"}},
                                       {{"Artikelnr", {0}}, {"Name", {c.unmapped ? Slot() : Slot(1)}}}));
        FakeFileDialogs dialogs;
        dialogs.save_answers = {dir.file("out.csv")};
        EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::written);
        EXPECT_EQ(state.status_message, c.status);
        ASSERT_FALSE(state.log_lines.empty());
        EXPECT_EQ(state.log_lines[0], c.first_log_line);
        // The completion line stays the same in all four cases; what was lost shows in the status
        // and in the earlier log lines.
        EXPECT_EQ(state.log_lines.back(), "✅ Export successfully completed.");
    }
}

// A price column whose lone separators nothing decides gets one line per file, right after the
// file's processing line, in the language of the interface.
TEST(RunTransform, UndecidedPricesAreLoggedPerColumnAndFile) {
    // The log line names the column, how many prices were undecided and the first of them as an
    // example, here 2 and "1.299".
    struct Case {
        Language language;
        std::string line;
    };
    const Case cases[] = {
        {Language::English,
         "⚠ Column \"Preis\": prices read with their point or comma as the decimal mark, since the column's "
         "other "
         "prices do not tell which one it uses: 2, for example \"1.299\". Please check."},
        {Language::German,
         "⚠ Spalte \"Preis\": Preise mit ihrem Punkt oder Komma als Dezimalzeichen gelesen, da die übrigen "
         "Preise der "
         "Spalte nicht zeigen, welches sie verwendet: 2, zum Beispiel \"1.299\". Bitte prüfen."},
        {Language::Russian,
         "⚠ Столбец \"Preis\": цены прочитаны с точкой или запятой как десятичным разделителем, так как "
         "остальные "
         "цены столбца не показывают, какой из них используется: 2, например \"1.299\". Проверьте."},
    };
    for (const Case& c : cases) {
        AppState state;
        state.language = c.language;
        state.template_.headers = {"Artikelnr", "Preis"};
        const ColumnMapping mapping = {{"Artikelnr", {0}}, {"Preis", {1}}};
        // a.xlsx: no evidence; b.xlsx: its decimal comma decides.
        state.sources.push_back(
            source("a.xlsx", TextTable{{"A1", "1.299"}, {"", "5"}, {"A3", "12,500"}}, mapping));
        // The single digit after the comma in "7,5" can only be a decimal, so the comma is the
        // decimal mark of this column and the point in "1.299" separates thousands. The evidence
        // is weighed per file and does not carry over to a.xlsx.
        state.sources.push_back(source("b.xlsx", TextTable{{"B1", "1.299"}, {"B2", "7,5"}}, mapping));
        FakeFileDialogs dialogs;
        TempDir dir;
        run_transform(state, dialogs, data_paths_in(dir.path()));
        // No save answer is queued, so the run ends as cancelled and no completion line follows:
        // processing, undecided prices, skipped row, processing. The assertion prints the whole
        // log when the count is off.
        ASSERT_EQ(state.log_lines.size(), 4u) << ::testing::PrintToString(state.log_lines);
        EXPECT_EQ(state.log_lines[1], c.line);
        EXPECT_TRUE(state.log_lines[2].starts_with("⚠ ")) << state.log_lines[2];  // a.xlsx's skipped row
        EXPECT_TRUE(state.log_lines[3].starts_with("🔄 ")) << state.log_lines[3];  // b.xlsx: nothing to tell
    }
}

TEST(RunTransform, WriterFailureGoesToStatusAndLog) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state = two_sources(Language::Russian);
    FakeFileDialogs dialogs;
    // The parent folder does not exist, so the writers fail when they create their files. Two
    // answers cover the CSV writer and the xlsx writer in turn.
    dialogs.save_answers = {dir.file("missing/out.csv"), dir.file("missing/out.xlsx")};
    run_transform(state, dialogs, paths);
    // The prefix is translated and the writer's own message is kept as it is. Status and log have
    // separate wordings for the prefix, so both are compared in full.
    EXPECT_EQ(state.status_message,
              "❌ Ошибка сохранения: Failed to create CSV file: No such file or directory");
    EXPECT_EQ(state.log_lines.back(),
              "❌ Ошибка при сохранении: Failed to create CSV file: No such file or directory");
    run_transform(state, dialogs, paths);
    EXPECT_EQ(state.status_message,
              "❌ Ошибка сохранения: Failed to save Excel file: No such file or directory");
    // A failed export must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

// One row more than an xlsx sheet holds: refused before anything is written, saying the way
// out; a TSV file takes them all.
TEST(RunTransform, MoreRowsThanAnXlsxSheetHoldsAreRefusedPlainly) {
    TempDir dir;
    ExportRun run;
    run.headers = {"A"};
    run.language = Language::German;
    // The text is stored once and the cells refer to it, so a million rows do not need a million
    // copies of the string.
    const TextTable::TextRef x = run.rows.store_text("x");
    // The loop runs to kXlsxDataRows inclusive and so makes 1,048,576 rows, one more than the
    // 1,048,575 that fit below the header.
    for (std::size_t i = 0; i <= kXlsxDataRows; ++i) {
        run.rows.append_cell(x);
        run.rows.end_row();
    }
    run.row_count = run.rows.row_count();
    // Copied before the destination and format are set and before the run is moved into
    // finish_transform, since the TSV part needs the same rows again.
    ExportRun tsv = run;
    run.destination = dir.file("out.xlsx");
    run.format = ExportFormat::xlsx;
    // write_rows keeps its result in the run's written member and touches no AppState;
    // finish_transform then turns that result into the outcome and the status line.
    write_rows(run, nullptr);
    AppState state;
    state.language = Language::German;
    EXPECT_EQ(finish_transform(state, std::move(run)), TransformOutcome::failed);
    EXPECT_EQ(
        state.status_message,
        "❌ Fehler beim Speichern: ein xlsx-Blatt fasst höchstens 1.048.575 Datenzeilen, dieser Export hat "
        "1048576; ein CSV- oder TSV-Export hat keine solche Grenze");
    EXPECT_FALSE(fs::exists(dir.file("out.xlsx")));
    // Stricter than the check before it: a temporary file left behind by the refused export would
    // fail here too.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    tsv.destination = dir.file("out.tsv");
    tsv.format = ExportFormat::tsv;
    write_rows(tsv, nullptr);
    EXPECT_TRUE(tsv.written) << tsv.written.error();
    // Three bytes for the mark, two for "A" with its line break and two for each row of "x": 3 + 2
    // + 2 * 1,048,576 = 2,097,157.
    EXPECT_EQ(fs::file_size(dir.file("out.tsv")), kBom.size() + 2 + 2 * (kXlsxDataRows + 1));  // header, rows
}

// A cell longer than an xlsx cell holds is named by where it came from: the source's sheet row
// (skipped rows counted, in the second source), its file and the template column; the writer's
// prefix stays. Its length is counted as the writer counts it, escapes included. A CSV takes it.
TEST(RunTransform, ACellTooLongForXlsxIsNamedByItsSourceRowAndColumn) {
    std::string umlauts;
    // Each "ä" takes two bytes in UTF-8, so this is 65,534 bytes but exactly 32,767 characters. It
    // must fit, which shows that the limit is counted in characters and not in bytes.
    for (int i = 0; i < 32'767; ++i) umlauts += "ä";
    struct Case {
        Language language;
        std::string cell;
        std::string extension;
        std::string status;  // empty: written
    };
    // "Data row 3" is the writer's own zero-based count of kept rows: A1, A3, B1, then B3. "Row 4
    // of b.csv" is the sheet row of B3, the third data row below a header in row 1. In the German
    // case each control character is written as a seven-character escape, so 5,000 of them count
    // as 35,000.
    const Case cases[] = {
        {Language::English, std::string(40'112, 'x'), "xlsx",
         "❌ Error saving: Failed to write data row 3: row 4 of b.csv, column Beschreibung: 40,112 "
         "characters; an "
         "xlsx cell holds at most 32,767, CSV and TSV have no such limit"},
        {Language::German, std::string(5'000, '\x01'), "xlsx",
         "❌ Fehler beim Speichern: Failed to write data row 3: Zeile 4 von b.csv, Spalte Beschreibung: "
         "35.000 "
         "Zeichen; eine xlsx-Zelle fasst höchstens 32.767, CSV und TSV haben keine solche Grenze"},
        {Language::Russian, std::string(1'234'567, 'x'), "xlsx",
         "❌ Ошибка сохранения: Failed to write data row 3: строка 4 файла b.csv, столбец Beschreibung: 1 234 "
         "567 "
         "символов; ячейка xlsx вмещает не более 32 767, у CSV и TSV такого предела нет"},
        {Language::English, umlauts, "xlsx", ""},
        {Language::English, std::string(40'112, 'x'), "csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        TempDir dir;
        AppState state;
        state.language = c.language;
        state.template_.path = "vorlage.xlsx";
        state.template_.headers = {"Artikelnr", "Beschreibung"};
        const ColumnMapping mapping = {{"Artikelnr", {0}}, {"Beschreibung", {1}}};
        state.sources.push_back(
            source("in/a.xlsx", TextTable{{"A1", "kurz"}, {"", "ohne Nummer"}, {"A3", "x"}}, mapping));
        // A different header row in the first source exposes a mix-up of the two: with this offset
        // the long cell would be reported in row 8 instead of row 4.
        state.sources[0].sheet().header_row = 4;
        state.sources.push_back(
            source("in/b.csv", TextTable{{"B1", "kurz"}, {"", "ohne"}, {"B3", c.cell}}, mapping));
        FakeFileDialogs dialogs;
        dialogs.save_answers = {dir.file("out." + c.extension)};
        const TransformOutcome outcome = run_transform(state, dialogs, data_paths_in(dir.path()));
        if (c.status.empty()) {
            EXPECT_EQ(outcome, TransformOutcome::written) << state.status_message;
            EXPECT_TRUE(fs::exists(dir.file("out." + c.extension)));
            continue;
        }
        EXPECT_EQ(outcome, TransformOutcome::failed);
        EXPECT_EQ(state.status_message, c.status);
        // Status and log begin with different prefixes, so they are compared from the writer's
        // message onward.
        EXPECT_EQ(state.log_lines.back().substr(state.log_lines.back().find("Failed")),
                  c.status.substr(c.status.find("Failed")));
        EXPECT_FALSE(fs::exists(dir.file("out.xlsx")));
    }
}

TEST(RunTransform, RefusesADestinationThatIsOneOfItsInputs) {
    TempDir dir;
    korvalen::testing::ChangeDir cwd(dir.path());  // the sources' paths are relative
    const DataPaths paths = data_paths_in(dir.path());
    fs::create_directory(dir.file("in"));
    // The content of each input is its own name, so an overwritten file can be recognised at the
    // end of the cases.
    for (const char* name : {"vorlage.xlsx", "in/lieferant a.xlsx", "in/b.xlsx"}) dir.write(name, name);
    // Windows lets only administrators and developer mode create symbolic links; Wine cannot.
    std::error_code no_link;
    // The overload with an error code does not throw where links are not allowed; the case that
    // needs the link is then left out and the output says so.
    fs::create_symlink(dir.file("in/b.xlsx"), dir.file("link.csv"), no_link);
    fs::create_hard_link(dir.file("vorlage.xlsx"), dir.file("hard.xlsx"));
    AppState state = two_sources(Language::English);
    struct Case {
        fs::path destination;
        std::string input;
        bool symlink = false;
    };
    // Different spellings of the same files: relative, absolute, through "..", through a symbolic
    // link and through a hard link. Comparing path strings would miss most of these, and the
    // link's .csv extension must not hide an xlsx input either. The message names the input and
    // not the name that was chosen.
    const Case cases[] = {
        {"vorlage.xlsx", "vorlage.xlsx"},
        {dir.file("in/b.xlsx"), "b.xlsx"},
        {"in/../in/lieferant a.xlsx", "lieferant a.xlsx"},
        {"link.csv", "b.xlsx", true},
        {dir.file("hard.xlsx"), "vorlage.xlsx"},
    };
    if (no_link) std::cout << "the symbolic link case is left out: " << no_link.message() << "\n";
    for (const Case& c : cases) {
        if (c.symlink && no_link) continue;
        FakeFileDialogs dialogs;
        dialogs.save_answers = {c.destination};
        run_transform(state, dialogs, paths);
        const std::string error = "the chosen file is one of the input files (" + c.input + "); choose another name";
        EXPECT_EQ(state.status_message, "❌ Error saving: " + error) << c.destination;
        EXPECT_EQ(state.log_lines.back(), "❌ Error saving: " + error);
    }
    for (const char* name : {"vorlage.xlsx", "in/lieferant a.xlsx", "in/b.xlsx"}) EXPECT_EQ(dir.read(name), name);
    // A refused export counts as a failure, so the mapping is remembered neither in memory nor on
    // disk.
    EXPECT_TRUE(state.mapping_cache.templates.empty());
    EXPECT_FALSE(fs::exists(dir.file("mapping_cache.json")));

    // A pipe would block the writer until someone reads it, a folder cannot be written; the
    // command line may write to both, its user names them on purpose.
    std::vector<fs::path> not_files = {dir.file("in")};
    // The pipe joins the cases just where the system can make one; the folder is tested in any
    // event.
    if (korvalen::testing::make_fifo(dir.file("pipe.csv"))) not_files.push_back(dir.file("pipe.csv"));
    for (const fs::path& destination : not_files) {
        FakeFileDialogs dialogs;
        dialogs.save_answers = {destination};
        EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::failed);
        EXPECT_EQ(state.status_message, "❌ Error saving: the chosen file is not a regular file (" +
                                            display_file_name(destination) + "); choose another name");
    }

    FakeFileDialogs dialogs;  // a new file beside the inputs is fine
    // The check is about the file itself, so sharing a folder with the inputs is no reason to
    // refuse.
    dialogs.save_answers = {dir.file("in/c.xlsx")};
    run_transform(state, dialogs, paths);
    EXPECT_EQ(state.log_lines.back(), "✅ Export successfully completed.");
}

TEST(RunTransform, AnUnusableCacheKeptAsBakIsLoggedOnce) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    // JSON cut off in the middle, which cannot be parsed. The backup must hold exactly these
    // bytes, so nothing of the user's file is lost.
    dir.write("mapping_cache.json", "{\"templates\": {");
    AppState state = two_sources(Language::German);
    FakeFileDialogs dialogs;
    dialogs.save_answers = {dir.file("out.csv"), dir.file("out.csv")};
    run_transform(state, dialogs, paths);
    EXPECT_EQ(dir.read("mapping_cache.json.bak"), "{\"templates\": {");
    ASSERT_GE(state.log_lines.size(), 2u);
    // The note about the cache comes after the completion line, because the mapping is saved once
    // the export has been written.
    EXPECT_EQ(state.log_lines.end()[-2], "✅ Export erfolgreich abgeschlossen.");
    EXPECT_EQ(state.log_lines.back(),
              "⚠ mapping_cache.json war nicht lesbar; die Datei wurde als mapping_cache.json.bak aufbewahrt "
              "und ersetzt.");
    // The ⚠ here comes from the two skipped rows; the trouble with the cache shows in the log
    // alone.
    EXPECT_EQ(state.status_message, "⚠ Export OK: 3 Zeilen (2 übersprungen)");

    run_transform(state, dialogs, paths);  // the file is usable now
    EXPECT_EQ(state.log_lines.back(), "✅ Export erfolgreich abgeschlossen.");
}

// The export is written, the mapping is not: one log line says so and why, in the user's
// language; the status line is the export's, and the mapping stays in memory for the next export.
TEST(RunTransform, ACacheThatCannotBeWrittenAddsOneLogLine) {
    TempDir dir;
    DataPaths paths = data_paths_in(dir.path());
    // A plain file takes the name of the folder the cache path needs, so creating the cache below
    // it must fail while the export beside it succeeds.
    dir.write("data", "a file where the data folder should be");
    paths.mapping_cache = dir.file("data/mapping_cache.json");
    struct Case {
        Language language;
        std::string line_start;
    };
    const Case cases[] = {
        {Language::English,
         "⚠ The mapping was not remembered: mapping_cache.json could not be written (cannot "},
        {Language::German,
         "⚠ Die Zuordnung wurde nicht gemerkt: mapping_cache.json konnte nicht geschrieben werden (cannot "},
        {Language::Russian, "⚠ Сопоставление не запомнено: не удалось записать mapping_cache.json (cannot "},
    };
    for (const Case& c : cases) {
        AppState state = two_sources(c.language);
        // An entry that is already there shows that the new mapping is added to the cache in
        // memory and does not replace it, hence the two templates expected below.
        state.mapping_cache.templates["earlier"] = {"e.xlsx", {"E"}, "t", {}, {}, {}};
        FakeFileDialogs dialogs;
        dialogs.save_answers = {dir.file("out.csv")};
        EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::written);
        ASSERT_GE(state.log_lines.size(), 2u);
        EXPECT_EQ(state.log_lines.end()[-2], texts_for(c.language).export_completed);
        // rfind with position 0 can match just at the start, so this tests for a prefix. The
        // system's reason differs between platforms and is checked separately at the end of the
        // line.
        EXPECT_EQ(state.log_lines.back().rfind(c.line_start, 0), 0u) << state.log_lines.back();
        EXPECT_TRUE(state.log_lines.back().ends_with(
                        "mapping_cache.json: " + std::string(std::strerror(ENOTDIR)) + ").") ||
                    state.log_lines.back().ends_with(
                        "mapping_cache.json: " + std::string(std::strerror(ENOENT)) + ")."))
            << state.log_lines.back();  // the system's reason; Windows sees no such path
        EXPECT_EQ(state.status_message, fill(texts_for(c.language).export_ok_warning, {"3", "2"}));
        EXPECT_EQ(state.mapping_cache.templates.size(), 2u);
        EXPECT_NE(find_template(state.mapping_cache, state.template_.headers), nullptr);
    }

    // Written again: no such line.
    AppState state = two_sources(Language::English);
    FakeFileDialogs dialogs;
    dialogs.save_answers = {dir.file("out.csv")};
    // The usual paths put the cache directly into the temporary folder, where it can be written,
    // so the completion line is the last one again.
    run_transform(state, dialogs, data_paths_in(dir.path()));
    EXPECT_EQ(state.log_lines.back(), "✅ Export successfully completed.");
}

TEST(RunTransform, RemembersTheFirstSourcesMappingAfterASuccessfulExportOnly) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state = two_sources(Language::German);
    // Remembered mappings hold header names and not column numbers, so the layouts need headers
    // here. The two sets differ, which tells whose mapping was stored.
    state.sources[0].layout().headers = {"Nr", "Bez", "VK"};
    state.sources[1].layout().headers = {"Preis", "Artikel", "Name", "Zusatz"};
    FakeFileDialogs dialogs;
    // The empty answer is a cancelled dialog and the second one a write that fails; neither run
    // may touch the cache.
    dialogs.save_answers = {std::nullopt, dir.file("missing/out.csv")};
    state.mapping_cache.templates["earlier"] = {"e.xlsx", {"E"}, "t", {}, {}, {}};
    EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::cancelled);
    EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::failed);
    EXPECT_EQ(state.mapping_cache.templates.size(), 1u) << "the cache in memory outlives a failed export";
    state.mapping_cache.templates.clear();
    EXPECT_FALSE(fs::exists(dir.file("mapping_cache.json")));

    // Without a template path the export still runs, but there is no template file to remember the
    // mapping for, so the cache stays empty.
    state.template_.path.reset();
    dialogs.save_answers = {dir.file("out.csv")};
    run_transform(state, dialogs, paths);
    EXPECT_TRUE(state.mapping_cache.templates.empty());

    state.template_.path = "vorlage.xlsx";
    dialogs.save_answers = {dir.file("out.csv")};
    EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::written);
    const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers);
    ASSERT_NE(remembered, nullptr);
    // The first source maps Artikelnr to column 0, whose header is "Nr", and so on. The second
    // source would have given "Artikel" for the same column.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Artikelnr", {"Nr"}}, {"Name", {"Bez"}}, {"Preis", {"VK"}}};
    EXPECT_EQ(remembered->mappings, expected);
    // The file must read back as what memory holds, so the next start of the program sees the same
    // mappings.
    EXPECT_EQ(load_mapping_cache(dir.file("mapping_cache.json")).templates, state.mapping_cache.templates);
}

// The roles a user switches: used by the export, kept while the template stays, remembered with
// its mapping, and back in force when the template is loaded again.
TEST(RunTransform, RolesTheUserSwitchedAreUsedAndRememberedWithTheTemplate) {
    TempDir dir;
    const DataPaths paths = data_paths_in(dir.path());
    AppState state = two_sources(Language::English);
    // Artikelnr not required, Name a price: the rows without an article number are kept now.
    set_column_role(state, "Artikelnr", {false, false});
    set_column_role(state, "Name", {false, true});
    set_column_role(state, "Preis", {false, true});  // what "Preis" gives: no rule
    EXPECT_EQ(state.column_rules, (ColumnRules{{"Artikelnr", {false, false}}, {"Name", {false, true}}}));
    EXPECT_EQ(template_roles(state), (std::vector<ColumnRole>{{false, false}, {false, true}, {false, true}}));
    set_column_role(state, "Menge", {true, true});  // not a column of the template: nothing
    EXPECT_EQ(state.column_rules.size(), 2u);

    FakeFileDialogs dialogs;
    dialogs.save_answers.push_back(dir.file("out.csv"));
    ASSERT_EQ(run_transform(state, dialogs, paths), TransformOutcome::written);
    // Both rows without an article number appear now, with an empty first field. Name is treated
    // as a price, but "Schraube" and the others are not numbers and pass through unchanged.
    EXPECT_EQ(dir.read("out.csv"), kBom +
                                       "Artikelnr,Name,Preis\n"
                                       "A1,Schraube,\"1,50\"\n"
                                       ",Mutter,\"2,00\"\n"
                                       "A3,,x\n"
                                       "B1,Nagel M6,\"3,00\"\n"
                                       ",Dübel,\"4,00\"\n");
    EXPECT_EQ(state.status_message, "✅ Export OK: 5 rows (0 skipped)");
    const std::string cache = dir.read("mapping_cache.json");
    // The mappings are empty because two_sources() sets no layout headers, so there are no names
    // to remember. The switched roles are saved all the same.
    EXPECT_NE(cache.find("      \"mappings\": {},\n"
                         "      \"column_rules\": {\n"
                         "        \"Artikelnr\": {\n"
                         "          \"required\": false,\n"
                         "          \"price\": false\n"
                         "        },\n"
                         "        \"Name\": {\n"
                         "          \"required\": false,\n"
                         "          \"price\": true\n"
                         "        }\n"
                         "      }\n"
                         "    }\n"),
              std::string::npos)
        << cache;

    // A new run: the rules come with the remembered template, not with another one.
    AppState next;
    next.mapping_cache = load_mapping_cache(paths.mapping_cache);
    const std::string other = dir.file("andere.csv").string();
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before load_template reads it.
    std::ofstream(other) << "Menge;Notiz\n1;x\n";
    // Another file name and type than the exported "vorlage.xlsx", but the same headers: the
    // remembered rules are found by the headers and not by the path.
    const std::string same = dir.file("vorlage.csv").string();
    std::ofstream(same) << "Artikelnr;Name;Preis\n";
    ASSERT_TRUE(load_template(next, other));
    EXPECT_TRUE(next.column_rules.empty());
    ASSERT_TRUE(load_template(next, same));
    EXPECT_EQ(next.column_rules, state.column_rules);
    // Switched back to what the name gives: no rule any more.
    set_column_role(next, "Artikelnr", {true, false});
    EXPECT_EQ(next.column_rules, (ColumnRules{{"Name", {false, true}}}));
    // Loading the same template again keeps a change not yet exported.
    ASSERT_TRUE(load_template(next, same));
    EXPECT_EQ(next.column_rules, (ColumnRules{{"Name", {false, true}}}));
}

TEST(ContentList, BracketFormWithEscapes) {
    struct Case {
        std::vector<std::string> content;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{"Schraube", "M6"}, R"(["Schraube", "M6"])"},
        {{" a b "}, R"([" a b "])"},
        {{"back\\slash \"quoted\""}, R"(["back\\slash \"quoted\""])"},
        {{std::string("\0\t\r\n", 4)}, R"(["\0\t\r\n"])"},
        {{"\x01\x7f\xC2\xA0\xE2\x80\x8B\xE2\x80\xA8"}, R"(["\u{1}\u{7f}\u{a0}\u{200b}\u{2028}"])"},
        {{"äöü €", "😀", "'"}, R"(["äöü €", "😀", "'"])"},
        {{"\xFF"}, "[\"\xEF\xBF\xBD\"]"},  // invalid UTF-8 shows as the replacement character
    };
    for (const Case& c : cases) EXPECT_EQ(content_list(c.content), c.expected) << c.expected;
}

TEST(RunTransform, SkipLineForTheThirdDataRow) {
    AppState state;
    state.language = Language::English;
    state.template_.headers = {"Artikelnr", "Bezeichnung", "Größe"};
    // The empty size in the first two rows is no reason to skip them, since just the article
    // number is required. The third data row stands in sheet row 4 below the header in row 1.
    state.sources.push_back(source("lager.xlsx",
                                   TextTable{{"1", "a", ""}, {"2", "b", ""}, {"", "Schraube", "M6"}},
                                   {{"Artikelnr", {0}}, {"Bezeichnung", {1}}, {"Größe", {2}}}));
    FakeFileDialogs dialogs;
    TempDir dir;
    // No save answer is queued, so the run is cancelled and the skipped row remains the last line
    // of the log.
    EXPECT_EQ(run_transform(state, dialogs, data_paths_in(dir.path())), TransformOutcome::cancelled);
    EXPECT_EQ(state.log_lines.back(),
              R"(⚠ Row 4: Skipped. Missing fields: [Artikelnr]. Content: ["Schraube", "M6"])");
}

// Below a title block the header stands in sheet row 5: a skipped row is named as the
// spreadsheet program numbers it, not by its place under the header.
TEST(RunTransform, SkipLinesNameTheSheetRowBelowATitleBlock) {
    TempDir dir;
    // The empty third row counts as a sheet row too. A real file is written because finding the
    // header below the title lines is part of load_sources and cannot be tested with source().
    dir.write("lieferant.xlsx",
              testing::text_workbook({{"Preise", {{"Preisliste 2026"},
                                                  {"Muster GmbH, Hauptstr. 1"},
                                                  {},
                                                  {"Stand: 01.03.2026"},
                                                  {"Artikelnr", "Bezeichnung", "Preis"},
                                                  {"A1", "Schraube", "0,10"},
                                                  {"", "Mutter", "0,05"}}}}));
    AppState state;
    state.language = Language::English;
    const fs::path paths[] = {dir.file("lieferant.xlsx")};
    ASSERT_TRUE(load_sources(state, paths).empty());
    // header_row is zero-based, so 4 means sheet row 5. The first data row is then row 6 and the
    // skipped second one row 7.
    ASSERT_EQ(state.sources.at(0).sheet().header_row, 4u);
    state.template_.headers = {"Artikelnr", "Bezeichnung"};  // the price is left out
    // The price column has no place in the mapping, yet "0,05" appears in the skip line: the
    // content is taken from the source row and not from the mapped columns.
    state.sources[0].layout().mapping = {{"Artikelnr", {0}}, {"Bezeichnung", {1}}};
    FakeFileDialogs dialogs;
    EXPECT_EQ(run_transform(state, dialogs, data_paths_in(dir.path())), TransformOutcome::cancelled);
    EXPECT_EQ(state.log_lines.back(), R"(⚠ Row 7: Skipped. Missing fields: [Artikelnr]. Content: ["Mutter", "0,05"])");
}

}  // namespace
}  // namespace korvalen
