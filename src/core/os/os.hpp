// The core's operating-system calls: the few places where POSIX and Windows differ. Everything
// above this folder is portable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace korvalen::os {

// Opens by the system's own characters (wide names on Windows), binary; errno says why not.
std::FILE* open_file(const std::filesystem::path& path, bool write);

// Flushes a written file's content to disk (by path; the file must be closed or flushed).
// 0, or the errno of the failure.
int flush_file(const std::filesystem::path& file);
// Flushes a folder's entries, so a rename in it survives a power cut. Best effort: some
// filesystems cannot, and Windows keeps no handle for it.
void flush_folder(const std::filesystem::path& folder);

// Creates `file` only if nothing of that name exists; errno says why not.
bool create_new_file(const std::filesystem::path& file);

// An exclusive lock on a lock file, which is created if needed; waits for it. The handle is a
// descriptor or a Windows handle, or -1 when the step named in `action` failed.
struct LockResult {
    std::intptr_t handle = -1;
    std::string action;  // what failed: "cannot open" or "cannot lock"
    std::string reason;
};
LockResult lock_file(const std::filesystem::path& lock_file);
// Closing releases the lock.
void unlock_file(std::intptr_t handle);

// The system handle of an open C stream, and a second handle to the same open file (to tell
// later whether the stream's handle still leads there); -1 when it cannot be had.
struct HandlePair {
    long long handle = -1;
    long long duplicate = -1;
};
HandlePair duplicate_handle(std::FILE* file);
// Whether two handles lead to the same open file. Handles, not C descriptors: asking the C
// library of Windows about a closed descriptor may abort.
bool same_open_file(long long a, long long b);
void close_handle(long long handle);

bool stderr_is_terminal();
// Standard output and error as bytes: text mode on Windows would turn every "\n" into "\r\n".
void binary_standard_output();

// This process's id, whether a process of this machine with that id still runs (an id that cannot
// be asked about counts as running), and this machine's name ("" when the system gives none).
std::int64_t current_process_id();
bool process_running(std::int64_t pid);
std::string host_name();

// This program's folder among the user's settings, or none when the system names no such place.
std::optional<std::filesystem::path> per_user_data_folder();

}  // namespace korvalen::os
