// The edit history: whole rows before and after, so that every step restores exactly.
#include "core/matching/history.hpp"

#include <utility>

namespace korvalen {

namespace {

std::vector<SlotReason> reasons_of(const SourceWorkbook& source, std::size_t row) {
    return row < source.match_reasons.size() ? source.match_reasons[row] : std::vector<SlotReason>{};
}

// Puts `to` in place of the row when the row still holds `from`.
bool swap_row(SourceWorkbook& source, std::size_t row, const MappingEntry& from,
              const std::vector<SlotReason>& from_reasons, const MappingEntry& to,
              const std::vector<SlotReason>& to_reasons) {
    if (row >= source.mapping.size() || source.mapping[row] != from ||
        reasons_of(source, row) != from_reasons)
        return false;
    source.mapping[row] = to;
    if (row < source.match_reasons.size()) source.match_reasons[row] = to_reasons;
    return true;
}

}  // namespace

void record_edit(SourceWorkbook& source, std::size_t row, MappingEntry before,
                 std::vector<SlotReason> reasons_before) {
    if (row >= source.mapping.size() || source.mapping[row] == before) return;
    source.history.undone.clear();
    source.history.done.push_back(
        {row, std::move(before), source.mapping[row], std::move(reasons_before), reasons_of(source, row)});
}

bool undo_edit(SourceWorkbook& source) {
    MappingHistory& h = source.history;
    if (h.done.empty()) return false;
    RowEdit edit = std::move(h.done.back());
    h.done.pop_back();
    if (!swap_row(source, edit.row, edit.after, edit.reasons_after, edit.before, edit.reasons_before)) {
        h.clear();
        return false;
    }
    h.undone.push_back(std::move(edit));
    return true;
}

bool redo_edit(SourceWorkbook& source) {
    MappingHistory& h = source.history;
    if (h.undone.empty()) return false;
    RowEdit edit = std::move(h.undone.back());
    h.undone.pop_back();
    if (!swap_row(source, edit.row, edit.before, edit.reasons_before, edit.after, edit.reasons_after)) {
        h.clear();
        return false;
    }
    h.done.push_back(std::move(edit));
    return true;
}

}  // namespace korvalen
