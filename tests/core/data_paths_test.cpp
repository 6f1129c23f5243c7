// Where the data files live: the command line's choice, the user's own folder on each system,
// and a data folder that is made by its first write or cannot be made at all.
#include "core/data_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/transform.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/settings.hpp"
#include "platform/fake_dialogs.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The options as a program reads them: every argument through the one helper, stopping at the
// first that is none.
Result<DataPaths> paths_from(const std::vector<std::string>& texts, const std::optional<fs::path>& per_user) {
    std::vector<fs::path> args;
    for (const std::string& t : texts) args.push_back(path_from_utf8(t));
    DataFolderChoice choice;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (!take_data_folder_option(args, i, choice, error)) break;
        if (!error.empty()) return fail(error);
    }
    return data_paths_for(choice, "/work/here", per_user);
}

TEST(DataFolderChoice, TheOptionsPickTheFolderOfAllThreeFiles) {
    const fs::path user = "/home/u/.config/korvalen-matching";
    struct Case {
        std::vector<std::string> args;
        std::string folder;  // empty: a usage error containing `error`
        std::string error;
    };
    const Case cases[] = {
        {{}, "/work/here", ""},
        {{"transform", "--user-data"}, "/work/here", ""},  // after the command it is not ours
        {{"--user-data"}, user.string(), ""},
        {{"--user-data", "sheets", "--data-folder", "/x"}, user.string(), ""},
        {{"--data-folder", "/srv/shared"}, "/srv/shared", ""},
        {{"--data-folder=/srv/shared"}, "/srv/shared", ""},
        {{"--data-folder", "team data"}, "/work/here/team data", ""},
        {{"--data-folder", "../shared/"}, "/work/shared", ""},
        {{"--data-folder", "./a/./b/"}, "/work/here/a/b", ""},
        {{"--data-folder", "Daten\xC3\xA4"}, "/work/here/Daten\xC3\xA4", ""},
        {{"--data-folder"}, "", "--data-folder needs a folder"},
        {{"--data-folder="}, "", "--data-folder needs a folder"},
        {{"--data-folder", ""}, "", "--data-folder needs a folder"},
        {{"--user-data", "--data-folder", "/d"}, "", "cannot be given together"},
        {{"--data-folder", "/d", "--user-data"}, "", "cannot be given together"},
        {{"--data-folder=/d", "--user-data"}, "", "cannot be given together"},
        {{"--user-data", "--user-data"}, "", "--user-data given twice"},
        {{"--data-folder", "/a", "--data-folder=/b"}, "", "--data-folder given twice"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += "[" + a + "]";
        const Result<DataPaths> got = paths_from(c.args, user);
        if (c.folder.empty()) {
            ASSERT_FALSE(got) << name;
            EXPECT_NE(got.error().find(c.error), std::string::npos) << name << ": " << got.error();
            continue;
        }
        ASSERT_TRUE(got) << name << ": " << got.error();
        const fs::path folder = path_from_utf8(c.folder);
        EXPECT_EQ(got->folder, folder) << name;
        EXPECT_EQ(got->config, folder / "korvalen_config.json") << name;
        EXPECT_EQ(got->mapping_config, folder / "mapping_config.json") << name;
        EXPECT_EQ(got->mapping_cache, folder / "mapping_cache.json") << name;
    }
    // A system without a folder for the user refuses --user-data, and only that.
    EXPECT_FALSE(paths_from({"--user-data"}, std::nullopt));
    EXPECT_EQ(paths_from({}, std::nullopt)->folder, fs::path("/work/here"));
}

TEST(PerUserDataFolder, IsKorvalenMatchingInTheRoamingApplicationData) {
    if (!testing::kWindows) GTEST_SKIP() << "the roaming application data is Windows'";
    // Windows (and Wine) sets APPDATA for every logon; the folder comes from the shell instead.
    const std::optional<fs::path> appdata = testing::environment_path("APPDATA");
    ASSERT_TRUE(appdata && !appdata->empty());
    const std::optional<fs::path> folder = per_user_data_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, *appdata / L"Korvalen Matching");
}

// Sets or clears an environment variable for the lifetime of the object.
class Env {
   public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        testing::set_environment(name, value);
    }
    ~Env() { testing::set_environment(name_, old_ ? old_->c_str() : nullptr); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

   private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PerUserDataFolder, FollowsTheXdgConfigHomeElseTheHomeFolder) {
    if (testing::kWindows) GTEST_SKIP() << "Windows takes the folder from the shell, not the environment";
    struct Case {
        const char* xdg;  // nullptr: not set
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/korvalen-matching"},
        {nullptr, "/home/u", "/home/u/.config/korvalen-matching"},
        {"", "/home/u", "/home/u/.config/korvalen-matching"},
        {"relative/cfg", "/home/u", "/home/u/.config/korvalen-matching"},  // the XDG rule: ignored
        {"/cfg", nullptr, "/cfg/korvalen-matching"},
    };
    for (const Case& c : cases) {
        Env xdg("XDG_CONFIG_HOME", c.xdg);
        Env home("HOME", c.home);
        EXPECT_EQ(per_user_data_folder(), std::optional<fs::path>(c.want)) << (c.xdg ? c.xdg : "(unset)");
    }
    // Without HOME, the home folder of the account.
    Env xdg("XDG_CONFIG_HOME", nullptr);
    Env home("HOME", nullptr);
    const std::optional<fs::path> folder = per_user_data_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->filename(), "korvalen-matching");
    EXPECT_EQ(folder->parent_path().filename(), ".config");
}

// A fresh data folder, two levels deep, is made by the first file written into it.
TEST(DataFolder, MadeByTheFirstWriteOfSettingsOrCache) {
    TempDir dir;
    const DataPaths settings_paths = data_paths_in(dir.file("a") / "Korvalen Matching");
    ASSERT_TRUE(make_data_folder(settings_paths.config));
    ASSERT_TRUE(make_data_folder(settings_paths.config)) << "an existing folder is fine";
    ASSERT_TRUE(save_config(Config{Language::English, Theme::Dark}, settings_paths.config));
    EXPECT_EQ(load_config(settings_paths.config).language, Language::English);

    const DataPaths cache_paths = data_paths_in(dir.file("b") / "korvalen-matching");
    MappingCache cache;
    cache.templates["k"] = TemplateMapping{"t.xlsx", {"A"}, "2026-01-01T00:00:00+00:00", {{"A", {"a"}}}, {}, {}};
    EXPECT_TRUE(update_mapping_cache(cache, cache_paths.mapping_cache).written);
    EXPECT_EQ(load_mapping_cache(cache_paths.mapping_cache).templates.count("k"), 1u);
}

// A folder that cannot be made (a file stands where it would go) fails each write as a
// write fails anywhere: the settings and the cache silently, and the export is written still.
TEST(DataFolder, ThatCannotBeMadeFailsOnlyItsOwnWrites) {
    TempDir dir;
    dir.write("blocked", "a file, not a folder");
    const DataPaths paths = data_paths_in(dir.file("blocked") / "data");
    const Result<void> made = make_data_folder(paths.config);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find("blocked"), std::string::npos) << made.error();
    MappingCache cache;
    cache.templates["k"] = TemplateMapping{"t.xlsx", {"A"}, "2026-01-01T00:00:00+00:00", {{"A", {"a"}}}, {}, {}};
    EXPECT_FALSE(update_mapping_cache(cache, paths.mapping_cache).written);
    EXPECT_EQ(cache.templates.count("k"), 1u) << "the memory keeps the entry for a later write";

    AppState state;
    state.language = Language::English;
    state.template_.path = dir.file("vorlage.xlsx");
    state.template_.headers = {"Artikelnr"};
    SourceWorkbook source;
    source.path = dir.file("a.xlsx");
    source.sheet().rows = TextTable{{"A1"}};
    source.layout().mapping = {{"Artikelnr", {0}}};
    state.sources.push_back(std::move(source));
    FakeFileDialogs dialogs;
    dialogs.save_answers.push_back(dir.file("out.csv"));
    EXPECT_EQ(run_transform(state, dialogs, paths), TransformOutcome::written);
    EXPECT_EQ(dir.read("out.csv"),
              "\xEF\xBB\xBF"
              "Artikelnr\nA1\n");
    EXPECT_EQ(dir.read("blocked"), "a file, not a folder");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "nothing else was written";
}

}  // namespace
}  // namespace korvalen
