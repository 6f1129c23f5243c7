// The Settings window's Save as an action: the file it writes, the folder it makes, and a write that
// fails. It reads the state only, so the status line stays as it was, as the window always had it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/actions/settings.hpp"
#include "core/settings.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

AppState chosen(Language language, Theme theme) {
    AppState state;
    state.language = language;
    state.theme = theme;
    return state;
}

TEST(SaveSettings, WritesTheChoiceInUseAndMakesAMissingDataFolder) {
    TempDir dir;
    const DataPaths here = data_paths_in(dir.path());
    const AppState state = chosen(Language::Russian, Theme::Dark);
    ASSERT_TRUE(save_settings(state, here));
    EXPECT_EQ(dir.read("korvalen_config.json"), "{\n  \"language\": \"Russian\",\n  \"theme\": \"Dark\"\n}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no staged leftovers";

    // saved again over it, into a data folder two levels down that does not exist yet
    const DataPaths deeper = data_paths_in(dir.file("user") / "korvalen-matching");
    ASSERT_TRUE(save_settings(chosen(Language::English, Theme::Light), deeper));
    EXPECT_EQ(load_config(deeper.config), (Config{Language::English, Theme::Light}));
    ASSERT_TRUE(save_settings(chosen(Language::German, Theme::System), here));
    EXPECT_EQ(load_config(here.config), (Config{Language::German, Theme::System}));
}

TEST(SaveSettings, AFailedWriteIsAnErrorAndLeavesWhatWasThere) {
    TempDir dir;
    // where the file should be, a folder that a file cannot replace
    fs::create_directory(dir.file("korvalen_config.json"));
    // a data folder that cannot be made, since a file holds its name
    dir.write("blocked", "x");
    const DataPaths cases[] = {data_paths_in(dir.path()), data_paths_in(dir.file("blocked") / "inside")};
    for (const DataPaths& paths : cases) {
        const Result<void> saved = save_settings(chosen(Language::English, Theme::Dark), paths);
        ASSERT_FALSE(saved) << paths.config;
        EXPECT_FALSE(saved.error().empty()) << paths.config;
    }
    EXPECT_TRUE(fs::is_directory(dir.file("korvalen_config.json")));
    EXPECT_EQ(dir.read("blocked"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "no staged leftovers";
}

}  // namespace
}  // namespace korvalen
