// The template's cache entry as an export leaves it.
#include "core/actions/remember.hpp"

#include <string>

#include "core/files/file_util.hpp"

namespace korvalen {

std::optional<RememberedMapping> mapping_to_remember(const std::optional<std::filesystem::path>& template_path,
                                                     const std::vector<std::string>& template_headers,
                                                     std::span<const SourceWorkbook> sources,
                                                     const ColumnRules& column_rules, const MappingCache& cache,
                                                     std::string_view last_used) {
    if (!template_path || sources.empty() || template_headers.empty()) return std::nullopt;

    RememberedMapping out{template_key(template_headers), {}};
    // From what is remembered, so that the layouts of suppliers not in this export stay.
    if (auto known = cache.templates.find(out.key); known != cache.templates.end()) out.entry = known->second;
    TemplateMapping& entry = out.entry;
    entry.template_name = file_name_or(*template_path, "Unknown");
    entry.template_headers = template_headers;
    // The layouts take the same time, so it is taken here.
    entry.last_used = last_used.empty() ? local_timestamp_now() : std::string(last_used);
    entry.column_rules = column_rules;
    // A mapping with nothing in it never replaces one that has something.
    auto first = mapping_names(sources.front().layout());
    if (!first.empty() || entry.mappings.empty()) entry.mappings = std::move(first);
    remember_source_layouts(entry, sources, entry.last_used);
    return out;
}

std::optional<RememberedMapping> mapping_to_remember(const AppState& state, std::string_view last_used) {
    return mapping_to_remember(state.template_.path, state.template_.headers, state.sources, state.column_rules,
                               state.mapping_cache, last_used);
}

}  // namespace korvalen
