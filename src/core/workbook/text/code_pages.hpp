// The encodings of supplier text files: the single-byte code pages as tables of our own (the same
// on every build, with or without ICU data), and a guess among them by how their letters read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvalen {

enum class TextEncoding : std::uint8_t {
    utf8,
    utf16le,
    utf16be,
    windows1251,
    windows1252,
    koi8r,
    iso8859_15,
    cp866,
    iso8859_1,
};

// "UTF-8", "Windows-1251", ...: how the user sees it named.
std::string_view encoding_name(TextEncoding encoding);

// Every name encoding_name gives, in the order a list to choose from shows them.
std::span<const std::string_view> text_encoding_names();
// The encoding of one of those names, in any letter case and with or without '-', '_' and spaces
// ("utf8", "koi8-r"); "cp1251" and "cp1252" name the Windows pages too.
std::optional<TextEncoding> encoding_by_name(std::string_view name);

// The code point of a byte of 0x80..0xFF in a single-byte encoding (bytes below are ASCII).
char16_t upper_half_code_point(TextEncoding single_byte, unsigned char byte);

// Appends the bytes decoded from a single-byte encoding as UTF-8.
void append_single_byte_as_utf8(std::string& out, std::span<const unsigned char> bytes, TextEncoding single_byte);

// Appends text of a Windows code page as UTF-8, as .xls files of Excel 95 and older store it: the
// Windows-125x pages, cp866, KOI8-R, ISO-8859-15, Mac Roman and cp932 (Shift_JIS); an unknown
// code page reads as Windows-1252. Undefined double-byte pairs become U+FFFD.
void append_code_page_as_utf8(std::string& out, std::span<const unsigned char> bytes, std::uint16_t code_page);

// The single-byte encoding whose decoded letters read most like words: Windows-1252 unless
// Windows-1251, KOI8-R, CP866 or ISO-8859-15 reads better. ISO-8859-1 is never the guess: its
// letters are the same bytes in Windows-1252.
TextEncoding guess_single_byte(std::span<const unsigned char> bytes);

}  // namespace korvalen
