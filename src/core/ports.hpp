// The outside world that core actions need, as small interfaces: the window passes
// the native implementations, tests and the command line pass their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen {

struct FileFilter {
    std::string name;                     // e.g. "Excel"
    std::vector<std::string> extensions;  // without dot, e.g. "xlsx", "xls"
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Nothing when the user cancels.
    virtual std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) = 0;
    // Empty when the user cancels.
    virtual std::vector<std::filesystem::path> open_files(const std::vector<FileFilter>& filters) = 0;
    // Nothing when the user cancels.
    virtual std::optional<std::filesystem::path> save_file(const std::vector<FileFilter>& filters,
                                                           const std::string& suggested_name) = 0;
    // Whether the last call gave nothing because no dialog could be shown at all (for
    // example, no dialog program installed), rather than because the user cancelled.
    virtual bool last_dialog_failed() const { return false; }
    // Whether a chosen destination may be a device or a pipe, as a command line's output may
    // (/dev/stdout); a window's user means a file.
    virtual bool allows_devices() const { return false; }
};

// Hands a web address to the default browser, a folder to the file manager.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // False when the address was refused or nothing could be started.
    virtual bool open(std::string_view url) = 0;
    // Shows a folder in the system's file manager; false when that could not be started.
    virtual bool open_folder(const std::filesystem::path& folder) {
        (void)folder;
        return false;
    }
};

}  // namespace korvalen
