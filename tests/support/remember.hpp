// Remembering the first source's mapping for the template in one call, as an export does.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/actions/remember.hpp"
#include "core/matching/cache.hpp"
#include "core/model.hpp"

namespace korvalen::test {

// Does nothing without a template path, a source or a template header.
inline CacheWrite remember_mapping(AppState& state, std::string_view last_used,
                                   const std::filesystem::path& file) {
    std::optional<RememberedMapping> remembered = mapping_to_remember(state, last_used);
    if (!remembered) return {};
    return remember_in_cache(state.mapping_cache, std::move(*remembered), file);
}

}  // namespace korvalen::test
