// UTF-8 helpers shared by matching, transformation and file names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen {

bool is_valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD.
std::string sanitize_utf8(std::string_view s);
// Unicode scalar values; invalid sequences decode to U+FFFD.
std::u32string decode_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t cp);

// Full Unicode lower-case mapping (one character may become several; final sigma).
std::string to_lower(std::string_view s);
// Trims Unicode white space at both ends.
std::string_view trim_space(std::string_view s);
inline bool is_blank(std::string_view s) { return trim_space(s).empty(); }
// The code points of valid UTF-8 (the bytes that start one).
inline std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace korvalen
