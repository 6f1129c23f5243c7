// posix_spawn wrappers for the dialogs and the browser.
#include "platform/linux/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Handed to the started programs, so they see the same environment, including the display settings
// they need.
extern char** environ;

namespace korvalen::platform {

namespace {

// The pointers borrow from `argv`, which must outlive the result and stay unchanged. The closing
// null marks the end of the list for the spawn call.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::optional<SpawnResult> run_and_capture(const std::vector<std::string>& argv) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output
    // does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid;
    auto args = c_argv(argv);
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end must go as well, or read() below would never see the end of the
    // output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    SpawnResult result;
    char buf[4096];
    // Drained before waitpid(): a child that fills the pipe would block, and waiting for it first
    // would never finish.
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal keeps exit_status at -1, which callers testing for 0 treat as
    // failure.
    if (!WIFEXITED(status)) return result;
    result.exit_status = WEXITSTATUS(status);
    // 127 is what a spawn that could not exec reports from the child
    if (result.exit_status == 127) return std::nullopt;
    return result;
}

bool start_detached(const std::vector<std::string>& argv) {
    // The intermediate child exits at once, so the browser is never our zombie.
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        pid_t pid;
        auto args = c_argv(argv);
        int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
        ::_exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tells whether the spawn succeeded, not how the program fares afterwards.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace korvalen::platform
