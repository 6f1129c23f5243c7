// What the system under the tests can do. The Windows build's tests run on Windows or under Wine;
// cases that need something only one system has ask here instead of testing the platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvalen::testing {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif
// POSIX file names are bytes: any but '/' and NUL, also "|", line feeds and bytes that are not
// UTF-8. Windows names are UTF-16 and refuse <>:"|?* and control characters.
inline constexpr bool kAnyByteFileNames = !kWindows;
// /usr/bin/python3 with openpyxl, the second xlsx reader of the tests; the Windows build has none.
inline constexpr bool kHasPython = !kWindows;

// A file name whose characters are not valid text in the system's own encoding: a byte that is
// not UTF-8 on POSIX systems, a lone surrogate on Windows.
std::filesystem::path invalid_text_file_name();

// The running test executable.
std::filesystem::path executable_path();

// Sets a file's or a folder's modification time (libstdc++'s last_write_time cannot set a
// folder's under MinGW: it opens the path as a file).
void set_write_time(const std::filesystem::path& path, std::filesystem::file_time_type time);

// A named pipe at `path`; false where the system has none (Windows names its pipes elsewhere).
bool make_fifo(const std::filesystem::path& path);

// The id of a process of this machine that has ended: a child started and waited for.
std::int64_t ended_process_id();

// Open descriptors of this process; none on Windows, which keeps a file that is still open in its
// folder, so a listing of the folder tells it there.
std::optional<long> open_descriptors();

}  // namespace korvalen::testing
