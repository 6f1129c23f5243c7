// Subcommands of korvalen-cli; each returns the process exit status.
#pragma once

#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_paths.hpp"
#include "core/model.hpp"
#include "core/workbook/sheet_layout.hpp"

namespace korvalen::cli {

using Args = std::vector<std::string>;

int cmd_sheets(const Args& args);
int cmd_read(const Args& args);
// These two read the data files the window reads, from `paths`.
int cmd_match(const Args& args, const DataPaths& paths);
int cmd_transform(const Args& args, const DataPaths& paths);

// The values of the options, or what is wrong with them ("--header-row: \"0\" is not a row
// number (rows count from 1) or first"); `option` names the option in that text.
// --header-row and --template-header-row: a sheet row from 1, or "first" for the first row of the
// used rectangle without looking for a title block.
std::expected<HeaderChoice, std::string> parse_header_row(std::string_view option, std::string_view value);
// --source-encoding: an encoding's name as the reader gives it, found also in other case and
// without its spaces and hyphens ("koi8r").
std::expected<std::string, std::string> parse_text_encoding(std::string_view option, std::string_view value);
// --source-delimiter: semicolon, comma, tab or pipe.
std::expected<char, std::string> parse_text_delimiter(std::string_view option, std::string_view value);
// Whether the option is --source-encoding or --source-delimiter, which set `choice`.
inline bool is_text_option(std::string_view option) {
    return option == "--source-encoding" || option == "--source-delimiter";
}
// Sets the choice from one of those two options; what is wrong with the value, empty when nothing.
std::string take_text_option(std::string_view option, std::string_view value, TextChoice& choice);
// The options `match` and `transform` share: --header-row and --template-header-row, and the two
// text options.
inline bool is_layout_option(std::string_view option) {
    return option == "--header-row" || option == "--template-header-row" || is_text_option(option);
}
struct LayoutOptions {
    HeaderChoice template_header, source_header;
    TextChoice source_text;
};
// Sets one of them; what is wrong with the value, empty when nothing.
std::string take_layout_option(std::string_view option, std::string_view value, LayoutOptions& out);
// The remembered source column names the loads left out, on standard error once, when there are any.
void print_names_ignored(const AppState& state);
// "korvalen-cli: WHY" (when there is a why) and the command's usage on standard error; status 2.
int usage_error(const std::string& why, std::string_view usage);

}  // namespace korvalen::cli
