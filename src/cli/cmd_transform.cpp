// korvalen-cli transform: what the Transform button does, for a template and source files given
// on the command line; the log goes to standard error, the status line to standard output.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/actions/transform.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"

namespace korvalen::cli {

namespace {

namespace fs = std::filesystem;

struct TransformArgs {
    std::string template_file, out;
    std::optional<std::string> template_sheet;
    std::optional<Language> language;
    std::vector<std::string> sources;
    LayoutOptions layout;
};

// The codes match exactly and in lower case, so "DE" gives nothing and parse turns that into an
// error.
std::optional<Language> language_from_code(std::string_view code) {
    if (code == "de") return Language::German;
    if (code == "en") return Language::English;
    if (code == "ru") return Language::Russian;
    return std::nullopt;
}

constexpr std::string_view kUsage =
    "usage: korvalen-cli transform --template T --out FILE [--lang de|en|ru] [--template-sheet NAME]\n"
    "    [--template-header-row N|first] [--header-row N|first] [--source-encoding NAME]\n"
    "    [--source-delimiter semicolon|comma|tab|pipe] SOURCE...\n";

// What is wrong with the arguments when they cannot be used: empty when only the usage can say it.
std::expected<TransformArgs, std::string> parse(const Args& args) {
    // A repeated option overwrites its earlier value, while sources add up in the order given.
    TransformArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takes_value = a == "--template" || a == "--out" || a == "--lang" || a == "--template-sheet" ||
                           is_layout_option(a);
        if (takes_value && i + 1 >= args.size()) return std::unexpected(a + " needs a value");
        if (a == "--template") {
            out.template_file = args[++i];
        } else if (a == "--out") {
            out.out = args[++i];
        } else if (a == "--template-sheet") {
            out.template_sheet = args[++i];
        } else if (is_layout_option(a)) {
            if (std::string why = take_layout_option(a, args[++i], out.layout); !why.empty())
                return std::unexpected(why);
        } else if (a == "--lang") {
            out.language = language_from_code(args[++i]);
            // The index has already moved on, so args[i] is the value here and no longer the
            // option.
            if (!out.language) return std::unexpected("--lang: \"" + args[i] + "\" is not one of de, en, ru");
        } else if (a.starts_with("--")) {
            // An unknown option gives an empty reason, for which usage_error prints the usage
            // alone.
            return std::unexpected(std::string());
        } else {
            out.sources.push_back(a);
        }
    }
    // Emptiness stands for "not given", so --out with an empty value is refused like a missing
    // --out.
    if (out.template_file.empty() || out.out.empty() || out.sources.empty())
        return std::unexpected(std::string());
    return out;
}

// The save dialog, answered with the --out path.
class OutPath : public FileDialogs {
public:
    explicit OutPath(fs::path path) : path_(std::move(path)) {}
    // The two open dialogs answer as if nothing was picked, because the files come from the
    // command line.
    std::optional<fs::path> open_file(const std::vector<FileFilter>&) override { return std::nullopt; }
    std::vector<fs::path> open_files(const std::vector<FileFilter>&) override { return {}; }
    // The filters and the suggested name are ignored: the path goes back exactly as given to
    // --out.
    std::optional<fs::path> save_file(const std::vector<FileFilter>&, const std::string&) override {
        return path_;
    }
    bool allows_devices() const override { return true; }

private:
    fs::path path_;
};

}  // namespace

// Status 2 means unusable arguments, 1 a failed load or a transform that ended in something other
// than written, 0 a written result.
int cmd_transform(const Args& args, const DataPaths& paths) {
    auto a = parse(args);
    if (!a) return usage_error(a.error(), kUsage);
    const Config config = load_config(paths.config);
    // --lang wins over the language in the settings, and it also decides the language of the
    // messages printed below.
    AppState state = make_app_state(a->language.value_or(config.language), config.theme,
                                    load_mapping_config(paths.mapping_config), load_mapping_cache(paths.mapping_cache));

    // Sources first, then the template, as in the window, so a remembered mapping reaches them.
    std::vector<fs::path> sources;
    for (const std::string& file : a->sources) sources.push_back(path_from_utf8(file));
    std::vector<std::string> failures;
    {
        ProgressLine line;
        failures =
            load_sources(state, sources, std::nullopt, line.progress(), a->layout.source_header,
                         a->layout.source_text);
    }
    for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
    // One unreadable source ends the run, even if others were loaded, so that no result is written
    // from only part of the sources.
    if (!failures.empty()) return 1;
    // The template is read without a progress line (null); the reason for a failure is left in the
    // status message.
    if (!load_template(state, path_from_utf8(a->template_file), a->template_sheet, nullptr,
                       a->layout.template_header)) {
        std::fprintf(stderr, "%s\n", state.status_message.c_str());
        return 1;
    }

    print_names_ignored(state);

    OutPath dialogs(path_from_utf8(a->out));
    TransformOutcome outcome;
    {
        ProgressLine line;
        outcome = run_transform(state, dialogs, paths, line.progress());
    }
    // The log is printed whatever the outcome. Messages are passed as arguments and not as the
    // format, so a percent sign in a file name comes out as it is.
    for (const std::string& line : state.log_lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::printf("%s\n", state.status_message.c_str());
    return outcome == TransformOutcome::written ? 0 : 1;
}

}  // namespace korvalen::cli
