// The Transform action: checks, every source's rows into one output table, the save dialog, the
// writer, the outcome and the remembered mapping.
#include "core/actions/transform.hpp"

#include <new>
#include <string>

#include "core/actions/common.hpp"
#include "core/actions/remember.hpp"
#include "core/actions/template.hpp"
#include "core/export/export.hpp"
#include "core/export/sinks.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/progress.hpp"
#include "core/state.hpp"
#include "core/texts.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

constexpr std::string_view kOutOfMemory = "not enough memory for this export; nothing was written";

void report_failure(AppState& state, std::string_view error) {
    const Texts& texts = texts_for(state.language);
    state.status_message = std::string(texts.error_saving) + " " + std::string(error);
    state.log_lines.push_back(std::string(texts.error_saving_log) + " " + std::string(error));
    state.log_news = true;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The most characters an xlsx cell holds; the writer refuses a longer text.
constexpr std::size_t kXlsxCellChars = 32'767;

struct LongCell {
    std::size_t row = 0, column = 0;  // in the output table
    std::size_t chars = 0;
};

// The first cell the xlsx writer would refuse, counted as it counts: the code points of the text
// with its escapes. An escape makes one byte at most seven characters, so shorter texts are not
// looked at, and the pass costs next to nothing.
std::optional<LongCell> first_long_cell(const TextTable& rows) {
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        TextTable::RowView row = rows.row(r);
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (row[c].size() * 7 <= kXlsxCellChars) continue;
            const std::size_t chars = code_points(xlsx_cell_text(row[c]));
            if (chars > kXlsxCellChars) return LongCell{r, c, chars};
        }
    }
    return std::nullopt;
}

// Counts the rows a transformation gives and stops at the target-th (0-based), noting how many
// rows of its source were kept before it.
class RowFinder final : public RowSink {
   public:
    explicit RowFinder(std::size_t target) : target_(target) {}
    WriteResult header(std::span<const std::string>) override { return {}; }
    WriteResult row(std::span<const std::string_view>) override {
        found_ = rows_ == target_;
        if (found_) return write_failed(WriteStep::cancelled);
        ++rows_;
        return {};
    }
    WriteResult finish(Progress*) override { return {}; }
    std::size_t rows() const { return rows_; }
    bool found() const { return found_; }

   private:
    std::size_t target_, rows_ = 0;
    bool found_ = false;
};

// Where output row `row` came from: its source and sheet row, found by transforming the sources
// again up to it (only after a failure, so the run keeps no record of every row).
std::optional<std::pair<const SourceWorkbook*, std::uint64_t>> row_origin(const ExportRun& run,
                                                                          std::size_t row) {
    for (const SourceWorkbook& source : run.sources) {
        const SourceSheet& sheet = source.sheet();
        RowFinder finder(row);
        TransformLog log;
        (void)transform_source(sheet.rows, source.layout().mapping, run.roles, sheet.row_number(0), finder,
                               log);
        // Skipped rows are logged as they come, so the data rows before the found one are those
        // kept and those skipped.
        if (finder.found()) return std::pair(&source, sheet.row_number(finder.rows() + log.skipped.size()));
        row -= finder.rows();
    }
    return std::nullopt;
}

// 40,112 / 40.112 / 40 112, as the language writes a number.
std::string grouped(std::size_t n, Language language) {
    const std::string_view mark = language == Language::German    ? "."
                                  : language == Language::Russian ? " "
                                                                  : ",";
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
        out += digits[i];
    }
    return out;
}

// The writer's failure for the cell, with where it came from after its prefix.
std::string describe_long_cell(const ExportRun& run, const LongCell& cell) {
    std::string where = "?", row = "?";
    if (auto origin = row_origin(run, cell.row)) {
        where = display_file_name(origin->first->path);
        row = std::to_string(origin->second);
    }
    const std::string column = cell.column < run.headers.size() ? run.headers[cell.column] : std::string("?");
    return describe(WriteFailure{WriteStep::write_data_row,
                                 fill(texts_for(run.language).xlsx_cell_too_long,
                                      {row, where, column, grouped(cell.chars, run.language)}),
                                 cell.row});
}

const std::vector<FileFilter>& save_filters() {
    static const std::vector<FileFilter> filters = {
        {"Excel (*.xlsx)", {"xlsx"}}, {"CSV Semikolon (*.csv)", {"csv"}}, {"TSV Tab (*.tsv)", {"tsv"}}};
    return filters;
}

// Follows links: a link to a regular file is one.
bool is_regular_or_new(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

}  // namespace

Result<void> check_destination(const std::filesystem::path& destination, const AppState& state) {
    auto refuse = [](const std::filesystem::path& input) -> Result<void> {
        return fail("the chosen file is one of the input files (" + display_file_name(input) +
                    "); choose another name");
    };
    if (state.template_.path && is_same_file(destination, *state.template_.path))
        return refuse(*state.template_.path);
    for (const SourceWorkbook& source : state.sources)
        if (is_same_file(destination, source.path)) return refuse(source.path);
    return {};
}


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
    run.roles = template_roles(state);
    run.language = state.language;
    for (const SourceWorkbook& source : run.sources)
        for (const MappingEntry& entry : source.layout().mapping)
            if (is_unmapped(entry)) ++run.unmapped;
    return run;
}

// An allocation failure (a hostile cache can ask for any amount) ends the run with an error;
// what the run built is gone by then.
void transform_rows(ExportRun& run, Progress* progress) try {
    const Texts& texts = texts_for(run.language);
    TransformOutput output;
    // The warning of the status line, kept in the log too: the status line is soon replaced.
    if (run.unmapped > 0) run.log.push_back(fill(texts.warning_unmapped, {std::to_string(run.unmapped)}));
    for (std::size_t i = 0; i < run.sources.size(); ++i) {
        const SourceWorkbook& source = run.sources[i];
        begin_file(progress, texts.transforming_file, source.path, i, run.sources.size());
        if (progress) progress->set_total(source.sheet().rows.row_count());
        run.log.push_back(std::string(texts.processing_file) + " " + display_file_name(source.path));
        // The log keeps the skip records; each source's are dropped once logged.
        output.skipped.clear();
        output.price_notes.clear();
        // Skipped rows are logged by their row in the sheet, as the spreadsheet program shows it.
        const SourceSheet& sheet = source.sheet();
        if (!transform_source(sheet.rows, source.layout().mapping, run.roles, sheet.row_number(0), output,
                              progress))
            break;
        for (const PriceNote& note : output.price_notes) {
            run.log.push_back(fill(texts.price_ambiguous,
                                   {note.column, std::to_string(note.count), log_quoted(note.example)}));
        }
        for (const SkippedRow& row : output.skipped) {
            run.log.push_back(fill(
                texts.row_skipped,
                {std::to_string(row.row_number), join(row.missing_fields, ", "), content_list(row.content)}));
        }
        run.skipped += output.skipped.size();
    }
    run.rows = std::move(output.rows);
    run.row_count = run.rows.row_count();
    run.cancelled = progress && progress->cancelled();
    if (run.cancelled) run.rows = TextTable();
} catch (const std::bad_alloc&) {
    run.rows = TextTable();
    run.failure = std::string(kOutOfMemory);
}

std::optional<TransformOutcome> choose_destination(AppState& state, ExportRun& run, FileDialogs& dialogs,
                                                   const DataPaths& paths) {
    const Texts& texts = texts_for(state.language);
    if (run.cancelled) {
        state.status_message = texts.export_cancelled;
        return TransformOutcome::cancelled;
    }
    state.log_lines = std::move(run.log);
    run.log.clear();
    state.log_news = !state.log_lines.empty();
    if (run.unmapped > 0) state.status_message = fill(texts.warning_unmapped, {std::to_string(run.unmapped)});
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
    // A pipe or a device would block the writer or take the bytes elsewhere without a word.
    if (!dialogs.allows_devices() && !is_regular_or_new(*path)) {
        report_failure(state, "the chosen file is not a regular file (" + display_file_name(*path) +
                                  "); choose another name");
        return TransformOutcome::failed;
    }
    run.destination = *path;
    run.format = format_for_path(*path, state.language);
    // What is remembered is made with the writing, off the window's thread: a cache can hold
    // many templates and layouts.
    if (state.template_.path && !state.template_.headers.empty()) {
        run.template_path = state.template_.path;
        run.column_rules = state.column_rules;
        run.cache = std::move(state.mapping_cache);
        state.mapping_cache = {};
        run.cache_file = paths.mapping_cache;
    }
    return std::nullopt;
}

void write_rows(ExportRun& run, Progress* progress) try {
    if (progress) {
        progress->begin_step(fill(texts_for(run.language).writing_file, {display_file_name(run.destination)}), 0.0,
                             1.0);
    }
    // Known before a byte is written, and said so that the way out is plain.
    if (run.format == ExportFormat::xlsx && run.rows.row_count() > kXlsxDataRows) {
        run.written =
            fail(fill(texts_for(run.language).xlsx_too_many_rows, {std::to_string(run.rows.row_count())}));
        run.rows = TextTable();
        return;
    }
    // The writer would name only the output row; the user needs the source's.
    if (run.format == ExportFormat::xlsx) {
        if (auto cell = first_long_cell(run.rows)) {
            run.written = fail(describe_long_cell(run, *cell));
            run.rows = TextTable();
            return;
        }
    }
    run.written = write_export(run.destination, run.format, run.headers, run.rows, progress);
    run.cancelled = progress && progress->cancelled();
    run.rows = TextTable();
    // A long cache is written here too, not in the frame that ends the run.
    if (run.written && !run.cancelled && run.cache) {
        auto remembered = mapping_to_remember(run.template_path, run.headers, run.sources, run.column_rules,
                                              *run.cache, {});
        if (remembered) run.cache_write = remember_in_cache(*run.cache, std::move(*remembered), run.cache_file);
    }
} catch (const std::bad_alloc&) {
    run.written = fail(std::string(kOutOfMemory));
}

TransformOutcome finish_transform(AppState& state, ExportRun&& run) try {
    if (run.cache) state.mapping_cache = std::move(*run.cache);
    const Texts& texts = texts_for(state.language);
    if (run.cancelled) {
        state.status_message = texts.export_cancelled;
        return TransformOutcome::cancelled;
    }
    if (!run.written) {
        report_failure(state, run.written.error());
        return TransformOutcome::failed;
    }
    // Unmapped columns and skipped rows are data the user may be missing: the status line says
    // so by its mark, the log says what.
    const bool incomplete = run.unmapped > 0 || run.skipped > 0;
    state.status_message = fill(incomplete ? texts.export_ok_warning : texts.export_ok,
                                {std::to_string(run.row_count), std::to_string(run.skipped)});
    state.log_lines.push_back(std::string(texts.export_completed));
    state.log_news = true;
    state.exported_file = ExportedFile{run.destination, state.status_message};
    if (run.cache_write && run.cache_write->kept_backup)
        state.log_lines.push_back(std::string(texts.cache_backup_kept));
    // The user's hand mappings would be lost without a word; the status line stays the export's.
    if (run.cache_write && !run.cache_write->written)
        state.log_lines.push_back(fill(texts.cache_not_written, {run.cache_write->error}));
    return TransformOutcome::written;
} catch (const std::bad_alloc&) {
    report_failure(state, kOutOfMemory);
    return TransformOutcome::failed;
}

TransformOutcome run_transform(AppState& state, FileDialogs& dialogs, const DataPaths& paths, Progress* progress) {
    auto run = plan_transform(state);
    if (!run) return TransformOutcome::failed;
    transform_rows(*run, progress);
    if (auto ended = choose_destination(state, *run, dialogs, paths)) return *ended;
    write_rows(*run, progress);
    return finish_transform(state, std::move(*run));
}

}  // namespace korvalen
