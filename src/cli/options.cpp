// Options more than one command takes.
#include <charconv>

#include "cli/commands.hpp"

namespace korvalen::cli {

std::optional<HeaderChoice> parse_header_row(std::string_view value) {
    if (value == "first") return HeaderChoice::first_row();
    std::uint64_t row = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), row);
    // Rows count from 1, as Excel shows them.
    if (ec != std::errc{} || end != value.data() + value.size() || row == 0 || row > UINT32_MAX)
        return std::nullopt;
    return HeaderChoice::at(static_cast<std::uint32_t>(row - 1));
}

}  // namespace korvalen::cli
