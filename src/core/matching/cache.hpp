// Remembered mappings per template header row, kept in mapping_cache.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace korvalen {

std::string template_key(const std::vector<std::string>& headers);
// Empty when the file is missing or unusable; silent.
MappingCache load_mapping_cache(const std::filesystem::path& file);
const TemplateMapping* find_template(const MappingCache& cache, const std::vector<std::string>& headers);
// Local date and time now, RFC 3339 with the local offset.
std::string local_timestamp_now();

struct CacheWrite {
    bool written = false;
    // The file could not be used and was kept as mapping_cache.json.bak before it was replaced.
    bool kept_backup = false;
};
// Under a lock on mapping_cache.json.lock: reads the file again, adds every entry of `memory`
// (replacing the file's entry of the same key) and writes the result, which `memory` then holds.
// A file that is present but unusable is first kept as mapping_cache.json.bak; one that can
// neither be read nor kept is left as it is.
CacheWrite update_mapping_cache(MappingCache& memory, const std::filesystem::path& file);
// Remembers the first source's mapping for the template and updates the file.
// Does nothing without a template path, a source or a template header.
CacheWrite remember_mapping(AppState& state, std::string_view last_used,
                            const std::filesystem::path& file);

}  // namespace korvalen
