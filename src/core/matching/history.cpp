// The edit history: whole rows before and after, so that every step restores exactly.
#include "core/matching/history.hpp"

#include <utility>

namespace korvalen {

namespace {

std::vector<SlotReason> reasons_of(const SourceWorkbook& source, std::size_t row) {
    return row < source.layout().match_reasons.size() ? source.layout().match_reasons[row]
                                                      : std::vector<SlotReason>{};
}

// Puts `to` in place of the row when the row still holds `from`.
bool swap_row(SourceWorkbook& source, std::size_t row, const MappingEntry& from,
              const std::vector<SlotReason>& from_reasons, const MappingEntry& to,
              const std::vector<SlotReason>& to_reasons) {
    if (row >= source.layout().mapping.size() || source.layout().mapping[row] != from ||
        reasons_of(source, row) != from_reasons)
        return false;
    source.layout().mapping[row] = to;
    if (row < source.layout().match_reasons.size()) source.layout().match_reasons[row] = to_reasons;
    return true;
}

// Takes the newest edit of `from`, puts its row back as it was before the edit (undo) or after it
// (redo), and keeps the edit in `to`.
bool step(SourceWorkbook& source, std::vector<RowEdit>& from, std::vector<RowEdit>& to, bool undo) {
    if (from.empty()) return false;
    RowEdit edit = std::move(from.back());
    from.pop_back();
    const bool swapped =
        undo ? swap_row(source, edit.row, edit.after, edit.reasons_after, edit.before, edit.reasons_before)
             : swap_row(source, edit.row, edit.before, edit.reasons_before, edit.after, edit.reasons_after);
    if (!swapped) {
        source.layout().history.clear();
        return false;
    }
    to.push_back(std::move(edit));
    return true;
}

}  // namespace

void record_edit(SourceWorkbook& source, std::size_t row, MappingEntry before,
                 std::vector<SlotReason> reasons_before) {
    if (row >= source.layout().mapping.size() || source.layout().mapping[row] == before) return;
    source.layout().history.undone.clear();
    source.layout().history.done.push_back({row, std::move(before), source.layout().mapping[row],
                                            std::move(reasons_before), reasons_of(source, row)});
}

bool undo_edit(SourceWorkbook& source) {
    return step(source, source.layout().history.done, source.layout().history.undone, true);
}

bool redo_edit(SourceWorkbook& source) {
    return step(source, source.layout().history.undone, source.layout().history.done, false);
}

}  // namespace korvalen
