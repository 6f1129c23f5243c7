// Loading the template and the sources and switching their sheets: reading, matching and the
// status line, in the order the window relies on.
#include "core/actions.hpp"

#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/texts.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

namespace {

std::string error_line(const AppState& state, std::string_view text) {
    return std::string(texts_for(state.language).error_prefix) + " " + std::string(text);
}

// After the template's header row changed: the remembered mapping for every source when the
// template is known, else automatic matching. Says whether it was known.
bool rematch_all(AppState& state) {
    const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers);
    if (!remembered) {
        auto_match_all(state);
        return false;
    }
    for (SourceWorkbook& source : state.sources)
        apply_remembered_mapping(source, state.template_.headers, remembered->mappings,
                                 state.mapping_config.mappings);
    return true;
}

}  // namespace

const std::vector<FileFilter>& workbook_filters() {
    static const std::vector<FileFilter> filters = {{"Excel", {"xlsx", "xls"}}};
    return filters;
}

bool load_template(AppState& state, const std::filesystem::path& path, const std::optional<std::string>& sheet) {
    const Texts& texts = texts_for(state.language);
    auto names = list_sheet_names(path);
    if (!names) {
        state.status_message = error_line(state, names.error());
        return false;
    }
    if (names->empty()) {
        state.status_message = error_line(state, "No sheets found");
        return false;
    }
    // The sheet list and choice change before the header row is read, and stay when it fails.
    TemplateWorkbook& tmpl = state.template_;
    tmpl.sheet = sheet.value_or(names->front());
    tmpl.sheet_names = std::move(*names);
    auto headers = read_template_headers(path, tmpl.sheet);
    if (!headers) {
        state.status_message = error_line(state, headers.error());
        return false;
    }
    tmpl.headers = std::move(*headers);
    tmpl.path = path;
    state.status_message = rematch_all(state) ? texts.saved_mappings_loaded : texts.template_loaded;
    return true;
}

bool switch_template_sheet(AppState& state, const std::string& sheet) {
    TemplateWorkbook& tmpl = state.template_;
    if (!tmpl.path) return false;
    tmpl.sheet = sheet;
    auto headers = read_template_headers(*tmpl.path, tmpl.sheet);
    if (!headers) {
        state.status_message = error_line(state, headers.error());
        return false;
    }
    tmpl.headers = std::move(*headers);
    if (rematch_all(state)) state.status_message = texts_for(state.language).saved_mappings_loaded;
    return true;
}

std::vector<std::string> load_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& sheet) {
    std::vector<std::string> failures;
    if (paths.empty()) return failures;  // a dialog confirmed without a file changes nothing
    const Texts& texts = texts_for(state.language);
    state.sources.clear();
    state.log_lines.clear();
    for (const std::filesystem::path& path : paths) {
        const std::string name = display_file_name(path);
        auto failed = [&](std::string_view reason) {
            failures.push_back(error_line(state, name + " (" + std::string(reason) + ")"));
        };
        auto names = list_sheet_names(path);
        if (!names) {
            failed(names.error());
            continue;
        }
        if (names->empty()) {
            failed("No sheets");
            continue;
        }
        SourceWorkbook source;
        source.sheet = sheet.value_or(names->front());
        auto data = read_source_sheet(path, source.sheet);
        if (!data) {
            failed(data.error());
            continue;
        }
        source.path = path;
        source.headers = name_blank_headers(std::move(data->headers));
        source.rows = std::move(data->rows);
        source.sheet_names = std::move(*names);
        // A remembered mapping is not consulted here, only when the template or the sheet changes.
        auto_match_source(state.mapping_config.mappings, state.template_.headers, source);
        state.sources.push_back(std::move(source));
    }
    if (state.sources.empty()) {
        state.selected_source.reset();
    } else {
        state.selected_source = 0;
        state.status_message = "✅ " + std::to_string(state.sources.size()) + " " + std::string(texts.files_loaded);
    }
    if (!failures.empty()) {
        std::string joined;
        for (const std::string& f : failures) joined += (joined.empty() ? "" : ", ") + f;
        state.status_message = error_line(state, joined);
    }
    return failures;
}

bool switch_source_sheet(AppState& state, std::size_t index, const std::string& sheet) {
    if (index >= state.sources.size()) return false;
    SourceWorkbook& source = state.sources[index];
    // The new name shows even when the sheet cannot be read; the old content stays then.
    source.sheet = sheet;
    auto data = read_source_sheet(source.path, source.sheet);
    if (!data) {
        state.status_message = error_line(state, data.error());
        return false;
    }
    source.headers = name_blank_headers(std::move(data->headers));
    source.rows = std::move(data->rows);
    auto_match_source(state.mapping_config.mappings, state.template_.headers, source);
    if (const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers))
        apply_remembered_mapping(source, state.template_.headers, remembered->mappings,
                                 state.mapping_config.mappings);
    return true;
}

}  // namespace korvalen
