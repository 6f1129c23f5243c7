// korvalen-cli match: the mapping the window would propose for one template and one source file.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "cli/commands.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"

namespace korvalen::cli {

namespace {

// Answers one match request: parse() sorts the arguments into two files and their options, then
// the saved settings, mappings and cache go into a fresh state that load_sources() and
// load_template() fill in turn. The mapping is read from the first source's layout only after both
// have succeeded, and printed to standard output as JSON. Load failures go to standard error with
// exit code 1, and unusable arguments end in usage_error().
struct MatchArgs {
    std::string template_file, source_file;
    std::optional<std::string> template_sheet, source_sheet;
    LayoutOptions layout;
};

constexpr std::string_view kUsage =
    "usage: korvalen-cli match TEMPLATE SOURCE [--template-sheet NAME] [--sheet NAME]\n"
    "    [--template-header-row N|first] [--header-row N|first] [--source-encoding NAME]\n"
    "    [--source-delimiter semicolon|comma|tab|pipe]\n";

// What is wrong with the arguments when they cannot be used: empty when only the usage can say it.
std::expected<MatchArgs, std::string> parse(const Args& args) {
    MatchArgs out;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takes_value = a == "--template-sheet" || a == "--sheet" || is_layout_option(a);
        // Checked before the index moves on, so an option standing last gives "--sheet needs a
        // value" instead of a read past the arguments.
        if (takes_value && i + 1 >= args.size()) return std::unexpected(a + " needs a value");
        // An option given twice keeps its last value.
        if (a == "--template-sheet" || a == "--sheet") {
            (a == "--sheet" ? out.source_sheet : out.template_sheet) = args[++i];
        } else if (is_layout_option(a)) {
            if (std::string why = take_layout_option(a, args[++i], out.layout); !why.empty())
                return std::unexpected(why);
        } else {
            // Anything not known as an option counts as a file, so a mistyped "--shet X" after the
            // two files makes four and ends in the usage text.
            files.push_back(a);
        }
    }
    if (files.size() != 2) return std::unexpected(std::string());
    out.template_file = files[0];
    out.source_file = files[1];
    return out;
}

}  // namespace

int cmd_match(const Args& args, const DataPaths& paths) {
    auto a = parse(args);
    if (!a) return usage_error(a.error(), kUsage);
    // Loaded as the window loads them: sources first, then the template, so that a remembered
    // mapping of the template reaches the source.
    AppState state = make_app_state(load_config(paths.config).language, Theme::System,
                                    load_mapping_config(paths.mapping_config), load_mapping_cache(paths.mapping_cache));
    // A named variable because the span below refers to it and copies nothing.
    const std::filesystem::path source_file = path_from_utf8(a->source_file);
    std::vector<std::string> failures = load_sources(state, std::span(&source_file, 1), a->source_sheet,
                                                     nullptr, a->layout.source_header, a->layout.source_text);
    if (!failures.empty()) {
        for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
        return 1;
    }
    if (!load_template(state, path_from_utf8(a->template_file), a->template_sheet, nullptr,
                       a->layout.template_header)) {
        std::fprintf(stderr, "%s\n", state.status_message.c_str());
        return 1;
    }
    print_names_ignored(state);
    const std::vector<std::string>& template_headers = state.template_.headers;
    // front() needs at least one source; a failed load has already returned above.
    const SourceWorkbook& source = state.sources.front();
    // Looked up by the template's headers alone; the source has no part in it.
    const bool remembered = find_template(state.mapping_cache, template_headers) != nullptr;

    nlohmann::ordered_json mapping = nlohmann::ordered_json::array();
    for (const MappingEntry& entry : source.layout().mapping) {
        nlohmann::ordered_json columns = nlohmann::ordered_json::array();
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        // An empty slot is written as null, and an index beyond the headers adds no name, so the
        // two lists can differ in length: with 3 headers, the slots 1, none and 7 give three
        // columns but one name.
        for (const Slot& slot : entry.source_columns) {
            columns.push_back(slot ? nlohmann::ordered_json(*slot) : nlohmann::ordered_json(nullptr));
            if (slot && *slot < source.layout().headers.size())
                names.push_back(source.layout().headers[*slot]);
        }
        mapping.push_back({{"target", entry.target}, {"source_columns", columns}, {"source_headers", names}});
    }
    // The ordered type prints the keys in the order written here. Bytes that are not valid UTF-8
    // are replaced when it is dumped, where the default handler would throw.
    nlohmann::ordered_json out = {{"template_key", template_key(template_headers)},
                                  {"remembered", remembered},
                                  {"mapping", mapping}};
    // One line, like the read command.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return 0;
}

}  // namespace korvalen::cli
