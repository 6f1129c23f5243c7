// The system questions of the tests; the only test code that differs between Windows and POSIX.
#include "support/system.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvalen::testing {

namespace fs = std::filesystem;

#ifdef _WIN32

// A lone high surrogate: Windows accepts it in a file name, but it has no valid UTF-8 form.
fs::path invalid_text_file_name() {
    return fs::path(L"bad\xD800.xlsx");
}

fs::path executable_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A return value equal to the buffer size means the path was cut off, so it counts as a
    // failure just like 0.
    if (n == 0 || n >= buffer.size()) throw std::runtime_error("cannot name the running executable");
    buffer.resize(n);
    return fs::path(buffer);
}

void set_write_time(const fs::path& path, fs::file_time_type time) {
    // Backup semantics open folders too; the time is written through the handle.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string() + " to set its time");
    // FILETIME counts 100 ns steps from 1601, 11,644,473,600 seconds before the Unix epoch.
    const auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(time).time_since_epoch());
    // One second after 1970 is 10,000,000 steps and gives 116444736010000000. Times before 1970
    // work as well: the negative count wraps in the cast and the addition wraps it back.
    const unsigned long long ticks =
        static_cast<unsigned long long>(since_1970.count() / 100) + 116444736000000000ULL;
    // FILETIME holds the 64-bit count as two halves, the low 32 bits first.
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The result is kept so that the handle is closed before a failure throws.
    const bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
    CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot set the time of " + path.string());
}

bool make_fifo(const fs::path&) { return false; }

std::optional<long> open_descriptors() { return std::nullopt; }

void set_time_zone(const char* tz) {
    _putenv_s("TZ", tz ? tz : "");  // an empty value removes it
    _tzset();
}

// A null and an empty value both remove the variable here, so a test cannot set an empty one on
// Windows.
void set_environment(const char* name, const char* value) {
    _putenv_s(name, value ? value : "");
}

std::optional<fs::path> environment_path(const char* name) {
    // Widening character by character is right for ASCII only. The wide lookup then returns the
    // value without a detour through the code page, which could lose characters of a path.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));  // names are ASCII
    const wchar_t* value = _wgetenv(wide.c_str());
    if (!value) return std::nullopt;
    return fs::path(value);
}

long peak_rss_kb() {
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // Windows counts in bytes, so the value is divided to match the function's unit.
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

bool limit_address_space_above_current(std::size_t) {
    return false;
}

std::string python_output(const std::string&, const fs::path&) {
    return {};
}

// No value means that body was not run, whereas false means that it did not succeed.
std::optional<bool> as_unprivileged_user(const std::function<bool()>&) {
    return std::nullopt;
}

std::optional<std::vector<bool>> in_processes_at_once(int, const std::function<std::function<bool()>(int)>&) {
    return std::nullopt;
}

std::int64_t ended_process_id() {
    // This executable again, listing no tests.
    std::wstring line = L"\"" + executable_path().wstring() + L"\" --gtest_list_tests --gtest_filter=-*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line it is given, so it gets the string's own
    // mutable buffer.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot start a process");
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);  // the id stays taken while a handle to the process is open
    return process.dwProcessId;
}

#else

// The child exits at once, and waitpid collects it. Without the wait it would remain as a zombie
// and its id would still count as existing. The system may hand out the number again later.
std::int64_t ended_process_id() {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start a process");
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The byte 0xFF never occurs in UTF-8, while Linux file systems commonly accept it in a name.
fs::path invalid_text_file_name() {
    return fs::path("bad\xFF.xlsx");
}

fs::path executable_path() {
    return fs::read_symlink("/proc/self/exe");
}

void set_write_time(const fs::path& path, fs::file_time_type time) {
    fs::last_write_time(path, time);
}

bool make_fifo(const fs::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

// The count includes the descriptor that the directory iterator itself has open, so compare two
// calls rather than relying on the absolute number.
std::optional<long> open_descriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

void set_time_zone(const char* tz) {
    if (tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    // Makes the C library read TZ again; changing the variable alone need not affect later
    // conversions.
    tzset();
}

// Unlike on Windows, an empty value is kept as a set variable, and only null removes it.
void set_environment(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::optional<fs::path> environment_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return fs::path(value);
}

long peak_rss_kb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux already reports this in kilobytes.
    return ru.ru_maxrss;
}

// Reads the current size in kB and allows extra_bytes on top: 200000 kB plus 1048576 bytes gives a
// limit of 205848576. The hard limit is lowered too, so an ordinary process cannot raise it again;
// call this where the process may stay limited.
bool limit_address_space_above_current(std::size_t extra_bytes) {
    std::ifstream status("/proc/self/status");
    std::string line;
    long size_kb = -1;
    while (std::getline(status, line))
        if (line.starts_with("VmSize:")) size_kb = std::stol(line.substr(7));
    if (size_kb < 0) return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(size_kb) * 1024 + extra_bytes;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The shell parses this line, with the script in double quotes and the path in single quotes, so
// both must be written to survive that. A script that fails gives an empty text even if it printed
// something.
std::string python_output(const std::string& script, const fs::path& file) {
    std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[65536];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    return pclose(pipe) == 0 ? out : std::string();
}

namespace {

// Whether the child ended by exiting with 0.
bool exited_well(pid_t child) {
    int status = 0;
    // Waits for the child and collects it. Death by a signal counts as a failure, just like a
    // non-zero exit status.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The exit status of a forked child that ran body: a throw must not go on into the parent's tests.
template <class Body>
int in_child(const Body& body) {
    try {
        return body() ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

}  // namespace

// Runs body in a forked child, so the dropped rights and changes to memory never reach the test
// process. If the caller is not root, body runs as the current user.
std::optional<bool> as_unprivileged_user(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start a process");
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. The
        // child ends through _exit, which skips exit handlers and does not flush output buffers
        // copied from the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(in_child(body));
    }
    return exited_well(child);
}

// Each child runs prepare, reports with one byte on ready and blocks on go; the parent releases
// them together once all have reported. The slow setup is thus over before the steps compete.
std::optional<std::vector<bool>> in_processes_at_once(
    int n, const std::function<std::function<bool()>(int)>& prepare) {
    int ready[2], go[2];
    if (::pipe(ready) != 0) throw std::runtime_error("cannot make a pipe");
    if (::pipe(go) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<pid_t> children;
    for (int who = 0; who < n; ++who) {
        const pid_t child = ::fork();
        if (child < 0) throw std::runtime_error("cannot start a process");
        if (child == 0) {
            ::_exit(in_child([&] {
                // prepare runs in the child after the fork, so what it opens belongs to that
                // process alone.
                const std::function<bool()> step = prepare(who);
                char byte = 'r';
                return ::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1 && step();
            }));
        }
        children.push_back(child);
    }
    // Every child's byte, then one go for each.
    std::vector<char> bytes(static_cast<std::size_t>(n));
    // One read may return several bytes or just one: for n = 3 it may take 2 and then 1. Only the
    // number matters, so each read may overwrite the buffer from its start.
    for (ssize_t got = 0; got < n;) {
        const ssize_t r = ::read(ready[0], bytes.data(), bytes.size() - static_cast<std::size_t>(got));
        if (r <= 0) throw std::runtime_error("a process did not get ready");
        got += r;
    }
    // Written in one call, so the go bytes arrive together. Each child reads exactly one, which
    // leaves one for every other child.
    if (::write(go[1], bytes.data(), bytes.size()) != n)
        throw std::runtime_error("cannot start the processes");
    std::vector<bool> results;
    // Waits in the order of creation, so results[i] belongs to prepare(i) whichever child ends
    // first.
    for (pid_t child : children) results.push_back(exited_well(child));
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    return results;
}

#endif

}  // namespace korvalen::testing
