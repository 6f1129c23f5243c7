// Single-instance guard on Windows: a named mutex of the user's own, visible within the user's logon.
#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/windows/user_only.hpp"
#include "platform/windows/wide.hpp"

namespace korvalen::platform {

namespace {

// Whether the object was made by the current user (who alone sets its owner to the user).
bool owned_by_current_user(HANDLE object, const std::vector<unsigned char>& user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool ours = owner && IsValidSid(owner) && GetLengthSid(owner) == user.size() &&
                      EqualSid(owner, const_cast<unsigned char*>(user.data()));
    LocalFree(descriptor);
    return ours;
}

}  // namespace

InstanceGuard InstanceGuard::acquire(std::string_view name) {
    InstanceGuard guard;
    const std::vector<unsigned char> user = current_user_sid();
    UserOnly security;
    if (user.empty() || !security.attributes()) {
        guard.error_ = "cannot tell the current user: error " + std::to_string(GetLastError());
        return guard;
    }
    // Named after the user: another user's mutex of the same name in this session is none of ours.
    const std::wstring wide = widen(name) + L"-" + sid_text(user);
    HANDLE mutex = CreateMutexW(security.attributes(), FALSE, wide.c_str());
    const DWORD last_error = GetLastError();
    if (mutex == nullptr) {
        guard.error_ = "CreateMutexW failed with error " + std::to_string(last_error);
        // Another user made it first and keeps us out: run, without a guard.
        if (last_error == ERROR_ACCESS_DENIED) guard.status_ = Status::Unguarded;
        return guard;
    }
    if (last_error == ERROR_ALREADY_EXISTS) {
        const bool ours = owned_by_current_user(mutex, user);
        CloseHandle(mutex);
        guard.status_ = ours ? Status::AlreadyRunning : Status::Unguarded;
        if (!ours) guard.error_ = "the single-instance mutex belongs to another user";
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
