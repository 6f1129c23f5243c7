// Remembered mappings per template header row, kept in mapping_cache.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"

namespace korvalen {

std::string template_key(const std::vector<std::string>& headers);
// Empty when the file is missing or unusable; silent.
MappingCache load_mapping_cache(const std::filesystem::path& file);
const TemplateMapping* find_template(const MappingCache& cache, const std::vector<std::string>& headers);
// Local date and time now, RFC 3339 with the local offset.
std::string local_timestamp_now();
// Remembers the first source's mapping for the template and rewrites the file.
// Does nothing without a template path, a source or a template header; write failures are silent.
// An empty last_used takes the clock's time now.
void remember_mapping(AppState& state, std::string_view last_used, const std::filesystem::path& file);

}  // namespace korvalen
