// korvalen-cli: the core without a window, for scripts, tests and benchmarks.
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/commands.hpp"

namespace {

void usage() {
    std::fputs(
        "usage:\n"
        "  korvalen-cli sheets FILE\n"
        "  korvalen-cli read FILE [--sheet NAME] [--summary]\n"
        "  korvalen-cli match TEMPLATE.xlsx SOURCE.xlsx [--template-sheet NAME] [--sheet NAME]\n"
        "  korvalen-cli transform --template T.xlsx --out FILE [--lang de|en|ru] [--template-sheet NAME] "
        "SOURCE.xlsx...\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Text mode would turn every "\n" into "\r\n"; the output is the same bytes as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc < 2) {
        usage();
        return 2;
    }
    std::string command = argv[1];
    korvalen::cli::Args args(argv + 2, argv + argc);
    using namespace korvalen::cli;
    if (command == "sheets") return cmd_sheets(args);
    if (command == "read") return cmd_read(args);
    if (command == "match") return cmd_match(args);
    if (command == "transform") return cmd_transform(args);
    usage();
    return 2;
}
