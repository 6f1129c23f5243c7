// The answer of a dialog program (zenity) taken apart into the chosen paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvalen::platform {

// Between several chosen files: a canonical absolute path never holds two slashes in a row,
// while a line feed or zenity's default "|" may well be part of a file name.
inline constexpr std::string_view kDialogPathSeparator = "//";

// The paths in the program's standard output, bytes kept as they are (names need not be UTF-8).
std::vector<std::string> split_dialog_output(std::string output, bool multiple);

}  // namespace korvalen::platform
