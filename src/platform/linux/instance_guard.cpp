// Single-instance guard on Linux: an flock on a per-user file, released by the
// kernel when the process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/instance_path.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

std::string instance_path(std::string_view name, std::string_view suffix) {
    std::string file = std::string(name) + std::string(suffix);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st{};
        // only a private folder of our own keeps other users from holding our lock
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return std::string(runtime) + "/" + file;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    return dir + "/" + std::string(name) + "-" + std::to_string(::getuid()) + std::string(suffix);
}

InstanceGuard InstanceGuard::acquire(std::string_view name) {
    InstanceGuard guard;
    std::string path = instance_path(name, ".lock");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        guard.error_ = "cannot open " + path + ": " + std::strerror(errno);
        return guard;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        ::close(fd);
        guard.error_ = path + " belongs to another user";
        return guard;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            guard.status_ = Status::AlreadyRunning;
        } else {
            guard.error_ = "cannot lock " + path + ": " + std::strerror(err);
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
