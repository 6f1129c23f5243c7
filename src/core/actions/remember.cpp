// The template's cache entry as an export leaves it.
#include "core/actions/remember.hpp"

#include <string>

#include "core/files/file_util.hpp"

namespace korvalen {

std::optional<RememberedMapping> mapping_to_remember(const AppState& state, std::string_view last_used) {
    const TemplateWorkbook& tmpl = state.template_;
    if (!tmpl.path || state.sources.empty() || tmpl.headers.empty()) return std::nullopt;

    RememberedMapping out{template_key(tmpl.headers), {}};
    // From what is remembered, so that the layouts of suppliers not in this export stay.
    if (auto known = state.mapping_cache.templates.find(out.key);
        known != state.mapping_cache.templates.end())
        out.entry = known->second;
    TemplateMapping& entry = out.entry;
    entry.template_name = file_name_or(*tmpl.path, "Unknown");
    entry.template_headers = tmpl.headers;
    // The layouts take the same time, so it is taken here.
    entry.last_used = last_used.empty() ? local_timestamp_now() : std::string(last_used);
    entry.column_rules = state.column_rules;
    // A mapping with nothing in it never replaces one that has something.
    auto first = mapping_names(state.sources.front().layout());
    if (!first.empty() || entry.mappings.empty()) entry.mappings = std::move(first);
    remember_source_layouts(entry, state.sources, entry.last_used);
    return out;
}

}  // namespace korvalen
