// Where the instance's files live: the user's private runtime folder, else a per-user name in
// the temporary folder.
#pragma once

#include <string>
#include <string_view>

namespace korvalen::platform {

// `name` + `suffix` in XDG_RUNTIME_DIR when that folder is ours alone, else
// TMPDIR (or /tmp) / name-UID + suffix.
std::string instance_path(std::string_view name, std::string_view suffix);

}  // namespace korvalen::platform
