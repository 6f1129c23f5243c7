// Subcommands of korvalen-cli; each returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "core/data_paths.hpp"

namespace korvalen::cli {

using Args = std::vector<std::string>;

int cmd_sheets(const Args& args);
int cmd_read(const Args& args);
// These two read the data files the window reads, from `paths`.
int cmd_match(const Args& args, const DataPaths& paths);
int cmd_transform(const Args& args, const DataPaths& paths);

}  // namespace korvalen::cli
