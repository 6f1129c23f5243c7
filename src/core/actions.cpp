// Loading the template and the sources and switching their sheets: reading, matching and the
// status line, in the order the window relies on. Each action is a plan, a work step that only
// reads files, and an apply step that changes AppState.
#include "core/actions.hpp"

#include <utility>

#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/progress.hpp"
#include "core/texts.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

namespace {

// Carries a template or source file from its path into AppState. A plan function copies what the
// reading needs into a read struct, the read function fills that struct without touching the
// state, and the apply function moves the results in, rematches columns and sets the status line.
// The steps must run in that order on the same struct, because apply relies on the fields that
// reading fills. Errors and cancellation travel inside the struct, and apply looks at cancellation
// first. The load and switch functions run all three steps in turn.
std::string error_line(const AppState& state, std::string_view text) {
    return std::string(texts_for(state.language).error_prefix) + " " + std::string(text);
}

// After the template's header row changed: the remembered mapping for every source when the
// template is known, else automatic matching. Says whether it was known.
bool rematch_all(AppState& state) {
    // The lookup goes by the template's headers and not its path, so another file or sheet with
    // matching headers can find the same mapping.
    const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers);
    if (!remembered) {
        auto_match_all(state);
        return false;
    }
    // With no sources loaded this does nothing and the answer is still true, so the status line
    // reports saved mappings.
    for (SourceWorkbook& source : state.sources)
        apply_remembered_mapping(source, state.template_.headers, remembered->mappings,
                                 state.mapping_config.mappings);
    return true;
}

// Work without a progress object cannot be cancelled.
bool cancelled(const Progress* progress) { return progress && progress->cancelled(); }

ReadLimits limits_with(Progress* progress) {
    ReadLimits limits;
    limits.progress = progress;
    return limits;
}

}  // namespace

// Gives file i of n its share of the whole bar: i = 1 and n = 4 shows as file 2 of 4 and covers
// 0.25 to 0.5. n must not be 0; the callers pass 1, or the path count from inside the loop over
// the paths.
void begin_file(Progress* progress, std::string_view text, const std::filesystem::path& path, std::size_t i,
                std::size_t n) {
    if (!progress) return;
    const double size = static_cast<double>(n);
    progress->begin_step(fill(text, {display_file_name(path), std::to_string(i + 1), std::to_string(n)}),
                         static_cast<double>(i) / size, static_cast<double>(i + 1) / size);
}

const std::vector<FileFilter>& workbook_filters() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<FileFilter> filters = {{"Excel", {"xlsx", "xls"}}};
    return filters;
}

TemplateRead plan_load_template(const AppState& state, const std::filesystem::path& path,
                                const std::optional<std::string>& sheet) {
    TemplateRead read;
    read.path = path;
    read.sheet = sheet;
    // The language is copied so that the read step can word its progress without looking at the
    // state.
    read.language = state.language;
    return read;
}

std::optional<TemplateRead> plan_switch_template_sheet(const AppState& state, const std::string& sheet) {
    // Without a loaded template there is no file to read again, and the caller gets no plan.
    if (!state.template_.path) return std::nullopt;
    TemplateRead read = plan_load_template(state, *state.template_.path, sheet);
    // The sheet names are known from the first load, so only the header row is read; apply also
    // uses this flag to leave the names and the path alone.
    read.list_sheets = false;
    return read;
}

void read_template(TemplateRead& read, Progress* progress) {
    begin_file(progress, texts_for(read.language).reading_file, read.path, 0, 1);
    std::string sheet;
    if (read.list_sheets) {
        read.names = list_sheet_names(read.path);
        // Leaves headers unset. Apply finds the same failed or empty list and returns before it
        // would look at them.
        if (!*read.names || (*read.names)->empty()) return;
        // Without a requested sheet the first one is taken; apply repeats this choice, so the two
        // must stay alike.
        sheet = read.sheet.value_or((*read.names)->front());
    } else {
        sheet = read.sheet.value_or(std::string());
    }
    // A cancel while the names were listed skips this read and leaves headers unset, which is why
    // the flag is taken again afterwards.
    if (!cancelled(progress)) read.headers = read_template_headers(read.path, sheet, limits_with(progress));
    read.cancelled = cancelled(progress);
}

// True only when the new headers are in place and the sources were matched against them; otherwise
// the status line says why not.
bool apply_template_read(AppState& state, TemplateRead&& read) {
    const Texts& texts = texts_for(state.language);
    // Must come before the other checks, since a cancelled read may hold no headers to look at.
    // The state keeps its old template.
    if (read.cancelled) {
        state.status_message = texts.load_cancelled;
        return false;
    }
    TemplateWorkbook& tmpl = state.template_;
    if (read.list_sheets) {
        if (!*read.names) {
            state.status_message = error_line(state, read.names->error());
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
    // Up to here only the sheet choice and the list of names have changed; the old headers and
    // mappings stay on a failure.
    if (!*read.headers) {
        state.status_message = error_line(state, read.headers->error());
        return false;
    }
    // The headers must be replaced before rematch_all, which looks up and matches by them.
    tmpl.headers = std::move(**read.headers);
    if (read.list_sheets) {
        tmpl.path = read.path;
        state.status_message = rematch_all(state) ? texts.saved_mappings_loaded : texts.template_loaded;
    } else if (rematch_all(state)) {
        // A sheet switch to unknown headers is matched automatically and leaves the status line as
        // it was.
        state.status_message = texts.saved_mappings_loaded;
    }
    return true;
}

bool load_template(AppState& state, const std::filesystem::path& path, const std::optional<std::string>& sheet,
                   Progress* progress) {
    TemplateRead read = plan_load_template(state, path, sheet);
    read_template(read, progress);
    return apply_template_read(state, std::move(read));
}

bool switch_template_sheet(AppState& state, const std::string& sheet, Progress* progress) {
    auto read = plan_switch_template_sheet(state, sheet);
    // Nothing was loaded to switch, so the state and its status line stay untouched.
    if (!read) return false;
    read_template(*read, progress);
    return apply_template_read(state, std::move(*read));
}

SourcesRead plan_load_sources(const AppState& state, std::span<const std::filesystem::path> paths,
                              const std::optional<std::string>& sheet) {
    SourcesRead read;
    // The paths are copied, so the caller's span need not outlive the plan.
    read.paths.assign(paths.begin(), paths.end());
    read.sheet = sheet;
    read.language = state.language;
    return read;
}

void read_sources(SourcesRead& read, Progress* progress) {
    const Texts& texts = texts_for(read.language);
    read.files.reserve(read.paths.size());
    // Each pass adds exactly one entry, a source or an error, so files[i] belongs to paths[i];
    // apply needs that to name the file that failed. A cancel ends the loop early with fewer
    // entries.
    for (std::size_t i = 0; i < read.paths.size() && !cancelled(progress); ++i) {
        const std::filesystem::path& path = read.paths[i];
        begin_file(progress, texts.reading_file, path, i, read.paths.size());
        auto names = list_sheet_names(path);
        if (!names) {
            read.files.push_back(fail(names.error()));
            continue;
        }
        if (names->empty()) {
            read.files.push_back(fail("No sheets"));
            continue;
        }
        SourceWorkbook source;
        // A requested sheet name applies to all the files; without one each file gives its own
        // first sheet.
        source.sheet = read.sheet.value_or(names->front());
        auto data = read_source_sheet(path, source.sheet, limits_with(progress));
        if (!data) {
            read.files.push_back(fail(data.error()));
            continue;
        }
        source.path = path;
        source.headers = name_blank_headers(std::move(data->headers));
        source.rows = std::move(data->rows);
        source.sheet_names = std::move(*names);
        read.files.push_back(std::move(source));
    }
    // A cancel during the last file counts too, and apply then drops the files already read.
    read.cancelled = cancelled(progress);
}

// Replaces the whole list of sources and returns one line for each file that failed. The files
// that could be read are kept beside the failures.
std::vector<std::string> apply_sources_read(AppState& state, SourcesRead&& read) {
    std::vector<std::string> failures;
    if (read.paths.empty()) return failures;  // a dialog confirmed without a file changes nothing
    const Texts& texts = texts_for(state.language);
    // The old sources stay, and the returned list is empty as on success, so only the status line
    // tells a cancel from a full load.
    if (read.cancelled) {
        state.status_message = texts.load_cancelled;
        return failures;
    }
    // The old sources move into the read struct, so their memory is released with that struct and
    // not in the middle of this function. The state's list is left empty for the loop to fill.
    read.replaced = std::exchange(state.sources, {});
    state.log_lines.clear();
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        Result<SourceWorkbook>& file = read.files[i];
        if (!file) {
            failures.push_back(error_line(state, display_file_name(read.paths[i]) + " (" + file.error() + ")"));
            continue;
        }
        // A remembered mapping is not consulted here, only when the template or the sheet changes.
        auto_match_source(state.mapping_config.mappings, state.template_.headers, *file);
        state.sources.push_back(std::move(*file));
    }
    // With no source left, an old index would point past the end of the list.
    if (state.sources.empty()) {
        state.selected_source.reset();
    } else {
        state.selected_source = 0;
        state.status_message = "✅ " + std::to_string(state.sources.size()) + " " + std::string(texts.files_loaded);
    }
    // Written last, so when some files load and others fail, the errors replace the count set
    // above.
    if (!failures.empty()) {
        std::string joined;
        for (const std::string& f : failures) joined += (joined.empty() ? "" : ", ") + f;
        state.status_message = error_line(state, joined);
    }
    return failures;
}

std::vector<std::string> load_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& sheet, Progress* progress) {
    SourcesRead read = plan_load_sources(state, paths, sheet);
    read_sources(read, progress);
    return apply_sources_read(state, std::move(read));
}

std::optional<SourceSheetRead> plan_switch_source_sheet(const AppState& state, std::size_t index,
                                                        const std::string& sheet) {
    // An index past the end gives no plan, and switch_source_sheet then returns false without a
    // message.
    if (index >= state.sources.size()) return std::nullopt;
    SourceSheetRead read;
    read.index = index;
    read.sheet = sheet;
    read.path = state.sources[index].path;
    read.language = state.language;
    return read;
}

void read_sheet_switch(SourceSheetRead& read, Progress* progress) {
    begin_file(progress, texts_for(read.language).reading_file, read.path, 0, 1);
    read.data = read_source_sheet(read.path, read.sheet, limits_with(progress));
    read.cancelled = cancelled(progress);
}

bool apply_source_sheet_read(AppState& state, SourceSheetRead&& read) {
    if (read.cancelled) {
        state.status_message = texts_for(state.language).load_cancelled;
        return false;
    }
    // Tested again because the list may have become shorter between plan and apply.
    if (read.index >= state.sources.size()) return false;
    SourceWorkbook& source = state.sources[read.index];
    // The new name shows even when the sheet cannot be read; the old content stays then.
    source.sheet = read.sheet;
    if (!*read.data) {
        state.status_message = error_line(state, read.data->error());
        return false;
    }
    source.headers = name_blank_headers(std::move((*read.data)->headers));
    // The swap hands the old rows to the read struct, so they are freed along with it.
    std::swap(source.rows, (*read.data)->rows);
    // Automatic matching runs first and a remembered mapping, when the template's headers are
    // known, is applied after it. Both need the new headers set above.
    auto_match_source(state.mapping_config.mappings, state.template_.headers, source);
    if (const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers))
        apply_remembered_mapping(source, state.template_.headers, remembered->mappings,
                                 state.mapping_config.mappings);
    return true;
}

// The index is that of the source in the state's list; false means a bad index, a cancel or a
// sheet that could not be read.
bool switch_source_sheet(AppState& state, std::size_t index, const std::string& sheet, Progress* progress) {
    auto read = plan_switch_source_sheet(state, index, sheet);
    if (!read) return false;
    read_sheet_switch(*read, progress);
    return apply_source_sheet_read(state, std::move(*read));
}

}  // namespace korvalen
