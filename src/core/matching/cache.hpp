// Remembered mappings per template header row, kept in mapping_cache.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace korvalen {

// The cache is read as a stream of events, so its memory follows its content; a file larger
// than this (far above what years of exports write: 130,000 templates take some 140 MB) is
// unusable unread.
inline constexpr std::uintmax_t kCacheFileLimit = std::uintmax_t{1} << 30;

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
    std::string error;  // why it was not written
};
// Under a lock on mapping_cache.json.lock: reads the file again, adds every entry of `memory`
// (replacing the file's entry of the same key) and writes the result, which `memory` then holds.
// A file that is present but unusable (a byte order mark alone is no fault) is first kept as
// mapping_cache.json.bak, earlier backups moving to .bak.1 and on to .bak.4; one that can
// neither be read nor kept is left as it is.
CacheWrite update_mapping_cache(MappingCache& memory, const std::filesystem::path& file);
// The first source's mapping as the template's entry, under the key of its header row; the
// entry's last_used stays empty when `last_used` is. Nothing without a template path, a
// source or a template header.
struct RememberedMapping {
    std::string key;
    TemplateMapping entry;
};
std::optional<RememberedMapping> mapping_to_remember(const AppState& state, std::string_view last_used);
// Adds the entry to `memory` (last_used now when empty) and updates the file.
CacheWrite remember_in_cache(MappingCache& memory, RememberedMapping remembered,
                             const std::filesystem::path& file);
// Remembers the first source's mapping for the template and updates the file.
// Does nothing without a template path, a source or a template header.
CacheWrite remember_mapping(AppState& state, std::string_view last_used,
                            const std::filesystem::path& file);

}  // namespace korvalen
