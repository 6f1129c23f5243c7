// mapping_cache.json: remembered mappings read once at start and updated after each export.
#include <iterator>
#include <new>
#include <set>

#include "core/files/file_util.hpp"
#include "core/json_file.hpp"
#include "core/json_scan.hpp"
#include "core/matching/cache.hpp"
#include "core/unicode.hpp"

namespace korvalen {

using nlohmann::ordered_json;

namespace {

// Builds the cache straight from the scanner's events, without a document in between: the
// file holds every template ever exported, and reading it runs at every start. The rules are
// those of our other JSON files (no doubled member name anywhere, only white space after the
// value) plus the shape of the cache; members of other names are passed over.
class CacheBuilder {
public:
    bool scalar() {
        if (open_.empty() || in_list()) return false;  // a cache is an object; lists hold texts
        return take_next() == Next::skip;
    }

    bool truth(bool value) {
        if (open_.empty() || in_list()) return false;
        switch (take_next()) {
            case Next::required: rule_->required = value; return true;
            case Next::price: rule_->price = value; return true;
            case Next::skip: return true;
            default: return false;
        }
    }

    bool string(std::string& text) {
        if (open_.empty()) return false;
        if (in_list()) {
            scratch_.push_back(std::move(text));
            return true;
        }
        switch (take_next()) {
            case Next::name: entry_->template_name = std::move(text); return true;
            case Next::last_used: entry_->last_used = std::move(text); return true;
            case Next::layout_last_used: layout_->last_used = std::move(text); return true;
            case Next::skip: return true;
            default: return false;
        }
    }

    bool start_object() {
        if (open_.empty()) return push(Kind::root);
        if (in_list()) return false;
        switch (take_next()) {
            case Next::templates: return push(Kind::templates);
            case Next::entry: return push(Kind::entry);
            case Next::mappings:
                mappings_ = open_.back().kind == Kind::layout ? &layout_->mappings : &entry_->mappings;
                return push(Kind::mappings);
            case Next::rules: return push(Kind::rules);
            case Next::rule: return push(Kind::rule);
            case Next::layouts: return push(Kind::layouts);
            case Next::layout: return push(Kind::layout);
            case Next::skip: return push(Kind::skip_object);
            default: return false;
        }
    }

    bool start_array() {
        if (open_.empty() || in_list()) return false;
        switch (take_next()) {
            case Next::headers: list_ = &entry_->template_headers; return push(Kind::headers);
            case Next::layout_headers: list_ = &layout_->source_headers; return push(Kind::headers);
            case Next::names: return push(Kind::names);
            case Next::skip: return push(Kind::skip_array);
            default: return false;
        }
    }

    bool end_object() {
        const Frame& frame = open_.back();
        if (frame.kind == Kind::entry && (frame.seen & kAllMembers) != kAllMembers) return false;
        if (frame.kind == Kind::layout && frame.seen != kAllLayoutMembers) return false;
        if (frame.kind == Kind::root && !(frame.seen & 1)) return false;
        open_.pop_back();
        return true;
    }

    bool end_array() {
        if (in_list()) {
            // gathered first so that each list is allocated once, at its size
            list_->assign(std::make_move_iterator(scratch_.begin()), std::make_move_iterator(scratch_.end()));
            scratch_.clear();
        }
        open_.pop_back();
        return true;
    }

    bool key(std::string& name) {
        Frame& frame = open_.back();
        switch (frame.kind) {
            case Kind::root:
                if (name == "templates") return known(frame, 1, Next::templates);
                return other(frame, std::move(name));
            case Kind::templates: {
                auto [entry, added] = add_sorted(cache_.templates, name);
                entry_ = entry;
                next_ = Next::entry;
                return added;
            }
            case Kind::entry:
                if (name == "template_name") return known(frame, 1, Next::name);
                if (name == "template_headers") return known(frame, 2, Next::headers);
                if (name == "last_used") return known(frame, 4, Next::last_used);
                if (name == "mappings") return known(frame, 8, Next::mappings);
                if (name == "column_rules") return known(frame, 16, Next::rules);
                if (name == "source_layouts") return known(frame, 32, Next::layouts);
                return other(frame, std::move(name));
            case Kind::layouts: {
                auto [layout, added] = add_sorted(entry_->source_layouts, name);
                layout_ = layout;
                next_ = Next::layout;
                return added;
            }
            case Kind::layout:
                if (name == "source_headers") return known(frame, 1, Next::layout_headers);
                if (name == "last_used") return known(frame, 2, Next::layout_last_used);
                if (name == "mappings") return known(frame, 4, Next::mappings);
                return other(frame, std::move(name));
            case Kind::mappings: {
                auto [names, added] = add_sorted(*mappings_, name);
                list_ = names;
                next_ = Next::names;
                return added;
            }
            case Kind::rules: {
                auto [rule, added] = add_sorted(entry_->column_rules, name);
                rule_ = rule;
                next_ = Next::rule;
                return added;
            }
            case Kind::rule:
                if (name == "required") return known(frame, 1, Next::required);
                if (name == "price") return known(frame, 2, Next::price);
                return other(frame, std::move(name));
            default:
                return other(frame, std::move(name));
        }
    }

    MappingCache take() { return std::move(cache_); }

private:
    enum class Kind : std::uint8_t {
        root, templates, entry, mappings, rules, rule, headers, names, skip_object, skip_array, layouts, layout
    };
    enum class Next : std::uint8_t {
        none, templates, entry, name, headers, last_used, mappings, names, rules, rule, required, price, skip,
        layouts, layout, layout_headers, layout_last_used
    };
    static constexpr unsigned kAllMembers = 15;  // "column_rules" and "source_layouts" are optional
    static constexpr unsigned kAllLayoutMembers = 7;

    struct Frame {
        Kind kind;
        unsigned seen = 0;                // the members of our own that were given
        std::set<std::string> others;     // the names of the other members
    };

    bool in_list() const { return open_.back().kind == Kind::headers || open_.back().kind == Kind::names; }

    // The next value belongs to the member named last; inside a passed-over array every value does.
    Next take_next() {
        if (open_.back().kind == Kind::skip_array) return Next::skip;
        Next n = next_;
        next_ = Next::none;
        return n;
    }

    // We write the file in key order, so each new key usually goes at the end.
    template <class Map>
    static std::pair<typename Map::mapped_type*, bool> add_sorted(Map& map, std::string& name) {
        const std::size_t before = map.size();
        auto it = map.try_emplace(map.end(), std::move(name));
        return {&it->second, map.size() != before};
    }

    bool push(Kind kind) {
        open_.push_back({kind, 0, {}});
        return true;
    }

    bool known(Frame& frame, unsigned bit, Next next) {
        if (frame.seen & bit) return false;
        frame.seen |= bit;
        next_ = next;
        return true;
    }

    bool other(Frame& frame, std::string name) {
        next_ = Next::skip;
        return frame.others.insert(std::move(name)).second;
    }

    MappingCache cache_;
    std::vector<Frame> open_;
    Next next_ = Next::none;
    TemplateMapping* entry_ = nullptr;
    ColumnRole* rule_ = nullptr;
    SourceLayout* layout_ = nullptr;
    std::map<std::string, std::vector<std::string>>* mappings_ = nullptr;
    std::vector<std::string>* list_ = nullptr;
    std::vector<std::string> scratch_;
};

// The cache the text holds, or nothing when it is not a usable cache file.
std::optional<MappingCache> parse_cache(std::string_view text) {
    CacheBuilder builder;
    if (!scan_json(text, builder)) return std::nullopt;
    return builder.take();
}

ordered_json layouts_json(const std::map<std::string, SourceLayout>& layouts) {
    ordered_json out = ordered_json::object();
    for (const auto& [key, layout] : layouts) {
        ordered_json mappings = ordered_json::object();
        for (const auto& [target, names] : layout.mappings) mappings[target] = names;
        out[key] = {{"source_headers", layout.source_headers},
                    {"last_used", layout.last_used},
                    {"mappings", std::move(mappings)}};
    }
    return out;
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
        if (!t.column_rules.empty()) {
            ordered_json rules = ordered_json::object();
            for (const auto& [target, rule] : t.column_rules)
                rules[target] = {{"required", rule.required}, {"price", rule.price}};
            entry["column_rules"] = std::move(rules);
        }
        if (!t.source_layouts.empty()) entry["source_layouts"] = layouts_json(t.source_layouts);
        templates[key] = std::move(entry);
    }
    ordered_json root = ordered_json::object();
    root["templates"] = std::move(templates);
    return pretty_json(root);
}

}  // namespace

MappingCache load_mapping_cache(const std::filesystem::path& file) {
    try {
        if (Result<std::string> text = read_file(file))
            if (auto cache = parse_cache(*text)) return std::move(*cache);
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
            if (std::optional<MappingCache> read = parse_cache(*bytes)) {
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
        for (auto& [key, entry] : memory.templates) {
            auto [it, added] = merged.templates.try_emplace(key, entry);
            if (added) continue;
            TemplateMapping mine = entry;
            merge_cache_entry(mine, it->second);
            it->second = std::move(mine);
        }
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

// The export is written by now, so running out of memory here is as silent as a failed write.
CacheWrite remember_mapping(AppState& state, std::string_view last_used, const std::filesystem::path& file) try {
    const TemplateWorkbook& tmpl = state.template_;
    if (!tmpl.path || state.sources.empty() || tmpl.headers.empty()) return {};

    TemplateMapping& entry = state.mapping_cache.templates[template_key(tmpl.headers)];
    entry.template_name = file_name_or(*tmpl.path, "Unknown");
    entry.template_headers = tmpl.headers;
    entry.last_used = last_used.empty() ? local_timestamp_now() : std::string(last_used);
    entry.column_rules = state.column_rules;
    // A mapping with nothing in it never replaces one that has something.
    auto first = mapping_names(state.sources.front());
    if (!first.empty() || entry.mappings.empty()) entry.mappings = std::move(first);
    remember_source_layouts(entry, state.sources, entry.last_used);

    // A failed write is not reported; the in-memory cache is written again after the next export.
    return update_mapping_cache(state.mapping_cache, file);
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace korvalen
