// The text rules of spreadsheet XML: entity and character references, line ends, invalid UTF-8,
// and the _xHHHH_ escapes of stored strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvalen {

// Appends text with line ends normalised (CR LF and a lone CR become LF), the five entities and
// numeric character references decoded; false when malformed.
bool append_xml_text(std::string& out, std::string_view raw);
// The same for the content of a CDATA section: only line ends change.
void append_cdata(std::string& out, std::string_view raw);
// Replaces every invalid UTF-8 sequence from `from` on by U+FFFD.
void repair_utf8(std::string& s, std::size_t from = 0);
// Decodes _xHHHH_ escapes of stored strings in place (_x005F_ is an underscore); returns the new length.
std::size_t decode_x_escapes(char* s, std::size_t n);
// A text with invalid UTF-8 replaced; copied into scratch unless it is all ASCII.
std::string_view repaired_text(std::string_view raw, std::string& scratch);
// The same, then _xHHHH_ escapes decoded: the text of a stored string.
std::string_view stored_text(std::string_view raw, std::string& scratch);

// Writes a code point as UTF-8 at out, which has room for four bytes; returns the bytes written.
inline std::size_t put_utf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace korvalen
