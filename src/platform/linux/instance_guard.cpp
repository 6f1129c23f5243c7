// Single-instance guard on Linux: an flock on a per-user file, released by the
// kernel when the process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/instance_path.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

// A folder, not a link, of this user's that nobody else may enter.
bool is_private_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> instance_folder(std::string* error) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && is_private_folder(st)) return std::string(runtime);
    }
    // A fixed name in a folder everyone writes to: whoever makes it first owns it, so it is
    // used only when we made it, or once made it, and nobody else can get in.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalen-matching-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot make " + folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !is_private_folder(st)) {
        if (error) *error = folder + " is not a private folder of this user";
        return std::nullopt;
    }
    return folder;
}

std::optional<std::string> instance_path(std::string_view name, std::string_view suffix, std::string* error) {
    auto folder = instance_folder(error);
    if (!folder) return std::nullopt;
    return *folder + "/" + std::string(name) + std::string(suffix);
}

InstanceGuard InstanceGuard::acquire(std::string_view name) {
    InstanceGuard guard;
    const auto path = instance_path(name, ".lock", &guard.error_);
    if (!path) {
        guard.status_ = Status::Unguarded;
        return guard;
    }
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        guard.error_ = "cannot open " + *path + ": " + std::strerror(errno);
        return guard;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        // Only another user's doing; waiting on a lock they hold would keep the window from starting.
        ::close(fd);
        guard.error_ = *path + " belongs to another user";
        guard.status_ = Status::Unguarded;
        return guard;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            guard.status_ = Status::AlreadyRunning;
        } else {
            guard.error_ = "cannot lock " + *path + ": " + std::strerror(err);
        }
        return guard;
    }
    guard.handle_ = fd;
    guard.status_ = Status::Acquired;
    return guard;
}

void InstanceGuard::release() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace korvalen::platform
