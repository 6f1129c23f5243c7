// Who a process runs as, and security attributes for the current user alone.
#ifdef _WIN32
#include "platform/windows/user_only.hpp"

#include <sddl.h>

namespace korvalen::platform {

std::vector<unsigned char> process_user_sid(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // Called without a buffer, this is expected to fail and only reports the size needed; size
    // stays 0 if even that cannot be had.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    std::vector<unsigned char> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
        // This points into info, so the SID's bytes are copied out before info goes away.
        PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
        if (IsValidSid(user)) {
            const auto* bytes = static_cast<const unsigned char*>(user);
            sid.assign(bytes, bytes + GetLengthSid(user));
        }
    }
    CloseHandle(token);
    return sid;
}

std::vector<unsigned char> current_user_sid() {
    return process_user_sid(GetCurrentProcess());
}

bool runs_as_current_user(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    const std::vector<unsigned char> theirs = process_user_sid(process);
    CloseHandle(process);
    const std::vector<unsigned char> ours = current_user_sid();
    // A failed lookup gives an empty SID, and two empty ones would compare equal. Requiring ours
    // to be non-empty turns any failure into "no".
    return !ours.empty() && theirs == ours;
}

std::wstring sid_text(const std::vector<unsigned char>& sid) {
    if (sid.empty()) return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<unsigned char*>(sid.data()), &text)) return {};
    std::wstring out(text);
    LocalFree(text);
    return out;
}

// On any failure descriptor_ stays null and attributes() returns null. Callers must check for
// that, since null attributes passed to a create call mean default security.
UserOnly::UserOnly() {
    const std::wstring user = sid_text(current_user_sid());
    if (user.empty()) return;
    // Owner the user, and a protected list that grants the user alone everything.
    const std::wstring sddl = L"O:" + user + L"D:P(A;;GA;;;" + user + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                              nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    // Only the pointer is stored, so the attributes are valid no longer than this object, which
    // owns the descriptor.
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

UserOnly::~UserOnly() {
    // The conversion call allocated the descriptor with LocalAlloc, hence LocalFree.
    if (descriptor_) LocalFree(descriptor_);
}

}  // namespace korvalen::platform
#endif
