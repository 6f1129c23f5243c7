// Single-instance guard on Windows: a named mutex, visible within the user's logon.
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/windows/wide.hpp"

namespace korvalen::platform {

InstanceGuard InstanceGuard::acquire(std::string_view name) {
    InstanceGuard guard;
    std::wstring wide = widen(name);  // c_str() supplies the terminating zero
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    DWORD last_error = GetLastError();
    if (mutex == nullptr) {
        guard.error_ = "CreateMutexW failed with error " + std::to_string(last_error);
        return guard;
    }
    if (last_error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        guard.status_ = Status::AlreadyRunning;
        return guard;
    }
    guard.handle_ = reinterpret_cast<std::intptr_t>(mutex);
    guard.status_ = Status::Acquired;
    return guard;
}

void InstanceGuard::release() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

}  // namespace korvalen::platform
#endif
