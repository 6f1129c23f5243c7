// korvalen-cli match: the mapping the window would propose for one template and one source file.
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "core/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen::cli {

namespace {

struct MatchArgs {
    std::string template_file, source_file;
    std::optional<std::string> template_sheet, source_sheet;
};

std::optional<MatchArgs> parse(const Args& args) {
    MatchArgs out;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--template-sheet" || args[i] == "--sheet") {
            if (i + 1 >= args.size()) return std::nullopt;
            std::optional<std::string>& target = args[i] == "--sheet" ? out.source_sheet : out.template_sheet;
            target = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return std::nullopt;
    out.template_file = files[0];
    out.source_file = files[1];
    return out;
}

int error(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

int cmd_match(const Args& args) {
    auto a = parse(args);
    if (!a) {
        std::fputs("usage: korvalen-cli match TEMPLATE.xlsx SOURCE.xlsx [--template-sheet NAME] [--sheet NAME]\n",
                   stderr);
        return 2;
    }
    auto template_headers = read_template_headers(path_from_utf8(a->template_file), a->template_sheet);
    if (!template_headers) return error(template_headers.error());
    // Matching needs only the header row, so the source's data rows are not kept.
    auto source_headers = read_template_headers(path_from_utf8(a->source_file), a->source_sheet);
    if (!source_headers) return error(source_headers.error());

    // The same files, looked up in the same place, as the window reads at start.
    const MappingConfig config = load_mapping_config();
    const MappingCache cache = load_mapping_cache();

    SourceWorkbook source;
    source.path = path_from_utf8(a->source_file);
    source.headers = name_blank_headers(std::move(*source_headers));
    const TemplateMapping* remembered = find_template(cache, *template_headers);
    if (remembered)
        apply_remembered_mapping(source, *template_headers, remembered->mappings, config.mappings);
    else
        auto_match_source(config.mappings, *template_headers, source);

    nlohmann::ordered_json mapping = nlohmann::ordered_json::array();
    for (const MappingEntry& entry : source.mapping) {
        nlohmann::ordered_json columns = nlohmann::ordered_json::array();
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        for (const Slot& slot : entry.source_columns) {
            columns.push_back(slot ? nlohmann::ordered_json(*slot) : nlohmann::ordered_json(nullptr));
            if (slot && *slot < source.headers.size()) names.push_back(source.headers[*slot]);
        }
        mapping.push_back({{"target", entry.target}, {"source_columns", columns}, {"source_headers", names}});
    }
    nlohmann::ordered_json out = {{"template_key", template_key(*template_headers)},
                                  {"remembered", remembered != nullptr},
                                  {"mapping", mapping}};
    // One line, like the read command.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return 0;
}

}  // namespace korvalen::cli
