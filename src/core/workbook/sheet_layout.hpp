// How a sheet is laid out: which row heads its table, and how a text file was written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What was found of a CSV or TSV file: the encoding's name ("Windows-1251"), the delimiter, and
// how many characters were damaged (invalid sequences read as U+FFFD).
struct TextFormat {
    std::string encoding;
    char delimiter = ';';
    std::uint64_t damaged = 0;
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// A user's choice for a CSV or TSV file, over what is found from its bytes: an encoding by its
// name as TextFormat gives it ("Windows-1251"), a delimiter.
struct TextChoice {
    std::optional<std::string> encoding;
    std::optional<char> delimiter;
    friend bool operator==(const TextChoice&, const TextChoice&) = default;
};

// "1 damaged character", "3 damaged characters".
inline std::string damaged_characters_text(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " damaged character" : " damaged characters");
}

// "Windows-1251, ;" or "UTF-8, 2 damaged characters, ;": how the file list shows a text file's
// format; Tab is written out. damaged: the words for format.damaged (a window gives them in its
// language), shown only when something was damaged.
inline std::string describe_text_format(const TextFormat& format, std::string_view damaged) {
    std::string text = format.encoding + ", ";
    if (format.damaged > 0) text.append(damaged).append(", ");
    return text + (format.delimiter == '\t' ? std::string("Tab") : std::string(1, format.delimiter));
}
inline std::string describe_text_format(const TextFormat& format) {
    return describe_text_format(format, damaged_characters_text(format.damaged));
}

}  // namespace korvalen
