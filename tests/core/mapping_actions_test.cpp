// The mapping editor's actions: edits by hand with their reasons, undo and redo over them, what
// an edit past the end does, and the history forgotten when the mapping is built anew.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/actions/mapping.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/state.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen {
namespace {

// A slot without a source column. It has to differ from 0, which is a valid column index.
constexpr Slot kNone = std::nullopt;
using Origins = std::vector<SlotOrigin>;

// One source mapped onto three template columns; the middle one merges two columns already.
AppState mapped_state() {
    AppState state;
    state.template_.headers = {"Nr.", "Beschreibung", "Menge"};
    SourceWorkbook source;
    source.layout().headers = {"Nr", "Text", "Anzahl", "Zusatz"};
    const SlotReason matched = slot_reason(SlotOrigin::Matched);
    // Columns are zero-based indices into the source headers, so {1, 3} merges "Text" and
    // "Zusatz". The reasons run parallel to the mapping, one per slot in each row; an unmatched
    // row still holds one empty slot with a reason of its own.
    set_mapping(
        source.layout(),
        {{{"Nr.", {0}}, {"Beschreibung", {1, 3}}, {"Menge", {kNone}}},
         {{matched}, {matched, slot_reason(SlotOrigin::Remembered)}, {slot_reason(SlotOrigin::NoMatch)}}});
    state.sources.push_back(source);
    return state;
}

// Hands back a copy, so a result stays as it was when the state is edited afterwards. The indices
// are not checked: row and source must exist.
std::vector<Slot> slots(const AppState& state, std::size_t row, std::size_t source = 0) {
    return state.sources[source].layout().mapping[row].source_columns;
}
// Reduces each slot's reason to its origin, in slot order, so that expected values can be written
// as short lists.
Origins origins(const AppState& state, std::size_t row, std::size_t source = 0) {
    Origins out;
    for (const SlotReason& r : state.sources[source].layout().match_reasons[row]) out.push_back(r.origin);
    return out;
}

using Edit = std::function<bool(AppState&)>;
// The builders capture their arguments by value because the edit runs long after the builder has
// returned. All three are fixed to source 0; cases for another source spell out their own lambda.
Edit set(std::size_t row, std::size_t slot, Slot column) {
    return [=](AppState& s) { return set_mapping_slot(s, 0, row, slot, column); };
}
Edit add(std::size_t row) {
    return [=](AppState& s) { return add_mapping_slot(s, 0, row); };
}
Edit remove(std::size_t row, std::size_t slot) {
    return [=](AppState& s) { return remove_mapping_slot(s, 0, row, slot); };
}

// Takes a snapshot of mapping and reasons before the first edit and after each one, then walks
// undo and redo along those snapshots. Comparing whole snapshots also catches a step that disturbs
// a row the case does not name.
TEST(MappingActions, EditsMarkTheirSlotsByHandAndUndoAndRedoRestoreEachStepExactly) {
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::size_t row;
        std::vector<Slot> slots;
        Origins origins;
    };
    // The last case traced: row 2 starts as {none}, the addition makes it {none, none}, picking
    // column 1 for slot 1 gives {none, 1}, and removing slot 0 leaves {1}. Picking "not found"
    // keeps the slot empty but turns its origin into ByHand, which tells it apart from NoMatch.
    const Case cases[] = {
        {"a column picked", {set(0, 0, 2)}, 0, {2}, {SlotOrigin::ByHand}},
        {"not found picked", {set(0, 0, kNone)}, 0, {kNone}, {SlotOrigin::ByHand}},
        {"a slot added to a merge",
         {add(1)},
         1,
         {1, 3, kNone},
         {SlotOrigin::Matched, SlotOrigin::Remembered, SlotOrigin::ByHand}},
        {"a removed slot takes its reason along", {remove(1, 0)}, 1, {3}, {SlotOrigin::Remembered}},
        {"added, picked, then the first removed",
         {add(2), set(2, 1, 1), remove(2, 0)},
         2,
         {1},
         {SlotOrigin::ByHand}},
    };
    for (const Case& c : cases) {
        AppState state = mapped_state();
        const SourceLayoutMapping original = state.sources[0].layout();
        // steps[k] is the mapping after k edits and steps[0] the one before any, so there is one
        // more snapshot than there are edits.
        std::vector<ColumnMapping> steps{original.mapping};
        std::vector<MappingReasons> step_reasons{original.match_reasons};
        for (const Edit& edit : c.edits) {
            ASSERT_TRUE(edit(state)) << c.what;
            steps.push_back(state.sources[0].layout().mapping);
            step_reasons.push_back(state.sources[0].layout().match_reasons);
        }
        EXPECT_EQ(slots(state, c.row), c.slots) << c.what;
        EXPECT_EQ(origins(state, c.row), c.origins) << c.what;
        // Every edit adds exactly one entry to the history, so one undo takes back one edit.
        EXPECT_EQ(state.sources[0].layout().history.done.size(), c.edits.size()) << c.what;

        // back through every step to the mapping as it was built, and no further
        for (std::size_t k = c.edits.size(); k-- > 0;) {
            ASSERT_TRUE(undo_mapping_edit(state, 0)) << c.what;
            EXPECT_EQ(state.sources[0].layout().mapping, steps[k]) << c.what << ", undo to " << k;
            EXPECT_EQ(state.sources[0].layout().match_reasons, step_reasons[k]) << c.what;
        }
        EXPECT_FALSE(undo_mapping_edit(state, 0)) << c.what;
        // and forward again to the end
        for (std::size_t k = 1; k <= c.edits.size(); ++k) {
            // Starts at 1 because the undo loop above ended on steps[0]; the first redo has to
            // arrive at steps[1].
            ASSERT_TRUE(redo_mapping_edit(state, 0)) << c.what;
            EXPECT_EQ(state.sources[0].layout().mapping, steps[k]) << c.what << ", redo to " << k;
            EXPECT_EQ(state.sources[0].layout().match_reasons, step_reasons[k]) << c.what;
        }
        EXPECT_FALSE(redo_mapping_edit(state, 0)) << c.what;
    }
}

TEST(MappingActions, ANewEditDropsWhatWasUndoneAndEachSourceHasItsOwnHistory) {
    AppState state = mapped_state();
    // The copy is made before any edit, so both sources start with the same mapping and an empty
    // history. A vector may be given one of its own elements here, even if it has to grow.
    state.sources.push_back(state.sources[0]);
    ASSERT_TRUE(set_mapping_slot(state, 0, 0, 0, 2));
    ASSERT_TRUE(set_mapping_slot(state, 1, 2, 0, 3));
    ASSERT_TRUE(undo_mapping_edit(state, 0));
    EXPECT_EQ(slots(state, 0, 0), std::vector<Slot>{0});
    EXPECT_EQ(slots(state, 2, 1), std::vector<Slot>{3}) << "the other source's edit stays";

    // An edit made after an undo empties the list of undone steps: column 2 can no longer be
    // brought back, and the row keeps column 0 plus the new empty slot.
    ASSERT_TRUE(add_mapping_slot(state, 0, 0));
    EXPECT_FALSE(redo_mapping_edit(state, 0)) << "the undone pick is gone";
    EXPECT_EQ(slots(state, 0, 0), (std::vector<Slot>{0, kNone}));
    // Source 1 still has its single edit to take back, whatever was done and undone in source 0
    // meanwhile.
    ASSERT_TRUE(undo_mapping_edit(state, 1));
    EXPECT_EQ(slots(state, 2, 1), std::vector<Slot>{kNone});
    EXPECT_EQ(slots(state, 0, 0), (std::vector<Slot>{0, kNone}));
}

TEST(MappingActions, AnEditPastTheEndOrOfARowsLastSlotChangesNothing) {
    // The indices sit just past the edge where possible: the state has one source, three rows, one
    // slot in row 0 and two in row 1. A row must keep at least one slot, so removing its only one
    // is refused as well.
    const std::pair<const char*, Edit> cases[] = {
        {"source past the end", [](AppState& s) { return set_mapping_slot(s, 1, 0, 0, 1); }},
        {"add in a source past the end", [](AppState& s) { return add_mapping_slot(s, 5, 0); }},
        {"removal in a source past the end", [](AppState& s) { return remove_mapping_slot(s, 1, 1, 0); }},
        {"row past the end", set(3, 0, 1)},
        {"add to a row past the end", add(3)},
        {"removal in a row past the end", remove(3, 0)},
        {"slot past the end", set(0, 1, 1)},
        {"removal of a slot past the end", remove(1, 2)},
        {"removal of a row's only slot", remove(0, 0)},
        {"undo in a source past the end", [](AppState& s) { return undo_mapping_edit(s, 1); }},
        {"redo in a source past the end", [](AppState& s) { return redo_mapping_edit(s, 1); }},
    };
    for (const auto& [what, edit] : cases) {
        AppState state = mapped_state();
        ASSERT_TRUE(set_mapping_slot(state, 0, 2, 0, 2));  // something to undo
        ASSERT_TRUE(undo_mapping_edit(state, 0));          // and to redo
        // A copy, since a reference would show the layout after the edit and the comparisons below
        // could not fail.
        const SourceLayoutMapping before = state.sources[0].layout();
        EXPECT_FALSE(edit(state)) << what;
        ASSERT_EQ(state.sources.size(), 1u) << what;
        const SourceLayoutMapping& after = state.sources[0].layout();
        EXPECT_EQ(after.mapping, before.mapping) << what;
        EXPECT_EQ(after.match_reasons, before.match_reasons) << what;
        EXPECT_TRUE(after.history.done.empty()) << what;
        // The one undone step must survive: a refused edit may not clear what can be redone, as a
        // successful one does.
        EXPECT_EQ(after.history.undone.size(), 1u) << what;
    }
    // With no sources at all, even index 0 is past the end.
    AppState none;
    EXPECT_FALSE(set_mapping_slot(none, 0, 0, 0, 1));
    EXPECT_FALSE(undo_mapping_edit(none, 0));
    fit_column_samples(none, 0);  // no source: nothing to fit, and no fault
}

// Loading a template and switching its header row build every mapping anew: the edits made on the
// old one can neither be undone nor redone.
TEST(MappingActions, TheHistoryIsDroppedWhenTheMappingIsBuiltAnew) {
    // Both entries share one signature so that the loop can pass the template path to either;
    // choosing the header row has no use for it.
    const std::pair<const char*, std::function<bool(AppState&, const std::filesystem::path&)>> rebuilds[] = {
        {"template loaded again",
         [](AppState& s, const std::filesystem::path& t) { return load_template(s, t); }},
        {"template header row chosen",
         [](AppState& s, const std::filesystem::path&) { return set_template_header_row(s, 0); }},
    };
    for (const auto& [what, rebuild] : rebuilds) {
        testing::TempDir dir;
        dir.write("template.xlsx", testing::text_workbook({{"Vorlage", {{"Nr", "Text", "Menge"}}}}));
        dir.write("a.xlsx", testing::text_workbook({{"Daten", {{"Nr", "Text", "Anzahl"}, {"1", "t", "2"}}}}));
        AppState state;
        ASSERT_TRUE(load_template(state, dir.file("template.xlsx"))) << what;
        const std::filesystem::path sources[] = {dir.file("a.xlsx")};
        ASSERT_TRUE(load_sources(state, sources).empty()) << what;
        const ColumnMapping built = state.sources[0].layout().mapping;
        // Row 0 has to start on column 0, or picking column 2 below might change nothing.
        ASSERT_EQ(slots(state, 0), std::vector<Slot>{0}) << what;

        ASSERT_TRUE(set_mapping_slot(state, 0, 0, 0, 2)) << what;
        ASSERT_TRUE(add_mapping_slot(state, 0, 1)) << what;
        // Two edits and one undo leave an entry on each side of the history, so the rebuild has
        // both a done and an undone step to drop.
        ASSERT_TRUE(undo_mapping_edit(state, 0)) << what;
        ASSERT_TRUE(rebuild(state, dir.file("template.xlsx"))) << what;
        EXPECT_EQ(state.sources[0].layout().mapping, built) << what;
        // redo first: the undone addition would still fit the rebuilt row
        EXPECT_FALSE(redo_mapping_edit(state, 0)) << what;
        EXPECT_FALSE(undo_mapping_edit(state, 0)) << what;
        // The refused redo and undo must not have touched the rebuilt mapping either.
        EXPECT_EQ(state.sources[0].layout().mapping, built) << what;
    }
}

TEST(MappingActions, ASourceBuiltWithoutSamplesGetsThemAndLoadedOnesAreKept) {
    AppState state = mapped_state();
    // One cell per source header. Blank cells are skipped in the samples: column 1 holds "" and
    // "b" and shows just "b", while column 0 shows "1, 2".
    state.sources[0].sheet().rows = TextTable::from_rows({{"1", "", "x", "y"}, {"2", "b", "", "z"}});
    state.sources.push_back(state.sources[0]);
    // Samples that differ from what the rows would give, so a needless rebuild would show: "!"
    // would turn into "1, 2".
    state.sources[1].sheet().samples =
        make_column_samples({"a", "b", "c", "d"}, TextTable::from_rows({{"!"}}));
    fit_column_samples(state, 0);
    fit_column_samples(state, 1);
    EXPECT_EQ(state.sources[0].sheet().samples.shown, (std::vector<std::string>{"1, 2", "b", "x", "y, z"}));
    // The lowered text begins with the header, "Text" in lower case, followed by the sample on a
    // line of its own.
    EXPECT_EQ(state.sources[0].sheet().samples.lowered[1], "text\nb");
    EXPECT_EQ(state.sources[1].sheet().samples.shown, (std::vector<std::string>{"!", "", "", ""}));
}

}  // namespace
}  // namespace korvalen
