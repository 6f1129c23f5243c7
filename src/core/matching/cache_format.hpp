// The text of mapping_cache.json: read into the records and written back, each in one pass.
// For the file's handling in cache_file.cpp (and the tests); not a module border.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model.hpp"

namespace korvalen {

// Members a newer build wrote and this one does not know, in the order they were read: each
// name (decoded) with its value's JSON text exactly as it stood in the file.
using UnknownMembers = decltype(TemplateMapping::unknown_members);

struct CacheDocument {
    MappingCache cache;
    UnknownMembers unknown_members;  // of the file's outer object, beside "templates"
};

// The cache the text holds, or nothing when it is not a usable cache file.
std::optional<CacheDocument> parse_cache(std::string_view text);
// Two-space indentation as the JSON library's dump writes it; the unknown members of each object
// after its known ones, so that a file read and written again keeps its bytes.
std::string cache_text(const CacheDocument& document);

}  // namespace korvalen
