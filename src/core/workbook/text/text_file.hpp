// Reading a CSV or TSV price list into the used rectangle, as a workbook with one sheet: the
// encoding and the delimiter are found from the bytes, every field is text as written.
#pragma once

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
    std::string encoding_name() const { return std::string(korvalen::encoding_name(encoding)); }
};

// tab_hint: the file is named .tsv, so Tab separates whatever the lines look like.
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
