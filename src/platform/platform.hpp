// What the window needs from the operating system, behind one small interface each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports.hpp"

namespace korvalen::platform {

inline constexpr const char* kInstanceName = "korvalen_matching_app";

// Marks this program as running for the current user until the guard is dropped
// or the process ends (also by a crash).
class InstanceGuard {
public:
    enum class Status { Acquired, AlreadyRunning, Failed };

    static InstanceGuard acquire(std::string_view name = kInstanceName);
    InstanceGuard(InstanceGuard&& other) noexcept;
    InstanceGuard& operator=(InstanceGuard&& other) noexcept;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    ~InstanceGuard();

    Status status() const { return status_; }
    // Why the guard could not be taken (Failed only).
    const std::string& error() const { return error_; }

private:
    InstanceGuard() = default;
    void release();

    Status status_ = Status::Failed;
    std::string error_;
    std::intptr_t handle_ = -1;  // file descriptor or HANDLE
};

// The arguments after the program's name, as paths that keep any file name intact.
std::vector<std::filesystem::path> command_line_args(int argc, char** argv);

// The system's open and save dialogs.
std::unique_ptr<FileDialogs> make_native_file_dialogs();

// Whether the desktop asks applications for a dark look; nothing when it does not say.
std::optional<bool> system_prefers_dark();

// One face of a font file (a collection holds several).
struct FontFace {
    std::filesystem::path file;
    int index = 0;
};
// Where the system keeps the window's fonts, best first; `script` fills in the letters of other
// scripts (Chinese, Japanese, Korean, Arabic, Hebrew, Thai, Indic, ...) where the text font lacks them.
struct FontCandidates {
    std::vector<std::filesystem::path> text, symbol, bold;
    std::vector<FontFace> script;
};
FontCandidates system_font_candidates();

// Opens an http(s) address in the default browser; false when that could not be started.
bool open_link(std::string_view url);
// Opens an existing folder in the file manager; false when it is none or nothing could be started.
bool open_folder(const std::filesystem::path& folder);
// The LinkOpener of the window, calling open_link and open_folder.
std::unique_ptr<LinkOpener> make_native_link_opener();

}  // namespace korvalen::platform
