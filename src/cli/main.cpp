// korvalen-cli: the core without a window, for scripts, tests and benchmarks.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "core/actions/sources.hpp"
#include "core/files/file_util.hpp"
#include "core/os/os.hpp"
#include "core/texts.hpp"
#include "core/version.hpp"
#include "core/workbook/text/code_pages.hpp"

namespace {

// Picks the data folder and the command from the arguments and hands the rest to that command,
// whose result becomes the exit status. Data-folder options are taken off the front first, then
// --version and --help are answered here, and the other commands get the arguments after their own
// name. The usage text has one placeholder, which usage() fills with the encoding names, so print
// it through that function and not directly.
constexpr const char* kUsage =
    "usage:\n"
    "  korvalen-cli [DATA] sheets FILE\n"
    "  korvalen-cli [DATA] read FILE [--sheet NAME] [--header-row N|first] [TEXT] [--summary]\n"
    "  korvalen-cli [DATA] match TEMPLATE SOURCE [--template-sheet NAME] [--sheet NAME]\n"
    "      [--template-header-row N|first] [--header-row N|first] [TEXT]\n"
    "  korvalen-cli [DATA] transform --template T --out FILE [--lang de|en|ru] [--template-sheet NAME]\n"
    "      [--template-header-row N|first] [--header-row N|first] [TEXT] SOURCE...\n"
    "  FILE, TEMPLATE and SOURCE are xlsx, xls, CSV or TSV files; N is the header's sheet row.\n"
    "  TEXT is how every CSV or TSV source is read instead of as detected: --source-encoding NAME\n"
    "      and --source-delimiter semicolon|comma|tab|pipe; NAME is one of\n"
    "      {}.\n"
    "  DATA is where the settings and remembered mappings are: --user-data for this user's own\n"
    "      folder, --data-folder DIR for DIR; without either, the working folder.\n"
    "  korvalen-cli [DATA] --help | --version\n";

// The encodings are those the reader knows.
std::string usage() {
    // Joined with ", " between names and none before the first.
    std::string names;
    for (std::string_view name : korvalen::text_encoding_names())
        names += (names.empty() ? "" : ", ") + std::string(name);
    return korvalen::fill(kUsage, {names});
}

int usage_error(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "korvalen-cli: %s\n", why.c_str());
    std::fputs(usage().c_str(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The output is the same bytes as on Linux.
    korvalen::os::binary_standard_output();
    // The data-folder options come before the command, whose own options they never shadow.
    std::vector<std::filesystem::path> leading;
    // Index i here is argv[i + 1], because the program name is left out; the lines below add that
    // offset back.
    for (int i = 1; i < argc; ++i) leading.push_back(korvalen::path_from_utf8(argv[i]));
    korvalen::DataFolderChoice choice;
    std::size_t first = 0;
    // Stops at the first argument that is not a data-folder option, which is the command. Running
    // out of arguments leaves first at the end, and the check below gives the usage.
    for (std::string error; first < leading.size(); ++first) {
        if (!korvalen::take_data_folder_option(leading, first, choice, error)) break;
        if (!error.empty()) return usage_error(error);
    }
    if (first >= leading.size()) return usage_error("");
    const std::string command = argv[first + 1];
    // Answered before the data folder is worked out, so the version prints even when that would
    // fail.
    if (command == "--version") {
        std::printf("%.*s\n", static_cast<int>(korvalen::kVersionLine.size()), korvalen::kVersionLine.data());
        return 0;
    }
    const auto paths =
        korvalen::data_paths_for(choice, korvalen::working_folder(), korvalen::per_user_data_folder());
    // This also stops sheets and read, although they are not handed the paths.
    if (!paths) {
        std::fprintf(stderr, "korvalen-cli: %s\n", paths.error().c_str());
        return 1;
    }
    // Comes after the paths are known because it shows the folder in use.
    if (command == "--help") {
        std::fputs(usage().c_str(), stdout);
        std::printf("Data folder: %s\n", korvalen::path_to_utf8(paths->folder).c_str());
        return 0;
    }
    // With "--user-data read f.csv" first is 1, so the command is argv[2] and the arguments start
    // at argv[3], "f.csv". A command without arguments gives an empty list.
    korvalen::cli::Args args(argv + first + 2, argv + argc);
    using namespace korvalen::cli;
    if (command == "sheets") return cmd_sheets(args);
    if (command == "read") return cmd_read(args);
    if (command == "match") return cmd_match(args, *paths);
    if (command == "transform") return cmd_transform(args, *paths);
    return usage_error("");
}
