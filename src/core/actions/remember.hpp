// What an export leaves in the mapping cache for the loaded template.
#pragma once

#include <optional>
#include <string_view>

#include "core/matching/cache.hpp"
#include "core/model.hpp"

namespace korvalen {

// The template's entry as the export leaves it, under the key of its header row: the first
// source's mapping (unless it maps nothing), every source's layout and the template's column
// rules; last_used now when `last_used` is empty. Nothing without a template path, a source or a
// template header.
std::optional<RememberedMapping> mapping_to_remember(const AppState& state, std::string_view last_used);

}  // namespace korvalen
