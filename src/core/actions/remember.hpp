// What an export leaves in the mapping cache for the loaded template.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/matching/cache.hpp"
#include "core/model.hpp"

namespace korvalen {

// The template's entry as the export leaves it, under the key of its header row: the first
// source's mapping (unless it maps nothing), every source's layout and the template's column
// rules; last_used now when `last_used` is empty. Nothing without a template path, a source or a
// template header.
std::optional<RememberedMapping> mapping_to_remember(const AppState& state, std::string_view last_used);
// The same from the parts an export run holds, so that it can be made off the window's thread.
std::optional<RememberedMapping> mapping_to_remember(const std::optional<std::filesystem::path>& template_path,
                                                     const std::vector<std::string>& template_headers,
                                                     std::span<const SourceWorkbook> sources,
                                                     const ColumnRules& column_rules, const MappingCache& cache,
                                                     std::string_view last_used);

}  // namespace korvalen
