// Single-instance guard on Windows: a named mutex, visible within the user's logon.
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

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

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : status_(other.status_), error_(std::move(other.error_)), handle_(other.handle_) {
    other.handle_ = -1;
}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
    if (this != &other) {
        release();
        status_ = other.status_;
        error_ = std::move(other.error_);
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

InstanceGuard::~InstanceGuard() { release(); }

}  // namespace korvalen::platform
#endif
