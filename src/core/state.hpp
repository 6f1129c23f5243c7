// Building AppState and the small questions asked of its records.
#pragma once

#include "core/model.hpp"

namespace korvalen {

// No slot of the entry holds a column: the template column is not mapped.
bool is_unmapped(const MappingEntry& entry);

inline SlotReason slot_reason(SlotOrigin origin) {
    SlotReason r;
    r.origin = origin;
    return r;
}

// Builds the state from what start-up read; every other field keeps its start value.
AppState make_app_state(Language language, Theme theme, MappingConfig mapping_config,
                        MappingCache mapping_cache);

}  // namespace korvalen
