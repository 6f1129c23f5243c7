/*
 * Exercises the platform layer against the real file system: the single-instance guard, the
 * hand-over of arguments to a running window, the window icon, the link opener and the splitting
 * of file dialog output. The fixture gives its tests a private folder, and the POSIX guard tests
 * steer the code into it through XDG_RUNTIME_DIR and TMPDIR. Guards and listeners live in inner
 * blocks, because leaving the block is what releases them before the next check. Several tests
 * walk a table of cases, each holding its input and the expected result.
 */
#include "platform/platform.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/dialog_output.hpp"
#include "platform/icon.hpp"
#include "support/system.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace korvalen::platform {
namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps test programs running at the same time apart. Tests
// within one process reuse the same path, so TearDown has to remove it or the next test would find
// old files.
class TempDir : public ::testing::Test {
   protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvalen_platform_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // create_directories leaves the mode to the umask, which may let others in. The guard
        // tests depend on a folder private to its owner, so the mode is forced to 0700.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using InstanceGuardTest = TempDir;

#ifdef _WIN32
// The named mutex lives as long as a handle to it: the guard's, or a moved guard's.
TEST(InstanceGuard, SecondGuardIsRefusedUntilTheFirstIsDropped) {
    {
        auto first = InstanceGuard::acquire("guard_test");
        ASSERT_EQ(first.status(), InstanceGuard::Status::Acquired) << first.error();
        // The refused guard is a temporary that ends with this statement. Its end must not free
        // the name that first still holds, which the acquire after the move would reveal.
        EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::AlreadyRunning);
        auto moved = std::move(first);
        EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::AlreadyRunning);
    }
    // Both first and moved ended with the block, so the name can be taken again.
    EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::Acquired);
}
#else
TEST_F(InstanceGuardTest, SecondGuardIsRefusedUntilTheFirstIsDropped) {
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    {
        auto first = InstanceGuard::acquire("guard_test");
        ASSERT_EQ(first.status(), InstanceGuard::Status::Acquired) << first.error();
        // The lock file sits directly in the runtime folder, named after the guard with .lock
        // added.
        EXPECT_TRUE(fs::exists(dir / "guard_test.lock"));
        auto second = InstanceGuard::acquire("guard_test");
        EXPECT_EQ(second.status(), InstanceGuard::Status::AlreadyRunning);
        // a moved guard still holds the lock
        auto moved = std::move(first);
        EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::AlreadyRunning);
    }
    EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::Acquired);
}

// Sets an environment variable for the lifetime of the object.
class SetEnv {
   public:
    SetEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // be valid afterwards. An unset variable leaves old_ without a value, which differs from
        // one set to an empty text.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~SetEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

   private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(InstanceGuardTest, WithoutAPrivateRuntimeFolderAFolderOfOurOwnInTheTemporaryFolder) {
    // A folder others can write to must not hold the lock, nor a missing one.
    fs::permissions(dir, fs::perms::all, fs::perm_options::replace);
    // With TMPDIR pointing below the fixture's folder, whatever the guard creates there disappears
    // in TearDown too.
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    SetEnv tmpdir("TMPDIR", tmp.string());
    // The user id in the name gives each user a folder of their own in a shared temporary folder.
    // The test builds the name itself, so it must change together with the one used by the guard.
    const fs::path own = tmp / ("korvalen-matching-" + std::to_string(::getuid()));
    for (const bool shared_runtime : {true, false}) {
        // Declared inside the loop, so the variable is put back after each pass. In the first pass
        // it names dir, which the permissions above have opened to everyone.
        SetEnv runtime("XDG_RUNTIME_DIR", shared_runtime ? dir.string() : "");
        {
            auto guard = InstanceGuard::acquire("guard_test_shared");
            EXPECT_EQ(guard.status(), InstanceGuard::Status::Acquired) << guard.error();
            EXPECT_EQ(InstanceGuard::acquire("guard_test_shared").status(),
                      InstanceGuard::Status::AlreadyRunning);
            // These two checks belong together: the lock must be missing from the runtime folder
            // and present in the fallback, or a guard that ignored the permissions would still
            // pass the status checks.
            EXPECT_FALSE(fs::exists(dir / "guard_test_shared.lock"));
            EXPECT_TRUE(fs::exists(own / "guard_test_shared.lock"));
            // Compared for equality, so the folder must have exactly mode 0700; a single extra bit
            // for group or others fails.
            EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
            auto listener = HandOverListener::open("guard_test_shared");
            ASSERT_NE(listener, nullptr);
            // The listener is open in this same process, so one test plays both the running window
            // and the newly started program. The socket lies beside the lock in the same private
            // folder.
            EXPECT_TRUE(hand_over({"--", "/x.xlsx"}, "guard_test_shared"));
            EXPECT_TRUE(fs::exists(own / "guard_test_shared.sock"));
        }
        // The guard and the listener have ended by now. Removing the folder makes the next pass
        // create it anew instead of finding the one from this pass.
        fs::remove_all(own);
    }
}

// The folder's fixed name taken by someone else first: the window starts, on its own, without a
// guard and without a hand-over, and never uses what it finds there.
TEST_F(InstanceGuardTest, AForeignFolderInTheTemporaryFolderMeansNoGuardAndNoHandOver) {
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    SetEnv tmpdir("TMPDIR", tmp.string());
    SetEnv runtime("XDG_RUNTIME_DIR", "");
    const fs::path own = tmp / ("korvalen-matching-" + std::to_string(::getuid()));
    // The target of the link in the first case. It is a private folder, so the link itself is the
    // only thing to object to, and it must still be empty after each case.
    const fs::path elsewhere = dir / "elsewhere";
    // The text in what is shown on failure and also steers the loop: a case whose text contains
    // "lock" skips the hand-over checks, so rewording it can change what is tested.
    struct Case {
        const char* what;
        bool needs_root;
        // Builds the obstacle when the loop calls it, not when the table is made. The lambdas
        // capture the paths by reference and rely on elsewhere having been created just before.
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link to a private folder", false, [&] { fs::create_directory_symlink(elsewhere, own); }},
        {"a folder others may enter", false,
         [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::all, fs::perm_options::replace);
         }},
        {"a file", false, [&] { std::ofstream(own) << "x"; }},
        {"another user's folder", true,
         [&] {
             fs::create_directory(own);
             // The mode is the one the guard itself would use, so the owner alone sets this folder
             // apart.
             fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
             // A failed ASSERT_EQ returns from the lambda only, and the loop carries on with the
             // case.
             ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
         }},
        {"another user's lock file in our folder", true,
         [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
             // Here the folder is ours and private, and only the lock file in it belongs to
             // another user. Its open permissions leave the owner as the difference.
             std::ofstream(own / "guard_test_foreign.lock") << "";
             fs::permissions(own / "guard_test_foreign.lock", fs::perms::all, fs::perm_options::replace);
             ASSERT_EQ(::chown((own / "guard_test_foreign.lock").c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        if (c.needs_root && ::getuid() != 0) continue;  // only root can be another user
        fs::create_directory(elsewhere);
        fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
        c.make();
        auto guard = InstanceGuard::acquire("guard_test_foreign");
        // Unguarded is neither Acquired nor AlreadyRunning: the program may start, but nothing
        // stops a second one.
        EXPECT_EQ(guard.status(), InstanceGuard::Status::Unguarded) << c.what << ": " << guard.error();
        // With only the lock file foreign, the folder around it is still our own, so nothing is
        // claimed about the hand-over in that case.
        if (std::string(c.what).find("lock") == std::string::npos) {
            EXPECT_EQ(HandOverListener::open("guard_test_foreign"), nullptr) << c.what;
            EXPECT_EQ(send_hand_over(encode_hand_over({"--", "/x.xlsx"}), "guard_test_foreign"),
                      HandOverAnswer::none)
                << c.what;
        }
        // Shows that nothing was written through the link; in the other cases the folder is not
        // reachable from own.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        // For a link, remove_all deletes the link and not its target, so elsewhere needs its own
        // removal below.
        fs::remove_all(own);
        fs::remove_all(elsewhere);
    }
}
#endif

using IconTest = TempDir;

// One path goes through three states in turn: no file, a file that is no image, and a valid PNG
// that overwrites it.
TEST_F(IconTest, MissingBrokenAndValidIcon) {
    auto missing = load_window_icon(dir / "app_icon.png");
    EXPECT_FALSE(missing.image);
    EXPECT_EQ(missing.warning, "Warning: app_icon.png not found\n");

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // icon is loaded.
    std::ofstream(dir / "app_icon.png") << "not a png";
    auto broken = load_window_icon(dir / "app_icon.png");
    EXPECT_FALSE(broken.image);
    EXPECT_TRUE(broken.warning.starts_with("Warning: Failed to load app_icon.png: ")) << broken.warning;
    EXPECT_TRUE(broken.warning.ends_with("\n"));
    // Strictly longer than the prefix plus its line feed, so a reason must stand between them.
    EXPECT_GT(broken.warning.size(), std::string("Warning: Failed to load app_icon.png: \n").size());

    // a 2x1 grey+alpha image comes out as RGBA
    const unsigned char pixels[] = {10, 255, 200, 128};
    // The arguments are width 2, height 1, 2 channels and a row of 4 bytes. Grey 10 with alpha 255
    // loads as 10, 10, 10, 255, and grey 200 with alpha 128 as 200, 200, 200, 128.
    ASSERT_TRUE(stbi_write_png((dir / "app_icon.png").string().c_str(), 2, 1, 2, pixels, 4));
    auto valid = load_window_icon(dir / "app_icon.png");
    ASSERT_TRUE(valid.image) << valid.warning;
    EXPECT_TRUE(valid.warning.empty());
    EXPECT_EQ(valid.image->width, 2);
    EXPECT_EQ(valid.image->height, 1);
    EXPECT_EQ(valid.image->rgba, (std::vector<unsigned char>{10, 10, 10, 255, 200, 200, 200, 128}));
}

TEST_F(IconTest, InstalledIconOnlyWhenTheWorkingDirectoryHasNone) {
    // 1x1 images told apart by their first byte; "broken" is a file that is no PNG.
    auto write = [&](const fs::path& file, std::string_view what) {
        // An empty text writes no file at all, which is how a case asks for a missing icon.
        if (what == "broken") {
            std::ofstream(file) << "not a png";
        } else if (!what.empty()) {
            const unsigned char pixel[] = {static_cast<unsigned char>(what == "local" ? 1 : 2), 0, 0, 255};
            ASSERT_TRUE(stbi_write_png(file.string().c_str(), 1, 1, 4, pixel, 4));
        }
    };
    struct Case {
        std::string_view local, installed;
        int pixel;  // first byte of the chosen image; 0 for none
        std::string_view warning_start;
    };
    // The fourth case carries the rule: a local icon that exists but fails to load gives a warning
    // and no image, and the installed one does not step in for it.
    const Case cases[] = {
        {"", "installed", 2, ""},
        {"local", "installed", 1, ""},
        {"", "", 0, "Warning: app_icon.png not found\n"},
        {"broken", "installed", 0, "Warning: Failed to load app_icon.png: "},
        {"", "broken", 0, "Warning: Failed to load "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " / " + std::string(c.installed));
        // Both folders are rebuilt for each case, or the icon written by one case would still be
        // there in a case that wants it missing.
        fs::remove_all(dir / "work");
        fs::remove_all(dir / "share");
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "share");
        const fs::path local = dir / "work" / "app_icon.png",
                       installed = dir / "share" / "korvalen-matching.png";
        write(local, c.local);
        write(installed, c.installed);
        auto icon = load_window_icon(local, installed);
        EXPECT_EQ(icon.image ? icon.image->rgba.at(0) : 0, c.pixel);
        EXPECT_TRUE(icon.warning.starts_with(c.warning_start)) << icon.warning;
        // Every text starts with an empty one, so the check above proves nothing for cases without
        // a warning. This one demands that they give none.
        EXPECT_EQ(icon.warning.empty(), c.warning_start.empty()) << icon.warning;
        if (c.installed == "broken") {
            // The installed icon is named by its full path, which is why the expected start of
            // that case ends before the name.
            EXPECT_NE(icon.warning.find(installed.string()), std::string::npos);
        }
    }
    // The installed place seen from this executable, in the default install layout; a Windows
    // program carries its icon as a resource and has none.
    auto place = installed_icon_path();
    if (korvalen::testing::kWindows) {
        EXPECT_FALSE(place) << place->string();
        return;
    }
    ASSERT_TRUE(place);
    // Two steps up from the executable is the install prefix: /opt/k/bin/tests gives
    // /opt/k/share/icons and so on. Normalising lets a path containing ".." compare equal.
    EXPECT_EQ(place->lexically_normal(), (korvalen::testing::executable_path().parent_path().parent_path() /
                                          "share/icons/hicolor/256x256/apps/korvalen-matching.png"));
}

// Only refusals are checked; an accepted address would be opened for real on the machine running
// the tests.
TEST(OpenLink, OnlyWebAddressesAreOpened) {
    EXPECT_FALSE(open_link("file:///etc/passwd"));
    EXPECT_FALSE(open_link("--help"));
    EXPECT_FALSE(open_link(""));
    // The window reaches it through its link opener.
    EXPECT_FALSE(make_native_link_opener()->open("file:///etc/passwd"));
}

// What zenity prints: the paths joined by "//", then one line feed. Names may hold line feeds,
// "|" and bytes that are not UTF-8.
TEST(DialogOutput, SplitsOnlyBetweenPaths) {
    struct Case {
        std::string output;
        // Whether several files could be chosen. If not, the output is one path and a "//" inside
        // it is kept.
        bool multiple;
        std::vector<std::string> paths;
    };
    // Paths are absolute, so a real boundary shows as three slashes: "/tmp/a|b.xlsx///tmp/c.xlsx"
    // splits after the first two, and the third begins "/tmp/c.xlsx". Only one line feed is taken
    // off the end, so a name that ends in one keeps it.
    const Case cases[] = {
        {"", false, {}},
        {"\n", true, {}},
        {"/tmp/a b.xlsx\n", false, {"/tmp/a b.xlsx"}},
        {"/tmp/line\nfeed.xlsx\n", false, {"/tmp/line\nfeed.xlsx"}},
        {"/tmp/ends in a line feed\n\n", false, {"/tmp/ends in a line feed\n"}},
        {"/tmp/a|b.xlsx///tmp/c.xlsx\n", true, {"/tmp/a|b.xlsx", "/tmp/c.xlsx"}},
        {"/x/line\nfeed.xlsx///x/caf\xE9.xlsx///x/\xD0\x9F.xlsx\n",
         true,
         {"/x/line\nfeed.xlsx", "/x/caf\xE9.xlsx", "/x/\xD0\x9F.xlsx"}},
        {"/only/one.xlsx\n", true, {"/only/one.xlsx"}},
        {"/a//b\n", false, {"/a//b"}},  // one file: nothing to split
    };
    for (const Case& c : cases) EXPECT_EQ(split_dialog_output(c.output, c.multiple), c.paths) << c.output;
}

}  // namespace
}  // namespace korvalen::platform
