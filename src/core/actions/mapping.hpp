// The mapping editor's edits by hand, with undo and redo, and the column samples it shows.
#pragma once

#include <cstddef>

#include "core/model.hpp"

namespace korvalen {

// Edits of one row of the shown sheet's mapping of sources[source]. Each goes into the layout's
// history, for undo and redo, and what it sets or adds is marked as chosen by hand. False, with
// nothing changed, for a source, row or slot past the end, and for the removal of a row's last
// slot (a row always has one).
bool set_mapping_slot(AppState& state, std::size_t source, std::size_t row, std::size_t slot, Slot column);
bool add_mapping_slot(AppState& state, std::size_t source, std::size_t row);
bool remove_mapping_slot(AppState& state, std::size_t source, std::size_t row, std::size_t slot);

// One step back or forward through the edits since the mapping was last built. False when there
// is none; a history that no longer fits the mapping is dropped instead.
bool undo_mapping_edit(AppState& state, std::size_t source);
bool redo_mapping_edit(AppState& state, std::size_t source);

// A source built without the load's samples (by a test or a benchmark) gets them here, before
// the editor shows them.
void fit_column_samples(AppState& state, std::size_t source);

}  // namespace korvalen
