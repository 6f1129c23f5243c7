// Sample values of source columns, and the edit history of a mapping.
#include "core/column_samples.hpp"

#include <gtest/gtest.h>

#include "core/matching/history.hpp"
#include "core/matching/reason.hpp"
#include "core/state.hpp"

namespace korvalen {
namespace {

TEST(ColumnSamples, FirstThreeNonBlankValuesOnOneLineClipped) {
    std::vector<std::vector<std::string>> rows(1200, std::vector<std::string>{"", "x", " ", "", "\t"});
    rows[0][0] = "Zeile\r\neins";
    rows[1][0] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 letters: clipped after 24
    rows[2][0] = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";    // exactly 24 two-byte letters: whole
    rows[3][0] = "fourth";
    rows[1150][3] = "  spät  ";  // far down a column that is blank before: found, trimmed
    const TextTable table = TextTable::from_rows(rows);
    const ColumnSamples s = make_column_samples({"Name", "X", "Leer", "Spät", "Tab"}, table);
    ASSERT_TRUE(s.fits(5));
    EXPECT_EQ(s.shown,
              (std::vector<std::string>{"Zeile  eins, ABCDEFGHIJKLMNOPQRSTUVWX…, ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ",
                                        "x, x, x", "", "spät", ""}));
    EXPECT_EQ(s.lowered[0], "name\nzeile  eins, abcdefghijklmnopqrstuvwx…, жжжжжжжжжжжжжжжжжжжжжжжж");
    EXPECT_EQ(s.lowered[3], "spät\nspät");
    EXPECT_FALSE(s.fits(4));

    // rows narrower than the header row, and no rows at all
    const ColumnSamples narrow = make_column_samples({"A", "B"}, TextTable::from_rows({{"1"}}));
    EXPECT_EQ(narrow.shown, (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(make_column_samples({"A"}, TextTable{}).shown, std::vector<std::string>{""});
}

TEST(MappingHistory, UndoRedoAndAHistoryThatNoLongerFits) {
    SourceWorkbook s;
    s.layout().headers = {"a", "b"};
    s.layout().mapping = {{"T", {0}}, {"U", {std::nullopt}}};
    s.layout().match_reasons = {{slot_reason(SlotOrigin::Matched)}, {slot_reason(SlotOrigin::NoMatch)}};
    const ColumnMapping start = s.layout().mapping;
    auto edit = [&](std::size_t row, Slot value) {
        MappingEntry before = s.layout().mapping[row];
        std::vector<SlotReason> reasons = s.layout().match_reasons[row];
        set_slot_by_hand(s.layout().mapping, s.layout().match_reasons, row, 0, value);
        record_edit(s, row, std::move(before), std::move(reasons));
    };
    edit(1, 1);
    edit(0, 1);
    EXPECT_TRUE(undo_edit(s));
    EXPECT_TRUE(undo_edit(s));
    EXPECT_EQ(s.layout().mapping, start);
    EXPECT_EQ(s.layout().match_reasons[0][0].origin, SlotOrigin::Matched) << "reasons come back too";
    EXPECT_FALSE(undo_edit(s));
    EXPECT_TRUE(redo_edit(s));
    EXPECT_EQ(s.layout().mapping[1].source_columns, std::vector<Slot>{1});
    EXPECT_EQ(s.layout().match_reasons[1][0].origin, SlotOrigin::ByHand);

    // an edit that changes nothing is not a step
    edit(1, 1);
    EXPECT_EQ(s.layout().history.done.size(), 1u);

    // the row changed some other way: the history no longer applies and is dropped
    s.layout().mapping[1].source_columns = {0};
    EXPECT_FALSE(undo_edit(s));
    EXPECT_TRUE(s.layout().history.done.empty() && s.layout().history.undone.empty());
    EXPECT_EQ(s.layout().mapping[1].source_columns, std::vector<Slot>{0});
}

}  // namespace
}  // namespace korvalen
