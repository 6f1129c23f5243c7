// The hand-over channel on Linux: a Unix domain socket beside the guard's lock file, served by a
// thread of its own so that a second start gets its answer even while the window is busy.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/linux/instance_path.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

std::optional<sockaddr_un> address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void set_timeout(int fd, int option, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

class SocketListener : public HandOverListener {
   public:
    SocketListener(int fd, std::string path, int wake_read, int wake_write)
        : fd_(fd), path_(std::move(path)), wake_read_(wake_read), wake_write_(wake_write) {
        thread_ = std::thread([this] { serve(); });
    }

    ~SocketListener() override {
        const char stop = 0;
        (void)!::write(wake_write_, &stop, 1);
        thread_.join();
        ::close(fd_);
        ::close(wake_read_);
        ::close(wake_write_);
        ::unlink(path_.c_str());
    }

   private:
    void serve() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            receive(client);
            ::close(client);
        }
    }

    // One message of the same user, or nothing; a sender that stalls is given up on.
    void receive(int client) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
            return;
        set_timeout(client, SO_RCVTIMEO, 2);
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.append(buffer, static_cast<std::size_t>(n));
            const Received got = received(bytes);
            if (got == Received::refused) return;
            if (got == Received::taken) {
                ::send(client, &kHandOverTaken, 1, MSG_NOSIGNAL);
                return;
            }
        }
    }

    int fd_;
    std::string path_;
    int wake_read_, wake_write_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<HandOverListener> HandOverListener::open(std::string_view name) {
    const std::string path = instance_path(name, ".sock");
    auto address = address_of(path);
    if (!address) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A socket nobody answers on was left by an instance that has ended; one that answers is not ours.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
        ::close(fd);
        return nullptr;
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::make_unique<SocketListener>(fd, path, wake[0], wake[1]);
}

bool send_hand_over(std::string_view message, std::string_view name) {
    auto address = address_of(instance_path(name, ".sock"));
    if (!address) return false;
    // The running instance may still be starting: its socket comes right after its guard.
    for (int attempt = 0; attempt < 30; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            const int err = errno;
            ::close(fd);
            if (err != ENOENT && err != ECONNREFUSED) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        set_timeout(fd, SO_RCVTIMEO, 10);
        std::size_t sent = 0;
        while (sent < message.size()) {
            const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);  // a message that is not whole now never will be
        char answer = 0;
        ssize_t n = 0;
        do {
            n = ::recv(fd, &answer, 1, 0);
        } while (n < 0 && errno == EINTR);
        ::close(fd);
        return sent == message.size() && n == 1 && answer == kHandOverTaken;
    }
    return false;
}

}  // namespace korvalen::platform
