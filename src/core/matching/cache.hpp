// Remembered mappings per template header row, kept in mapping_cache.json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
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
// A template's entry as an export leaves it, under the key of its header row.
struct RememberedMapping {
    std::string key;
    TemplateMapping entry;
};
// Adds the entry to `memory` (last_used now when empty) and updates the file.
CacheWrite remember_in_cache(MappingCache& memory, RememberedMapping remembered,
                             const std::filesystem::path& file);

// Remembered supplier layouts: each source's mapping under the key of its own header row.
inline constexpr std::size_t kMaxSourceLayouts = 50;
// Keeps the kMaxSourceLayouts newest by last_used (among equals, the earlier keys), in linear time.
void keep_newest_layouts(std::map<std::string, SourceLayout>& layouts);
// The source header names of a mapping, per template column; columns without any are left out.
std::map<std::string, std::vector<std::string>> mapping_names(const SourceLayoutMapping& layout);
// Every source's layout, the first of the list for a header row that several share; a mapping
// with nothing in it does not replace one that has something. Keeps the newest layouts.
void remember_source_layouts(TemplateMapping& entry, std::span<const SourceWorkbook> sources,
                             const std::string& last_used);
// The file's entry merged into this process's: per layout key the newer `last_used` wins, and a
// `mappings` with nothing in it takes the file's.
void merge_cache_entry(TemplateMapping& mine, const TemplateMapping& file);
// Remembered text file choices: the newest by last_used are kept.
inline constexpr std::size_t kMaxTextFiles = 200;
// The choice remembered for a file of this name (its name alone, without the folder), or null.
const TextChoice* remembered_text_choice(const MappingCache& cache, const std::string& file_name);
// Remembers the choice for the name, replacing what was there; a choice of nothing forgets it.
void remember_text_choice(MappingCache& cache, const std::string& file_name, const TextChoice& choice,
                          std::string last_used);

// The mapping a header row gets for the template of these headers: its own layout's remembered
// one, else the template's remembered one, else automatic matching. `remembered` is the
// template's entry, null when it has none.
MatchedMapping map_source(const std::vector<std::string>& template_headers, const SynonymTable& synonyms,
                          const TemplateMapping* remembered, const std::vector<std::string>& source_headers);

}  // namespace korvalen
