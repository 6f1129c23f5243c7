// Strict JSON parsing on top of nlohmann-json, which by default keeps the last of two equal
// member names and skips a byte order mark.
#include "core/json_file.hpp"

#include <set>

#include "core/file_util.hpp"
#include "core/unicode.hpp"

namespace korvalen {

using nlohmann::json;

Result<json> parse_json_strict(std::string_view text) {
    if (!is_valid_utf8(text)) return fail("not valid UTF-8");
    if (text.starts_with("\xEF\xBB\xBF")) return fail("byte order mark before the JSON value");
    std::vector<std::set<std::string>> open_objects;
    bool duplicate = false;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
                break;
            case json::parse_event_t::object_end: open_objects.pop_back(); break;
            default: break;
        }
        return true;
    };
    try {
        // parse() itself rejects anything but white space after the value
        json value = json::parse(text.begin(), text.end(), watch);
        if (duplicate) return fail("a member name is given twice");
        return value;
    } catch (const json::exception& e) {
        return fail(e.what());
    }
}

Result<json> read_json_file(const std::filesystem::path& file) {
    Result<std::string> text = read_file(file);
    if (!text) return fail(std::move(text.error()));
    return parse_json_strict(*text);
}

std::optional<std::vector<std::string>> string_array(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string pretty_json(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace korvalen
