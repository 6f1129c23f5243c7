#include <stb_image_write.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/icon.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvalen_platform_" + std::to_string(::getpid()));
        fs::create_directories(dir);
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
        EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::AlreadyRunning);
        auto moved = std::move(first);
        EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::AlreadyRunning);
    }
    EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::Acquired);
}
#else
TEST_F(InstanceGuardTest, SecondGuardIsRefusedUntilTheFirstIsDropped) {
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    {
        auto first = InstanceGuard::acquire("guard_test");
        ASSERT_EQ(first.status(), InstanceGuard::Status::Acquired) << first.error();
        EXPECT_TRUE(fs::exists(dir / "guard_test.lock"));
        auto second = InstanceGuard::acquire("guard_test");
        EXPECT_EQ(second.status(), InstanceGuard::Status::AlreadyRunning);
        // a moved guard still holds the lock
        auto moved = std::move(first);
        EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::AlreadyRunning);
    }
    EXPECT_EQ(InstanceGuard::acquire("guard_test").status(), InstanceGuard::Status::Acquired);
}

TEST_F(InstanceGuardTest, SharedRuntimeFolderIsNotTrusted) {
    // A folder others can write to must not hold the lock: fall back to the private temp file.
    fs::permissions(dir, fs::perms::all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    auto guard = InstanceGuard::acquire("guard_test_shared");
    ASSERT_EQ(guard.status(), InstanceGuard::Status::Acquired) << guard.error();
    EXPECT_FALSE(fs::exists(dir / "guard_test_shared.lock"));
}
#endif

using IconTest = TempDir;

TEST_F(IconTest, MissingBrokenAndValidIcon) {
    auto missing = load_window_icon(dir / "app_icon.png");
    EXPECT_FALSE(missing.image);
    EXPECT_EQ(missing.warning, "Warning: app_icon.png not found\n");

    std::ofstream(dir / "app_icon.png") << "not a png";
    auto broken = load_window_icon(dir / "app_icon.png");
    EXPECT_FALSE(broken.image);
    EXPECT_TRUE(broken.warning.starts_with("Warning: Failed to load app_icon.png: ")) << broken.warning;
    EXPECT_TRUE(broken.warning.ends_with("\n"));
    EXPECT_GT(broken.warning.size(), std::string("Warning: Failed to load app_icon.png: \n").size());

    // a 2x1 grey+alpha image comes out as RGBA
    const unsigned char pixels[] = {10, 255, 200, 128};
    ASSERT_TRUE(stbi_write_png((dir / "app_icon.png").string().c_str(), 2, 1, 2, pixels, 4));
    auto valid = load_window_icon(dir / "app_icon.png");
    ASSERT_TRUE(valid.image) << valid.warning;
    EXPECT_TRUE(valid.warning.empty());
    EXPECT_EQ(valid.image->width, 2);
    EXPECT_EQ(valid.image->height, 1);
    EXPECT_EQ(valid.image->rgba, (std::vector<unsigned char>{10, 10, 10, 255, 200, 200, 200, 128}));
}

TEST(OpenLink, OnlyWebAddressesAreOpened) {
    EXPECT_FALSE(open_link("file:///etc/passwd"));
    EXPECT_FALSE(open_link("--help"));
    EXPECT_FALSE(open_link(""));
}

}  // namespace
}  // namespace korvalen::platform
