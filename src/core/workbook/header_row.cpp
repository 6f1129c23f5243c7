// The title-block rule of the header row.
#include "core/workbook/header_row.hpp"

#include <algorithm>

#include "core/unicode.hpp"

namespace korvalen {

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

std::size_t find_header_row(std::span<const std::vector<std::string_view>> rows) {
    const std::size_t look = std::min(rows.size(), kHeaderSearchRows);
    auto values = [&](std::size_t r) {
        return static_cast<std::size_t>(
            std::ranges::count_if(rows[r], [](std::string_view text) { return !is_blank(text); }));
    };
    for (std::size_t candidate = 0; candidate < look; ++candidate) {
        const std::size_t count = values(candidate);
        if (count < 3) continue;
        if (candidate == 0) return 0;
        if (std::ranges::any_of(rows[candidate], reads_as_number)) return 0;
        for (std::size_t above = 0; above < candidate; ++above) {
            const std::size_t n = values(above);
            if (n > 2 || 2 * n > count) return 0;
        }
        return candidate;
    }
    return 0;
}

}  // namespace korvalen
