// The window's command line (kWindowUsage), read before any window exists, and the files it
// names loaded as the buttons would load them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_paths.hpp"
#include "core/model.hpp"

namespace korvalen::app {

inline constexpr std::string_view kWindowUsage =
    "usage: korvalen_matching [--user-data | --data-folder DIR] [--template FILE] [SOURCE...]";

struct StartFiles {
    std::optional<std::filesystem::path> template_file;
    std::vector<std::filesystem::path> sources;
};

struct CommandLine {
    enum class Action { run, help, version, usage_error };
    Action action = Action::run;
    StartFiles files;
    DataFolderChoice data_folder;
    std::string error;  // what was wrong, for usage_error
};

// The arguments after the program's name.
CommandLine parse_command_line(const std::vector<std::filesystem::path>& args);

// What a second start hands to the running window: the files as absolute paths (the running
// window has another working folder), in a form parse_command_line reads back. Empty without files.
std::vector<std::filesystem::path> hand_over_args(const StartFiles& files);

// Files handed over by a second start, less those already open: a source that is the same file
// as a loaded source, or as an earlier source of the same list, is left out.
StartFiles without_open_sources(const AppState& state, StartFiles files);

// All sources as one load, then the template: the order in which a remembered mapping of the
// template reaches the sources.
void load_start_files(AppState& state, const StartFiles& files);

}  // namespace korvalen::app
