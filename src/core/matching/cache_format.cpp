// mapping_cache.json's text: a streaming read straight into the records and a one-pass write.
#include "core/matching/cache_format.hpp"

#include <cstring>
#include <iterator>
#include <set>

#include "core/json_file.hpp"
#include "core/json_scan.hpp"
#include "core/unicode.hpp"

namespace korvalen {

using nlohmann::ordered_json;

namespace {

// Builds the cache straight from the scanner's events, without a document in between: the
// file holds every template ever exported, and reading it runs at every start. The rules are
// those of our other JSON files (no doubled member name anywhere, only white space after the
// value) plus the shape of the cache. Members of other names are passed over, and those of the
// file's outer object, of an entry, of a layout and of a remembered text file are kept by name,
// their values found after the scan by the ordinal of their name (the scanner gives no positions).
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
            case Next::text_encoding: text_->choice.encoding = std::move(text); return true;
            // Not a delimiter a reader could use: the file reads as detected.
            case Next::text_delimiter:
                if (text.size() == 1) text_->choice.delimiter = text[0];
                return true;
            case Next::text_last_used: text_->last_used = std::move(text); return true;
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
            case Next::text_files: return push(Kind::text_files);
            case Next::text_file: return push(Kind::text_file);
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
        ++names_;
        Frame& frame = open_.back();
        switch (frame.kind) {
            case Kind::root:
                if (name == "templates") return known(frame, 1, Next::templates);
                if (name == "text_files") return known(frame, 2, Next::text_files);
                return keep(frame, document_.unknown_members, std::move(name));
            case Kind::templates: {
                auto [entry, added] = add_sorted(document_.cache.templates, name);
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
                return keep(frame, entry_->unknown_members, std::move(name));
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
                return keep(frame, layout_->unknown_members, std::move(name));
            case Kind::text_files: {
                auto [remembered, added] = add_sorted(document_.cache.text_files, name);
                text_ = remembered;
                next_ = Next::text_file;
                return added;
            }
            case Kind::text_file:
                if (name == "encoding") return known(frame, 1, Next::text_encoding);
                if (name == "delimiter") return known(frame, 2, Next::text_delimiter);
                if (name == "last_used") return known(frame, 4, Next::text_last_used);
                return keep(frame, text_->unknown_members, std::move(name));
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

    // A kept member whose value is still to be copied from the text.
    struct Kept {
        std::size_t name;  // its name is the text's n-th member name, counted from 1
        UnknownMembers* into;
        std::size_t index;
    };
    const std::vector<Kept>& kept() const { return kept_; }
    CacheDocument take() { return std::move(document_); }

private:
    enum class Kind : std::uint8_t {
        root, templates, entry, mappings, rules, rule, headers, names, skip_object, skip_array, layouts, layout,
        text_files, text_file
    };
    enum class Next : std::uint8_t {
        none, templates, entry, name, headers, last_used, mappings, names, rules, rule, required, price, skip,
        layouts, layout, layout_headers, layout_last_used, text_files, text_file, text_encoding, text_delimiter,
        text_last_used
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

    bool keep(Frame& frame, UnknownMembers& into, std::string name) {
        next_ = Next::skip;
        if (!frame.others.insert(name).second) return false;
        kept_.push_back({names_, &into, into.size()});
        into.emplace_back(std::move(name), std::string());
        return true;
    }

    CacheDocument document_;
    std::vector<Frame> open_;
    Next next_ = Next::none;
    TemplateMapping* entry_ = nullptr;
    ColumnRole* rule_ = nullptr;
    SourceLayout* layout_ = nullptr;
    RememberedText* text_ = nullptr;
    std::map<std::string, std::vector<std::string>>* mappings_ = nullptr;
    std::vector<std::string>* list_ = nullptr;
    std::vector<std::string> scratch_;
    std::size_t names_ = 0;
    std::vector<Kept> kept_;
};

// Just past the string whose opening quote is at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
    for (++at;; ++at) {
        if (text[at] == '"') return at + 1;
        if (text[at] == '\\') ++at;  // the character it escapes; \u's digits need no care
    }
}

// Copies each kept value's text, from where its member's name ends to where the value does. The
// scan has found the text well formed, so brackets and quotes are all this needs to follow.
void copy_kept_values(std::string_view text, const std::vector<CacheBuilder::Kept>& kept) {
    std::vector<bool> in_object;  // per open container
    bool at_name = false;
    std::size_t names = 0, next = 0, start = 0, depth = 0;
    bool copying = false;
    for (std::size_t at = 0; next < kept.size() && at < text.size();) {
        switch (text[at]) {
            case ' ':
            case '\n':
            case '\r':
            case '\t':
            case ':': ++at; continue;
            case ',':
                at_name = in_object.back();
                ++at;
                continue;
            case '{':
            case '[':
                in_object.push_back(text[at] == '{');
                at_name = in_object.back();
                ++at;
                continue;
            case '}':
            case ']':
                in_object.pop_back();
                ++at;
                break;
            case '"':
                at = string_end(text, at);
                if (!at_name) break;
                at_name = false;
                if (++names == kept[next].name) {
                    at = text.find_first_not_of(" \n\r\t:", at);
                    start = at;
                    depth = in_object.size();
                    copying = true;
                }
                continue;
            default:  // a number, a truth value or null
                while (at < text.size() && !std::strchr(",]} \n\r\t", text[at])) ++at;
                break;
        }
        // A value ends here.
        if (copying && in_object.size() == depth) {
            (*kept[next].into)[kept[next].index].second = text.substr(start, at - start);
            copying = false;
            ++next;
        }
    }
}

}  // namespace

// The cache the text holds, or nothing when it is not a usable cache file. A byte order mark
// is what Windows editors put before a file they save; we write none.
std::optional<CacheDocument> parse_cache(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    CacheBuilder builder;
    if (!scan_json(text, builder)) return std::nullopt;
    if (!builder.kept().empty()) copy_kept_values(text, builder.kept());
    return builder.take();
}

namespace {

// The text as the library's dump writes it (two-space indentation, UTF-8 kept), built in one
// pass: an ordered_json object looks its members up one by one, which made a cache of many
// templates quadratic to write.
class CacheWriter {
public:
    explicit CacheWriter(std::string& out) : out_(out) {}

    void text(std::string_view s) {
        if (!is_valid_utf8(s)) {
            // rare; the library's replacement of broken sequences is the one to keep
            out_ += pretty_json(ordered_json(std::string(s)));
            return;
        }
        out_ += '"';
        for (char c : s) {
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        out_ += "\\u00";
                        out_ += kHex[(c >> 4) & 0xF];
                        out_ += kHex[c & 0xF];
                    } else {
                        out_ += c;
                    }
            }
        }
        out_ += '"';
    }

    void open_object() { open('{'); }
    void close_object() { close('}'); }
    void open_array() { open('['); }
    void close_array() { close(']'); }

    void name(std::string_view key) {
        item();
        text(key);
        out_ += ": ";
    }
    // An array's element starts here.
    void item() {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
        out_ += '\n';
        indent(first_.size());
    }

    void truth(bool value) { out_ += value ? "true" : "false"; }
    void json(std::string_view value) { out_ += value; }

    void texts(const std::vector<std::string>& list) {
        open_array();
        for (const std::string& s : list) {
            item();
            text(s);
        }
        close_array();
    }

private:
    void open(char bracket) {
        out_ += bracket;
        first_.push_back(true);
    }
    void close(char bracket) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            indent(first_.size());
        }
        out_ += bracket;
    }
    void indent(std::size_t depth) { out_.append(2 * depth, ' '); }

    std::string& out_;
    std::vector<bool> first_;  // per open container: nothing written into it yet
};

void write_mappings(CacheWriter& w, const std::map<std::string, std::vector<std::string>>& mappings) {
    w.open_object();
    for (const auto& [target, names] : mappings) {
        w.name(target);
        w.texts(names);
    }
    w.close_object();
}

void write_unknown(CacheWriter& w, const UnknownMembers& members) {
    for (const auto& [name, value] : members) {
        w.name(name);
        w.json(value);
    }
}

// One template's entry; members added later go at its end, in the order they were added.
void write_entry(CacheWriter& w, const TemplateMapping& t) {
    w.open_object();
    w.name("template_name");
    w.text(t.template_name);
    w.name("template_headers");
    w.texts(t.template_headers);
    w.name("last_used");
    w.text(t.last_used);
    w.name("mappings");
    write_mappings(w, t.mappings);
    if (!t.column_rules.empty()) {
        w.name("column_rules");
        w.open_object();
        for (const auto& [target, rule] : t.column_rules) {
            w.name(target);
            w.open_object();
            w.name("required");
            w.truth(rule.required);
            w.name("price");
            w.truth(rule.price);
            w.close_object();
        }
        w.close_object();
    }
    if (!t.source_layouts.empty()) {
        w.name("source_layouts");
        w.open_object();
        for (const auto& [key, layout] : t.source_layouts) {
            w.name(key);
            w.open_object();
            w.name("source_headers");
            w.texts(layout.source_headers);
            w.name("last_used");
            w.text(layout.last_used);
            w.name("mappings");
            write_mappings(w, layout.mappings);
            write_unknown(w, layout.unknown_members);
            w.close_object();
        }
        w.close_object();
    }
    write_unknown(w, t.unknown_members);
    w.close_object();
}

// A text file's remembered choice: only what was chosen.
void write_text_file(CacheWriter& w, const RememberedText& remembered) {
    w.open_object();
    if (remembered.choice.encoding) {
        w.name("encoding");
        w.text(*remembered.choice.encoding);
    }
    if (remembered.choice.delimiter) {
        w.name("delimiter");
        w.text(std::string_view(&*remembered.choice.delimiter, 1));
    }
    w.name("last_used");
    w.text(remembered.last_used);
    write_unknown(w, remembered.unknown_members);
    w.close_object();
}

}  // namespace

std::string cache_text(const CacheDocument& document) {
    std::string out;
    CacheWriter w(out);
    w.open_object();
    w.name("templates");
    w.open_object();
    for (const auto& [key, t] : document.cache.templates) {
        w.name(key);
        write_entry(w, t);
    }
    w.close_object();
    if (!document.cache.text_files.empty()) {
        w.name("text_files");
        w.open_object();
        for (const auto& [name, remembered] : document.cache.text_files) {
            w.name(name);
            write_text_file(w, remembered);
        }
        w.close_object();
    }
    write_unknown(w, document.unknown_members);
    w.close_object();
    return out;
}

}  // namespace korvalen
