// Who a process runs as, and system objects that only the current user may open.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

namespace korvalen::platform {

// The user a process runs as (its token's user SID); empty when that cannot be had.
std::vector<unsigned char> process_user_sid(HANDLE process);
std::vector<unsigned char> current_user_sid();
// Whether the process with that id runs as the current user.
bool runs_as_current_user(DWORD pid);
// The SID in its text form ("S-1-5-21-..."); empty for none.
std::wstring sid_text(const std::vector<unsigned char>& sid);

// Security attributes that make the current user the owner and let nobody else in.
class UserOnly {
   public:
    UserOnly();
    ~UserOnly();
    UserOnly(const UserOnly&) = delete;
    UserOnly& operator=(const UserOnly&) = delete;
    // Null when they could not be made.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

   private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace korvalen::platform
#endif
