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
};

std::string cell_to_text(const CellValue& cell);

// The shortest digits that read back to the same double, positional, never an exponent.
void append_number_text(std::string& out, double value);
// True when a stored number already is its own text (then it needs no conversion).
bool is_canonical_number(std::string_view stored);
// Same text for a number as written in a sheet; false when the text is not a number.
bool append_stored_number_text(std::string& out, std::string_view stored);

}  // namespace korvalen
