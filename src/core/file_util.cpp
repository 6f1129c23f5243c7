// Whole-file reading, crash-safe replacement (temporary file + flush + rename), flushing and locks.
#include "core/file_util.hpp"

#include "core/staged_file.hpp"
#include "core/unicode.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace korvalen {

namespace fs = std::filesystem;

namespace {

// Reads whole files into a string, replaces files through a StagedFile, flushes files and folders
// to disk, and holds an exclusive lock on a file, with the Windows or POSIX calls picked at
// compile time. Most functions report failure as a Result whose text joins the action, the path in
// UTF-8 and the system's reason. An error code is copied before any cleanup call that could
// overwrite it. A replacement is written, closed and only then committed, in that order.
std::string describe(const fs::path& file, std::string_view what, const std::string& reason) {
    return std::string(what) + " " + path_to_utf8(file) + ": " + reason;
}

// The error number comes in by value, so errno is read before the path conversion and string
// building below can change it.
std::string describe(const fs::path& file, std::string_view what, int err) {
    return describe(file, what, std::string(std::strerror(err)));
}

// The only calls that differ between the systems: opening by wide name, flushing to disk, and
// locking.
std::FILE* open_file(const fs::path& path, bool write) {
#ifdef _WIN32
    // Binary mode keeps the C library from translating line ends, so the bytes on disk match the
    // string exactly.
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
    const fs::path::string_type& native = path.native();
    // With one-byte path characters the name is copied as it stands, without checking that it is
    // UTF-8. Wider characters are treated as UTF-16 below.
    if constexpr (sizeof(fs::path::value_type) == 1) {
        return std::string(native.begin(), native.end());
    } else {
        std::string out;
        out.reserve(native.size());
        for (std::size_t i = 0; i < native.size(); ++i) {
            char32_t unit = static_cast<char32_t>(native[i]);
            // The bounds test lets a high surrogate at the very end fall through unpaired; it is
            // then encoded by itself instead of failing the conversion.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < native.size()) {
                const char32_t low = static_cast<char32_t>(native[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries ten bits. For D83D DE00: 0x3D shifted left by ten is
                    // 0xF400, plus 0x200, plus 0x10000, gives 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    // The low half is used up here; without this step it would be encoded a second
                    // time.
                    ++i;
                }
            }
            append_utf8(out, unit);
        }
        return out;
    }
}

Result<std::string> read_file(const fs::path& file) {
    std::FILE* f = open_file(file, false);
    if (!f) return fail(describe(file, "cannot open", errno));
    std::string bytes;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);  // a hint only: the file may still change
    // Reserving only saves reallocations, as the loop reads until fread returns 0 whatever the
    // size was. The 4 GiB bound also keeps the cast from truncating where size_t has 32 bits.
    if (!ec && size < (std::uintmax_t{1} << 32)) bytes.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // fread returns 0 both at the end and on an error, so only ferror tells a complete read from a
    // broken one.
    const bool failed = std::ferror(f) != 0;  // a directory, for one, opens but cannot be read
    const int err = errno;
    std::fclose(f);
    if (failed) return fail(describe(file, "cannot read", err));
    return bytes;
}

Result<void> write_file_atomically(const fs::path& file, std::string_view bytes) {
    auto staged = StagedFile::create(file);
    if (!staged) return fail(describe(file, "cannot create a temporary file for", staged.error()));
    std::FILE* f = open_file(staged->path(), true);
    if (!f) return fail(describe(file, "cannot create a temporary file for", errno));
    // committing flushes it to disk
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    // Taken even on success, but used only when ok is false; fclose may change errno.
    int err = errno;
    // Closing can still report a write error. It runs whatever happened before, but its error
    // counts only if nothing failed earlier, so the message names the first cause.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // on failure the staged file removes itself and the old file stays
    if (!ok) return fail(describe(file, "cannot write", err));
    // The file is closed by now, which matters on Windows, where a file opened through the C
    // library normally cannot be renamed.
    if (auto committed = staged->commit(); !committed) return fail(describe(file, "cannot replace", committed.error()));
    return {};
}

Result<void> flush_file_to_disk(const fs::path& file) {
#ifdef _WIN32
    int fd = _wopen(file.c_str(), _O_RDWR | _O_BINARY);  // FlushFileBuffers needs write access
    if (fd < 0) return fail(describe(file, "cannot flush", errno));
    const bool ok = _commit(fd) == 0;
    const int err = errno;
    _close(fd);
#else
    // Read access is enough for fsync, which covers the file's cached data even if it was written
    // through another descriptor.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(describe(file, "cannot flush", errno));
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
#endif
    if (!ok) return fail(describe(file, "cannot flush", err));
    return {};
}

void flush_folder_to_disk(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;  // NTFS journals the rename itself
#else
    // A bare file name such as "a.txt" has an empty parent path, which stands for the current
    // folder. O_DIRECTORY makes the open fail for anything else than a folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
#endif
}

bool is_same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // A missing file or a failed lookup sets ec and counts as "not the same" instead of throwing.
    return fs::equivalent(a, b, ec) && !ec;
}

Result<FileLock> FileLock::acquire(const fs::path& lock_file) {
#ifdef _WIN32
    // Sharing read and write access lets other processes open the file too and then queue at the
    // lock, instead of failing here.
    HANDLE h = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(describe(lock_file, "cannot open", "system error " + std::to_string(GetLastError())));
    OVERLAPPED whole{};
    // Without the fail-immediately flag this call waits. The zeroed offset and the maximum length
    // cover the whole range, so it also works on an empty file.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        return fail(describe(lock_file, "cannot lock", "system error " + std::to_string(err)));
    }
    return FileLock(reinterpret_cast<std::intptr_t>(h));
#else
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
    // lock after this object is gone.
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(describe(lock_file, "cannot open", errno));
    int rc;
    // A signal can interrupt the wait with EINTR; that is no failure, so the wait starts again.
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return fail(describe(lock_file, "cannot lock", err));
    }
    return FileLock(fd);
#endif
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
    // Clearing the source leaves one owner; otherwise both destructors would close the same
    // handle. The mark is -1 because 0 is a valid descriptor.
    other.handle_ = -1;
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
#ifdef _WIN32
    // Closing the handle releases the lock.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
#else
    ::close(static_cast<int>(handle_));
#endif
}

}  // namespace korvalen
