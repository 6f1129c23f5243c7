// The hand-over channel on Windows: a named pipe named after the user and the session, served by
// a thread of its own so that a second start gets its answer even while the window is busy.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/platform.hpp"
#include "platform/windows/user_only.hpp"
#include "platform/windows/wide.hpp"

namespace korvalen::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a second start waits for the running instance to start listening or to be free.
constexpr auto kSenderWait = std::chrono::seconds(10);

std::wstring pipe_name(std::string_view name) {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    wchar_t user[257] = L"";
    DWORD size = 257;
    if (!GetUserNameW(user, &size)) user[0] = 0;
    return L"\\\\.\\pipe\\" + widen(name) + L"-" + std::to_wstring(session) + L"-" + user;
}

// One overlapped read, write or connect, waiting at most `timeout` and never past `stop`.
bool finish(HANDLE pipe, OVERLAPPED& o, BOOL started, HANDLE stop, DWORD timeout, DWORD* done = nullptr) {
    DWORD transferred = 0;
    if (!started) {
        const DWORD err = GetLastError();
        if (err == ERROR_PIPE_CONNECTED) return true;
        if (err != ERROR_IO_PENDING) return false;
        HANDLE events[2] = {o.hEvent, stop};
        if (WaitForMultipleObjects(2, events, FALSE, timeout) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            GetOverlappedResult(pipe, &o, &transferred, TRUE);
            return false;
        }
    }
    if (!GetOverlappedResult(pipe, &o, &transferred, FALSE)) return false;
    if (done) *done = transferred;
    return true;
}

class PipeListener : public HandOverListener {
   public:
    PipeListener(HandOverLimits limits, std::wstring name, HANDLE first)
        : HandOverListener(limits), name_(std::move(name)), next_(first) {
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { serve(); });
    }

    ~PipeListener() override {
        SetEvent(stop_);
        thread_.join();
        if (next_ != INVALID_HANDLE_VALUE) CloseHandle(next_);
        CloseHandle(stop_);
        CloseHandle(event_);
    }

    // Only the user's own processes may open it: the file names are nobody else's business.
    static HANDLE make_pipe(const std::wstring& name, bool first) {
        UserOnly security;
        if (!security.attributes()) return INVALID_HANDLE_VALUE;
        return CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0,
            security.attributes());
    }

   private:
    void serve() {
        while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
            if (next_ == INVALID_HANDLE_VALUE) next_ = make_pipe(name_, false);
            if (next_ == INVALID_HANDLE_VALUE) {
                if (WaitForSingleObject(stop_, 1000) == WAIT_OBJECT_0) return;
                continue;
            }
            HANDLE pipe = std::exchange(next_, INVALID_HANDLE_VALUE);
            OVERLAPPED o{};
            o.hEvent = event_;
            ResetEvent(event_);
            if (finish(pipe, o, ConnectNamedPipe(pipe, &o), stop_, INFINITE)) receive(pipe);
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
        }
    }

    // One message within the deadline; a sender that stalls is given up on.
    void receive(HANDLE pipe) {
        const auto deadline = Clock::now() + limits_.deadline;
        auto left = [&] {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            return static_cast<DWORD>(std::max<long long>(ms, 0));
        };
        HandOverReader reader;
        char buffer[4096];
        while (reader.state() == HandOverReader::State::more) {
            OVERLAPPED o{};
            o.hEvent = event_;
            ResetEvent(event_);
            DWORD n = 0;
            if (!finish(pipe, o, ReadFile(pipe, buffer, sizeof buffer, nullptr, &o), stop_, left(), &n) ||
                n == 0)
                return;
            reader.add(std::string_view(buffer, n));
        }
        if (reader.state() != HandOverReader::State::whole) return;
        const char answer = queue(reader.take_args()) ? kHandOverTaken : kHandOverFull;
        OVERLAPPED w{};
        w.hEvent = event_;
        ResetEvent(event_);
        finish(pipe, w, WriteFile(pipe, &answer, 1, nullptr, &w), stop_, std::max<DWORD>(left(), 100));
        FlushFileBuffers(pipe);
    }

    std::wstring name_;
    HANDLE next_;
    HANDLE stop_ = nullptr, event_ = nullptr;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<HandOverListener> HandOverListener::open(std::string_view name, HandOverLimits limits) {
    std::wstring wide = pipe_name(name);
    // The first instance of the name: a pipe someone else made first is not ours to serve.
    HANDLE first = PipeListener::make_pipe(wide, true);
    if (first == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<PipeListener>(limits, std::move(wide), first);
}

HandOverAnswer send_hand_over(std::string_view message, std::string_view name) {
    const std::wstring wide = pipe_name(name);
    // The running instance may still be starting, or serving another sender.
    const auto give_up = Clock::now() + kSenderWait;
    while (Clock::now() < give_up) {
        HANDLE pipe =
            CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (err == ERROR_PIPE_BUSY)
                WaitNamedPipeW(wide.c_str(), 100);
            else if (err == ERROR_FILE_NOT_FOUND)
                Sleep(100);
            else
                return HandOverAnswer::none;
            continue;
        }
        // The file names go to nobody but ourselves: whoever made the pipe first serves it.
        ULONG server = 0;
        if (!GetNamedPipeServerProcessId(pipe, &server) || !runs_as_current_user(server)) {
            CloseHandle(pipe);
            return HandOverAnswer::none;
        }
        DWORD written = 0, read = 0;
        char answer = 0;
        const bool sent =
            WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
            written == message.size();
        const bool answered = sent && ReadFile(pipe, &answer, 1, &read, nullptr) && read == 1;
        CloseHandle(pipe);
        if (!answered) return HandOverAnswer::none;
        return answer == kHandOverTaken  ? HandOverAnswer::taken
               : answer == kHandOverFull ? HandOverAnswer::full
                                         : HandOverAnswer::none;
    }
    return HandOverAnswer::none;
}

}  // namespace korvalen::platform
#endif
