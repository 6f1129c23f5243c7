// The zenity dialogs as the program starts them: a stand-in zenity on PATH records its
// arguments and answers like the real one.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::platform {
namespace {

// Puts a shell script named zenity at the front of PATH, so that the dialogs start it in place of
// the real program. For each case fake_zenity sets the answer and exit status, save_file runs the
// script, and args reads back what it was given. SetUp changes PATH for the whole process and
// TearDown puts the saved value back.
class ZenityTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Copied before setenv, which may invalidate the pointer from getenv.
        old_path_ = path != nullptr ? path : "";
        // The old entries stay behind the folder because the script still needs cat from them.
        setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

    // A zenity that writes one argument per line to args.txt, prints `answer` and exits with `status`.
    void fake_zenity(const std::string& answer, int status) {
        dir_.write("answer.txt", answer);
        // args.txt is emptied first, so each run records only its own arguments. The quoted "$@"
        // keeps an argument with spaces on one line, as the filter labels need.
        const std::string script = "#!/bin/sh\n: > '" + dir_.file("args.txt").string() +
                                   "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + dir_.file("args.txt").string() +
                                   "'; done\ncat '" + dir_.file("answer.txt").string() + "'\nexit " +
                                   std::to_string(status) + "\n";
        dir_.write("zenity", script);
        // Without the execute bit the script could not be started through PATH.
        chmod(dir_.file("zenity").c_str(), 0755);
    }
    // Splits at line ends, so an argument that itself held a newline would come back as two.
    std::vector<std::string> args() const {
        std::vector<std::string> out;
        std::istringstream in(dir_.read("args.txt"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    korvalen::testing::TempDir dir_;
    std::string old_path_;
};

const std::vector<FileFilter> kSaveFilters = {
    {"Excel (*.xlsx)", {"xlsx"}}, {"CSV Semikolon (*.csv)", {"csv"}}, {"TSV Tab (*.tsv)", {"tsv"}}};

// The three filters in their order, the suggested name, and a question before overwriting.
TEST_F(ZenityTest, SaveDialogArgumentsAndAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        int status;
        std::optional<std::filesystem::path> result;
    };
    // The printed answers end in a newline that the expected paths lack, so save_file has to strip
    // it while keeping spaces and umlauts inside the name.
    const Case cases[] = {
        {"chosen file", "/home/u/export.xlsx\n", 0, "/home/u/export.xlsx"},
        {"typed without extension: as typed", "/home/u/liste\n", 0, "/home/u/liste"},
        {"name with spaces and umlauts", "/home/u/Preise März.csv\n", 0, "/home/u/Preise März.csv"},
        {"cancelled", "", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        fake_zenity(c.answer, c.status);
        auto dialogs = make_native_file_dialogs();
        EXPECT_EQ(dialogs->save_file(kSaveFilters, "export.xlsx"), c.result) << c.name;
        // Exit status 1 with no output is a cancelled dialog: no path, but no failure either.
        EXPECT_FALSE(dialogs->last_dialog_failed()) << c.name;
        // Compared as a whole vector, so an extra, missing or reordered argument fails too; each
        // filter becomes its label, a bar and the pattern, as in "Excel (*.xlsx) | *.xlsx".
        const std::vector<std::string> want = {"--file-selection",
                                               "--save",
                                               "--confirm-overwrite",
                                               "--filename=export.xlsx",
                                               "--file-filter=Excel (*.xlsx) | *.xlsx",
                                               "--file-filter=CSV Semikolon (*.csv) | *.csv",
                                               "--file-filter=TSV Tab (*.tsv) | *.tsv"};
        EXPECT_EQ(args(), want) << c.name;
    }
}

}  // namespace
}  // namespace korvalen::platform
#endif
