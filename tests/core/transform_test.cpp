#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>

#include "core/export/export.hpp"
#include "core/export/sinks.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

MappingEntry entry(std::string target, std::vector<Slot> slots) {
    return {std::move(target), std::move(slots)};
}

// The roles the template's column names give, as a run takes them.
std::vector<ColumnRole> roles_of(const ColumnMapping& mapping) {
    std::vector<std::string> headers;
    for (const MappingEntry& e : mapping) headers.push_back(e.target);
    return column_roles(headers);
}

// Runs one source with its header in the sheet's first row through the transformation and gives
// its rows and skip records.
TransformOutput transform(const TextTable& rows, const ColumnMapping& mapping) {
    TransformOutput out;
    transform_source(rows, mapping, roles_of(mapping), 2, out);
    return out;
}

TEST(MergeValue, JoinsNonBlankCellsInSlotOrderUntrimmed) {
    struct Case {
        std::vector<std::string> cells;
        std::vector<Slot> slots;
        std::string expected;
    };
    const Case cases[] = {
        {{" A ", "B"}, {0, 1}, " A  B"},
        {{"", "  ", "x"}, {0, 1, 2}, "x"},
        {{"a", "b"}, {1, 0}, "b a"},
        {{"a", "b"}, {std::nullopt, 1}, "b"},
        {{"a", "b"}, {std::nullopt}, ""},
        {{"a"}, {0, 7}, "a"},                           // beyond the row: empty
        {{"\xC2\xA0", "y", "\t"}, {0, 1, 2}, "y"},      // no-break space and tab are blank
        {{"\xE2\x80\x83z\n"}, {0}, "\xE2\x80\x83z\n"},  // kept whole, em space and all
        {{"a"}, {0, 0}, "a a"},
        {{"", ""}, {0, 1}, ""},
    };
    for (const Case& c : cases) {
        TextTable rows = TextTable::from_rows({c.cells});
        EXPECT_EQ(merge_value(rows[0], entry("T", c.slots)), c.expected) << c.expected;
    }
}

TEST(TransformSource, HeaderWordsDecideRequiredAndPriceColumns) {
    struct Case {
        std::string header;
        std::string cell;
        std::optional<std::string> output;  // nothing: the row is skipped
    };
    const Case cases[] = {
        {"Artikelnummer", "", std::nullopt},
        {"Artikelnummer", "4711", "4711"},
        {"Menge", "", ""},
        {"Menge", "1,5", "1,5"},
        {"VK-Preis", "1,5", "1,50"},
        {"VK-Preis", "", ""},
        {"Nettogewicht", "1,5 kg", "1,5 kg"},  // a price column, but "kg" is no currency
        {"Artikelpreis", "", std::nullopt},
        {"Artikelpreis", "12", "12,00"},
        {"Notiz", " ", std::nullopt},  // "no" inside a word counts
        {"SKU", "", std::nullopt},     // lower-cased before the search
        {"ITEM", "", std::nullopt},
        {"Einkaufskosten", "3", "3,00"},
        {"FOB", "2,5", "2,50"},
        {"Cost", "1", "1,00"},
        {"Beschreibung", "12,5", "12,5"},
        {"ЦЕНА Price", "7", "7,00"},
    };
    for (const Case& c : cases) {
        TransformOutput out = transform(TextTable{{c.cell}}, {entry(c.header, {0})});
        if (c.output) {
            ASSERT_EQ(out.rows.row_count(), 1u) << c.header << " / " << c.cell;
            EXPECT_EQ(out.rows[0].to_strings(), std::vector<std::string>{*c.output}) << c.header;
        } else {
            EXPECT_EQ(out.rows.row_count(), 0u) << c.header << " / " << c.cell;
            ASSERT_EQ(out.skipped.size(), 1u) << c.header;
            EXPECT_EQ(out.skipped[0].missing_fields, std::vector<std::string>{c.header});
        }
    }
}

// The transformation follows the roles it is given, whatever the column names would say.
TEST(TransformSource, RolesComeFromTheCaller) {
    EXPECT_EQ(column_role("Notiz"), (ColumnRole{true, false}));
    EXPECT_EQ(column_roles({"Artikelpreis", "Menge", "Netto EK"}),
              (std::vector<ColumnRole>{{true, true}, {false, false}, {false, true}}));

    const ColumnMapping mapping = {entry("Notiz", {0}), entry("Gewicht", {1}), entry("Preis", {2})};
    const std::vector<ColumnRole> roles = {{false, false}, {false, true}, {true, false}};
    TransformOutput out;
    transform_source(TextTable{{"", "1,5", "12,5"}, {"", "2", ""}}, mapping, roles, 2, out);
    EXPECT_EQ(out.rows.to_rows(), (std::vector<std::vector<std::string>>{{"", "1,50", "12,5"}}));
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_EQ(out.skipped[0].missing_fields, std::vector<std::string>{"Preis"});
}

TEST(ColumnRoles, RulesOverTheNamesAndTheWordThatGaveARole) {
    const ColumnRules rules = {{"Notiz", {false, false}}, {"Menge", {true, true}}};
    EXPECT_EQ(column_roles({"Notiz", "Menge", "Netto EK", "Notiz"}, rules),
              (std::vector<ColumnRole>{{false, false}, {true, true}, {false, true}, {false, false}}));
    struct Case {
        std::string header;
        std::string_view required, price;
    };
    const Case cases[] = {
        {"Notiz", "no", ""},        {"Projekt", "", "ek"},   {"Artikelpreis", "art", "preis"},
        {"SKU Netto VK", "sku", "vk"}, {"Menge", "", ""},     {"ITEM PRICE", "item", "price"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(role_keyword(c.header, false), c.required) << c.header;
        EXPECT_EQ(role_keyword(c.header, true), c.price) << c.header;
    }
}

// The preview's rows as exported: prices decided by every row of the file, not only those shown,
// and a skipped row's missing columns.
TEST(ExportedRows, TheFirstRowsAsTheExportWritesThem) {
    const ColumnMapping mapping = {entry("Nr", {0}), entry("Preis", {1})};
    const std::vector<ColumnRole> roles = {{true, false}, {false, true}};
    std::vector<std::vector<std::string>> rows = {{"1", "1.299"}, {"", "5"}, {"3", "ca. 12"}};
    for (int i = 0; i < 20; ++i) rows.push_back({"x", "2,50"});  // a decimal comma far below
    const ExportedRows got = exported_rows(TextTable::from_rows(rows), mapping, roles, 3);
    EXPECT_EQ(got.cells, (std::vector<std::vector<std::string>>{{"1", "1299,00"}, {"", "5"}, {"3", "ca. 12"}}));
    EXPECT_EQ(got.missing, (std::vector<std::vector<std::string>>{{}, {"Nr"}, {}}));
    EXPECT_TRUE(exported_rows(TextTable::from_rows(rows), mapping, roles, 0).cells.empty());
    EXPECT_EQ(exported_rows(TextTable::from_rows({{"7", "1.299"}}), mapping, roles, 10).cells,
              (std::vector<std::vector<std::string>>{{"7", "1,30"}}));
}

// One value alone in its column: no other value to decide a lone separator.
TEST(TransformSource, PriceNormalisation) {
    struct Case {
        std::vector<std::string> cells;  // merged into the price column
        std::string expected;
    };
    const std::string many_zeros(400, '0');
    const Case cases[] = {
        {{"12,5"}, "12,50"},
        {{"€ 12,50"}, "12,50"},
        {{"1.299"}, "1,30"},
        {{"-3"}, "-3,00"},
        {{"1.234,56"}, "1234,56"},
        {{"12,345.67"}, "12345,67"},
        {{"n/a"}, "n/a"},
        {{"1e3"}, "1e3"},
        {{"--5"}, "--5"},
        {{"5-"}, "5-"},
        {{"-"}, "-"},
        {{"."}, "."},
        {{"€"}, "€"},
        {{".5"}, "0,50"},
        {{"5."}, "5,00"},
        {{"-,5"}, "-0,50"},
        {{"1 234,5 EUR"}, "1234,50"},
        {{"0"}, "0,00"},
        {{"12", "50"}, "12 50"},  // merged with a space, which cannot group "50"
        {{"12", "500"}, "12500,00"},  // but it groups "500"
        {{"", "  "}, ""},             // blank cells give the empty text
        {{" ", "7,1"}, "7,10"},
        {{"0.125"}, "0,12"},  // the tie goes the way to_chars takes it, as it always did
        {{"1" + many_zeros}, "1" + many_zeros},  // beyond a double: left alone
        {{"0," + many_zeros + "1"}, "0,00"},     // below a double: zero
        {{"-0," + many_zeros + "1"}, "-0,00"},
        {{"99999999999999999999,999"}, "100000000000000000000,00"},
    };
    for (const Case& c : cases) {
        std::vector<Slot> slots;
        for (std::size_t i = 0; i < c.cells.size(); ++i) slots.push_back(i);
        TransformOutput out = transform(TextTable::from_rows({c.cells}), {entry("Preis", slots)});
        ASSERT_EQ(out.rows.row_count(), 1u);
        EXPECT_EQ(out.rows[0][0], c.expected) << c.cells[0];
    }
}

// A price column's values as one source file holds them, one per row, and what the export makes
// of each; a lone separator the other values cannot decide is counted with its first example.
TEST(TransformSource, PriceReadingDecidedByTheWholeColumn) {
    struct Note {
        std::size_t count;
        std::string example;
    };
    struct Case {
        std::vector<std::string> column;
        std::vector<std::string> expected;
        std::optional<Note> note = std::nullopt;
    };
    const Case cases[] = {
        // The sample job's German list: its decimal commas make "1.299" a thousand.
        {{"79,90", "19,9", "1.299"}, {"79,90", "19,90", "1299,00"}},
        // Anything but the amount, signs, codes and separators: not a price.
        {{"ca. 12", "12,50"}, {"ca. 12", "12,50"}},
        {{"1e3", "2,5"}, {"1e3", "2,50"}},
        {{"P-2024/07", "2,5"}, {"P-2024/07", "2,50"}},
        {{"n/a", "12 kg", "EUR12", "12 EURO", "12 €uro"}, {"n/a", "12 kg", "EUR12", "12 EURO", "12 €uro"}},
        {{"--5", "- 5", "5-", "-€-5"}, {"--5", "- 5", "5-", "-€-5"}},
        // Currency signs attached or apart, codes and words as tokens of their own, any case.
        {{"2.500 €", "3,50"}, {"2500,00", "3,50"}},
        {{"€1.299", "1.299€", "€ 12,50"}, {"1299,00", "1299,00", "12,50"}},
        {{"EUR 12,50", "12,50 eur", "USD 3", "3 Chf", "GBP 4", "£4", "¥ 5", "RUB 6", "6 cny"},
         {"12,50", "12,50", "3,00", "3,00", "4,00", "4,00", "5,00", "6,00", "6,00"}},
        {{"7 руб", "7 РУБ.", "7,5 р.", "₽ 8", "8₽"}, {"7,00", "7,00", "7,50", "8,00", "8,00"}},
        // One minus, "-" or "−", before the number or its sign.
        {{"-3", "−3,5", "-€ 4", "€ -4", "-4 €"}, {"-3,00", "-3,50", "-4,00", "-4,00", "-4,00"}},
        // Both kinds: the last is the decimal mark.
        {{"1.234,56", "12,345.67", "1.000.000,00"}, {"1234,56", "12345,67", "1000000,00"}},
        {{"1.234,5,6", "1,2.34.5"}, {"1.234,5,6", "1,2.34.5"}},
        // One kind several times groups; groups hold three digits after one to three.
        {{"1.234.567", "1.2.3", "1234.567.890", "0.123.456"}, {"1234567,00", "1.2.3", "1234.567.890", "123456,00"}},
        {{"1 299", "1 2", "1\u00a0299,50", "1\u2009299", "1\u202f299", "12'345", "1\u2019299.50", "1 234 567"},
         {"1299,00", "1 2", "1299,50", "1299,00", "1299,00", "12345,00", "1299,50", "1234567,00"}},
        {{"1  299", "1 299 ", " 1 299", "1 ,5", "1 234,5 67", "1,5 000"},
         {"1  299", "1299,00", "1299,00", "1 ,5", "1 234,5 67", "1,5 000"}},
        // Evidence of a decimal comma decides both directions; so does evidence of a point.
        {{"1.299", "12,500", "79,90"}, {"1299,00", "12,50", "79,90"}},
        {{"1.299", "12,500", "12.5"}, {"1,30", "12500,00", "12,50"}},
        {{"12,500", "1,299.00"}, {"12500,00", "1299,00"}},
        {{"1.299", "1.234,56"}, {"1299,00", "1234,56"}},
        // A number cell comes as "7.25": a decimal point.
        {{"1.299", "7.25"}, {"1,30", "7,25"}},
        // Certain marks: a zero in front, four digits before, other than three after.
        {{"0,299", "1.299"}, {"0,30", "1299,00"}},
        {{"1234.567", "12,500"}, {"1234,57", "12500,00"}},
        {{"1.2999", "1,299"}, {"1,30", "1299,00"}},
        // No digit on one side: the decimal mark, but no evidence.
        {{"12.", ".5", "1.299"}, {"12,00", "0,50", "1,30"}, Note{1, "1.299"}},
        {{",5", "12,500"}, {"0,50", "12,50"}, Note{1, "12,500"}},
        // No evidence, or both kinds: the separator is the decimal mark, and the user is told.
        {{"1.299", "12,500", "1.299", "1 299"}, {"1,30", "12,50", "1,30", "1299,00"}, Note{3, "1.299"}},
        {{"2.500 €", "79,90", "12.5"}, {"2,50", "79,90", "12,50"}, Note{1, "2.500 €"}},
        {{"x", "12,500"}, {"x", "12,50"}, Note{1, "12,500"}},
        // Written with two decimals, a decimal comma and no groups.
        {{"12,5", "€ 12,50", "-3", ".5", "0,125", "0,135"}, {"12,50", "12,50", "-3,00", "0,50", "0,12", "0,14"}},
    };
    for (const Case& c : cases) {
        TextTable rows;
        for (const std::string& value : c.column) {
            rows.append_cell(value);
            rows.end_row();
        }
        TransformOutput out = transform(rows, {entry("Netto VK", {0})});
        std::vector<std::string> got;
        for (std::size_t r = 0; r < out.rows.row_count(); ++r) got.emplace_back(out.rows[r][0]);
        EXPECT_EQ(got, c.expected) << c.column[0];
        if (c.note) {
            ASSERT_EQ(out.price_notes.size(), 1u) << c.column[0];
            EXPECT_EQ(out.price_notes[0], (PriceNote{"Netto VK", c.note->count, c.note->example}));
        } else {
            EXPECT_TRUE(out.price_notes.empty()) << c.column[0];
        }
    }
}

// Skipped rows' values count as evidence, but only kept rows' values count as read by a guess;
// every price column has its own evidence and note.
TEST(TransformSource, PriceEvidenceTakesSkippedRowsNotesTakeKeptOnes) {
    TextTable rows = {
        {"", "79,90", "1.299"},   // skipped: no item number
        {"A1", "1.299", "1.299"},
        {"A2", "", "12,500"},
        {"", "", "5.000"},        // skipped: its guess is not counted
    };
    TransformOutput out = transform(rows, {entry("Nr.", {0}), entry("Netto EK", {1}), entry("Netto VK", {2})});
    EXPECT_EQ(out.rows.to_rows(),
              (std::vector<std::vector<std::string>>{{"A1", "1299,00", "1,30"}, {"A2", "", "12,50"}}));
    EXPECT_EQ(out.price_notes, (std::vector<PriceNote>{{"Netto VK", 2, "1.299"}}));
    EXPECT_EQ(out.skipped.size(), 2u);
}

TEST(TransformSource, SkipRecordsNameRowFieldsAndContent) {
    TextTable rows = {
        {"A1", "Schraube", "L1", "", ""},                 // row 2: kept
        {"", " Mutter ", "", "\tM6", "verzinkt", "rot"},  // row 3: content from the whole row, untrimmed
        {" ", "", "", "", ""},                            // row 4: nothing to show
        {"A4", "", "L4"},                                 // row 5: kept
        {"", "Nagel"},                                    // row 6: short row
        {"A6", "Dübel", ""},                              // row 7: only the second field missing
    };
    ColumnMapping mapping = {entry("Artikelnr", {0}), entry("Name", {1}), entry("Lieferant-Nr", {2})};
    TransformOutput out = transform(rows, mapping);
    EXPECT_EQ(out.rows.to_rows(),
              (std::vector<std::vector<std::string>>{{"A1", "Schraube", "L1"}, {"A4", "", "L4"}}));
    const std::vector<SkippedRow> expected = {
        {3, {"Artikelnr", "Lieferant-Nr"}, {" Mutter ", "\tM6", "verzinkt"}},
        {4, {"Artikelnr", "Lieferant-Nr"}, {}},
        {6, {"Artikelnr", "Lieferant-Nr"}, {"Nagel"}},
        {7, {"Lieferant-Nr"}, {"A6", "Dübel"}},
    };
    EXPECT_EQ(out.skipped, expected);
}

// Appends one source's results to out, with the roles of its column names.
void transform_into(TransformOutput& out, const TextTable& rows, const ColumnMapping& mapping) {
    transform_source(rows, mapping, roles_of(mapping), 2, out);
}

TEST(TransformSource, RequiredColumnsAndSourcesSharingOneOutput) {
    TransformOutput out;
    // An unmapped required column loses every row of that source.
    transform_into(out, TextTable{{"a", "1"}, {"b", "2"}}, {entry("SKU", {std::nullopt}), entry("Menge", {1})});
    EXPECT_EQ(out.rows.row_count(), 0u);
    ASSERT_EQ(out.skipped.size(), 2u);
    EXPECT_EQ(out.skipped[1].row_number, 3u);

    // One non-blank cell among the merged ones makes a required column present;
    // without a required column an empty row is kept as empty texts.
    transform_into(out, TextTable{{"", " x "}, {"", ""}}, {entry("Art", {0, 1})});
    transform_into(out, TextTable{{"", ""}}, {entry("Menge", {0}), entry("Farbe", {1})});
    EXPECT_EQ(out.rows.to_rows(), (std::vector<std::vector<std::string>>{{" x "}, {"", ""}}));
    ASSERT_EQ(out.skipped.size(), 3u);
    EXPECT_EQ(out.skipped[2], (SkippedRow{3, {"Art"}, {}}));
}

// The caller knows where the rows start in the sheet: below a header in row 6 the first is row 7.
TEST(TransformSource, SkipRecordsCountFromTheFirstRowNumberGiven) {
    TransformOutput out;
    const std::vector<ColumnRole> roles = {{true, false}};
    transform_source(TextTable{{""}, {"A2"}, {"", "x"}}, {entry("Nr", {0})}, roles, 7, out);
    EXPECT_EQ(out.skipped, (std::vector<SkippedRow>{{7, {"Nr"}, {}}, {9, {"Nr"}, {"x"}}}));
}

// Rows streamed from a source into a file give the file the gathered table gives; a row the sink
// refuses ends the work there, and so does a cancel while the prices are read.
TEST(TransformSource, IntoAFileSinkAsThroughATable) {
    testing::TempDir dir;
    const TextTable rows = {{"A1", "1.299", "x;y"}, {"", "2"}, {"A3", "12,500", "\"q\""}, {"A4", "1.299"}};
    const ColumnMapping mapping = {entry("Nr", {0}), entry("Preis", {1}), entry("Text", {2})};
    const std::vector<std::string> headers = {"Nr", "Preis", "Text"};

    TransformOutput table;
    ASSERT_TRUE(transform_source(rows, mapping, roles_of(mapping), 2, table));
    ASSERT_TRUE(write_delimited(dir.file("table.csv"), headers, table.rows, ';'));
    TransformLog log;
    {
        std::unique_ptr<RowSink> sink = delimited_sink(dir.file("direct.csv"), ';');
        ASSERT_TRUE(sink->header(headers));
        ASSERT_TRUE(transform_source(rows, mapping, roles_of(mapping), 2, *sink, log));
        ASSERT_TRUE(sink->finish(nullptr));
    }
    EXPECT_EQ(dir.read("direct.csv"), dir.read("table.csv"));
    EXPECT_EQ(dir.read("direct.csv"),
              "\xEF\xBB\xBFNr;Preis;Text\nA1;1,30;\"x;y\"\nA3;12,50;\"\"\"q\"\"\"\nA4;1,30;\n");
    EXPECT_EQ(log.skipped, table.skipped);
    EXPECT_EQ(log.price_notes, table.price_notes);
    EXPECT_EQ(log.price_notes, (std::vector<PriceNote>{{"Preis", 3, "1.299"}}));
    TextTable copy;
    TableSink copy_sink(copy);
    ASSERT_TRUE(write_table(copy_sink, headers, table.rows));
    EXPECT_EQ(copy, table.rows);
    EXPECT_EQ(copy_sink.headers(), headers);

    const TextTable refused_rows = {{"A1"}, {"", "skipped"}, {std::string(40000, 'x')}, {""}};
    TransformLog refused_log;
    {
        std::unique_ptr<RowSink> sink = xlsx_sink(dir.file("refused.xlsx"));
        ASSERT_TRUE(sink->header(headers));
        const WriteResult refused =
            transform_source(refused_rows, mapping, roles_of(mapping), 2, *sink, refused_log);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), (WriteFailure{WriteStep::write_data_row,
                                                 lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED), 1}));
    }
    EXPECT_EQ(refused_log.skipped.size(), 1u) << "the row after the refused one is not reached";
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(dir.path()))
        files.push_back(file.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"direct.csv", "table.csv"})) << "nothing staged is left";

    Progress progress;
    progress.cancel();
    TableSink sink(table.rows);
    const WriteResult cancelled = transform_source(rows, mapping, roles_of(mapping), 2, sink, log, &progress);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(describe(cancelled.error()), kCancelledText);
    EXPECT_EQ(table.rows.row_count(), 3u);
}

}  // namespace
}  // namespace korvalen
