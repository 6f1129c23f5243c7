// Every way reading a workbook can fail, as a value: a code with its detail, where the read was,
// and one function that frames it as the user reads it.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

namespace korvalen {

enum class ReadError : std::uint8_t {
    cannot_open_file,
    cannot_read_file,
    not_zip,
    truncated_zip,
    damaged_zip,
    damaged_compound_file,
    no_workbook_stream,
    old_xls,
    damaged_xls_record,
    encrypted_workbook,
    encrypted_entry,
    unsupported_compression,
    damaged_entry,
    entry_size_mismatch,
    checksum_mismatch,
    no_workbook,
    binary_workbook,
    missing_part,
    malformed_xml,
    xml_too_deep,
    xml_token_too_long,
    xml_doctype,
    xml_encoding,
    no_such_sheet,
    missing_sheet_part,
    shared_string_index,
    bad_cell_reference,
    cell_out_of_order,
    bad_number,
    bad_boolean,
    text_too_long,
    range_too_large,
    sheet_too_large,
    out_of_memory,
    binary_text_file,
    nul_in_text,
    unterminated_quote,
    line_too_long,
    header_row_outside,
    cancelled,
    no_sheets,
    no_header_row,
    unsupported_code_page,
    utf32_text,
    unknown_text_encoding,
    bad_delimiter,
};

// Where a read failed, which frames its text.
enum class ReadStage : std::uint8_t {
    reader,    // inside a reader, not yet placed: the text alone
    opening,   // the file, its container, the parts every sheet shares
    sheet,     // the cells of one sheet
    workbook,  // the workbook as a whole (no sheets, no header row): the text alone
};

struct ReadFailure {
    ReadFailure() = default;
    explicit ReadFailure(ReadError code, std::string detail = {}) : code(code), detail(std::move(detail)) {}

    ReadError code = ReadError::cannot_read_file;
    std::string detail;  // follows the code's text in parentheses
    ReadStage stage = ReadStage::reader;
    std::string sheet;       // of a sheet's failure
    bool text_file = false;  // opening a CSV or TSV file, which is no "Excel file"

    bool operator==(const ReadFailure&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadFailure>;

inline std::unexpected<ReadFailure> fail(ReadError code, std::string detail = {}) {
    return std::unexpected<ReadFailure>(ReadFailure{code, std::move(detail)});
}
inline std::unexpected<ReadFailure> fail(ReadFailure failure) {
    return std::unexpected<ReadFailure>(std::move(failure));
}

std::string_view read_error_text(ReadError error);
// The one line the user reads: "Failed to open Excel file: ", "Sheet '<name>' error: " or nothing
// before the code's text and its detail.
std::string describe(const ReadFailure& failure);
// For test output.
std::ostream& operator<<(std::ostream& out, const ReadFailure& failure);

}  // namespace korvalen
