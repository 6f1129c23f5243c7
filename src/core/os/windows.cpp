// The core's operating-system calls on Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "core/os/os.hpp"
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>

namespace korvalen::os {

// The Windows counterparts, which keep no state and work on two kinds of handle: C descriptors
// inside the file functions, and system handles, carried as integers, for locks and file identity.
// A handle from lock_file stays open until unlock_file closes it. Of the pair from
// duplicate_handle, the first still belongs to the C stream, while the duplicate is a handle of
// its own that needs close_handle.
std::FILE* open_file(const std::filesystem::path& path, bool write) {
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
}

int flush_file(const std::filesystem::path& file) {
    int fd = _wopen(file.c_str(), _O_RDWR | _O_BINARY);  // FlushFileBuffers needs write access
    if (fd < 0) return errno;
    const bool ok = _commit(fd) == 0;
    // Saved before _close, which may change errno.
    const int err = errno;
    _close(fd);
    return ok ? 0 : err;
}

void flush_folder(const std::filesystem::path&) {
    // NTFS journals the rename itself.
}

bool create_new_file(const std::filesystem::path& file) {
    // MinGW's libstdc++ refuses ios::noreplace without even trying, so every stage would fail.
    int fd = _wopen(file.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    // With _O_CREAT, _O_EXCL makes the open fail when the name exists, so the check and the
    // creation are one step.
    if (fd < 0) return false;
    _close(fd);
    return true;
}

LockResult lock_file(const std::filesystem::path& lock_file) {
    LockResult result;
    // Full sharing lets a second process open the file too and then wait in LockFileEx; without it
    // the open itself would fail.
    HANDLE h = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        result.action = "cannot open";
        result.reason = "system error " + std::to_string(GetLastError());
        return result;
    }
    OVERLAPPED whole{};
    // Locks from offset 0 over the largest possible length, which works on an empty file because a
    // range may lie past the end. Without LOCKFILE_FAIL_IMMEDIATELY the call waits.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        result.action = "cannot lock";
        result.reason = "system error " + std::to_string(GetLastError());
        // Closed only after the error number is in the text, as CloseHandle may replace it.
        CloseHandle(h);
        return result;
    }
    result.handle = reinterpret_cast<std::intptr_t>(h);
    return result;
}

void unlock_file(std::intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

HandlePair duplicate_handle(std::FILE* file) {
    HandlePair pair;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    HANDLE keep = nullptr;
    // On either failure both fields stay -1, so no half-filled pair is returned.
    if (handle == INVALID_HANDLE_VALUE || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(),
                                                           &keep, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return pair;
    pair.handle = reinterpret_cast<long long>(handle);
    pair.duplicate = reinterpret_cast<long long>(keep);
    return pair;
}

bool same_open_file(long long a, long long b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(a), &x)) return false;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(b), &y)) return false;
    // The file index is unique only within a volume and comes in two 32-bit halves, so all three
    // parts must match.
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

void close_handle(long long handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::int64_t current_process_id() {
    return GetCurrentProcessId();
}

bool process_running(std::int64_t pid) {
    // Beyond 32 bits the cast would name another process: 4294967297 would become 1.
    if (pid <= 0 || pid > MAXDWORD) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // No such id gives ERROR_INVALID_PARAMETER; a process we may not look at still runs.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // A process object can outlive its process while someone holds a handle, so opening it proves
    // nothing; the exit code decides. If that cannot be read, the process counts as running.
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::string host_name() {
    wchar_t name[256] = L"";
    // Goes in as the capacity and comes back as the length without the terminator, so the
    // converted name has none either.
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
    // Enough for 255 UTF-16 units at no more than three UTF-8 bytes each, 765 in all.
    char out[1024] = "";
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), out, sizeof out, nullptr, nullptr);
    return std::string(out, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::optional<std::filesystem::path> per_user_data_folder() {
    // The roaming application data, %APPDATA%: settings follow the user to other machines.
    PWSTR folder = nullptr;
    std::optional<std::filesystem::path> out;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK && folder &&
        *folder)
        out = std::filesystem::path(folder) / L"Korvalen Matching";
    // Needed whether or not the call succeeded; null is accepted, and the path already holds its
    // own copy.
    CoTaskMemFree(folder);
    return out;
}

}  // namespace korvalen::os
