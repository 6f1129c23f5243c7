// xlsx export through libxlsxwriter: one worksheet of text cells.
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/export/export.hpp"
#include "core/export/xlsx_row_file.hpp"
#include "core/staged_file.hpp"

namespace korvalen {

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

std::string utf8(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Writes one row of texts; an empty text leaves its cell blank.
template <class Row>
lxw_error write_row(lxw_worksheet* sheet, lxw_row_t index, const Row& row, std::size_t size,
                    std::string& cell) {
    for (std::size_t c = 0; c < size; ++c) {
        std::string_view text = row[c];
        if (text.empty()) continue;
        cell.assign(text);  // the library wants terminated strings
        // Indexes past the sheet are clamped to the first invalid one, which the library refuses.
        auto column = static_cast<lxw_col_t>(std::min<std::size_t>(c, LXW_COL_MAX));
        lxw_error error = worksheet_write_string(sheet, index, column, cell.c_str(), nullptr);
        if (error != LXW_NO_ERROR) return error;
    }
    return LXW_NO_ERROR;
}

}  // namespace

Result<void> write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& headers,
                        const TextTable& rows) {
    // Rows go out in order, so the library keeps only the current row in memory
    // and streams the sheet to a temporary file in the destination's folder.
    auto staged = StagedFile::create(path);
    std::string file_name = staged ? utf8(staged->path()) : std::string("unsaved.xlsx");
    std::string folder = staged ? utf8(staged->path().parent_path()) : std::string();
    if (staged && folder.empty()) folder = ".";
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.empty() ? nullptr : folder.data();
    std::optional<XlsxRowFile> row_file;  // outlives the workbook
    Workbook workbook(workbook_new_opt(file_name.c_str(), &options));
    if (!workbook)
        return fail(std::string("Failed to save Excel file: ") +
                    lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (!sheet)
        return fail(std::string("Failed to save Excel file: ") + lxw_strerror(LXW_ERROR_CREATING_TMPFILE));
    row_file.emplace(sheet->optimize_tmpfile);

    std::string cell;
    if (lxw_error e = write_row(sheet, 0, headers, headers.size(), cell); e != LXW_NO_ERROR)
        return fail(std::string("Failed to write headers: ") + lxw_strerror(e));
    for (std::size_t i = 0; i < rows.row_count(); ++i) {
        TextTable::RowView row = rows.row(i);
        auto index = static_cast<lxw_row_t>(std::min<std::size_t>(i + 1, LXW_ROW_MAX));
        if (lxw_error e = write_row(sheet, index, row, row.size(), cell); e != LXW_NO_ERROR)
            return fail("Failed to write data row " + std::to_string(i) + ": " + lxw_strerror(e));
    }

    // A destination that could not be staged is reported only now, after every
    // cell was checked, so a bad cell is named first.
    if (!staged) return fail("Failed to save Excel file: " + staged.error());
    if (lxw_error e = workbook_close(workbook.release()); e != LXW_NO_ERROR)
        return fail(std::string("Failed to save Excel file: ") + lxw_strerror(e));
    if (auto done = staged->commit(); !done) return fail("Failed to save Excel file: " + done.error());
    return {};
}

}  // namespace korvalen
