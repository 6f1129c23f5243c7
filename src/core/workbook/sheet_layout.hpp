// How a sheet is laid out: which row heads its table, and how a text file was written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvalen {

// Which row of a sheet is the header row.
struct HeaderChoice {
    enum class Kind : std::uint8_t {
        detect,  // the first row of the used rectangle, or the row below a title block
        first,   // the first row of the used rectangle, without looking for a title block
        row,     // the sheet row `row`
    };
    Kind kind = Kind::detect;
    std::uint32_t row = 0;  // 0-based sheet row, for Kind::row

    static HeaderChoice at(std::uint32_t sheet_row) { return {Kind::row, sheet_row}; }
    static HeaderChoice first_row() { return {Kind::first, 0}; }
    friend bool operator==(const HeaderChoice&, const HeaderChoice&) = default;
};

// What was found of a CSV or TSV file: the encoding's name ("Windows-1251") and the delimiter.
struct TextFormat {
    std::string encoding;
    char delimiter = ';';
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// A user's choice for a CSV or TSV file, over what is found from its bytes: an encoding by its
// name as TextFormat gives it ("Windows-1251"), a delimiter.
struct TextChoice {
    std::optional<std::string> encoding;
    std::optional<char> delimiter;
    friend bool operator==(const TextChoice&, const TextChoice&) = default;
};

// "Windows-1251, ;": how the file list shows a text file's format; Tab is written out.
inline std::string describe_text_format(const TextFormat& format) {
    return format.encoding + ", " + (format.delimiter == '\t' ? std::string("Tab") : std::string(1, format.delimiter));
}

}  // namespace korvalen
