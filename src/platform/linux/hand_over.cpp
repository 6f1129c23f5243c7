// The hand-over channel on Linux: a Unix domain socket beside the guard's lock file, served by a
// thread of its own so that a second start gets its answer even while the window is busy.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>
#include <utility>

#include "platform/linux/instance_path.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Senders served at once: one that stalls keeps no other waiting, and their bytes stay bounded.
constexpr std::size_t kMaxSenders = 8;

std::optional<sockaddr_un> address_of(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte too, so a length equal to the array is already
    // too long. Cutting it short would name a different socket.
    if (path->size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    return address;
}

// The kernel supplies the peer's user id, so the other side cannot simply claim one. A failed
// query counts as a different user. Both ends use this check: the listener on each accepted
// sender, and send_hand_over() before it writes.
bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

void set_timeout(int fd, int option, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Owns the socket, its path, the wake pipe and the thread. Only the thread touches `senders_`
// while it runs; finished messages cross to the window's side through queue().
class SocketListener : public HandOverListener {
   public:
    SocketListener(HandOverLimits limits, int fd, std::string path, int wake_read, int wake_write)
        : HandOverListener(limits),
          fd_(fd),
          path_(std::move(path)),
          wake_read_(wake_read),
          wake_write_(wake_write) {
        // Started in the body, once all members are initialised, because serve() uses them
        // immediately.
        thread_ = std::thread([this] { serve(); });
    }

    // The byte in the wake pipe ends a poll() that may otherwise wait forever. The join must come
    // before anything is closed, and before the base class with its queue is destroyed, since the
    // thread uses both.
    ~SocketListener() override {
        const char stop = 0;
        (void)!::write(wake_write_, &stop, 1);
        thread_.join();
        for (Sender& s : senders_) ::close(s.fd);
        ::close(fd_);
        ::close(wake_read_);
        ::close(wake_write_);
        ::unlink(path_.c_str());
    }

   private:
    // `fd` becomes -1 once read_from() has closed it. `deadline` is fixed on acceptance and not
    // extended by arriving bytes, so a slow trickle cannot hold a place.
    struct Sender {
        int fd;
        Clock::time_point deadline;
        HandOverReader reader;
    };

    void serve() {
        std::vector<pollfd> fds;
        for (;;) {
            // The order is fixed: entry 0 is the wake pipe, entry 1 the listening socket, and
            // entries from 2 on follow `senders_`. The loop below relies on that match.
            fds.assign({{wake_read_, POLLIN, 0}, {fd_, POLLIN, 0}});
            // The entry stays in place with no events, which keeps the later indexes right.
            if (senders_.size() >= kMaxSenders) fds[1].events = 0;  // the rest wait to be accepted
            for (const Sender& s : senders_) fds.push_back({s.fd, POLLIN, 0});
            int timeout = -1;
            const auto now = Clock::now();
            for (const Sender& s : senders_) {
                // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and spin
                // until the deadline passes.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(s.deadline - now).count();
                // The previous timeout is the upper bound, so the smallest remaining time wins:
                // 1500 and then 800 leaves 800. With no senders it stays -1, which waits without
                // limit.
                timeout = std::clamp<int>(static_cast<int>(std::max<long long>(left, 0)), 0,
                                          timeout < 0 ? 1 << 30 : timeout);
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;
            auto it = senders_.begin();
            for (std::size_t i = 2; i < fds.size(); ++i, ++it) {
                if (fds[i].revents != 0) read_from(*it);
            }
            // Done, refused, gone, or past its deadline: a sender that stalls is given up on.
            const auto after = Clock::now();
            // Removed only after the reading loop, so that list and poll entries stay in step
            // there. The descriptor test avoids closing one that read_from() already closed.
            senders_.remove_if([&](const Sender& s) {
                const bool finished =
                    s.reader.state() != HandOverReader::State::more || s.fd < 0 || after >= s.deadline;
                if (finished && s.fd >= 0) ::close(s.fd);
                return finished;
            });
            // Comes last because a new sender has no entry in this round's `fds`. One is accepted
            // per round; others still waiting make the next poll() return at once.
            if (fds[1].revents != 0) accept_sender();
        }
    }

    void accept_sender() {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return;
        if (!same_user(client)) {
            ::close(client);
            return;
        }
        senders_.push_back({client, Clock::now() + limits_.deadline, {}});
    }

    // Reads until the socket is empty, the stream ends or the reader has its verdict. The socket
    // is non-blocking, so an empty one returns to serve() instead of stalling the other senders.
    void read_from(Sender& s) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // The sender ended or broke off before its message was whole, so no answer is sent.
            if (n <= 0) {
                ::close(s.fd);
                s.fd = -1;
                return;
            }
            if (s.reader.add(std::string_view(buffer, static_cast<std::size_t>(n))) !=
                HandOverReader::State::more)
                break;
        }
        // A hopeless message gets no answer; serve() closes its connection, which the other end
        // reads as none.
        if (s.reader.state() == HandOverReader::State::whole) {
            const char answer = queue(s.reader.take_args()) ? kHandOverTaken : kHandOverFull;
            ::send(s.fd, &answer, 1, MSG_NOSIGNAL);
        }
    }

    int fd_;
    std::string path_;
    int wake_read_, wake_write_;
    std::list<Sender> senders_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<HandOverListener> HandOverListener::open(std::string_view name, HandOverLimits limits) {
    const auto path = instance_path(name, ".sock");
    auto address = address_of(path);
    if (!address) return nullptr;
    // The same socket first probes for a live listener, then is bound if none answered.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A socket nobody answers on was left by an instance that has ended; one that answers is not ours.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
        ::close(fd);
        return nullptr;
    }
    ::unlink(path->c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(path->c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Lets the destructor interrupt poll(); from the constructor on, the listener owns both ends.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path->c_str());
        return nullptr;
    }
    return std::make_unique<SocketListener>(limits, fd, *path, wake[0], wake[1]);
}

// Tries up to 30 times, 100 ms apart, so about three seconds pass before a missing listener gives
// none. Once connected there is no second try: a refused, broken or unanswered exchange returns
// straight away.
HandOverAnswer send_hand_over(std::string_view message, std::string_view name) {
    auto address = address_of(instance_path(name, ".sock"));
    if (!address) return HandOverAnswer::none;
    // The running instance may still be starting: its socket comes right after its guard.
    for (int attempt = 0; attempt < 30; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return HandOverAnswer::none;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            // Saved first, because close() may change errno.
            const int err = errno;
            ::close(fd);
            // No socket file yet, or one that nobody listens on, can still change as the other
            // instance starts. Other errors will not be cured by waiting.
            if (err != ENOENT && err != ECONNREFUSED) return HandOverAnswer::none;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // The file names go to nobody but ourselves.
        if (!same_user(fd)) {
            ::close(fd);
            return HandOverAnswer::none;
        }
        set_timeout(fd, SO_RCVTIMEO, 10);
        set_timeout(fd, SO_SNDTIMEO, 10);
        std::size_t sent = 0;
        // send() may take only part of the bytes, so it continues from `sent`. A timeout counts as
        // an error and ends the loop.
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
        // An answer counts only if the whole message went out; a closed connection or a timeout
        // leaves n at 0 or -1.
        if (sent != message.size() || n != 1) return HandOverAnswer::none;
        return answer == kHandOverTaken  ? HandOverAnswer::taken
               : answer == kHandOverFull ? HandOverAnswer::full
                                         : HandOverAnswer::none;
    }
    return HandOverAnswer::none;
}

}  // namespace korvalen::platform
