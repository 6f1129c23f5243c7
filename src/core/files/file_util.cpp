// Whole-file reading, crash-safe replacement (temporary file + flush + rename), flushing and locks.
#include "core/files/file_util.hpp"

#include "core/files/staged_file.hpp"
#include "core/os/os.hpp"
#include "core/unicode.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace korvalen {

namespace fs = std::filesystem;

namespace {

// Turns paths into text, reads files with an optional size limit, replaces them through a
// StagedFile and holds file locks, leaving the system calls to the os functions. Writing asks the
// staged file for its path, fills and closes that file, then commits it. The commit in turn calls
// flush_file_to_disk and flush_folder_to_disk from here, before and after its rename.
std::string describe(const fs::path& file, std::string_view what, const std::string& reason) {
    return std::string(what) + " " + path_to_utf8(file) + ": " + reason;
}

std::string describe(const fs::path& file, std::string_view what, int err) {
    return describe(file, what, std::string(std::strerror(err)));
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
    const fs::path::string_type& native = path.native();
    if constexpr (sizeof(fs::path::value_type) == 1) {
        return std::string(native.begin(), native.end());
    } else {
        std::string out;
        out.reserve(native.size());
        for (std::size_t i = 0; i < native.size(); ++i) {
            char32_t unit = static_cast<char32_t>(native[i]);
            // Only a high surrogate followed by a low one is joined; an unpaired one goes to
            // append_utf8 unchanged.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < native.size()) {
                const char32_t low = static_cast<char32_t>(native[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For D801 DC37: 1 shifted left by ten is 0x400, plus 0x37, plus 0x10000,
                    // gives 0x10437.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            append_utf8(out, unit);
        }
        return out;
    }
}

std::string display_file_name(const fs::path& path) { return sanitize_utf8(path_to_utf8(path.filename())); }

std::string file_name_or(const fs::path& path, std::string_view fallback) {
    std::string name = path_to_utf8(path.filename());
    // A path ending in a separator has an empty last component and so also gets the fallback.
    if (name.empty() || !is_valid_utf8(name)) return std::string(fallback);
    return name;
}

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
    fs::path out = file;
    // Appending with += adds no separator, while /= would name an entry inside `file`.
    out += suffix;
    return out;
}

Result<std::string> read_file(const fs::path& file) {
    // No size can exceed the largest value, so this limit never refuses a file.
    return read_file(file, UINTMAX_MAX);
}

Result<std::string> read_file(const fs::path& file, std::uintmax_t limit) {
    std::FILE* f = os::open_file(file, false);
    if (!f) return fail(describe(file, "cannot open", errno));
    std::string bytes;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);  // a hint only: the file may still change
    // A file known to be too large is refused before reading any of it. If the size cannot be
    // found, the loop below still enforces the limit.
    bool too_large = !ec && size > limit;
    if (!ec && size < (std::uintmax_t{1} << 32) && !too_large) bytes.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    std::size_t n = 0;
    while (!too_large && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // The subtraction cannot wrap, as bytes never grows past limit. With a limit of 100000 and
        // 65536 bytes held, 34464 remain, so a chunk of 40000 is refused before it is appended.
        if (n > limit - bytes.size()) {
            too_large = true;
            break;
        }
        bytes.append(buf, n);
    }
    // After a refusal the stream's state no longer matters, and the size message wins.
    const bool failed = !too_large && std::ferror(f) != 0;  // a directory, for one, opens but cannot be read
    const int err = errno;
    std::fclose(f);
    if (too_large)
        return fail(describe(file, "cannot read", "larger than " + std::to_string(limit) + " bytes"));
    if (failed) return fail(describe(file, "cannot read", err));
    return bytes;
}

Result<void> write_file_atomically(const fs::path& file, std::string_view bytes) {
    auto staged = StagedFile::create(file);
    if (!staged) return fail(describe(file, "cannot create a temporary file for", staged.error()));
    // For a device or pipe, path() is the destination itself, and commit() then has nothing to
    // move.
    std::FILE* f = os::open_file(staged->path(), true);
    if (!f) return fail(describe(file, "cannot create a temporary file for", errno));
    // committing flushes it to disk
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    int err = errno;
    // Closing may report a late write error, which must stop the commit; an earlier error keeps
    // its own number.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // on failure the staged file removes itself and the old file stays
    if (!ok) return fail(describe(file, "cannot write", err));
    if (auto committed = staged->commit(); !committed) return fail(describe(file, "cannot replace", committed.error()));
    return {};
}

Result<void> flush_file_to_disk(const fs::path& file) {
    // os::flush_file hands back the error number itself, with 0 for success, so errno is not read
    // here.
    if (const int err = os::flush_file(file); err != 0) return fail(describe(file, "cannot flush", err));
    return {};
}

void flush_folder_to_disk(const fs::path& folder) { os::flush_folder(folder); }

bool is_same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

Result<FileLock> FileLock::acquire(const fs::path& lock_file) {
    const os::LockResult lock = os::lock_file(lock_file);
    // The os layer supplies both the failed action and its reason, so opening and locking failures
    // read differently.
    if (lock.handle == -1) return fail(describe(lock_file, lock.action, lock.reason));
    return FileLock(lock.handle);
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
    // Without this the moved-from object would unlock the handle its new owner still uses.
    other.handle_ = -1;
}

FileLock::~FileLock() {
    if (handle_ != -1) os::unlock_file(handle_);
}

}  // namespace korvalen
