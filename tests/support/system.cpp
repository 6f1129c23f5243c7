// The system questions of the tests; the only test code that differs between Windows and POSIX.
#include "support/system.hpp"

#include <chrono>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvalen::testing {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path invalid_text_file_name() {
    return fs::path(L"bad\xD800.xlsx");
}

fs::path executable_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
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
    const unsigned long long ticks =
        static_cast<unsigned long long>(since_1970.count() / 100) + 116444736000000000ULL;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
    CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot set the time of " + path.string());
}

bool make_fifo(const fs::path&) { return false; }

std::optional<long> open_descriptors() { return std::nullopt; }

std::int64_t ended_process_id() {
    // This executable again, listing no tests.
    std::wstring line = L"\"" + executable_path().wstring() + L"\" --gtest_list_tests --gtest_filter=-*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot start a process");
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);  // the id stays taken while a handle to the process is open
    return process.dwProcessId;
}

#else

std::int64_t ended_process_id() {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start a process");
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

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

std::optional<long> open_descriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

#endif

}  // namespace korvalen::testing
