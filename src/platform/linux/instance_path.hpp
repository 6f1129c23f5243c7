// Where the instance's files live: the user's private runtime folder, else a folder of the user's
// own in the temporary folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalen::platform {

// XDG_RUNTIME_DIR when that folder is ours alone, else TMPDIR (or /tmp)/korvalen-matching-UID,
// made if missing; nothing when that name is not a private folder of ours (another user may
// have made it first, or placed a link there). The error says why.
std::optional<std::string> instance_folder(std::string* error = nullptr);
// `name` + `suffix` in instance_folder().
std::optional<std::string> instance_path(std::string_view name, std::string_view suffix,
                                         std::string* error = nullptr);

}  // namespace korvalen::platform
