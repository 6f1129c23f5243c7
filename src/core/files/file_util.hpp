// Reading whole files and replacing files so that a failed write never loses the old content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace korvalen {

Result<std::string> read_file(const std::filesystem::path& file);
// Fails, without holding more than `limit` bytes, for a file larger than that.
Result<std::string> read_file(const std::filesystem::path& file, std::uintmax_t limit);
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
// A path from UTF-8 text such as a command-line argument. A plain std::string would be read in the
// C library's locale on Windows, which mangles every character outside ASCII.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
// A path's text in UTF-8, for messages and display; never throws. A Windows name may hold a
// lone surrogate, which u8string() refuses with an exception: it comes out in its three-byte
// form, which is not valid UTF-8, just as a POSIX name's bytes that are not UTF-8 stay as they are.
std::string path_to_utf8(const std::filesystem::path& path);

// Last component of a path as text, invalid UTF-8 replaced (empty if there is none).
std::string display_file_name(const std::filesystem::path& path);
// Last component when it is valid UTF-8, else the given fallback ("Unknown").
std::string file_name_or(const std::filesystem::path& path, std::string_view fallback);
// The file beside `file` whose name has `suffix` appended ("mapping_cache.json.bak").
std::filesystem::path with_suffix(const std::filesystem::path& file, std::string_view suffix);

}  // namespace korvalen
