// Placeholder until this command lands.
#include <cstdio>

#include "cli/commands.hpp"

namespace korvalen::cli {

int cmd_sheets(const Args&) {
    std::fputs("sheets: not available in this build\n", stderr);
    return 1;
}

}  // namespace korvalen::cli
