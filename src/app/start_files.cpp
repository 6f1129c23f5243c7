// Reading the window's command line and loading the files it names.
#include "app/start_files.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/files/file_util.hpp"

namespace korvalen::app {

// Reads from left to right and stops at the first help, version or error, so whatever stands
// behind it is not looked at. Sources may stand between options, and a lone "-" counts as a
// source.
CommandLine parse_command_line(const std::vector<std::filesystem::path>& args) {
    CommandLine out;
    auto usage_error = [&](std::string why) {
        out.action = CommandLine::Action::usage_error;
        out.error = std::move(why);
        return out;
    };
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = path_to_utf8(args[i]);
        if (options_done || !arg.starts_with('-') || arg == "-") {
            out.files.sources.push_back(args[i]);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            out.action = CommandLine::Action::help;
            return out;
        } else if (arg == "--version") {
            out.action = CommandLine::Action::version;
            // A true result means that the argument was this option; `error` then tells whether it
            // was usable.
            return out;
        } else if (std::string error; take_data_folder_option(args, i, out.data_folder, error)) {
            if (!error.empty()) return usage_error(std::move(error));
        } else if (arg == "--template") {
            if (i + 1 >= args.size()) return usage_error("--template needs a file");
            if (out.files.template_file) return usage_error("--template given twice");
            // The next argument is taken as it stands, even with a leading dash, and the increment
            // keeps the loop from reading it again as a source.
            out.files.template_file = args[++i];
        } else if (arg.starts_with("--template=")) {
            if (out.files.template_file) return usage_error("--template given twice");
            // Cut from the native name: a UTF-8 std::string would be read in the ANSI code page on Windows.
            out.files.template_file = std::filesystem::path(args[i].native().substr(11));
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    return out;
}

// For a template t.xlsx and a source a.csv in /w this gives: --template /w/t.xlsx -- /w/a.csv. The
// "--" makes the parser take what follows as sources, whatever it begins with.
std::vector<std::filesystem::path> hand_over_args(const StartFiles& files) {
    std::vector<std::filesystem::path> args;
    if (!files.template_file && files.sources.empty()) return args;
    auto absolute = [](const std::filesystem::path& p) {
        std::error_code ec;
        std::filesystem::path full = std::filesystem::absolute(p, ec);
        // If no absolute form can be found, the path is handed over as given.
        return ec ? p : full;
    };
    if (files.template_file) {
        args.emplace_back("--template");
        args.push_back(absolute(*files.template_file));
    }
    args.emplace_back("--");
    for (const std::filesystem::path& source : files.sources) args.push_back(absolute(source));
    return args;
}

StartFiles without_open_sources(const AppState& state, StartFiles files) {
    namespace fs = std::filesystem;
    // A file whose size cannot be read gives no value; it is then compared by name alone and not
    // by content of the disk.
    auto size_of = [](const fs::path& path) -> std::optional<std::uintmax_t> {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        return ec ? std::nullopt : std::optional(size);
    };
    // Only files of one size can be one file: thousands of names are not each compared with all.
    std::map<std::uintmax_t, std::vector<fs::path>> open;
    for (const SourceWorkbook& source : state.sources)
        if (auto size = size_of(source.path)) open[*size].push_back(source.path);
    std::set<fs::path> names;
    std::vector<fs::path> kept;
    for (fs::path& path : files.sources) {
        // Drops repeated spellings without touching the disk: a/./b.csv and a/b.csv are one name
        // here.
        if (!names.insert(path.lexically_normal()).second) continue;
        if (auto size = size_of(path)) {
            std::vector<fs::path>& same_size = open[*size];
            if (std::ranges::any_of(same_size,
                                    [&](const fs::path& other) { return is_same_file(path, other); }))
                continue;
            // Remembers the kept file, so that a later entry reaching the same file by another
            // name is dropped too.
            same_size.push_back(path);
        }
        kept.push_back(std::move(path));
    }
    // The template passes through unchanged, even when it is also an open source.
    files.sources = std::move(kept);
    return files;
}

// Calls both loads directly, without Services::jobs; start_opening_files is the counterpart that
// runs them as jobs.
void load_start_files(AppState& state, const StartFiles& files) {
    load_sources(state, files.sources);
    if (files.template_file) load_template(state, *files.template_file);
}

}  // namespace korvalen::app
