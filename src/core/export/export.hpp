// Output rows from source rows, the export formats and their writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "core/progress.hpp"
#include "core/result.hpp"
#include "core/text_table.hpp"

namespace korvalen {

enum class ExportFormat : std::uint8_t { xlsx, csv_semicolon, csv_comma, tsv };

// An xlsx sheet has 1,048,576 rows, one of them for the header.
inline constexpr std::size_t kXlsxDataRows = 1'048'575;

struct SkippedRow {
    std::uint64_t row_number = 0;
    std::vector<std::string> missing_fields;
    std::vector<std::string> content;
    friend bool operator==(const SkippedRow&, const SkippedRow&) = default;
};

// A price column whose lone "." or "," (as in 1.299) its other values could not decide, so it was
// read as the decimal mark: how many kept values were read so, and the first of them.
struct PriceNote {
    std::string column;  // the template column
    std::size_t count = 0;
    std::string example;
    friend bool operator==(const PriceNote&, const PriceNote&) = default;
};

// What a transformation reports besides its rows.
struct TransformLog {
    std::vector<SkippedRow> skipped;     // skipped rows, in order
    std::vector<PriceNote> price_notes;  // in column order, per source
};

struct TransformOutput : TransformLog {
    TextTable rows;  // kept rows, in order
};

// By the words in the template column's name: "nr", "no", "art", "item", "sku" make it required,
// "preis", "vk", "ek", "price", "netto", "kost", "cost", "fob" a price, anywhere in the lower-cased name.
ColumnRole column_role(std::string_view template_header);
// The word of the name that gives the role (the first in the lists above), empty when none does.
std::string_view role_keyword(std::string_view template_header, bool price);
// The roles of the template's columns, in its order: what a transform run works with. A column
// named in rules has the role given there.
std::vector<ColumnRole> column_roles(const std::vector<std::string>& template_headers, const ColumnRules& rules = {});
ColumnRole column_role(std::string_view template_header, const ColumnRules& rules);

// The first `limit` rows as the export makes them, prices decided by all rows: the preview's
// "as exported" view. Per row the cells and the required columns without a value.
struct ExportedRows {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<std::string>> missing;
};
ExportedRows exported_rows(const TextTable& rows, const ColumnMapping& mapping, std::span<const ColumnRole> roles,
                           std::size_t limit);

std::string merge_value(TextTable::RowView row, const MappingEntry& entry);
// Appends to out, so several sources can share one output table. roles: one per mapping entry
// (an entry without one has neither role). first_row_number: the sheet row of rows' first row as
// Excel numbers it, for the skip records. With progress: told the rows done, and false when
// cancelled (out then holds part of the rows). The same into any sink: see sinks.hpp.
bool transform_source(const TextTable& rows, const ColumnMapping& mapping, std::span<const ColumnRole> roles,
                      std::uint64_t first_row_number, TransformOutput& out, Progress* progress = nullptr);

std::string quote_field(std::string_view text, char delimiter);
// The writers tell progress the rows written; a cancel there ends the write with a failure that
// leaves no file behind and the destination as it was (Progress::cancelled() tells it apart).
Result<void> write_delimited(const std::filesystem::path& path, const std::vector<std::string>& headers,
                             const TextTable& rows, char delimiter, Progress* progress = nullptr);
// Packing the finished workbook cannot be interrupted: a cancel meanwhile returns at once and
// leaves the packing to end on its own thread (handed to progress, whose owner waits for it),
// which then removes its staged file.
Result<void> write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& headers,
                        const TextTable& rows, Progress* progress = nullptr);
// A cell text as the xlsx sheet stores it: control characters but tab and line feed, U+FFFE,
// U+FFFF and the underscore of a literal _xHHHH_ as _xHHHH_ escapes; invalid UTF-8 as U+FFFD.
std::string xlsx_cell_text(std::string_view text);

// The writer of the format.
Result<void> write_export(const std::filesystem::path& path, ExportFormat format,
                          const std::vector<std::string>& headers, const TextTable& rows,
                          Progress* progress = nullptr);

// How many rows pass between two progress reports of a writer or the transformation: often
// enough for a cancel to act within milliseconds, rarely enough to cost nothing.
inline constexpr std::size_t kRowsPerReport = 4096;
// In a loop over rows: tells progress of each kRowsPerReport rows at the last of them; false once
// the work is cancelled.
inline bool keep_going(Progress* progress, std::size_t row) {
    return !progress || row % kRowsPerReport != kRowsPerReport - 1 || progress->advance(kRowsPerReport);
}

ExportFormat format_for_path(const std::filesystem::path& path, Language language);
// A skipped row's content as the log shows it: ["a", "b\n"].
std::string content_list(const std::vector<std::string>& content);
// One text in the log's quoted form, as inside content_list: "b\n".
std::string log_quoted(std::string_view text);

}  // namespace korvalen
