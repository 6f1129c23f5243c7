// korvalen-cli: the core without a window, for scripts, tests and benchmarks.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/commands.hpp"
#include "core/os/os.hpp"
#include "core/version.hpp"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  korvalen-cli sheets FILE\n"
    "  korvalen-cli read FILE [--sheet NAME] [--header-row N|first] [--summary]\n"
    "  korvalen-cli match TEMPLATE SOURCE [--template-sheet NAME] [--sheet NAME]\n"
    "      [--template-header-row N|first] [--header-row N|first]\n"
    "  korvalen-cli transform --template T --out FILE [--lang de|en|ru] [--template-sheet NAME]\n"
    "      [--template-header-row N|first] [--header-row N|first] SOURCE...\n"
    "  FILE, TEMPLATE and SOURCE are xlsx, CSV or TSV files; N is the header's sheet row.\n"
    "  korvalen-cli --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
    // The output is the same bytes as on Linux.
    korvalen::os::binary_standard_output();
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("%.*s\n", static_cast<int>(korvalen::kVersionLine.size()), korvalen::kVersionLine.data());
        return 0;
    }
    korvalen::cli::Args args(argv + 2, argv + argc);
    // The data files are looked up in the working directory, as the window does.
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    const korvalen::DataPaths paths = korvalen::data_paths_in(ec ? std::filesystem::path(".") : here);
    using namespace korvalen::cli;
    if (command == "sheets") return cmd_sheets(args);
    if (command == "read") return cmd_read(args);
    if (command == "match") return cmd_match(args, paths);
    if (command == "transform") return cmd_transform(args, paths);
    std::fputs(kUsage, stderr);
    return 2;
}
