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

// Valid UTF-8 without byte order mark, one JSON value, nothing but white space after it,
// no object that names a member twice, and no deeper nesting than kJsonDepthLimit.
Result<nlohmann::json> parse_json_strict(std::string_view text);
Result<nlohmann::json> read_json_file(const std::filesystem::path& file);

// The value as a list of texts when it is an array holding only strings.
std::optional<std::vector<std::string>> string_array(const nlohmann::json& value);

// Two-space indentation, non-ASCII written as UTF-8; never throws (invalid UTF-8 is replaced).
std::string pretty_json(const nlohmann::ordered_json& value);

}  // namespace korvalen
