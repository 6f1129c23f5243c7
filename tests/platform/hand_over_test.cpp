// The channel a second start hands its files over: the message form, and a real listener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::platform {
namespace {

using Args = std::vector<std::filesystem::path>;
const std::string kMark("KORVALEN-HAND-OVER-1\0", 21);

TEST(HandOver, MessagesRoundTripAndAnythingElseIsRefused) {
    const Args args = {"--template", "/data/Vorlage.xlsx", "--", "/data/Лист поставщика.xlsx", "a b"};
    EXPECT_EQ(decode_hand_over(encode_hand_over(args)), args);
    EXPECT_EQ(decode_hand_over(encode_hand_over({})), Args{});
    const std::string whole = encode_hand_over(args);
    // Each refused, and whether a receiver may give up at once or must wait for more bytes.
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
    }
    EXPECT_FALSE(hand_over_hopeless(whole));
}

// Only the instance that listens takes messages; a malformed one is answered with nothing, and
// the listener goes on taking the next ones in order.
TEST(HandOver, ArgumentsReachTheListenerAndMalformedMessagesAreIgnored) {
    testing::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
#ifndef _WIN32
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
#endif
    const std::string name = "hand_over_test_" + std::to_string(std::rand());
    auto listener = HandOverListener::open(name);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(HandOverListener::open(name), nullptr) << "one listener per name";
    EXPECT_TRUE(listener->take().empty());

    const Args first = {"--", (dir.path() / "a.xlsx")};
    const Args second = {"--template", (dir.path() / "t.xlsx"), "--", (dir.path() / "b.csv")};
    ASSERT_TRUE(hand_over(first, name));
    EXPECT_FALSE(send_hand_over("hello", name));
    EXPECT_FALSE(send_hand_over(encode_hand_over(first) + "x", name));
    ASSERT_TRUE(hand_over(second, name));
    EXPECT_EQ(listener->take(), (std::vector<Args>{first, second}));
    EXPECT_TRUE(listener->take().empty());
}

}  // namespace
}  // namespace korvalen::platform
