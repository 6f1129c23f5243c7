// The used rectangle fed cell by cell, as any reader feeds it: layout, shared strings, error texts.
#include "core/workbook/used_rectangle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvalen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Positions count from 0, so row 0, col 0 is A1. A cell carries its own text or, when shared is
// set, an index into kShared; text is left empty then.
struct Cell {
    std::uint32_t row, col;
    std::string text;
    std::size_t shared = CellText::kNotShared;
};

// The budget test counts these lengths: "six666" is 6 bytes, which after a one-byte header makes
// 7.
const std::vector<std::string> kShared = {"zero", "one", "six666"};

// Feeds the cells, stopping at the first error; counts the shared-string look-ups.
struct Built {
    SheetTexts out;
    std::string error;
    int lookups = 0;
};

// An empty error means that the adds and finish() succeeded. After a refused cell finish() is not
// called, so the tests then look at the error and not at out.
Built build(const std::vector<Cell>& cells, bool keep_rows = true, std::uint64_t budget = 1 << 20,
            HeaderChoice header = {}) {
    // Declared before the builder, which fills b.out and whose look-up holds b by reference, so b
    // has to outlive it.
    Built b;
    RectangleBuilder rect(b.out, keep_rows, budget, kShared.size(), [&b](std::size_t i) {
        ++b.lookups;
        return std::string_view(kShared.at(i));
    });
    rect.choose_header(header);
    for (const auto& c : cells)
        if (!rect.add(c.row, c.col, {c.text, c.shared})) {
            b.error = describe(rect.error());
            return b;
        }
    if (!rect.finish()) b.error = describe(rect.error());
    return b;
}

TEST(UsedRectangle, LayoutFromTheFirstValueAndTheColumnsThatHoldValues) {
    // In the first case the header cells are D3 and F3, but the rows below also use C4 and E6. The
    // rectangle therefore runs from C to F: the header gets an empty name in front and one in the
    // gap, and row 5, which has no cell, still gives a row of four empty texts.
    struct Case {
        std::string name;
        std::vector<Cell> cells;
        bool keep_rows;
        std::vector<std::string> headers;
        Rows rows;
    } cases[] = {
        {"gaps, an empty row, rows wider than the header",
         {{2, 3, "h1"}, {2, 5, "h3"}, {3, 2, "a"}, {5, 4, "b"}},
         true,
         {"", "h1", "", "h3"},
         {{"a", "", "", ""}, {"", "", "", ""}, {"", "", "b", ""}}},
        {"header only kept: still as wide as every row",
         {{2, 3, "h1"}, {2, 5, "h3"}, {3, 2, "a"}, {5, 4, "b"}},
         false,
         {"", "h1", "", "h3"},
         {}},
        {"empty texts keep their places",
         {{0, 0, ""}, {0, 1, "x"}, {1, 1, ""}, {1, 2, "y"}},
         true,
         {"", "x", ""},
         {{"", "", "y"}}},
        {"blank cells while the header row is looked for keep their texts",
         {{0, 0, " "},
          {0, 1, "a"},
          {0, 2, " "},
          {0, 3, "b"},
          {0, 4, " "},
          {0, 5, "\t"},
          {0, 6, "c"},
          {0, 7, "  "},
          {1, 1, "1"}},
         true,
         {" ", "a", " ", "b", " ", "\t", "c", "  "},
         {{"", "1", "", "", "", "", "", ""}}},
        {"shared strings by index",
         {{0, 0, "", 1}, {0, 1, "", 0}, {1, 0, "", 1}, {1, 1, "", 1}, {2, 1, "", 0}},
         true,
         {"one", "zero"},
         {{"one", "one"}, {"", "zero"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built b = build(c.cells, c.keep_rows);
        ASSERT_EQ(b.error, "");
        EXPECT_TRUE(b.out.has_values);
        EXPECT_EQ(b.out.headers, c.headers);
        EXPECT_EQ(b.out.rows.to_rows(), c.rows);
    }

    // A sheet without cells is no error; has_values tells it apart from a sheet whose header cells
    // hold empty texts.
    Built none = build({});
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.out.has_values);
    EXPECT_TRUE(none.out.headers.empty());
}

TEST(UsedRectangle, ASharedStringIsLookedUpAndStoredOnceForTheRows) {
    std::vector<Cell> cells = {{0, 0, "", 2}, {0, 1, "", 2}};  // the header looks up each of its cells
    for (std::uint32_t row = 1; row <= 50; ++row) {
        cells.push_back({row, 0, "", 2});
        cells.push_back({row, 1, "", 0});
    }
    // Without looking for a title block, which reads the texts of the first rows.
    Built b = build(cells, true, 1 << 20, HeaderChoice::first_row());
    ASSERT_EQ(b.error, "");
    // Two look-ups for the header cells and one each for the indexes 2 and 0 in the rows make 4,
    // although the rows hold 100 shared cells.
    EXPECT_EQ(b.lookups, 4);
    ASSERT_EQ(b.out.rows.row_count(), 50u);
    EXPECT_EQ(b.out.rows.row(49)[0], "six666");
    EXPECT_EQ(b.out.rows.row(49)[1], "zero");
    // A copy per cell would take 50 * (6 + 4) = 500 bytes.
    EXPECT_LT(b.out.rows.byte_count(), 100u);
}

TEST(UsedRectangle, ErrorTexts) {
    // A1 and XFD1048576 span 1,048,576 rows of 16,384 columns, over 17 billion places for two
    // values.
    std::vector<Cell> sparse = {{0, 0, "a"}, {1048575, 16383, "b"}};
    // The cell named in an error is the one that broke the rule: with a budget of 5 bytes "abc"
    // fits, and "def" at B1 brings the sum to 6.
    struct Case {
        std::string name;
        std::vector<Cell> cells;
        std::uint64_t budget;
        std::string error;  // the whole text, or its start when it ends in "..."
    } cases[] = {
        {"a column again", {{0, 0, "x"}, {0, 1, "y"}, {0, 1, "z"}}, 1 << 20,
         "cells are not in row and column order (at B1)"},
        {"a row back", {{1, 0, "x"}, {0, 5, "y"}}, 1 << 20, "cells are not in row and column order (at F1)"},
        {"header text past the budget", {{0, 0, "abc"}, {0, 1, "def"}}, 5,
         "the sheet's texts are too large to load (more than 5 bytes of text at B1)"},
        // 1 + 6 bytes; the second "six666" is stored already and costs nothing; "abcd" passes 10.
        {"row text past the budget", {{0, 0, "x"}, {1, 0, "", 2}, {2, 0, "", 2}, {3, 0, "abcd"}}, 10,
         "the sheet's texts are too large to load (more than 10 bytes of text at A4)"},
        {"sparse", sparse, 1 << 20, "the used range is too large and sparse to load..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built b = build(c.cells, true, c.budget);
        // The three dots are cut off before the comparison, so the rest of the message may change
        // freely.
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(b.error.starts_with(c.error.substr(0, c.error.size() - 3))) << b.error;
        } else {
            EXPECT_EQ(b.error, c.error);
        }
    }
}

TEST(UsedRectangle, CellNames) {
    // The column comes first and both count from 0. Letters have no zero digit: after Z (25) comes
    // AA (26), and after ZZ (701) comes AAA (702).
    struct Case {
        std::uint32_t column, row;
        std::string name;
    } cases[] = {{0, 0, "A1"}, {25, 0, "Z1"}, {26, 9, "AA10"}, {701, 99, "ZZ100"}, {702, 0, "AAA1"},
                 {16383, 1048575, "XFD1048576"}};
    for (const auto& c : cases) EXPECT_EQ(cell_name(c.column, c.row), c.name);
}

}  // namespace
}  // namespace korvalen
