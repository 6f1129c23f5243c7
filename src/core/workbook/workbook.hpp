// Reading workbooks and text files into texts: sheet lists, header rows, data rows. The format
// is told by the file's first bytes, not by its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/text_table.hpp"
#include "core/workbook/cell.hpp"
#include "core/workbook/limits.hpp"
#include "core/workbook/sheet_layout.hpp"

namespace korvalen {

struct SheetData {
    std::vector<std::string> headers;  // as read, before blank naming
    TextTable rows;                    // every data row, each as wide as headers
    std::uint32_t header_row = 0;      // the header's sheet row, 0-based
    std::optional<TextFormat> text;    // how a CSV or TSV file was written
    std::uint32_t first_column = 0;    // the sheet column of headers[0], 0-based
};

// None of these throws: running out of memory is one more error text. A text file has one
// sheet, named after the file. limits.header tells which row heads the sheet.
Result<std::vector<std::string>> list_sheet_names(const std::filesystem::path& file);
// The header row only: rows stays empty.
Result<SheetData> read_template_headers(const std::filesystem::path& file, std::optional<std::string_view> sheet = {},
                                        const ReadLimits& limits = {});
Result<SheetData> read_source_sheet(const std::filesystem::path& file, std::optional<std::string_view> sheet = {},
                                    const ReadLimits& limits = {});

// The same over a workbook already in memory; the bytes must outlive the call only.
Result<std::vector<std::string>> list_sheet_names(std::span<const unsigned char> bytes);
Result<SheetData> read_template_headers(std::span<const unsigned char> bytes,
                                        std::optional<std::string_view> sheet = {}, const ReadLimits& limits = {});
Result<SheetData> read_source_sheet(std::span<const unsigned char> bytes, std::optional<std::string_view> sheet = {},
                                    const ReadLimits& limits = {});

// The named sheet, else the first of the list; the reader's failure text when the list is empty.
Result<std::string> choose_sheet(const std::vector<std::string>& names, std::optional<std::string_view> requested);

// A, B, ..., Z, AA, ... for 0, 1, ...
std::string column_letters(std::size_t index);
// Blank headers (after trimming Unicode white space) become "$" + column letters.
std::vector<std::string> name_blank_headers(std::vector<std::string> headers);

}  // namespace korvalen
