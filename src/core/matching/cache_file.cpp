// mapping_cache.json: remembered mappings read once at start and updated after each export.
#include <new>

#include "core/file_util.hpp"
#include "core/json_file.hpp"
#include "core/matching/cache.hpp"

namespace korvalen {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::optional<std::string> string_member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<TemplateMapping> parse_entry(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto name = string_member(entry, "template_name");
    auto last_used = string_member(entry, "last_used");
    auto headers = entry.find("template_headers");
    auto mappings = entry.find("mappings");
    if (!name || !last_used || headers == entry.end() || mappings == entry.end() || !mappings->is_object())
        return std::nullopt;
    TemplateMapping t{std::move(*name), {}, std::move(*last_used), {}};
    auto header_list = string_array(*headers);
    if (!header_list) return std::nullopt;
    t.template_headers = std::move(*header_list);
    for (const auto& [target, names] : mappings->items()) {
        auto list = string_array(names);
        if (!list) return std::nullopt;
        t.mappings.emplace(target, std::move(*list));
    }
    return t;
}

std::optional<MappingCache> parse_cache(const json& root) {
    if (!root.is_object()) return std::nullopt;
    auto templates = root.find("templates");
    if (templates == root.end() || !templates->is_object()) return std::nullopt;
    MappingCache cache;
    for (const auto& [key, value] : templates->items()) {
        auto entry = parse_entry(value);
        if (!entry) return std::nullopt;  // one bad entry discards the whole file
        cache.templates.emplace(key, std::move(*entry));
    }
    return cache;
}

std::string cache_text(const MappingCache& cache) {
    ordered_json templates = ordered_json::object();
    for (const auto& [key, t] : cache.templates) {
        ordered_json mappings = ordered_json::object();
        for (const auto& [target, names] : t.mappings) mappings[target] = names;
        ordered_json entry = ordered_json::object();
        entry["template_name"] = t.template_name;
        entry["template_headers"] = t.template_headers;
        entry["last_used"] = t.last_used;
        entry["mappings"] = std::move(mappings);
        templates[key] = std::move(entry);
    }
    ordered_json root = ordered_json::object();
    root["templates"] = std::move(templates);
    return pretty_json(root);
}

}  // namespace

MappingCache load_mapping_cache(const std::filesystem::path& file) {
    try {
        if (Result<json> root = read_json_file(file))
            if (auto cache = parse_cache(*root)) return std::move(*cache);
    } catch (const std::bad_alloc&) {
        // a file too large to hold is as unusable as a broken one
    }
    return {};
}

std::filesystem::path with_suffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path out = file;
    out += suffix;
    return out;
}

CacheWrite update_mapping_cache(MappingCache& memory, const std::filesystem::path& file) {
    CacheWrite outcome;
    try {
        // Another process (the window, a command-line run) may update the file at the same
        // time: without the lock, the later of two writers would drop the other's entry. A
        // lock that cannot be had (a read-only folder) still leaves the merge below.
        Result<FileLock> lock = FileLock::acquire(with_suffix(file, ".lock"));
        (void)lock;

        MappingCache merged;
        Result<std::string> bytes = read_file(file);
        if (bytes) {
            std::optional<MappingCache> read;
            if (Result<json> root = parse_json_strict(*bytes)) read = parse_cache(*root);
            if (read) {
                merged = std::move(*read);
            } else {
                // Templates the user may still want back: kept beside before the file is replaced.
                if (!write_file_atomically(with_suffix(file, ".bak"), *bytes)) return outcome;
                outcome.kept_backup = true;
            }
        } else {
            std::error_code ec;
            // Present but not readable: it cannot be kept, so it is not replaced either.
            if (std::filesystem::exists(file, ec) || ec) return outcome;
        }
        // This process's entries win; one whose earlier write failed is written now.
        for (auto& [key, entry] : memory.templates) merged.templates.insert_or_assign(key, entry);
        outcome.written = static_cast<bool>(write_file_atomically(file, cache_text(merged)));
        memory = std::move(merged);  // also gains what other processes remembered
    } catch (const std::bad_alloc&) {
        // The cache in memory is whole; it is written at the next export.
    }
    return outcome;
}

const TemplateMapping* find_template(const MappingCache& cache, const std::vector<std::string>& headers) {
    auto it = cache.templates.find(template_key(headers));
    return it == cache.templates.end() ? nullptr : &it->second;
}

CacheWrite remember_mapping(AppState& state, std::string_view last_used, const std::filesystem::path& file) {
    const TemplateWorkbook& tmpl = state.template_;
    if (!tmpl.path || state.sources.empty() || tmpl.headers.empty()) return {};
    const SourceWorkbook& first = state.sources.front();

    TemplateMapping entry;
    entry.template_name = file_name_or(*tmpl.path, "Unknown");
    entry.template_headers = tmpl.headers;
    entry.last_used = last_used.empty() ? local_timestamp_now() : std::string(last_used);
    for (const MappingEntry& m : first.mapping) {
        std::vector<std::string> names;
        for (const Slot& slot : m.source_columns)
            if (slot && *slot < first.headers.size()) names.push_back(first.headers[*slot]);
        if (!names.empty()) entry.mappings[m.target] = std::move(names);
    }
    state.mapping_cache.templates[template_key(tmpl.headers)] = std::move(entry);

    // A failed write is not reported; the in-memory cache is written again after the next export.
    return update_mapping_cache(state.mapping_cache, file);
}

}  // namespace korvalen
