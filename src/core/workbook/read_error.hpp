// Every way reading a workbook can fail, with one message table so texts cannot drift from codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalen {

enum class ReadError : std::uint8_t {
    cannot_open_file,
    cannot_read_file,
    not_zip,
    truncated_zip,
    damaged_zip,
    legacy_xls,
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
};

std::string_view read_error_text(ReadError error);
// The error's text, followed by the detail in parentheses when there is one.
std::string describe(ReadError error, std::string_view detail = {});

}  // namespace korvalen
