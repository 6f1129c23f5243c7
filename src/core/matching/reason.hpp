// The words for why a mapping slot holds its column, shown when the user hovers the slot.
#pragma once

#include <string>

#include "core/model.hpp"
#include "core/texts.hpp"

namespace korvalen {

// One short line in the language of `texts`; empty when nothing was recorded.
std::string reason_text(const SlotReason& reason, const Texts& texts);

// The recorded reason of slot `slot` of entry `entry`, or an unknown one when the record
// does not have the mapping's shape (a mapping built without reasons).
const SlotReason& reason_at(const MappingReasons& reasons, std::size_t entry, std::size_t slot);

// Edits of one entry by hand, in place, with the reasons kept in step: a picked or added
// slot is "by hand", a removed slot takes its reason along. Indexes must be valid.
void set_slot_by_hand(ColumnMapping& mapping, MappingReasons& reasons, std::size_t entry, std::size_t slot, Slot value);
void append_slot_by_hand(ColumnMapping& mapping, MappingReasons& reasons, std::size_t entry);
void remove_slot(ColumnMapping& mapping, MappingReasons& reasons, std::size_t entry, std::size_t slot);

}  // namespace korvalen
