// What the system under the tests can do, and what each does its own way. The Windows build's tests
// run on Windows or under Wine; cases that need something only one system has ask here instead of
// testing the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// /dev/full, the device every write to fails with ENOSPC.
inline constexpr bool kHasDevFull = !kWindows;
// A limit on the process's address space that allocations run into; Windows' nearest, a job's
// memory limit, is not enforced by Wine.
inline constexpr bool kHasAddressSpaceLimit = !kWindows;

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

// Sets (or with null removes) the time zone of the C library.
void set_time_zone(const char* tz);

// Sets (or with null removes) an environment variable; Windows removes one set to "".
void set_environment(const char* name, const char* value);

// An environment variable as a path, read wide on Windows so that any name survives; none if unset.
std::optional<std::filesystem::path> environment_path(const char* name);

// The most memory this process has had in physical pages, in KiB.
long peak_rss_kb();

// Limits this process's address space to extra_bytes above its present size; false where it cannot.
bool limit_address_space_above_current(std::size_t extra_bytes);

// Standard output of a Python script run on one file; empty when it fails or there is no Python.
std::string python_output(const std::string& script, const std::filesystem::path& file);

// body's result from a forked child, as user 65534 when run by root; none where there is no fork.
std::optional<bool> as_unprivileged_user(const std::function<bool()>& body);

// Each of n forked children runs prepare(who), waits until all are ready, then runs the step it
// returned; their results, or none where there is no fork.
std::optional<std::vector<bool>> in_processes_at_once(
    int n, const std::function<std::function<bool()>(int who)>& prepare);

}  // namespace korvalen::testing
