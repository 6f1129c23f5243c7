// Typed cell values as the reader delivers them, and the one conversion of a cell into text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalen {

enum class CellKind : std::uint8_t {
    empty,
    integer,
    number,     // floating point
    text,       // inline or shared string, or a formula's text result
    boolean,
    date_time,  // a number with a date or time format: the serial number
    iso_text,   // ISO 8601 date-time or duration stored as text
    error,      // #DIV/0!, #N/A, ...
};

struct CellValue {
    CellKind kind = CellKind::empty;
    std::int64_t integer = 0;
    double number = 0;  // number and date_time
    bool boolean = false;
    std::string_view text;  // text and iso_text; the error code for error
    // integer and number: the digits of a zero format (below) the cell carries, else 0.
    std::uint8_t zero_digits = 0;
};

std::string cell_to_text(const CellValue& cell);

// A number format made only of zeros ("00000", "0000000000000": article numbers, EANs) shows a
// whole number with leading zeros up to that many digits, and 04711 is another article than
// 4711. The format's digit count, or 0 for any other format (and for more zeros than a format
// code may hold, 255).
std::uint8_t zero_format_digits(std::string_view format_code);
// A whole number's text given leading zeros up to `digits` digits ("4711", 5: "04711"; "-7", 3:
// "-007"); a number with a fraction, or already as long, stays as it is.
void pad_whole_number(std::string& text, std::size_t digits);

// The shortest digits that read back to the same double, positional, never an exponent.
void append_number_text(std::string& out, double value);
// True when a stored number already is its own text (then it needs no conversion).
bool is_canonical_number(std::string_view stored);
// Same text for a number as written in a sheet; false when the text is not a number.
bool append_stored_number_text(std::string& out, std::string_view stored);

}  // namespace korvalen
