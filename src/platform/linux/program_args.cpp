// The process arguments on Linux: the bytes as given, whatever their encoding.
#include "platform/platform.hpp"

namespace korvalen::platform {

std::vector<std::filesystem::path> command_line_args(int argc, char** argv) {
    std::vector<std::filesystem::path> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(std::string(argv[i]));
    return out;
}

}  // namespace korvalen::platform
