// Reading the window's command line and loading the files it names.
#include "app/command_line.hpp"

#include "core/actions.hpp"
#include "core/file_util.hpp"

namespace korvalen::app {

namespace {

// Never throws, even on a Windows name that is not valid UTF-16.
std::string text_of(const std::filesystem::path& p) { return path_to_utf8(p); }

}  // namespace

// Arguments are read left to right and the first help, version or error ends the reading: "--help
// --bogus" asks for help, "--bogus --help" is a usage error.
CommandLine parse_command_line(const std::vector<std::filesystem::path>& args) {
    CommandLine out;
    // The copy handed back still carries the files gathered before the error, so callers must look
    // at the action first.
    auto usage_error = [&](std::string why) {
        out.action = CommandLine::Action::usage_error;
        out.error = std::move(why);
        return out;
    };
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = path_to_utf8(args[i]);
        // A lone "-" and everything after "--" count as source files, even names that begin with a
        // dash.
        if (options_done || !arg.starts_with('-') || arg == "-") {
            out.files.sources.push_back(args[i]);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            out.action = CommandLine::Action::help;
            return out;
        } else if (arg == "--version") {
            out.action = CommandLine::Action::version;
            return out;
        } else if (arg == "--template") {
            if (i + 1 >= args.size()) return usage_error("--template needs a file");
            if (out.files.template_file) return usage_error("--template given twice");
            // Takes the next argument whatever it looks like, so "--template --help" names a file
            // called "--help"; the increment keeps it from being read again as a source.
            out.files.template_file = args[++i];
        } else if (arg.starts_with("--template=")) {
            if (out.files.template_file) return usage_error("--template given twice");
            // 11 is the length of "--template="; with nothing after it the path is empty but still
            // counts as given.
            out.files.template_file = std::filesystem::path(arg.substr(11));
        } else {
            return usage_error("unknown option " + text_of(args[i]));
        }
    }
    return out;
}

void load_start_files(AppState& state, const StartFiles& files) {
    load_sources(state, files.sources);
    if (files.template_file) load_template(state, *files.template_file);
}

}  // namespace korvalen::app
