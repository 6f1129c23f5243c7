// Remembered supplier layouts in a template's cache entry, and which remembered mapping a source
// gets: a supplier whose list keeps its columns is mapped as the user left it.
#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"

namespace korvalen {

namespace {

bool maps_something(const std::map<std::string, std::vector<std::string>>& mappings) {
    return !mappings.empty();
}

}  // namespace

// The oldest by last_used go first; among equals, the later key, so that the choice is the same
// in every process. Linear in the layouts: a cache can hold any number of them.
void keep_newest_layouts(std::map<std::string, SourceLayout>& layouts) {
    if (layouts.size() <= kMaxSourceLayouts) return;
    using Layout = std::map<std::string, SourceLayout>::iterator;
    std::vector<Layout> order;
    order.reserve(layouts.size());
    for (auto it = layouts.begin(); it != layouts.end(); ++it) order.push_back(it);
    auto newer = [](Layout a, Layout b) {
        if (a->second.last_used != b->second.last_used) return a->second.last_used > b->second.last_used;
        return a->first < b->first;
    };
    std::nth_element(order.begin(), order.begin() + kMaxSourceLayouts, order.end(), newer);
    for (auto it = order.begin() + kMaxSourceLayouts; it != order.end(); ++it) layouts.erase(*it);
}

std::map<std::string, std::vector<std::string>> mapping_names(const SourceLayoutMapping& layout) {
    std::map<std::string, std::vector<std::string>> out;
    for (const MappingEntry& m : layout.mapping) {
        std::vector<std::string> names;
        for (const Slot& slot : m.source_columns)
            if (slot && *slot < layout.headers.size()) names.push_back(layout.headers[*slot]);
        if (!names.empty()) out[m.target] = std::move(names);
    }
    return out;
}

void remember_source_layouts(TemplateMapping& entry, std::span<const SourceWorkbook> sources,
                             const std::string& last_used) {
    std::set<std::string> done;
    for (const SourceWorkbook& source : sources) {
        for (const SourceLayoutMapping& mapped : source.layouts) {
            if (mapped.headers.empty()) continue;
            std::string key = template_key(mapped.headers);
            if (!done.insert(key).second) continue;
            auto names = mapping_names(mapped);
            SourceLayout& layout = entry.source_layouts[key];
            layout.source_headers = mapped.headers;
            layout.last_used = last_used;
            if (maps_something(names) || !maps_something(layout.mappings)) layout.mappings = std::move(names);
        }
    }
    keep_newest_layouts(entry.source_layouts);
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
    keep_newest_layouts(mine.source_layouts);
}

MatchedMapping map_source(const std::vector<std::string>& template_headers, const SynonymTable& synonyms,
                          const TemplateMapping* remembered, const std::vector<std::string>& source_headers) {
    if (!remembered) return auto_match(synonyms, template_headers, source_headers);
    auto layout = remembered->source_layouts.find(template_key(source_headers));
    const bool own =
        layout != remembered->source_layouts.end() && layout->second.source_headers == source_headers;
    return apply_remembered_mapping(source_headers, template_headers,
                                    own ? layout->second.mappings : remembered->mappings, synonyms);
}

}  // namespace korvalen
