// The table sink, feeding a finished table into a sink, the writers on top of the file sinks and
// the one place a write failure is put into words.
#include "core/export/sinks.hpp"

namespace korvalen {

namespace {

// Sinks pass failures as values that keep their step, and only the writers below turn them into
// text, the form their callers get.
Result<void> as_result(const WriteResult& written) {
    if (written) return {};
    return fail(describe(written.error()));
}

}  // namespace

std::string describe(const WriteFailure& failure) {
    switch (failure.step) {
        case WriteStep::create_csv:
            return "Failed to create CSV file: " + failure.detail;
        case WriteStep::write_bom:
            return "Failed to write BOM: " + failure.detail;
        case WriteStep::write_headers:
            return "Failed to write headers: " + failure.detail;
        case WriteStep::write_row:
            return "Failed to write row: " + failure.detail;
        case WriteStep::write_data_row:
            // The number is the 0-based index, so a refusal of the first data row reads "data row
            // 0".
            return "Failed to write data row " + std::to_string(failure.row) + ": " + failure.detail;
        case WriteStep::save_xlsx:
            return "Failed to save Excel file: " + failure.detail;
        // Leaves the switch for the fixed text, and any detail is ignored. With no default label,
        // a compiler can warn when a new step is not handled.
        case WriteStep::cancelled:
            break;
    }
    return kCancelledText;
}

WriteResult TableSink::header(std::span<const std::string> names) {
    // Replaces any earlier names and keeps copies, since the span belongs to the caller.
    headers_.assign(names.begin(), names.end());
    return {};
}

WriteResult TableSink::row(std::span<const std::string_view> cells) {
    // end_row closes the row after its cells, so it must be called once per row, also for a row
    // without cells.
    for (std::string_view cell : cells) rows_.append_cell(cell);
    rows_.end_row();
    return {};
}

void TableSink::reserve(std::size_t rows, std::size_t cells, std::size_t bytes) {
    rows_.reserve_more(rows, cells, bytes);
}

WriteResult write_table(RowSink& sink, std::span<const std::string> headers, const TextTable& rows,
                        Progress* progress) {
    // Any failure returns at once and finish() is not reached, so a file sink never puts a partial
    // file in place.
    if (WriteResult written = sink.header(headers); !written) return written;
    if (progress) progress->set_total(rows.row_count());
    // Kept outside the loop to reuse its memory. It is resized for each row, so rows may differ in
    // width, and its views point into the table, which outlives the call to the sink.
    std::vector<std::string_view> cells;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        // A file sink destroyed unfinished leaves the destination as it was.
        if (!keep_going(progress, r)) return write_failed(WriteStep::cancelled);
        TextTable::RowView row = rows.row(r);
        cells.resize(row.size());
        for (std::size_t c = 0; c < row.size(); ++c) cells[c] = row[c];
        if (WriteResult written = sink.row(cells); !written) return written;
    }
    // Only here does a file sink put its file in place, so its result decides whether the whole
    // write succeeded.
    return sink.finish(progress);
}

// The three delimited formats differ only in the character passed on; the workbook is what remains
// after the switch.
std::unique_ptr<RowSink> file_sink(const std::filesystem::path& path, ExportFormat format) {
    switch (format) {
        case ExportFormat::csv_semicolon:
            return delimited_sink(path, ';');
        case ExportFormat::csv_comma:
            return delimited_sink(path, ',');
        case ExportFormat::tsv:
            return delimited_sink(path, '\t');
        case ExportFormat::xlsx:
            break;
    }
    return xlsx_sink(path);
}

Result<void> write_delimited(const std::filesystem::path& path, const std::vector<std::string>& headers,
                             const TextTable& rows, char delimiter, Progress* progress) {
    // The temporary sink lives until the end of this statement, so it is still there while its
    // failure is put into words, and is destroyed before the function returns.
    return as_result(write_table(*delimited_sink(path, delimiter), headers, rows, progress));
}

Result<void> write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& headers,
                        const TextTable& rows, Progress* progress) {
    return as_result(write_table(*xlsx_sink(path), headers, rows, progress));
}

Result<void> write_export(const std::filesystem::path& path, ExportFormat format,
                          const std::vector<std::string>& headers, const TextTable& rows,
                          Progress* progress) {
    return as_result(write_table(*file_sink(path, format), headers, rows, progress));
}

}  // namespace korvalen
