#include <gtest/gtest.h>

#include "core/export/export.hpp"

namespace korvalen {
namespace {

MappingEntry entry(std::string target, std::vector<Slot> slots) {
    return {std::move(target), std::move(slots)};
}

// Runs one source through the transformation and gives its rows and skip records.
TransformOutput transform(const TextTable& rows, const ColumnMapping& mapping) {
    TransformOutput out;
    transform_source(rows, mapping, out);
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
        {"Nettogewicht", "1,5 kg", "1,50"},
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
        {{"1.234,56"}, "1.234,56"},
        {{"12,345.67"}, "12,345.67"},
        {{"n/a"}, "n/a"},
        {{"1e3"}, "13,00"},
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
        {{"12", "50"}, "1250,00"},  // merged with a space, which is dropped
        {{"", "  "}, ""},           // blank cells give the empty text
        {{" ", "7,1"}, "7,10"},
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

TEST(TransformSource, RequiredColumnsAndSourcesSharingOneOutput) {
    TransformOutput out;
    // An unmapped required column loses every row of that source.
    transform_source(TextTable{{"a", "1"}, {"b", "2"}}, {entry("SKU", {std::nullopt}), entry("Menge", {1})},
                     out);
    EXPECT_EQ(out.rows.row_count(), 0u);
    ASSERT_EQ(out.skipped.size(), 2u);
    EXPECT_EQ(out.skipped[1].row_number, 3u);

    // One non-blank cell among the merged ones makes a required column present;
    // without a required column an empty row is kept as empty texts.
    transform_source(TextTable{{"", " x "}, {"", ""}}, {entry("Art", {0, 1})}, out);
    transform_source(TextTable{{"", ""}}, {entry("Menge", {0}), entry("Farbe", {1})}, out);
    EXPECT_EQ(out.rows.to_rows(), (std::vector<std::vector<std::string>>{{" x "}, {"", ""}}));
    ASSERT_EQ(out.skipped.size(), 3u);
    EXPECT_EQ(out.skipped[2], (SkippedRow{3, {"Art"}, {}}));
}

}  // namespace
}  // namespace korvalen
