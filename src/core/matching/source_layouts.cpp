// Remembered supplier layouts in a template's cache entry, and which remembered mapping a source
// gets: a supplier whose list keeps its columns is mapped as the user left it.
#include <algorithm>
#include <set>
#include <utility>

#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"

namespace korvalen {

namespace {

bool maps_something(const std::map<std::string, std::vector<std::string>>& mappings) {
    return !mappings.empty();
}

// The oldest by last_used go first; among equals, the later key, so that the choice is the same
// in every process.
void keep_newest(std::map<std::string, SourceLayout>& layouts) {
    while (layouts.size() > kMaxSourceLayouts) {
        auto oldest = layouts.begin();
        for (auto it = layouts.begin(); it != layouts.end(); ++it)
            if (it->second.last_used < oldest->second.last_used ||
                (it->second.last_used == oldest->second.last_used && it->first > oldest->first))
                oldest = it;
        layouts.erase(oldest);
    }
}

}  // namespace

std::map<std::string, std::vector<std::string>> mapping_names(const SourceWorkbook& source) {
    std::map<std::string, std::vector<std::string>> out;
    for (const MappingEntry& m : source.mapping) {
        std::vector<std::string> names;
        for (const Slot& slot : m.source_columns)
            if (slot && *slot < source.headers.size()) names.push_back(source.headers[*slot]);
        if (!names.empty()) out[m.target] = std::move(names);
    }
    return out;
}

void remember_source_layouts(TemplateMapping& entry, const std::vector<SourceWorkbook>& sources,
                             const std::string& last_used) {
    std::set<std::string> done;
    for (const SourceWorkbook& source : sources) {
        if (source.headers.empty()) continue;
        std::string key = template_key(source.headers);
        if (!done.insert(key).second) continue;
        auto names = mapping_names(source);
        SourceLayout& layout = entry.source_layouts[key];
        layout.source_headers = source.headers;
        layout.last_used = last_used;
        if (maps_something(names) || !maps_something(layout.mappings)) layout.mappings = std::move(names);
    }
    keep_newest(entry.source_layouts);
}

// A newer build's unknown members go with the object that wins, as they may belong to its other
// members: the entry's stay mine (the file's, when mine was read from it), a layout's are the newer
// layout's.
void merge_cache_entry(TemplateMapping& mine, const TemplateMapping& file) {
    if (!maps_something(mine.mappings)) mine.mappings = file.mappings;
    for (const auto& [key, layout] : file.source_layouts) {
        auto [it, added] = mine.source_layouts.try_emplace(key, layout);
        if (!added && it->second.last_used < layout.last_used) it->second = layout;
    }
    keep_newest(mine.source_layouts);
}

bool map_source(const std::vector<std::string>& template_headers, const SynonymTable& synonyms,
                const TemplateMapping* remembered, SourceWorkbook& source) {
    if (!remembered) {
        auto_match_source(synonyms, template_headers, source);
        return false;
    }
    auto layout = remembered->source_layouts.find(template_key(source.headers));
    const bool own =
        layout != remembered->source_layouts.end() && layout->second.source_headers == source.headers;
    apply_remembered_mapping(source, template_headers, own ? layout->second.mappings : remembered->mappings,
                             synonyms);
    return true;
}

}  // namespace korvalen
