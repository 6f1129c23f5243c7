// Construction of AppState.
#include "core/state.hpp"

#include <algorithm>
#include <utility>

namespace korvalen {

// Builds the starting state, moving the mapping data in, and tells whether an entry has any
// column.
AppState make_app_state(Language language, Theme theme, MappingConfig mapping_config,
                        MappingCache mapping_cache) {
    AppState s;
    s.language = language;
    s.theme = theme;
    // Starts equal to the chosen theme, so the two do not differ at start-up.
    s.applied_theme = theme;
    s.mapping_config = std::move(mapping_config);
    s.mapping_cache = std::move(mapping_cache);
    return s;
}

bool is_unmapped(const MappingEntry& entry) {
    // An entry with no slots at all also counts as unmapped.
    return std::ranges::none_of(entry.source_columns, [](const Slot& s) { return s.has_value(); });
}

}  // namespace korvalen
