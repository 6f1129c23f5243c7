// The header row below a title block: one table of the layouts suppliers send, by the rule alone
// and through both readers; a header row chosen by hand.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.hpp"
#include "core/workbook/header_row.hpp"
#include "core/workbook/workbook.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen {
namespace {

using Rows = std::vector<std::vector<std::string_view>>;

// The rows are views of string literals, which live as long as the program. The expected header
// index counts from 0.
struct Case {
    const char* name;
    Rows rows;
    std::size_t header;
};

// Where no row stands out, the answer is 0 and the first row stays the header. "Liste | 2026"
// above three cells gives 0, because two cells may already be a header. The one-cell "Report" is
// passed over, and the four-cell row at index 1 wins against the narrower one below it.
const Case kCases[] = {
    {"title block of one-cell rows",
     {{"Прайс-лист"}, {"на 01.12.2026"}, {"Склад: Москва"}, {"Артикул", "Наименование", "Цена"}, {"A-1", "Шина", "1.299"}},
     3},
    {"title block with blank rows",
     {{"Preisliste 2026"}, {}, {"Hof Meier", "Dorfstr. 1"}, {"", "  "}, {"Art.-Nr.", "Bezeichnung", "Preis", "Einheit"},
      {"04711", "Kartoffeln", "2,50", "kg"}},
     4},
    {"first row already the header", {{"Nr.", "Name", "EAN"}, {"1", "Bolt", "4006381333931"}}, 0},
    {"header with a blank first cell and a merged name",
     {{"", "Наименование", "", "Цена", "Кол-во"}, {"1", "Шина", "R16", "5 400", "4"}},
     0},
    {"two-row header whose upper row names three columns: the upper row",
     {{"Артикул", "Наименование", "Цена"}, {"", "", "руб.", "коп."}, {"A-1", "Шина", "5400", "00"}},
     0},
    {"two-row header whose upper row groups columns: the lower row",
     {{"", "Preise"}, {"Nr.", "Name", "EK", "VK"}, {"1", "Bolt", "1,20", "2,40"}},
     1},
    {"no header-like row: the first row stays", {{"a", "b"}, {"c"}, {"d", "e"}}, 0},
    {"narrow header above wider data rows stays", {{"Code", "Name"}, {"1", "2", "3", "4"}, {"5", "6", "7", "8"}}, 0},
    {"numbers in the candidate: data, not a header", {{"Stand: Dezember"}, {"1", "2", "3"}, {"4", "5", "6"}}, 0},
    {"a two-cell row above a three-cell header is not plainly a title", {{"Liste", "2026"}, {"A", "B", "C"}}, 0},
    {"a wider row above the header", {{"Report"}, {"x", "y", "z", "w"}, {"A", "B", "C"}}, 1},
    {"only blank cells", {{"", " "}}, 0},
    {"empty sheet", {}, 0},
};

// The rows as a CSV file and as an xlsx sheet (a blank text there is a missing cell, as in the
// merged cells of a title block).
std::string csv_of(const Rows& rows) {
    // Nothing is quoted, which works because no text in the table holds a semicolon, a quote or a
    // line break. A row without cells becomes an empty line, so the rows below keep their index.
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) out += (i ? ";" : "") + std::string(row[i]);
        out += "\r\n";
    }
    return out;
}
std::string xlsx_of(const Rows& rows) {
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : rows) texts.emplace_back(row.begin(), row.end());
    return testing::text_workbook({{"S", texts}});
}

TEST(HeaderRow, TitleBlocksAndHeaders) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_header_row(c.rows), c.header);
        // The empty table has no header to compare, and c.rows[c.header] below would read past its
        // end.
        if (c.rows.empty()) continue;
        for (const std::string& file : {csv_of(c.rows), xlsx_of(c.rows)}) {
            auto read = testing::read_sheet_of(testing::bytes_of(file));
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->header_row, c.header);
            // The header row's texts in the rectangle from it down; the rows above are no data.
            auto values = [](const auto& cells) {
                std::vector<std::string> out;
                for (std::string_view text : cells)
                    if (!is_blank(text)) out.emplace_back(text);
                return out;
            };
            // Blank texts are left out on both sides, because the reader fills the headers to the
            // width of the rectangle: three names over rows of four columns come back with an
            // empty fourth.
            EXPECT_EQ(values(read->headers), values(c.rows[c.header]));
            // In the title block with blank rows, six rows with the header at 4 leave 6 - 4 - 1 =
            // 1 data row.
            EXPECT_EQ(read->rows.row_count(), c.rows.size() - c.header - 1);
        }
    }
}

TEST(HeaderRow, ChosenRowOrFirstRowInsteadOfTheRule) {
    // Values from sheet row 3 (0-based 2) to 7; the title stands over columns A to F, the table A to C.
    const std::string xlsx = testing::text_workbook({{"Preise", {{}, {}, {"", "", "", "", "", "Hof Meier"}, {"Preisliste"}, {},
                                                                 {"Art.-Nr.", "Name", "Preis"}, {"04711", "Kartoffeln", "2,50"},
                                                                 {"04712", "Zwiebeln", "1.299"}}}});
    // header_row counts sheet rows from 0, including empty ones above the values, while the
    // messages count from 1: choosing 1 is reported as row 2. The width follows the rectangle from
    // the chosen row down, so row 2 with its text in column F gives six headers and row 3 only
    // three. A non-empty error marks a case that must fail.
    struct Case {
        const char* name;
        HeaderChoice choice;
        std::uint32_t header_row;
        std::vector<std::string> headers;
        std::size_t rows;
        std::string error;
    } cases[] = {
        {"the rule", {}, 5, {"Art.-Nr.", "Name", "Preis"}, 2, ""},
        {"the first row of the rectangle", HeaderChoice::first_row(), 2, {"", "", "", "", "", "Hof Meier"}, 5, ""},
        {"a row chosen by hand", HeaderChoice::at(3), 3, {"Preisliste", "", ""}, 4, ""},
        {"an empty row chosen: blank headers over the rows below", HeaderChoice::at(4), 4, {"", "", ""}, 3, ""},
        {"the last row", HeaderChoice::at(7), 7, {"04712", "Zwiebeln", "1.299"}, 0, ""},
        {"above the first value", HeaderChoice::at(1), 0, {}, 0,
         "Sheet 'Preise' error: the header row lies outside the rows that hold values (row 2; values are in rows 3 to 8)"},
        {"below the last value", HeaderChoice::at(8), 0, {}, 0,
         "Sheet 'Preise' error: the header row lies outside the rows that hold values (row 9; values are in rows 3 to 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadLimits limits;
        limits.header = c.choice;
        auto read = testing::read_sheet_of(testing::bytes_of(xlsx), std::nullopt, limits);
        // Reading the header alone takes the same choice and must agree with the full read, in its
        // result and in its error text.
        auto header_only = testing::read_header_of(testing::bytes_of(xlsx), std::nullopt, limits);
        if (!c.error.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(describe(read.error()), c.error);
            ASSERT_FALSE(header_only);
            EXPECT_EQ(describe(header_only.error()), c.error);
            // A failing case has only placeholders for row, headers and count, so they are not
            // compared.
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->header_row, c.header_row);
        EXPECT_EQ(read->headers, c.headers);
        EXPECT_EQ(read->rows.row_count(), c.rows);
        ASSERT_TRUE(header_only) << header_only.error();
        EXPECT_EQ(header_only->header_row, c.header_row);
        EXPECT_EQ(header_only->headers, c.headers);
    }
}

TEST(HeaderRow, LooksOnlyAtTheFirstRows) {
    // Title rows fill all but the last of the kHeaderSearchRows rows, which puts the header at the
    // last index still looked at.
    Rows rows(kHeaderSearchRows - 1, std::vector<std::string_view>{"Title"});
    rows.push_back({"A", "B", "C"});
    EXPECT_EQ(find_header_row(rows), kHeaderSearchRows - 1);
    // One more row on top moves the header to index kHeaderSearchRows, and the rule falls back to
    // row 0.
    rows.insert(rows.begin(), std::vector<std::string_view>{"One more title line"});
    EXPECT_EQ(find_header_row(rows), 0u) << "the header stands beyond the rows looked at";
}

TEST(HeaderRow, NumbersAsSuppliersWriteThem) {
    // Points, spaces and apostrophes may group digits; a minus, leading zeros and a percent sign
    // are accepted too.
    for (std::string_view number : {"1.299", "79,90", "-5", "1 299,00", "04711", "12%", "1'299.50"})
        EXPECT_TRUE(reads_as_number(number)) << number;
    // Words, a currency sign, an exponent or a lone minus make it text, and so does an empty cell.
    for (std::string_view text : {"", "ca. 12", "EK", "2.500 €", "P-2024/07", "1e3", "-"})
        EXPECT_FALSE(reads_as_number(text)) << text;
}

}  // namespace
}  // namespace korvalen
