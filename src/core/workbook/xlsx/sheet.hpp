// Streaming parse of one worksheet part into the texts of its used rectangle.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/used_rectangle.hpp"
#include "core/workbook/xlsx/shared_strings.hpp"
#include "core/workbook/xlsx/styles.hpp"
#include "core/workbook/xlsx/zip.hpp"

namespace korvalen {

// keep_rows false reads the whole sheet (the rectangle needs every cell) but keeps only the header.
// plain_cells false reads every cell through the general XML scan, which must give the same result.
ReadResult<SheetTexts> read_sheet(ZipArchive& zip, const ZipEntry& entry, const SharedStrings& strings,
                                  const Styles& styles, bool keep_rows, const ReadLimits& limits = {},
                                  bool plain_cells = true);

// "C3" gives column 2, row 2; false when the reference is not a valid cell reference.
bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row);

}  // namespace korvalen
