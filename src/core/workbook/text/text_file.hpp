// Reading a CSV or TSV price list into the used rectangle, as a workbook with one sheet: the
// encoding and the delimiter are found from the bytes unless chosen, every field is text as written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/text/code_pages.hpp"
#include "core/workbook/used_rectangle.hpp"

namespace korvalen {

struct TextFileTexts {
    SheetTexts sheet;
    TextEncoding encoding = TextEncoding::utf8;
    char delimiter = ';';
    std::uint64_t damaged = 0;  // invalid sequences read as U+FFFD
    std::string encoding_name() const { return std::string(korvalen::encoding_name(encoding)); }
    TextFormat format() const { return {encoding_name(), delimiter, damaged}; }
};

// tab_hint: the file is named .tsv, so Tab separates whatever the lines look like. limits.text:
// an encoding (by a name of text_encoding_names()) and a delimiter that replace what the bytes give.
//
// Found from the bytes: a byte order mark; UTF-16 without one by its zero bytes; UTF-8, also
// with a few invalid sequences (read as U+FFFD): at most 8, or at most 1 per 1,000 valid
// multi-byte characters, and always at least 16 of those per invalid one; else the code page
// whose letters read best. UTF-32 is refused.
ReadResult<TextFileTexts> read_text_file(std::span<const unsigned char> bytes, bool tab_hint, bool keep_rows,
                                         const ReadLimits& limits = {});

// Whether a file's first bytes look like text: a byte order mark, or no NUL and few control characters.
bool starts_like_text(std::span<const unsigned char> head);
// .csv, .tsv and .txt, in any letter case.
bool is_text_file_name(const std::filesystem::path& file);
// A .tsv file (in any letter case) gets the Tab hint.
bool is_tab_separated_name(const std::filesystem::path& file);
// The one sheet of a text file is named after the file, without its extension ("Sheet1" without a name).
std::string text_sheet_name(const std::filesystem::path& file);

}  // namespace korvalen
