// Placeholder until this command lands.
#include <cstdio>

#include "cli/commands.hpp"

namespace korvalen::cli {

int cmd_read(const Args&) {
    std::fputs("read: not available in this build\n", stderr);
    return 1;
}

}  // namespace korvalen::cli
