// Subcommands of korvalen-cli; each returns the process exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_paths.hpp"
#include "core/workbook/sheet_layout.hpp"

namespace korvalen::cli {

using Args = std::vector<std::string>;

int cmd_sheets(const Args& args);
int cmd_read(const Args& args);
// These two read the data files the window reads, from `paths`.
int cmd_match(const Args& args, const DataPaths& paths);
int cmd_transform(const Args& args, const DataPaths& paths);

// The value of --header-row and --template-header-row: a sheet row from 1, or "first" for the
// first row of the used rectangle without looking for a title block.
std::optional<HeaderChoice> parse_header_row(std::string_view value);

}  // namespace korvalen::cli
