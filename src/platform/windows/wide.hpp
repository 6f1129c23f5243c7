// UTF-8 to the UTF-16 that the Windows calls take.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

namespace korvalen::platform {

inline std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace korvalen::platform
#endif
