// The channel a second start hands its files over: the message form, and a real listener with
// senders that stall, flood it, or listen in its place.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace korvalen::platform {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::filesystem::path>;
using Clock = std::chrono::steady_clock;
const std::string kMark("KORVALEN-HAND-OVER-1\0", 21);

// A folder of the test's own for the channel, and a name nobody else listens on.
class HandOverTest : public ::testing::Test {
   protected:
    void SetUp() override {
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
#ifndef _WIN32
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
#endif
    }
    testing::TempDir dir;
    // Pipe names are shared by the whole session, where tests run side by side.
    const std::string name = "hand_over_test_" + std::to_string(std::random_device{}());
};

// A sender that connects and then sends the mark a byte at a time, as slowly as it likes.
class SlowSender {
   public:
    SlowSender(const std::filesystem::path& folder, const std::string& name, bool first) {
#ifdef _WIN32
        (void)folder;
        DWORD session = 0;
        ProcessIdToSessionId(GetCurrentProcessId(), &session);
        wchar_t user[257] = L"";
        DWORD size = 257;
        GetUserNameW(user, &size);
        const std::wstring pipe = L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end()) + L"-" +
                                  std::to_wstring(session) + L"-" + user;
        // The pipe's one instance is made anew after each sender: the first waits for it, the
        // rest find it busy.
        for (int attempt = 0; attempt < (first ? 20 : 1) && pipe_ == INVALID_HANDLE_VALUE; ++attempt) {
            pipe_ = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
            if (pipe_ == INVALID_HANDLE_VALUE && !WaitNamedPipeW(pipe.c_str(), 50)) Sleep(50);
        }
        connected_ = pipe_ != INVALID_HANDLE_VALUE;
#else
        (void)first;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder / (name + ".sock")).c_str());
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        connected_ = fd_ >= 0;
#endif
    }
    ~SlowSender() {
#ifdef _WIN32
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    bool connected() const {
        return connected_;
    }
    // The next byte; false once the listener has hung up.
    bool trickle() {
        if (!connected_) return false;
        const char byte = kMark[sent_++ % kMark.size()];
#ifdef _WIN32
        DWORD n = 0;
        connected_ = pipe_ != INVALID_HANDLE_VALUE && WriteFile(pipe_, &byte, 1, &n, nullptr) && n == 1;
#else
        char answer = 0;
        connected_ = fd_ >= 0 && ::recv(fd_, &answer, 1, MSG_DONTWAIT) != 0 &&
                     ::send(fd_, &byte, 1, MSG_NOSIGNAL) == 1;
#endif
        return connected_;
    }

   private:
#ifdef _WIN32
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool connected_ = false;
    std::size_t sent_ = 0;
};

TEST(HandOver, MessagesRoundTripAndAnythingElseIsRefused) {
    const Args args = {"--template", "/data/Vorlage.xlsx", "--", "/data/Лист поставщика.xlsx", "a b"};
    EXPECT_EQ(decode_hand_over(encode_hand_over(args)), args);
    EXPECT_EQ(decode_hand_over(encode_hand_over({})), Args{});
    const std::string whole = encode_hand_over(args);
    // Each refused, and whether a receiver may give up at once or must wait for more bytes; the
    // same when the bytes come one at a time.
    struct Case {
        std::string bytes;
        const char* why;
        bool hopeless;
    };
    const Case refused[] = {
        {"", "empty", false},
        {kMark.substr(0, 5), "inside the mark", false},
        {whole.substr(0, whole.size() - 1), "not yet whole", false},
        {whole.substr(0, 30), "cut inside an argument", false},
        {whole + "x", "bytes after the end", true},
        {whole + std::string(1, '\0'), "a zero byte after the end", true},
        {"KORVALEN-HAND-OVER-2" + whole.substr(20), "another mark", true},
        {"x" + whole, "bytes before the mark", true},
        {kMark + std::string(kMaxHandOver, 'a') + std::string(2, '\0'), "too long", true},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(decode_hand_over(c.bytes), std::nullopt) << c.why;
        EXPECT_EQ(hand_over_hopeless(c.bytes), c.hopeless) << c.why;
        HandOverReader reader;
        for (const char& byte : c.bytes) reader.add(std::string_view(&byte, 1));
        EXPECT_EQ(reader.state() == HandOverReader::State::hopeless, c.hopeless) << c.why;
        EXPECT_NE(reader.state(), HandOverReader::State::whole) << c.why;
    }
    EXPECT_FALSE(hand_over_hopeless(whole));
    for (const Args& message : {args, Args{}}) {
        HandOverReader reader;
        const std::string bytes = encode_hand_over(message);
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            ASSERT_EQ(reader.add(bytes.substr(i, 1)), HandOverReader::State::more) << i;
        EXPECT_EQ(reader.add(bytes.substr(bytes.size() - 1)), HandOverReader::State::whole);
        EXPECT_EQ(reader.take_args(), message);
    }
}

// Only the instance that listens takes messages; a malformed one is answered with nothing, and
// the listener goes on taking the next ones in order.
TEST_F(HandOverTest, ArgumentsReachTheListenerAndMalformedMessagesAreIgnored) {
    auto listener = HandOverListener::open(name);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(HandOverListener::open(name), nullptr) << "one listener per name";
    EXPECT_TRUE(listener->take().empty());

    const Args first = {"--", (dir.path() / "a.xlsx")};
    const Args second = {"--template", (dir.path() / "t.xlsx"), "--", (dir.path() / "b.csv")};
    ASSERT_TRUE(hand_over(first, name));
    EXPECT_EQ(send_hand_over("hello", name), HandOverAnswer::none);
    EXPECT_EQ(send_hand_over(encode_hand_over(first) + "x", name), HandOverAnswer::none);
    ASSERT_TRUE(hand_over(second, name));
    EXPECT_EQ(listener->take(), (std::vector<Args>{first, second}));
    EXPECT_TRUE(listener->take().empty());
}

// Senders that connect and then trickle bytes are hung up on at the deadline, and a second start
// meanwhile still gets its files over, well before it would give up (ten seconds).
TEST_F(HandOverTest, SendersThatStallAreCutOffAndHoldUpNoOther) {
    constexpr auto kDeadline = 300ms;
    auto listener = HandOverListener::open(name, {.deadline = kDeadline});
    ASSERT_NE(listener, nullptr);
    for (const int stalling : {1, 12}) {
        std::vector<std::unique_ptr<SlowSender>> senders;
        for (int i = 0; i < stalling; ++i)
            senders.push_back(std::make_unique<SlowSender>(dir.path(), name, i == 0));
        ASSERT_TRUE(senders.front()->connected()) << stalling;
        std::atomic<bool> all_cut = false;
        std::thread trickling([&] {
            const auto give_up = Clock::now() + 5s;
            while (Clock::now() < give_up) {
                bool any = false;
                for (auto& s : senders) any = s->trickle() || any;
                if (!any) {
                    all_cut = true;
                    return;
                }
                std::this_thread::sleep_for(50ms);
            }
        });
        std::this_thread::sleep_for(100ms);  // the stalling ones are first
        const Args args = {"--", dir.path() / (std::to_string(stalling) + ".xlsx")};
        const auto start = Clock::now();
        EXPECT_TRUE(hand_over(args, name)) << stalling;
        EXPECT_LT(Clock::now() - start, 2s) << stalling;
        trickling.join();
        EXPECT_TRUE(all_cut) << stalling << " stalling senders still connected after 5 s";
        EXPECT_EQ(listener->take(), std::vector<Args>{args}) << stalling;
    }
}

// The largest message, of the shortest arguments, is read in time linear in its size: far
// within the listener's deadline, where reading every sender's bytes anew as they came took seconds.
TEST_F(HandOverTest, TheLargestMessageIsTakenQuickly) {
    auto listener = HandOverListener::open(name);
    ASSERT_NE(listener, nullptr);
    const Args args((kMaxHandOver - kMark.size() - 1) / 2, "a");
    ASSERT_LE(encode_hand_over(args).size(), kMaxHandOver);
    const auto start = Clock::now();
    EXPECT_TRUE(hand_over(args, name));
    const auto took = Clock::now() - start;
    EXPECT_LT(took, HandOverLimits{}.deadline);
    const auto taken = listener->take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].size(), args.size());
    std::printf("%zu arguments taken in %.3f s\n", args.size(), std::chrono::duration<double>(took).count());
}

// While the window takes nothing, the messages waiting stay within the bound: one more is refused,
// and its sender says so, until the window takes them. An empty queue takes any whole message.
TEST_F(HandOverTest, AFullQueueRefusesMessagesUntilTheyAreTaken) {
    constexpr std::size_t kBound = 1024;
    auto listener = HandOverListener::open(name, {.queue_bytes = kBound});
    ASSERT_NE(listener, nullptr);
    const Args large(30, std::string(100, 'x'));
    const Args small = {"--", "/a.xlsx"};
    EXPECT_TRUE(hand_over(large, name)) << "an empty queue takes any message";
    EXPECT_EQ(send_hand_over(encode_hand_over(small), name), HandOverAnswer::full);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(hand_over(small, name));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("too many files"), std::string::npos);
    EXPECT_EQ(listener->take(), std::vector<Args>{large});

    std::size_t taken = 0;
    while (taken < 1000 && send_hand_over(encode_hand_over(small), name) == HandOverAnswer::taken) ++taken;
    EXPECT_GE(taken, 2u);
    EXPECT_LE(taken, kBound / encode_hand_over(small).size()) << "more held than the bound";
    EXPECT_EQ(listener->take(), std::vector<Args>(taken, small));
    EXPECT_TRUE(hand_over(small, name)) << "taken again once the window took the others";
}

#ifndef _WIN32
// A socket where ours would be, served by another user (as root the test can be one): the second
// start sends that user nothing and does not take its answer for a hand-over.
TEST_F(HandOverTest, AListenerOfAnotherUserIsSentNothing) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const std::string path = (dir.path() / (name + ".sock")).string();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound as root in the test's folder, listening as nobody: the peer a sender sees.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        (void)!::write(report[1], "r", 1);
        const int client = ::accept(fd, nullptr, nullptr);
        char bytes[256];
        const ssize_t n = client < 0 ? -1 : ::recv(client, bytes, sizeof bytes, 0);
        if (n > 0) (void)!::send(client, &kHandOverTaken, 1, MSG_NOSIGNAL);
        (void)!::write(report[1], n > 0 ? "y" : "n", 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    EXPECT_EQ(send_hand_over(encode_hand_over({"--", "/home/me/secret.xlsx"}), name), HandOverAnswer::none);
    char heard = 0;
    EXPECT_EQ(::read(report[0], &heard, 1), 1);
    EXPECT_EQ(heard, 'n') << "the other user received the file names";
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

}  // namespace
}  // namespace korvalen::platform
