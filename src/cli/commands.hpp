// Subcommands of korvalen-cli; each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace korvalen::cli {

using Args = std::vector<std::string>;

int cmd_sheets(const Args& args);
int cmd_read(const Args& args);
int cmd_match(const Args& args);
int cmd_transform(const Args& args);

}  // namespace korvalen::cli
