// Loading the template and switching its sheet: reading, matching and the status line, in the
// order the window relies on. A plan, a work step that only reads files, and an apply step that
// changes AppState.
#include "core/actions/template.hpp"

#include <algorithm>
#include <utility>

#include "core/actions/common.hpp"
#include "core/actions/steps.hpp"
#include "core/export/export.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/texts.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

using namespace actions_detail;

namespace {

// After the template's header row changed: each source mapped from what is remembered for the
// template (its own layout, else the template's mapping), else automatically. Says whether the
// template is known.
bool rematch_all(AppState& state, std::size_t& ignored) {
    const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers);
    for (SourceWorkbook& source : state.sources) {
        for (SourceLayoutMapping& layout : source.layouts) {
            MatchedMapping matched =
                map_source(state.template_.headers, state.mapping_config.mappings, remembered, layout.headers);
            ignored += matched.names_ignored;
            set_mapping(layout, std::move(matched));
        }
    }
    return remembered != nullptr;
}

// Every source's mapping as rematch_all makes it; with headers of any length this may take a
// while, so it runs with the reading.
void match_sources(TemplateRead& read, Progress* progress) {
    const std::vector<std::string>& headers = (*read.headers)->headers;
    const TemplateMapping* remembered = read.cache ? find_template(*read.cache, headers) : nullptr;
    read.remembered = remembered != nullptr;
    read.matched.reserve(read.sources.size());
    for (const SourceWorkbook& source : read.sources) {
        if (cancelled(progress)) return;
        read.matched.push_back(map_source(headers, read.synonyms, remembered, source.layout().headers));
    }
}

// What the work matched, when it matched the sources there are now; else matched here. The
// sheets' mappings kept for the old template are forgotten.
bool take_matches(AppState& state, TemplateRead& read, std::size_t& ignored) {
    for (SourceWorkbook& source : state.sources) source.sheet_mappings.clear();
    if (read.matched.size() != state.sources.size()) return rematch_all(state, ignored);
    for (std::size_t i = 0; i < read.matched.size(); ++i) {
        ignored += read.matched[i].names_ignored;
        set_mapping(state.sources[i].layout(), std::move(read.matched[i]));
    }
    return read.remembered;
}

}  // namespace

TemplateRead plan_load_template(const AppState& state, const std::filesystem::path& path,
                                const std::optional<std::string>& sheet) {
    TemplateRead read;
    read.path = path;
    read.sheet = sheet;
    read.language = state.language;
    read.sources = state.sources;
    read.cache = &state.mapping_cache;
    read.synonyms = state.mapping_config.mappings;
    return read;
}

std::optional<TemplateRead> plan_switch_template_sheet(const AppState& state, const std::string& sheet) {
    if (!state.template_.path) return std::nullopt;
    TemplateRead read = plan_load_template(state, *state.template_.path, sheet);
    read.list_sheets = false;
    return read;
}

std::optional<TemplateRead> plan_set_template_header_row(const AppState& state, std::uint32_t sheet_row) {
    auto read = plan_switch_template_sheet(state, state.template_.sheet);
    if (read) read->header = HeaderChoice::at(sheet_row);
    return read;
}

void read_template(TemplateRead& read, Progress* progress) {
    begin_file(progress, texts_for(read.language).reading_file, read.path, 0, 1);
    // One opening for the sheet list and the header row.
    auto workbook = Workbook::open(read.path, progress);
    std::string sheet;
    if (read.list_sheets) {
        read.names = workbook ? ReadResult<std::vector<std::string>>(workbook->sheet_names())
                              : std::unexpected(workbook.error());
        if (!*read.names || (*read.names)->empty()) return;
        sheet = read.sheet.value_or((*read.names)->front());
    } else {
        sheet = read.sheet.value_or(std::string());
    }
    if (!cancelled(progress)) {
        read.headers = workbook ? workbook->read_header(sheet, limits_with(progress, read.header))
                                : std::unexpected(std::move(workbook.error()));
    }
    workbook = std::unexpected(ReadFailure{});  // its shared strings are not held while matching
    if (read.headers && *read.headers && !cancelled(progress)) match_sources(read, progress);
    read.cancelled = cancelled(progress);
}

bool apply_template_read(AppState& state, TemplateRead&& read) {
    const Texts& texts = texts_for(state.language);
    if (read.cancelled) {
        state.status_message = texts.load_cancelled;
        return false;
    }
    TemplateWorkbook& tmpl = state.template_;
    if (read.list_sheets) {
        if (!*read.names) {
            state.status_message = error_line(state, describe(read.names->error()));
            return false;
        }
        if ((*read.names)->empty()) {
            state.status_message = error_line(state, "No sheets found");
            return false;
        }
        // The sheet list and choice change before the header row is read, and stay when it fails.
        tmpl.sheet = read.sheet.value_or((*read.names)->front());
        tmpl.sheet_names = std::move(**read.names);
    } else {
        // The new name shows even when its header row cannot be read.
        tmpl.sheet = read.sheet.value_or(std::string());
    }
    if (!*read.headers) {
        state.status_message = error_line(state, describe(read.headers->error()));
        return false;
    }
    const bool same_headers = tmpl.path && template_key(tmpl.headers) == template_key((*read.headers)->headers);
    tmpl.headers = std::move((*read.headers)->headers);
    tmpl.header_row = (*read.headers)->header_row;
    tmpl.text = std::move((*read.headers)->text);
    // The roles the user gave columns stay while the header row is the same, else they are the
    // remembered ones.
    if (!same_headers) {
        const TemplateMapping* remembered = find_template(state.mapping_cache, tmpl.headers);
        state.column_rules = remembered ? remembered->column_rules : ColumnRules{};
    }
    std::size_t ignored = 0;
    if (read.list_sheets) {
        tmpl.path = read.path;
        state.status_message =
            take_matches(state, read, ignored) ? texts.saved_mappings_loaded : texts.template_loaded;
    } else if (take_matches(state, read, ignored)) {
        state.status_message = texts.saved_mappings_loaded;
    }
    note_names_ignored(state, ignored);
    return true;
}

bool load_template(AppState& state, const std::filesystem::path& path, const std::optional<std::string>& sheet,
                   Progress* progress, HeaderChoice header) {
    TemplateRead read = plan_load_template(state, path, sheet);
    read.header = header;
    read_template(read, progress);
    return apply_template_read(state, std::move(read));
}

bool switch_template_sheet(AppState& state, const std::string& sheet, Progress* progress) {
    auto read = plan_switch_template_sheet(state, sheet);
    if (!read) return false;
    read_template(*read, progress);
    return apply_template_read(state, std::move(*read));
}

bool set_template_header_row(AppState& state, std::uint32_t sheet_row, Progress* progress) {
    auto read = plan_set_template_header_row(state, sheet_row);
    if (!read) return false;
    read_template(*read, progress);
    return apply_template_read(state, std::move(*read));
}

void set_column_role(AppState& state, const std::string& header, ColumnRole role) {
    const std::vector<std::string>& headers = state.template_.headers;
    if (std::find(headers.begin(), headers.end(), header) == headers.end()) return;
    if (role == column_role(header))
        state.column_rules.erase(header);
    else
        state.column_rules[header] = role;
}

std::vector<ColumnRole> template_roles(const AppState& state) {
    return column_roles(state.template_.headers, state.column_rules);
}

}  // namespace korvalen
