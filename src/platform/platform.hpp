// What the window needs from the operating system, behind one small interface each.
#pragma once

#include <chrono>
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
    // Unguarded: no place that only this user can reach (another user took its name first): the
    // program runs without a guard, and without a hand-over.
    enum class Status { Acquired, AlreadyRunning, Failed, Unguarded };

    static InstanceGuard acquire(std::string_view name = kInstanceName);
    InstanceGuard(InstanceGuard&& other) noexcept;
    InstanceGuard& operator=(InstanceGuard&& other) noexcept;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    ~InstanceGuard();

    Status status() const { return status_; }
    // Why the guard could not be taken (Failed and Unguarded).
    const std::string& error() const { return error_; }

   private:
    InstanceGuard() = default;
    void release();

    Status status_ = Status::Failed;
    std::string error_;
    std::intptr_t handle_ = -1;  // file descriptor or HANDLE
};

// How long one sender may take over its whole message, and how much the messages waiting for
// take() may hold (each argument counted with the path that holds it); a message that finds the
// queue full is refused, unless the queue is empty.
struct HandOverLimits {
    std::chrono::milliseconds deadline{2000};
    std::size_t queue_bytes = std::size_t{32} << 20;
};

// A second start hands its arguments to the running window over a channel that only this user
// can reach: on Linux a Unix domain socket in a folder of the user's own, on Windows a named pipe
// of the user's session that only the user's processes may open. Opened by the instance that
// holds the guard.
class HandOverListener {
   public:
    // Nothing when no channel could be made; the window then runs without one.
    static std::unique_ptr<HandOverListener> open(std::string_view name = kInstanceName,
                                                  HandOverLimits limits = {});
    virtual ~HandOverListener() = default;
    // The argument lists that arrived since the last call; never waits for a sender. A message
    // from anyone else, or a malformed one, is dropped.
    std::vector<std::vector<std::filesystem::path>> take();

   protected:
    explicit HandOverListener(HandOverLimits limits) : limits_(limits) {}
    // From the channel's thread, a whole message's arguments: true when they now wait for take(),
    // false when the queue has no room for them.
    bool queue(std::vector<std::filesystem::path> args);

    const HandOverLimits limits_;

   private:
    std::mutex mutex_;
    std::vector<std::vector<std::filesystem::path>> arrived_;
    std::size_t queued_bytes_ = 0;
};

// One sender's message read as its bytes arrive, each byte looked at once.
class HandOverReader {
   public:
    // hopeless: no more bytes can make a message of what came (the receiver need not wait).
    enum class State { more, whole, hopeless };
    State add(std::string_view bytes);
    State state() const { return state_; }
    // The arguments, once whole.
    std::vector<std::filesystem::path> take_args() { return std::move(args_); }

   private:
    std::string bytes_;
    State state_ = State::more;
    std::vector<std::filesystem::path> args_;
};

enum class HandOverAnswer { taken, full, none };
// Gives `args` to the running instance; true once it has taken them. When it has no room for
// them, says so on standard error.
bool hand_over(const std::vector<std::filesystem::path>& args, std::string_view name = kInstanceName);
// Sends the bytes as they are, only to an instance of the same user; what it answered (none:
// nothing, or no instance of this user listens).
HandOverAnswer send_hand_over(std::string_view bytes, std::string_view name = kInstanceName);
// The message on the channel: a mark, then each argument in UTF-8 closed by a zero byte, then one
// more zero byte. Nothing from bytes that are not such a message (or not yet a whole one).
std::string encode_hand_over(const std::vector<std::filesystem::path>& args);
std::optional<std::vector<std::filesystem::path>> decode_hand_over(std::string_view bytes);
// Bytes that no more bytes can make a message of: the receiver need not wait for the rest.
bool hand_over_hopeless(std::string_view bytes);
inline constexpr std::size_t kMaxHandOver = 1 << 20;
// The running instance's one-byte answers: it has taken the message, or has no room for it now.
inline constexpr char kHandOverTaken = 1;
inline constexpr char kHandOverFull = 2;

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
