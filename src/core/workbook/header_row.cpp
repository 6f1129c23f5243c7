// The title-block rule of the header row.
#include "core/workbook/header_row.hpp"

#include <algorithm>

#include "core/unicode.hpp"

namespace korvalen {

// Finds the row that heads a sheet by reducing each row to its count of non-blank cells and
// whether any cell reads as a number. HeaderRowSearch takes these pairs from the top down and
// stops at the first row of three or more values or at the row limit. Its index is the number of
// rows told before, so empty rows must be told too. find_header_row runs the same search over rows
// already in memory.
bool reads_as_number(std::string_view text) {
    text = trim_space(text);
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != ',' && c != '-' && c != '+' && c != ' ' && c != '%' && c != '\'')
            return false;
    }
    return digit;
}

bool HeaderRowSearch::add_row(std::size_t values, bool numeric) {
    if (decided_) return true;
    const std::size_t index = rows_++;
    if (values >= 3) {
        // Every row above holds at most two values, or it would have been the candidate.
        decided_ = true;
        // With two values in the widest row above, a candidate of three is refused (4 > 3) and one
        // of four is accepted (4 > 4 is false).
        header_ = index == 0 || numeric || 2 * widest_above_ > values ? 0 : index;
        return true;
    }
    widest_above_ = std::max(widest_above_, values);
    decided_ = rows_ >= kHeaderSearchRows;
    return decided_;
}

std::size_t find_header_row(std::span<const std::vector<std::string_view>> rows) {
    HeaderRowSearch search;
    for (const auto& row : rows) {
        const auto values = static_cast<std::size_t>(
            std::ranges::count_if(row, [](std::string_view text) { return !is_blank(text); }));
        if (search.add_row(values, std::ranges::any_of(row, reads_as_number))) break;
    }
    return search.header();
}

}  // namespace korvalen
