// Reading a price column's values as amounts; the rule itself is written down in price.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvalen {

// What the values of one price column in one source file say about its decimal mark, and the
// normalised form of each value in their light.
class PriceColumn {
public:
    // Every value of the column counts, also those of rows that end up skipped.
    void add_evidence(std::string_view value);

    struct Reading {
        std::string text;        // two decimals, decimal comma: "1299,00"
        bool guessed = false;    // a lone "." or "," the column could not decide, read as the decimal mark
    };
    // Nothing when the value is not one amount; it then stays as it was.
    std::optional<Reading> read(std::string_view value) const;

private:
    bool point_ = false;  // some value has a certain decimal point
    bool comma_ = false;  // some value has a certain decimal comma
};

}  // namespace korvalen
