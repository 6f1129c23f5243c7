// The header row below a title block: one table of the layouts suppliers send.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/header_row.hpp"

namespace korvalen {
namespace {

using Rows = std::vector<std::vector<std::string_view>>;

struct Case {
    const char* name;
    Rows rows;
    std::size_t header;
};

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
    {"only blank cells", {{"", " "}, {}}, 0},
    {"empty sheet", {}, 0},
};

TEST(HeaderRow, TitleBlocksAndHeaders) {
    for (const Case& c : kCases) EXPECT_EQ(find_header_row(c.rows), c.header) << c.name;
}

TEST(HeaderRow, LooksOnlyAtTheFirstRows) {
    Rows rows(kHeaderSearchRows - 1, std::vector<std::string_view>{"Title"});
    rows.push_back({"A", "B", "C"});
    EXPECT_EQ(find_header_row(rows), kHeaderSearchRows - 1);
    rows.insert(rows.begin(), std::vector<std::string_view>{"One more title line"});
    EXPECT_EQ(find_header_row(rows), 0u) << "the header stands beyond the rows looked at";
}

TEST(HeaderRow, NumbersAsSuppliersWriteThem) {
    for (std::string_view number : {"1.299", "79,90", "-5", "1 299,00", "04711", "12%", "1'299.50"})
        EXPECT_TRUE(reads_as_number(number)) << number;
    for (std::string_view text : {"", "ca. 12", "EK", "2.500 €", "P-2024/07", "1e3", "-"})
        EXPECT_FALSE(reads_as_number(text)) << text;
}

}  // namespace
}  // namespace korvalen
