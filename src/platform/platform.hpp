// What the window needs from the operating system, behind one small interface each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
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

// A second start hands its arguments to the running window over a channel that only this user
// can reach: on Linux a Unix domain socket beside the guard's lock, on Windows a named pipe of the
// user's session. Opened by the instance that holds the guard.
class HandOverListener {
public:
    // Nothing when no channel could be made; the window then runs without one.
    static std::unique_ptr<HandOverListener> open(std::string_view name = kInstanceName);
    virtual ~HandOverListener() = default;
    // The argument lists that arrived since the last call; never waits for a sender. A message
    // from anyone else, or a malformed one, is dropped.
    std::vector<std::vector<std::filesystem::path>> take();

protected:
    // The channel's thread gives the bytes one sender has sent so far: `taken` once they are a
    // whole message (its arguments then wait for take(), and the sender is answered
    // kHandOverTaken), `refused` when no more bytes can make one, else `more`.
    enum class Received { more, taken, refused };
    Received received(std::string_view bytes);

private:
    std::mutex mutex_;
    std::vector<std::vector<std::filesystem::path>> arrived_;
};
// Gives `args` to the running instance; true once it has taken them.
bool hand_over(const std::vector<std::filesystem::path>& args, std::string_view name = kInstanceName);
// Sends the bytes as they are; true when the running instance answered that it took them.
bool send_hand_over(std::string_view bytes, std::string_view name = kInstanceName);
// The message on the channel: a mark, then each argument in UTF-8 closed by a zero byte, then one
// more zero byte. Nothing from bytes that are not such a message (or not yet a whole one).
std::string encode_hand_over(const std::vector<std::filesystem::path>& args);
std::optional<std::vector<std::filesystem::path>> decode_hand_over(std::string_view bytes);
// Bytes that no more bytes can make a message of: the receiver need not wait for the rest.
bool hand_over_hopeless(std::string_view bytes);
inline constexpr std::size_t kMaxHandOver = 1 << 20;
// The running instance's one-byte answer once it has taken a message.
inline constexpr char kHandOverTaken = 1;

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
