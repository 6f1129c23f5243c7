// Splitting a dialog program's answer into paths.
#include "platform/dialog_output.hpp"

namespace korvalen::platform {

std::vector<std::string> split_dialog_output(std::string output, bool multiple) {
    // The answer ends with one line feed; the name itself may end in another.
    if (output.ends_with('\n')) output.pop_back();
    if (output.empty()) return {};
    if (!multiple) return {output};
    std::vector<std::string> paths;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = output.find(kDialogPathSeparator, start);
        if (end == std::string::npos) {
            paths.push_back(output.substr(start));
            return paths;
        }
        paths.push_back(output.substr(start, end - start));
        start = end + kDialogPathSeparator.size();
    }
}

}  // namespace korvalen::platform
