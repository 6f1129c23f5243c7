// Reading whole files and replacing files so that a failed write never loses the old content.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace korvalen {

Result<std::string> read_file(const std::filesystem::path& file);
// Writes a temporary file next to `file`, flushes it to disk and renames it over `file`.
// On any failure the old file is untouched and the temporary file is removed.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// A path from UTF-8 text such as a command-line argument. A plain std::string would be read in the
// C library's locale on Windows, which mangles every character outside ASCII.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace korvalen
