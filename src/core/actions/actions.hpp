// What the window's buttons and combo boxes do, as plain functions over AppState. The window,
// the command line and the tests all load files through these, so the rules live in one place.
// Every outcome a user should see lands in state.status_message; the return values are for
// callers that need to decide something (the command line's exit status).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_paths.hpp"
#include "core/export/export.hpp"
#include "core/matching/cache.hpp"
#include "core/model.hpp"
#include "core/ports.hpp"
#include "core/result.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

// The open dialogs' filters: every file the program reads first, then "Excel" and "CSV/TSV".
const std::vector<FileFilter>& workbook_filters();

// "Reading price_list.xlsx (2 of 10)": the progress step of the i-th of n files, over its share
// of the bar; `text` is filled with the file's name, i + 1 and n. Nothing without progress.
void begin_file(Progress* progress, std::string_view text, const std::filesystem::path& path, std::size_t i,
                std::size_t n);

// Every action below with reading or writing in it takes an optional Progress, which is told
// how far the work has come and through which it can be cancelled. A cancelled action changes
// nothing but the status line (load_cancelled, export_cancelled).

// Reads the template's sheet list and the header row of the first sheet (or of `sheet` when
// given), then rebuilds every source's mapping. True when the header row was read and the
// template replaced.
bool load_template(AppState& state, const std::filesystem::path& path,
                   const std::optional<std::string>& sheet = std::nullopt, Progress* progress = nullptr,
                   HeaderChoice header = {});
// Shows `sheet` of the loaded template and re-reads its header row; true when it was read.
bool switch_template_sheet(AppState& state, const std::string& sheet, Progress* progress = nullptr);
// Reads the loaded template's sheet again with its header in `sheet_row` (0-based); the mapping
// follows as after a sheet switch. True when it was read.
bool set_template_header_row(AppState& state, std::uint32_t sheet_row, Progress* progress = nullptr);

// Replaces the source list with the files that can be read, in order, each at its first sheet
// (or at `sheet` when given), each mapped from what is remembered for the template. Gives the
// failure entries, each "❌ Error: name (reason)". When every file fails, only the status line
// changes.
std::vector<std::string> load_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& sheet = std::nullopt,
                                      Progress* progress = nullptr, HeaderChoice header = {});
// The same, appending to the list: the log and the selection stay (none selected: the first added).
std::vector<std::string> add_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                     Progress* progress = nullptr);
// Drops sources[index]; the selection stays on its file, or moves to the row now in its place.
// False for a position past the end.
bool remove_source(AppState& state, std::size_t index);
// Shows `sheet` of sources[index] and re-reads it; false when it could not be read. The mapping
// the sheet had earlier in this run comes back, else an identical header row keeps the mapping,
// else it is mapped as a loaded source is. A position past the end of the list does nothing.
bool switch_source_sheet(AppState& state, std::size_t index, const std::string& sheet,
                         Progress* progress = nullptr);
// Reads sources[index] again with its header in `sheet_row` (0-based), its mapping as after a
// sheet switch; false when it could not be read.
bool set_source_header_row(AppState& state, std::size_t index, std::uint32_t sheet_row,
                           Progress* progress = nullptr);

// Gives the loaded template's column of this header the role for the export; a role equal to what
// the column's name gives is no rule of the user's. Kept until another template is loaded and
// remembered with the template's mapping at the next export.
void set_column_role(AppState& state, const std::string& header, ColumnRole role);
// The roles the export gives the loaded template's columns, in its order.
std::vector<ColumnRole> template_roles(const AppState& state);

// Refuses a destination that is the template or a source file of the run (also through a link),
// which the export would otherwise replace.
Result<void> check_destination(const std::filesystem::path& destination, const AppState& state);

enum class TransformOutcome : std::uint8_t { cancelled, failed, written };

// The Transform button: checks, every source's rows, the save dialog, the writer, the log,
// and after a written file the remembered mapping in paths.mapping_cache. A run refused by
// its checks counts as failed.
TransformOutcome run_transform(AppState& state, FileDialogs& dialogs, const DataPaths& paths,
                               Progress* progress = nullptr);

inline constexpr std::size_t kPreviewRows = 10;

// The Preview button: a snapshot of what the mapping makes of the selected source's first rows.
// Refusals go to the status line and keep the old snapshot.
void build_preview(AppState& state);

// The same actions in steps, so that the reading and writing can run on a worker thread while
// the window goes on drawing: plan_* on the window's thread copies what the work needs, the
// work function runs on any thread over the record alone, apply_* on the window's thread
// changes AppState. The functions above are these steps in a row.

// A template load or a template sheet switch.
struct TemplateRead {
    std::filesystem::path path;
    std::optional<std::string> sheet;  // else the first of the list
    bool list_sheets = true;           // false: a sheet switch of the loaded template
    HeaderChoice header;
    Language language = Language::German;
    // Every source is matched on the worker against the headers read. The sources and the cache
    // are read in place, as an export reads its sources: nothing changes them until the apply.
    std::span<const SourceWorkbook> sources;
    const MappingCache* cache = nullptr;
    SynonymTable synonyms;
    // Found by the work:
    std::optional<Result<std::vector<std::string>>> names;  // when listed
    std::optional<Result<SheetData>> headers;               // when a sheet was read
    struct Matched {
        ColumnMapping mapping;
        MappingReasons reasons;
    };
    std::vector<Matched> matched;  // one per source, once the headers are read
    bool remembered = false;       // the template's header row was in the cache
    bool cancelled = false;
};
TemplateRead plan_load_template(const AppState& state, const std::filesystem::path& path,
                                const std::optional<std::string>& sheet = std::nullopt);
// Nothing when no template is loaded.
std::optional<TemplateRead> plan_switch_template_sheet(const AppState& state, const std::string& sheet);
std::optional<TemplateRead> plan_set_template_header_row(const AppState& state, std::uint32_t sheet_row);
void read_template(TemplateRead& read, Progress* progress);
bool apply_template_read(AppState& state, TemplateRead&& read);

// A source load: every file in order.
// What a source read on the worker is matched with: copies of the template's headers, the
// synonyms and the template's remembered entry (when it has one), as they were when the work began.
struct SourceMatching {
    std::vector<std::string> template_headers;
    SynonymTable synonyms;
    std::optional<TemplateMapping> remembered;
};
struct SourcesRead {
    std::vector<std::filesystem::path> paths;
    std::optional<std::string> sheet;
    HeaderChoice header;
    Language language = Language::German;
    // Each source is matched on the worker right after it is read (headers can be long).
    SourceMatching matching;
    bool append = false;  // "Add Source...": the list grows instead of being replaced
    // Found by the work, one per path: the source with its mapping, or why it failed.
    std::vector<Result<SourceWorkbook>> files;
    bool cancelled = false;
    // The sources the load replaced: freed with the record, which the window does off its thread.
    std::vector<SourceWorkbook> replaced;
};
SourcesRead plan_load_sources(const AppState& state, std::span<const std::filesystem::path> paths,
                              const std::optional<std::string>& sheet = std::nullopt);
void read_sources(SourcesRead& read, Progress* progress);
std::vector<std::string> apply_sources_read(AppState& state, SourcesRead&& read);

// A source sheet switch.
struct SourceSheetRead {
    std::size_t index = 0;
    std::string sheet;
    HeaderChoice header;
    std::filesystem::path path;
    Language language = Language::German;
    SourceMatching matching;  // on the worker, after the read
    std::optional<Result<SheetData>> data;  // found by the work; holds the replaced rows after the apply
    ColumnMapping mapping;                  // found by the work for the read headers
    MappingReasons match_reasons;
    ColumnSamples samples;                  // of the sheet read
    bool cancelled = false;
};
// Nothing for a position past the end of the list.
std::optional<SourceSheetRead> plan_switch_source_sheet(const AppState& state, std::size_t index,
                                                        const std::string& sheet);
std::optional<SourceSheetRead> plan_set_source_header_row(const AppState& state, std::size_t index,
                                                          std::uint32_t sheet_row);
void read_sheet_switch(SourceSheetRead& read, Progress* progress);
bool apply_source_sheet_read(AppState& state, SourceSheetRead&& read);

// A transform run: rows on the worker, the save dialog on the window's thread, the writing on
// the worker, the outcome on the window's thread.
struct ExportRun {
    // Planned: the sources are read in place, so nothing may change state.sources until the
    // run ends (the window disables everything that would).
    std::span<const SourceWorkbook> sources;
    std::vector<std::string> headers;
    std::vector<ColumnRole> roles;  // one per template column
    Language language = Language::German;
    std::size_t unmapped = 0;       // unmapped columns, counted once per source
    // Transformed (the rows are dropped once written, on the thread that wrote them: freeing
    // them takes long enough to be felt in a frame):
    TextTable rows;
    std::size_t row_count = 0;
    std::size_t skipped = 0;
    std::vector<std::string> log;
    std::optional<std::string> failure;  // ran out of memory
    // Chosen:
    std::filesystem::path destination;
    ExportFormat format = ExportFormat::xlsx;
    // Written:
    Result<void> written;
    bool cancelled = false;
    // Remembered after a written export, on the thread that wrote it: the state's cache is moved
    // here with the destination and back when the run ends (nothing reads it meanwhile).
    std::optional<MappingCache> cache;
    std::optional<RememberedMapping> remembered;
    std::filesystem::path cache_file;
    std::optional<CacheWrite> cache_write;  // once tried
};
// Nothing when the checks refuse the run (the status line says why).
std::optional<ExportRun> plan_transform(AppState& state);
void transform_rows(ExportRun& run, Progress* progress);
// The log and the unmapped warning, then the save dialog and the destination check. Gives the
// outcome when the run ends here, nothing when the rows are to be written.
std::optional<TransformOutcome> choose_destination(AppState& state, ExportRun& run, FileDialogs& dialogs,
                                                   const DataPaths& paths);
// Writes the file, then remembers the mapping in mapping_cache.json.
void write_rows(ExportRun& run, Progress* progress);
TransformOutcome finish_transform(AppState& state, ExportRun&& run);

}  // namespace korvalen
