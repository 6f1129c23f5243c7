// The mapping editor's edits: the row before the edit goes into the history beside the row after it.
#include "core/actions/mapping.hpp"

#include <utility>
#include <vector>

#include "core/column_samples.hpp"
#include "core/matching/history.hpp"
#include "core/matching/reason.hpp"

namespace korvalen {

namespace {

// sources[source] when `row` is a row of its shown mapping.
SourceWorkbook* with_row(AppState& state, std::size_t source, std::size_t row) {
    // The source is checked before the row, because the row can only be judged against the mapping
    // of a source that exists. The pointer given back leads into state.sources, so it must not be
    // kept once that list changes.
    if (source >= state.sources.size()) return nullptr;
    SourceWorkbook& workbook = state.sources[source];
    return row < workbook.layout().mapping.size() ? &workbook : nullptr;
}

// The edit works in place, so the row and its reasons are copied first; record_edit runs last and
// finds the new row already in the source. The reasons may be a shorter list than the mapping, and
// a row beyond their end counts as having none.
template <class Edit>
void edit_row(SourceWorkbook& source, std::size_t row, Edit edit) {
    SourceLayoutMapping& layout = source.layout();
    MappingEntry before = layout.mapping[row];
    std::vector<SlotReason> reasons_before =
        row < layout.match_reasons.size() ? layout.match_reasons[row] : std::vector<SlotReason>{};
    edit(layout.mapping, layout.match_reasons);
    record_edit(source, row, std::move(before), std::move(reasons_before));
}

}  // namespace

bool set_mapping_slot(AppState& state, std::size_t source, std::size_t row, std::size_t slot, Slot column) {
    SourceWorkbook* workbook = with_row(state, source, row);
    // The null check comes first. After it the row is known to exist, so its slots can be counted
    // without another check.
    if (!workbook || slot >= workbook->layout().mapping[row].source_columns.size()) return false;
    edit_row(*workbook, row, [&](ColumnMapping& mapping, MappingReasons& reasons) {
        set_slot_by_hand(mapping, reasons, row, slot, column);
    });
    return true;
}

bool add_mapping_slot(AppState& state, std::size_t source, std::size_t row) {
    SourceWorkbook* workbook = with_row(state, source, row);
    if (!workbook) return false;
    edit_row(*workbook, row, [&](ColumnMapping& mapping, MappingReasons& reasons) {
        append_slot_by_hand(mapping, reasons, row);
    });
    return true;
}

bool remove_mapping_slot(AppState& state, std::size_t source, std::size_t row, std::size_t slot) {
    SourceWorkbook* workbook = with_row(state, source, row);
    if (!workbook) return false;
    const std::size_t slots = workbook->layout().mapping[row].source_columns.size();
    // A row with two slots can lose either one; a row with one slot refuses, which keeps at least
    // one slot in it.
    if (slots < 2 || slot >= slots) return false;
    edit_row(*workbook, row, [&](ColumnMapping& mapping, MappingReasons& reasons) {
        remove_slot(mapping, reasons, row, slot);
    });
    return true;
}

bool undo_mapping_edit(AppState& state, std::size_t source) {
    // The bounds check short-circuits, so undo_edit is not reached for a source that does not
    // exist.
    return source < state.sources.size() && undo_edit(state.sources[source]);
}

bool redo_mapping_edit(AppState& state, std::size_t source) {
    return source < state.sources.size() && redo_edit(state.sources[source]);
}

void fit_column_samples(AppState& state, std::size_t source) {
    if (source >= state.sources.size()) return;
    SourceWorkbook& workbook = state.sources[source];
    // Samples that already fit the number of headers are kept, so calling this again does not scan
    // the rows a second time.
    if (!workbook.sheet().samples.fits(workbook.layout().headers.size()))
        workbook.sheet().samples = make_column_samples(workbook.layout().headers, workbook.sheet().rows);
}

}  // namespace korvalen
