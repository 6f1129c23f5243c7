// Starting helper programs without a shell, so no path or address can turn into a command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvalen::platform {

struct SpawnResult {
    int exit_status = -1;
    std::string output;  // standard output
};

// Runs argv[0] (looked up in PATH) and waits; nothing when it could not be started.
std::optional<SpawnResult> run_and_capture(const std::vector<std::string>& argv);
// Starts argv[0] detached from this process; false when it could not be started.
bool start_detached(const std::vector<std::string>& argv);

}  // namespace korvalen::platform
