// The core's operating-system calls on Linux and other POSIX systems.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/os/os.hpp"

namespace korvalen::os {

// Thin wrappers over POSIX calls that keep no state of their own and report failure through the
// returned value. Descriptors travel as plain integers: the one from lock_file goes back to
// unlock_file, and the pair from duplicate_handle feeds same_open_file and close_handle. To make a
// replaced file durable, flush_file comes before the rename and flush_folder after it.
std::FILE* open_file(const std::filesystem::path& path, bool write) {
    return std::fopen(path.c_str(), write ? "wb" : "rb");
}

int flush_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool ok = ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return ok ? 0 : err;
}

void flush_folder(const std::filesystem::path& folder) {
    // A bare name such as "a.txt" has an empty parent path, which means the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool create_new_file(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::out | std::ios::noreplace);
    return static_cast<bool>(out);
}

LockResult lock_file(const std::filesystem::path& lock_file) {
    LockResult result;
    // A flock lock lasts while any descriptor of this open file remains, so O_CLOEXEC keeps
    // started programs from inheriting it and holding the lock.
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.action = "cannot open";
        result.reason = std::strerror(errno);
        return result;
    }
    int rc;
    // A signal can interrupt the wait; only other errors end it.
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        result.action = "cannot lock";
        result.reason = std::strerror(errno);
        ::close(fd);
        return result;
    }
    result.handle = fd;
    return result;
}

void unlock_file(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

HandlePair duplicate_handle(std::FILE* file) {
    HandlePair pair;
    pair.handle = fileno(file);
    pair.duplicate = dup(static_cast<int>(pair.handle));
    return pair;
}

bool same_open_file(long long a, long long b) {
    struct stat x, y;
    if (fstat(static_cast<int>(a), &x) != 0 || fstat(static_cast<int>(b), &y) != 0) return false;
    // Inode numbers are unique only within one device, so both must match.
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

void close_handle(long long handle) {
    close(static_cast<int>(handle));
}

bool stderr_is_terminal() {
    return isatty(fileno(stderr)) != 0;
}

void binary_standard_output() {}

std::int64_t current_process_id() {
    return ::getpid();
}

bool process_running(std::int64_t pid) {
    // kill treats 0 and negative ids as process groups, and the cast would turn 4294967297 into 1.
    if (pid <= 0 || pid > INT_MAX) return false;
    // EPERM: it runs, as another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string host_name() {
    char name[256] = {};
    // The last byte stays zero, since a truncated name may come without a terminator.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::optional<std::filesystem::path> per_user_data_folder() {
    // The XDG base directories: a relative XDG_CONFIG_HOME is to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::filesystem::path(config) / "korvalen-matching";
    const char* home = std::getenv("HOME");
    // Without an absolute HOME, the password database is asked.
    if (!home || *home != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user && user->pw_dir && *user->pw_dir == '/' ? user->pw_dir : nullptr;
    }
    if (!home) return std::nullopt;
    return std::filesystem::path(home) / ".config" / "korvalen-matching";
}

}  // namespace korvalen::os
