// Undo and redo of the mapping edits made by hand, per source, back to its last rebuild.
#pragma once

#include <cstddef>
#include <vector>

#include "core/model.hpp"

namespace korvalen {

// Records that row `row` of the source's mapping changed from `before` (with its reasons) to what it
// holds now; a new edit drops what was undone.
void record_edit(SourceWorkbook& source, std::size_t row, MappingEntry before,
                 std::vector<SlotReason> reasons_before);
// False when there is nothing to undo or redo. A history that no longer fits the mapping (the row
// was changed some other way) is dropped instead.
bool undo_edit(SourceWorkbook& source);
bool redo_edit(SourceWorkbook& source);

}  // namespace korvalen
