// The process arguments on Windows, read as UTF-16 so that any file name survives.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.hpp"

namespace korvalen::platform {

std::vector<std::filesystem::path> command_line_args(int, char**) {
    std::vector<std::filesystem::path> out;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr) return out;
    for (int i = 1; i < count; ++i) out.emplace_back(std::wstring(args[i]));
    LocalFree(args);
    return out;
}

}  // namespace korvalen::platform
#endif
