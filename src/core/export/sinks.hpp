// Where output rows go: a table in memory or an export file, given the header and then the rows
// one at a time; and the writers' failures as values, put into words in one place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/export.hpp"
#include "core/progress.hpp"
#include "core/text_table.hpp"

namespace korvalen {

enum class WriteStep : std::uint8_t {
    create_csv,  // staging, opening or committing a delimited file
    write_bom,
    write_headers,
    write_row,       // a delimited file's rows
    write_data_row,  // an xlsx row refused: the failure's row is its 0-based index among the data rows
    save_xlsx,       // creating, staging, packing or committing a workbook
    cancelled,
};

struct WriteFailure {
    WriteStep step = WriteStep::cancelled;
    std::string detail;     // the system's or the library's reason
    std::uint64_t row = 0;  // for write_data_row
    friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
};

// The message a user sees: "Failed to write BOM: No space left on device".
std::string describe(const WriteFailure& failure);

using WriteResult = std::expected<void, WriteFailure>;

inline std::unexpected<WriteFailure> write_failed(WriteStep step, std::string detail = {},
                                                  std::uint64_t row = 0) {
    return std::unexpected<WriteFailure>(WriteFailure{step, std::move(detail), row});
}

// header() first, then row() per row, then finish(). A failure ends the sink's work: a file sink
// then leaves no file behind and the destination as it was, also when it is destroyed unfinished.
class RowSink {
   public:
    virtual ~RowSink() = default;
    virtual WriteResult header(std::span<const std::string> names) = 0;
    virtual WriteResult row(std::span<const std::string_view> cells) = 0;
    // Makes the output whole; a file sink puts its file in place here. The rows' progress is the
    // feeder's to tell; a cancel seen here ends the work as cancelled.
    virtual WriteResult finish(Progress* progress) = 0;

    // A sink that keeps its rows in memory sizes itself once for rows to come. Counting them is
    // a pass over the source, so only such a sink asks.
    virtual bool keeps_rows() const { return false; }
    virtual void reserve(std::size_t /*rows*/, std::size_t /*cells*/, std::size_t /*bytes*/) {}
};

// Appends the rows to a table, which several sources can share.
class TableSink final : public RowSink {
   public:
    explicit TableSink(TextTable& rows) : rows_(rows) {}
    WriteResult header(std::span<const std::string> names) override;
    WriteResult row(std::span<const std::string_view> cells) override;
    WriteResult finish(Progress*) override { return {}; }
    bool keeps_rows() const override { return true; }
    void reserve(std::size_t rows, std::size_t cells, std::size_t bytes) override;

    const std::vector<std::string>& headers() const { return headers_; }

   private:
    TextTable& rows_;
    std::vector<std::string> headers_;
};

// UTF-8 with a byte order mark, LF line ends, fields quoted only where the delimiter needs it.
std::unique_ptr<RowSink> delimited_sink(const std::filesystem::path& path, char delimiter);
// One worksheet of text cells, rows streamed to a temporary file beside the destination. A row
// past the sheet's last is refused. finish() packs the workbook; a cancel meanwhile returns at
// once and leaves the packing to end on its own thread (handed to progress, whose owner waits
// for it), which then removes its staged file.
std::unique_ptr<RowSink> xlsx_sink(const std::filesystem::path& path);
std::unique_ptr<RowSink> file_sink(const std::filesystem::path& path, ExportFormat format);

// Feeds a finished table into a sink, telling progress the rows and stopping at a cancel.
WriteResult write_table(RowSink& sink, std::span<const std::string> headers, const TextTable& rows,
                        Progress* progress = nullptr);

// transform_source (export.hpp) into a sink: the kept rows go to sink, the skip records and
// price notes are appended to log. Fails as the sink fails, or as cancelled.
WriteResult transform_source(const TextTable& rows, const ColumnMapping& mapping,
                             std::span<const ColumnRole> roles, std::uint64_t first_row_number, RowSink& sink,
                             TransformLog& log, Progress* progress = nullptr);

}  // namespace korvalen
