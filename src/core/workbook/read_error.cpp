// Message table of ReadError and the framing of a failure's text.
#include "core/workbook/read_error.hpp"

#include <ostream>

#include "core/progress.hpp"

namespace korvalen {

// Turns a failed read into the line a user sees. A reader reports a code and perhaps a detail, and
// the stage says where the read was. describe puts the stage's prefix before the code's text from
// this table and the detail after it. The stream operator prints that same line, so the wording is
// made in one place.
std::string_view read_error_text(ReadError error) {
    // There is no default case, so a compiler that checks enum switches can point out a code added
    // without a text.
    switch (error) {
        // The texts are string literals, which live as long as the program, so the returned view
        // stays valid. A text built here in a local string would dangle.
        case ReadError::cannot_open_file: return "cannot open the file";
        case ReadError::cannot_read_file: return "cannot read the file";
        // Most texts start in lower case and have no full stop, because they can follow a prefix
        // and be followed by a detail in parentheses.
        case ReadError::not_zip: return "not a zip archive, so not an xlsx workbook";
        case ReadError::truncated_zip: return "the zip archive is truncated";
        case ReadError::damaged_zip: return "the zip archive is damaged";
        case ReadError::damaged_compound_file: return "the .xls file's container is damaged";
        case ReadError::no_workbook_stream: return "no workbook stream in the compound file, not an .xls workbook";
        case ReadError::old_xls:
            return "Excel 2.x-4.0 workbooks (BIFF2-4) are not supported, save the file as .xlsx";
        case ReadError::damaged_xls_record: return "damaged .xls record";
        case ReadError::encrypted_workbook: return "the workbook is encrypted (password protected)";
        case ReadError::encrypted_entry: return "the zip archive is encrypted";
        case ReadError::unsupported_compression: return "unsupported compression method in the zip archive";
        case ReadError::damaged_entry: return "damaged compressed data";
        case ReadError::entry_size_mismatch: return "a zip entry does not have its declared size";
        case ReadError::checksum_mismatch: return "checksum mismatch in the zip archive";
        case ReadError::no_workbook: return "no workbook part found, not an xlsx workbook";
        case ReadError::binary_workbook: return "binary .xlsb workbooks are not supported";
        case ReadError::missing_part: return "a part of the workbook is missing";
        case ReadError::malformed_xml: return "malformed XML";
        case ReadError::xml_too_deep: return "XML nested too deeply";
        case ReadError::xml_token_too_long: return "XML element too long";
        case ReadError::xml_doctype: return "XML with a document type definition is not supported";
        case ReadError::xml_encoding:
            return "XML in an encoding other than UTF-8, UTF-16, ISO-8859-1 or windows-1252 is not supported";
        case ReadError::no_such_sheet: return "no sheet with this name in the workbook";
        case ReadError::missing_sheet_part: return "the sheet's part is missing from the workbook";
        case ReadError::shared_string_index: return "shared string index out of range";
        case ReadError::bad_cell_reference: return "invalid cell reference";
        case ReadError::cell_out_of_order: return "cells are not in row and column order";
        case ReadError::bad_number: return "invalid number in a cell";
        case ReadError::bad_boolean: return "invalid boolean in a cell";
        case ReadError::text_too_long: return "text too long";
        case ReadError::range_too_large: return "the used range is too large and sparse to load";
        case ReadError::sheet_too_large: return "the sheet's texts are too large to load";
        case ReadError::out_of_memory: return "not enough memory to read the workbook";
        case ReadError::binary_text_file: return "not a text file (binary content)";
        case ReadError::nul_in_text: return "NUL character in text";
        case ReadError::unterminated_quote: return "unterminated quoted field at the end of the file";
        // The length is written out in the text and not taken from a constant, so it does not
        // follow a change of the limit.
        case ReadError::line_too_long: return "line longer than 1 MiB";
        case ReadError::header_row_outside: return "the header row lies outside the rows that hold values";
        // The wording comes from the progress header, so a cancelled read reads the same as other
        // users of that constant.
        case ReadError::cancelled: return kCancelledText;
        // This text and the next start with a capital because, at the workbook stage, they stand
        // without a prefix.
        case ReadError::no_sheets: return "No sheets found in Excel file";
        case ReadError::no_header_row: return "No header row found";
        case ReadError::unsupported_code_page: return "the workbook's code page is not supported";
        case ReadError::utf32_text: return "UTF-32 text is not supported";
        case ReadError::unknown_text_encoding: return "unknown text encoding";
        case ReadError::bad_delimiter: return "this character cannot separate fields";
    }
    // Every enumerator returns above, so only a value outside the enumeration, such as one cast
    // from a number, gets here.
    return "unknown error";
}

// A failure at the sheet stage with sheet "Prices", code bad_number and detail "B7" gives: Sheet
// 'Prices' error: invalid number in a cell (B7).
std::string describe(const ReadFailure& failure) {
    std::string text;
    switch (failure.stage) {
        case ReadStage::opening:
            // The text_file flag matters at this stage only; the other prefixes do not name a file
            // type.
            text = failure.text_file ? "Failed to open file: " : "Failed to open Excel file: ";
            break;
        // The sheet name is inserted as it is, so a quote inside it is not escaped, and the stage
        // must be set together with the name or the quotes stay empty.
        case ReadStage::sheet: text = "Sheet '" + failure.sheet + "' error: "; break;
        // With no prefix the line starts with the code's text. This is also the default stage, so
        // a failure that no caller has placed still gives a readable line.
        case ReadStage::reader:
        case ReadStage::workbook: break;
    }
    text += read_error_text(failure.code);
    // Without this test a failure with no detail would end in an empty pair of parentheses.
    if (!failure.detail.empty()) {
        text += " (";
        text += failure.detail;
        text += ')';
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const ReadFailure& failure) { return out << describe(failure); }

}  // namespace korvalen
