// Strict JSON reading for our small files: the library's lenient defaults are switched off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_scan.hpp"
#include "core/result.hpp"

namespace korvalen {

// Our JSON files are small by their format: a larger one is read as broken before it can take
// memory out of proportion (so is one nested deeper than kJsonDepthLimit).
inline constexpr std::uintmax_t kJsonFileLimit = 64u << 20;

// Where and why a text was refused, for messages that point the user at the place.
struct JsonFault {
    enum class Kind : std::uint8_t { unreadable, encoding, syntax, repeated, too_deep };
    Kind kind = Kind::syntax;
    std::size_t offset = 0;  // the byte where the syntax broke (syntax only)
    std::string name;        // the member given twice (repeated only)
};

// Valid UTF-8 without byte order mark, one JSON value, nothing but white space after it,
// no object that names a member twice, and no deeper nesting than kJsonDepthLimit.
Result<nlohmann::json> parse_json_strict(std::string_view text, JsonFault* fault = nullptr);
Result<nlohmann::json> read_json_file(const std::filesystem::path& file, JsonFault* fault = nullptr);

// The value as a list of texts when it is an array holding only strings.
std::optional<std::vector<std::string>> string_array(const nlohmann::json& value);

// Two-space indentation, non-ASCII written as UTF-8; never throws (invalid UTF-8 is replaced).
std::string pretty_json(const nlohmann::ordered_json& value);

}  // namespace korvalen
