// korvalen-cli transform: what the Transform button does, for a template and source files given
// on the command line; the log goes to standard error, the status line to standard output.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.hpp"
#include "core/export/export.hpp"
#include "core/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/settings.hpp"
#include "core/texts.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen::cli {

namespace {

namespace fs = std::filesystem;

struct TransformArgs {
    std::string template_file, out;
    std::optional<std::string> template_sheet;
    std::optional<Language> language;
    std::vector<std::string> sources;
};

std::optional<Language> language_from_code(std::string_view code) {
    if (code == "de") return Language::German;
    if (code == "en") return Language::English;
    if (code == "ru") return Language::Russian;
    return std::nullopt;
}

std::optional<TransformArgs> parse(const Args& args) {
    TransformArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takes_value = a == "--template" || a == "--out" || a == "--lang" || a == "--template-sheet";
        if (takes_value && i + 1 >= args.size()) return std::nullopt;
        if (a == "--template") {
            out.template_file = args[++i];
        } else if (a == "--out") {
            out.out = args[++i];
        } else if (a == "--template-sheet") {
            out.template_sheet = args[++i];
        } else if (a == "--lang") {
            out.language = language_from_code(args[++i]);
            if (!out.language) return std::nullopt;
        } else if (a.starts_with("--")) {
            return std::nullopt;
        } else {
            out.sources.push_back(a);
        }
    }
    if (out.template_file.empty() || out.out.empty() || out.sources.empty()) return std::nullopt;
    return out;
}

// The save dialog, answered with the --out path.
class OutPath : public FileDialogs {
public:
    explicit OutPath(fs::path path) : path_(std::move(path)) {}
    std::optional<fs::path> open_file(const std::vector<FileFilter>&) override { return std::nullopt; }
    std::vector<fs::path> open_files(const std::vector<FileFilter>&) override { return {}; }
    std::optional<fs::path> save_file(const std::vector<FileFilter>&, const std::string&) override {
        return path_;
    }

private:
    fs::path path_;
};

// The template as the window loads it: the chosen sheet, else the first one.
Result<void> load_template(AppState& state, const fs::path& file, const std::optional<std::string>& sheet) {
    auto names = list_sheet_names(file);
    if (!names) return fail(names.error());
    auto chosen = choose_sheet(*names, sheet);
    if (!chosen) return fail(chosen.error());
    auto headers = read_template_headers(file, *chosen);
    if (!headers) return fail(headers.error());
    state.template_.path = file;
    state.template_.sheet_names = std::move(*names);
    state.template_.sheet = std::move(*chosen);
    state.template_.headers = std::move(*headers);
    return {};
}

// A source as the window loads it: first sheet, blank headers named, matched automatically.
Result<SourceWorkbook> load_source(const AppState& state, const fs::path& file) {
    auto names = list_sheet_names(file);
    if (!names) return fail(names.error());
    auto chosen = choose_sheet(*names, std::nullopt);
    if (!chosen) return fail(chosen.error());
    auto data = read_source_sheet(file, *chosen);
    if (!data) return fail(data.error());
    SourceWorkbook source;
    source.path = file;
    source.headers = name_blank_headers(std::move(data->headers));
    source.rows = std::move(data->rows);
    source.sheet = std::move(*chosen);
    source.sheet_names = std::move(*names);
    auto_match_source(state.mapping_config.mappings, state.template_.headers, source);
    return source;
}

}  // namespace

int cmd_transform(const Args& args) {
    auto a = parse(args);
    if (!a) {
        std::fputs(
            "usage: korvalen-cli transform --template T.xlsx --out FILE [--lang de|en|ru] "
            "[--template-sheet NAME] SOURCE.xlsx...\n",
            stderr);
        return 2;
    }
    // The same files, looked up in the same place, as the window reads at start.
    const Config config = load_config();
    AppState state = make_app_state(a->language.value_or(config.language), config.theme,
                                    load_mapping_config(), load_mapping_cache());
    const Texts& texts = texts_for(state.language);

    if (auto loaded = load_template(state, path_from_utf8(a->template_file), a->template_sheet); !loaded) {
        std::fprintf(stderr, "%s %s\n", std::string(texts.error_prefix).c_str(), loaded.error().c_str());
        return 1;
    }
    bool failed = false;
    for (const std::string& file : a->sources) {
        auto source = load_source(state, path_from_utf8(file));
        if (!source) {
            std::fprintf(stderr, "%s %s (%s)\n", std::string(texts.error_prefix).c_str(),
                         display_file_name(path_from_utf8(file)).c_str(), source.error().c_str());
            failed = true;
            continue;
        }
        state.sources.push_back(std::move(*source));
    }
    if (failed) return 1;
    if (const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers))
        for (SourceWorkbook& source : state.sources)
            apply_remembered_mapping(source, state.template_.headers, remembered->mappings,
                                     state.mapping_config.mappings);

    OutPath dialogs(path_from_utf8(a->out));
    run_transform(state, dialogs);
    for (const std::string& line : state.log_lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::printf("%s\n", state.status_message.c_str());
    // The completion line is logged only after the file was written.
    bool written = !state.log_lines.empty() && state.log_lines.back() == texts.export_completed;
    return written ? 0 : 1;
}

}  // namespace korvalen::cli
