// Reading whole files and replacing files so that a failed write never loses the old content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace korvalen {

Result<std::string> read_file(const std::filesystem::path& file);
// Writes a temporary file next to `file`, flushes it to disk and renames it over `file`.
// On any failure the old file is untouched and the temporary file is removed.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// Flushes a written file's content to disk (by path; the file must be closed or flushed).
Result<void> flush_file_to_disk(const std::filesystem::path& file);
// Flushes a folder's entries, so a rename in it survives a power cut. Best effort: some
// filesystems cannot, and Windows keeps no handle for it.
void flush_folder_to_disk(const std::filesystem::path& folder);

// Whether the two paths name the same existing file, also through links.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// An exclusive lock on a lock file, held until the object goes; the system drops it when the
// process ends, so a killed process never leaves it held.
class FileLock {
public:
    // Waits for the lock; creates the lock file if needed.
    static Result<FileLock> acquire(const std::filesystem::path& lock_file);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // a descriptor, or a Windows handle; -1 when moved from
};

}  // namespace korvalen
