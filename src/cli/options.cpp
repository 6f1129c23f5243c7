// Options more than one command takes, and what is wrong with a value given to one.
#include <charconv>

#include "cli/commands.hpp"
#include "core/actions/sources.hpp"
#include "core/texts.hpp"
#include "core/workbook/text/code_pages.hpp"

namespace korvalen::cli {

namespace {

// Turns option values into typed choices and words the complaint when a value does not fit. The
// parse functions return the value or an error text that names the option; the take functions
// route an option to its parser and store the result, returning an empty string on success. They
// do not check the option's name, so callers ask is_text_option or is_layout_option first.
std::string quoted(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

// Matched exactly, so "Tab" or a literal ";" is refused.
constexpr std::pair<std::string_view, char> kDelimiterNames[] = {
    {"semicolon", ';'}, {"comma", ','}, {"tab", '\t'}, {"pipe", '|'}};

}  // namespace

std::expected<HeaderChoice, std::string> parse_header_row(std::string_view option, std::string_view value) {
    if (value == "first") return HeaderChoice::first_row();
    std::uint64_t row = 0;
    // Parsing stops at the first character that is no digit, so "12x" leaves end before the end of
    // the value and is refused; so are a sign, a leading space and an empty value. The 64-bit type
    // holds 4294967296, which the range test then turns down.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), row);
    // Rows count from 1, as Excel shows them.
    if (ec != std::errc{} || end != value.data() + value.size() || row == 0 || row > UINT32_MAX)
        return std::unexpected(std::string(option) + ": " + quoted(value) +
                               " is not a row number (rows count from 1) or first");
    // Stored counting from 0: "1" becomes 0, and the largest accepted value, 4294967295, becomes
    // 4294967294.
    return HeaderChoice::at(static_cast<std::uint32_t>(row - 1));
}

std::expected<std::string, std::string> parse_text_encoding(std::string_view option, std::string_view value) {
    // Keeps the reader's own spelling of the name, not the one typed.
    if (auto encoding = encoding_by_name(value)) return std::string(encoding_name(*encoding));
    std::string known;
    for (std::string_view name : text_encoding_names()) known += (known.empty() ? "" : ", ") + std::string(name);
    return std::unexpected(std::string(option) + ": " + quoted(value) +
                           " is not an encoding this program reads (" + known + ")");
}

std::expected<char, std::string> parse_text_delimiter(std::string_view option, std::string_view value) {
    for (const auto& [name, delimiter] : kDelimiterNames)
        if (name == value) return delimiter;
    return std::unexpected(std::string(option) + ": " + quoted(value) +
                           " is not a delimiter: semicolon, comma, tab or pipe");
}

std::string take_text_option(std::string_view option, std::string_view value, TextChoice& choice) {
    // Whatever is not --source-encoding is taken as the delimiter option. The choice is set only
    // after parsing succeeds, so a bad value leaves it as it was.
    if (option == "--source-encoding") {
        auto name = parse_text_encoding(option, value);
        if (!name) return name.error();
        choice.encoding = *name;
    } else {
        auto delimiter = parse_text_delimiter(option, value);
        if (!delimiter) return delimiter.error();
        choice.delimiter = *delimiter;
    }
    return {};
}

std::string take_layout_option(std::string_view option, std::string_view value, LayoutOptions& out) {
    if (is_text_option(option)) return take_text_option(option, value, out.source_text);
    // Both header options share one parser; only the target differs, with --header-row going to
    // the sources and the other to the template.
    auto choice = parse_header_row(option, value);
    if (!choice) return choice.error();
    (option == "--header-row" ? out.source_header : out.template_header) = *choice;
    return {};
}

void print_names_ignored(const AppState& state) {
    if (state.remembered_names_ignored == 0) return;
    const std::string count = std::to_string(state.remembered_names_ignored);
    const std::string note = fill(texts_for(state.language).remembered_names_ignored, {count});
    std::fprintf(stderr, "%s\n", note.c_str());
}

int usage_error(const std::string& why, std::string_view usage) {
    if (!why.empty()) std::fprintf(stderr, "korvalen-cli: %s\n", why.c_str());
    // Written by length, since a string_view need not end in a zero byte.
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return 2;
}

}  // namespace korvalen::cli
