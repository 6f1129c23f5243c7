// The code pages of Excel 5.0/95 text: those the text tables decode, the DOS, Thai and Mac pages
// of our own tables here, and which ones no table decodes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvalen {

// Whether 8-bit text of this code page (as a CODEPAGE record names it) is decoded.
bool is_xls_code_page_decoded(std::uint16_t code_page);

// Appends 8-bit text of a decoded code page as UTF-8; another one reads as Windows-1252, so
// callers refuse it first.
void append_xls_text_as_utf8(std::string& out, std::span<const unsigned char> bytes, std::uint16_t code_page);

}  // namespace korvalen
