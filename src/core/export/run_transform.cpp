// The transform run: every source's rows into one output table, the save dialog, the writer, the log.
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/actions.hpp"
#include "core/export/export.hpp"
#include "core/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/progress.hpp"
#include "core/texts.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

// Printable: not a control, format, surrogate, private-use, unassigned or
// separator character, except the plain space.
bool is_printable(char32_t cp) {
    // The plain space is itself a U_SPACE_SEPARATOR, which the switch refuses, so it has to be let
    // through first. A no-break space (U+00A0) has the same category and counts as not printable.
    if (cp == U' ') return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

// Appends to out without clearing it, so content_list can build its whole line in one string. The
// backslash is escaped too: a typed backslash followed by n is logged as \\n and stays distinct
// from a line feed, logged as \n.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char32_t cp : decode_utf8(text)) {
        switch (cp) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\0':
                out += "\\0";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            default:
                if (is_printable(cp)) {
                    append_utf8(out, cp);
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
                    out += hex;
                }
        }
    }
    out += '"';
}

// The separator goes only between parts: no parts give an empty string, and a single part comes
// back unchanged.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

const std::vector<FileFilter>& save_filters() {
    static const std::vector<FileFilter> filters = {
        {"Excel (*.xlsx)", {"xlsx"}}, {"CSV Semikolon (*.csv)", {"csv"}}, {"TSV Tab (*.tsv)", {"tsv"}}};
    return filters;
}

}  // namespace

// ["a", "b"], the form the log shows a skipped row's content in.
std::string content_list(const std::vector<std::string>& content) {
    // An empty row gives [], a row with one empty cell gives [""]. Commas within a cell stay
    // inside its quotes, so they cannot be taken for the list's own.
    std::string out = "[";
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (i) out += ", ";
        append_quoted(out, content[i]);
    }
    out += ']';
    return out;
}

// Only the extension decides: "list.CSV" gets semicolons in German and commas in any other
// language. A name without an extension, or with one not listed here, is written as a workbook.
ExportFormat format_for_path(const std::filesystem::path& path, Language language) {
    // extension() already gives nothing for a name whose only dot is its first character.
    std::string extension = path_to_utf8(path.filename().extension());
    // Lowers ASCII letters by hand, so the result does not depend on the locale; the bytes of a
    // multi-byte UTF-8 character lie outside A to Z and pass unchanged.
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (extension == ".csv")
        return language == Language::German ? ExportFormat::csv_semicolon : ExportFormat::csv_comma;
    if (extension == ".tsv") return ExportFormat::tsv;
    return ExportFormat::xlsx;
}

Result<void> write_export(const std::filesystem::path& path, ExportFormat format,
                          const std::vector<std::string>& headers, const TextTable& rows, Progress* progress) {
    switch (format) {
        case ExportFormat::csv_semicolon:
            return write_delimited(path, headers, rows, ';', progress);
        case ExportFormat::csv_comma:
            return write_delimited(path, headers, rows, ',', progress);
        case ExportFormat::tsv:
            return write_delimited(path, headers, rows, '\t', progress);
        case ExportFormat::xlsx:
            break;
    }
    return write_xlsx(path, headers, rows, progress);
}

namespace {

constexpr std::string_view kOutOfMemory = "not enough memory for this export; nothing was written";

// The status is replaced while the log is appended to, so any replacement of log_lines has to
// happen before this call or the failure's line is lost.
void report_failure(AppState& state, std::string_view error) {
    const Texts& texts = texts_for(state.language);
    state.status_message = std::string(texts.error_saving) + " " + std::string(error);
    state.log_lines.push_back(std::string(texts.error_saving_log) + " " + std::string(error));
}

}  // namespace

// Takes sources, headers and language into the run, so that transform_rows and write_rows work
// from the run alone and never touch state. Nothing is returned when there is no template or no
// source; the status then says which, the template being checked first.
std::optional<ExportRun> plan_transform(AppState& state) {
    const Texts& texts = texts_for(state.language);
    if (state.template_.headers.empty()) {
        state.status_message = texts.error_no_template;
        return std::nullopt;
    }
    if (state.sources.empty()) {
        state.status_message = texts.error_no_sources;
        return std::nullopt;
    }
    ExportRun run;
    run.sources = state.sources;
    run.headers = state.template_.headers;
    run.language = state.language;
    return run;
}

// An allocation failure (a hostile cache can ask for any amount) ends the run with an error;
// what the run built is gone by then.
void transform_rows(ExportRun& run, Progress* progress) try {
    const Texts& texts = texts_for(run.language);
    // Shared by all sources: their kept rows pile up in one table in source order, while the skip
    // records are emptied before each source.
    TransformOutput output;
    for (std::size_t i = 0; i < run.sources.size(); ++i) {
        const SourceWorkbook& source = run.sources[i];
        begin_file(progress, texts.transforming_file, source.path, i, run.sources.size());
        if (progress) progress->set_total(source.rows.row_count());
        run.log.push_back(std::string(texts.processing_file) + " " + display_file_name(source.path));
        // The log keeps the skip records; each source's are dropped once logged.
        output.skipped.clear();
        // Leaves the loop over all sources, not just this one; the skip records of the source
        // broken off are neither logged nor counted.
        if (!transform_source(source.rows, source.mapping, output, progress)) break;
        for (const SkippedRow& row : output.skipped) {
            run.log.push_back(fill(
                texts.row_skipped,
                {std::to_string(row.row_number), join(row.missing_fields, ", "), content_list(row.content)}));
        }
        run.skipped += output.skipped.size();
    }
    run.rows = std::move(output.rows);
    // Counted now, because write_rows empties the table before finish_transform reports the
    // number.
    run.row_count = run.rows.row_count();
    // Asked once more after the loop, so a cancel that comes after the last source's rows also
    // counts. Without progress a run cannot be cancelled.
    run.cancelled = progress && progress->cancelled();
    if (run.cancelled) run.rows = TextTable();
} catch (const std::bad_alloc&) {
    // run is a reference parameter, so it can still be used in this handler. Its log keeps the
    // lines gathered so far, and choose_destination shows them ahead of the failure.
    run.rows = TextTable();
    run.failure = std::string(kOutOfMemory);
}

// An empty result means go on to write_rows; an outcome ends the run. Cancel and failure from
// transform_rows are settled here, before the user is asked for a path.
std::optional<TransformOutcome> choose_destination(AppState& state, ExportRun& run, FileDialogs& dialogs) {
    const Texts& texts = texts_for(state.language);
    // Returns before the log is handed over, so a cancelled run leaves the previous log lines in
    // place.
    if (run.cancelled) {
        state.status_message = texts.export_cancelled;
        return TransformOutcome::cancelled;
    }
    // Replaces the old log, so it must come before report_failure appends to it.
    state.log_lines = std::move(run.log);
    run.log.clear();
    // Counts entries per source: one target left unmapped in three sources counts three times.
    std::size_t unmapped = 0;
    for (const SourceWorkbook& source : run.sources)
        for (const MappingEntry& entry : source.mapping)
            if (is_unmapped(entry)) ++unmapped;
    // Stays visible when the user closes the dialog, since that path sets no status of its own; a
    // later failure or the success message replaces it.
    if (unmapped > 0) state.status_message = fill(texts.warning_unmapped, {std::to_string(unmapped)});
    if (run.failure) {
        report_failure(state, *run.failure);
        return TransformOutcome::failed;
    }

    auto path = dialogs.save_file(save_filters(), "export.xlsx");
    if (!path) return TransformOutcome::cancelled;
    if (auto allowed = check_destination(*path, state); !allowed) {
        report_failure(state, allowed.error());
        return TransformOutcome::failed;
    }
    run.destination = *path;
    run.format = format_for_path(*path, state.language);
    return std::nullopt;
}

void write_rows(ExportRun& run, Progress* progress) try {
    if (progress) {
        progress->begin_step(fill(texts_for(run.language).writing_file, {display_file_name(run.destination)}), 0.0,
                             1.0);
    }
    // The result is only stored, as this step has no access to state; finish_transform turns it
    // into a message.
    run.written = write_export(run.destination, run.format, run.headers, run.rows, progress);
    // finish_transform looks at this flag before the write's result, so a write ended by a cancel
    // is told as a cancel and not as a failed save.
    run.cancelled = progress && progress->cancelled();
    run.rows = TextTable();
} catch (const std::bad_alloc&) {
    run.written = fail(std::string(kOutOfMemory));
}

TransformOutcome finish_transform(AppState& state, ExportRun&& run, const DataPaths& paths) try {
    const Texts& texts = texts_for(state.language);
    if (run.cancelled) {
        state.status_message = texts.export_cancelled;
        return TransformOutcome::cancelled;
    }
    if (!run.written) {
        report_failure(state, run.written.error());
        return TransformOutcome::failed;
    }
    state.status_message = fill(texts.export_ok, {std::to_string(run.row_count), std::to_string(run.skipped)});
    state.log_lines.push_back(std::string(texts.export_completed));
    // Reached only after a successful write, so a cancelled or failed run never gets to store its
    // mapping. A kept backup adds a log line and leaves the success status alone.
    if (remember_mapping(state, {}, paths.mapping_cache).kept_backup)
        state.log_lines.push_back(std::string(texts.cache_backup_kept));
    return TransformOutcome::written;
} catch (const std::bad_alloc&) {
    report_failure(state, kOutOfMemory);
    return TransformOutcome::failed;
}

// The steps depend on this order, each reading what the one before left in the run. transform_rows
// returns nothing to test here, because choose_destination checks its cancelled flag and its
// failure.
TransformOutcome run_transform(AppState& state, FileDialogs& dialogs, const DataPaths& paths, Progress* progress) {
    auto run = plan_transform(state);
    if (!run) return TransformOutcome::failed;
    transform_rows(*run, progress);
    if (auto ended = choose_destination(state, *run, dialogs)) return *ended;
    write_rows(*run, progress);
    return finish_transform(state, std::move(*run), paths);
}

}  // namespace korvalen
