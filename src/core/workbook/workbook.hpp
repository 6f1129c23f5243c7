// Reading workbooks and text files into texts: sheet lists, header rows, data rows. The format
// is told by the file's first bytes, not by its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_table.hpp"
#include "core/workbook/cell.hpp"
#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/sheet_layout.hpp"

namespace korvalen {

class ByteSource;

struct SheetData {
    std::vector<std::string> headers;  // as read, before blank naming
    TextTable rows;                    // every data row, each as wide as headers
    std::uint32_t header_row = 0;      // the header's sheet row, 0-based
    std::optional<TextFormat> text;    // how a CSV or TSV file was written
    std::uint32_t first_column = 0;    // the sheet column of headers[0], 0-based
};

// A workbook opened once, whose sheets are then read as often as asked; what every sheet shares
// (shared strings, styles, an .xls file's globals) is read once. A text file has one sheet, named
// after the file, and its bytes are read on the first read of it. Movable between threads, but
// used by one at a time. Nothing here throws: running out of memory is one more failure.
class Workbook {
public:
    // A progress hears of the opening of an .xls container, where that copies its workbook stream,
    // and a cancel ends the opening with a failure.
    static ReadResult<Workbook> open(const std::filesystem::path& file, Progress* progress = nullptr);
    // Bytes in memory, which must outlive the handle; name, when given, is the file's name for the
    // text-file rules (.csv, .tsv, .txt) and names a text file's sheet.
    static ReadResult<Workbook> open(std::span<const unsigned char> bytes,
                                     const std::filesystem::path& name = {});

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // In workbook order, hidden ones included.
    const std::vector<std::string>& sheet_names() const;
    // The header row and every data row of the sheet (else the first); limits.header tells which
    // row heads it.
    ReadResult<SheetData> read_sheet(std::optional<std::string_view> sheet, const ReadLimits& limits = {});
    // The header row only: rows stays empty.
    ReadResult<SheetData> read_header(std::optional<std::string_view> sheet, const ReadLimits& limits = {});

private:
    struct Reader;
    explicit Workbook(std::unique_ptr<Reader> reader);
    static ReadResult<Workbook> open(ByteSource source, const std::filesystem::path& name,
                                     Progress* progress);

    std::unique_ptr<Reader> reader_;
};

// One file opened for one read, for callers that need no more of it.
ReadResult<std::vector<std::string>> list_sheet_names(const std::filesystem::path& file);
ReadResult<SheetData> read_template_headers(const std::filesystem::path& file,
                                            std::optional<std::string_view> sheet = {},
                                            const ReadLimits& limits = {});
ReadResult<SheetData> read_source_sheet(const std::filesystem::path& file,
                                        std::optional<std::string_view> sheet = {},
                                        const ReadLimits& limits = {});

// The named sheet, else the first of the list; no_sheets when the list is empty.
ReadResult<std::string> choose_sheet(const std::vector<std::string>& names,
                                     std::optional<std::string_view> requested);

// A, B, ..., Z, AA, ... for 0, 1, ...
std::string column_letters(std::size_t index);
// Blank headers (after trimming Unicode white space) become "$" + column letters.
std::vector<std::string> name_blank_headers(std::vector<std::string> headers);

}  // namespace korvalen
