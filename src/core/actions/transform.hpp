// The Transform button: checks, rows, the save dialog, the writer, the log, the remembered mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data_paths.hpp"
#include "core/export/export.hpp"
#include "core/matching/cache.hpp"
#include "core/model.hpp"
#include "core/ports.hpp"
#include "core/progress.hpp"
#include "core/result.hpp"

namespace korvalen {

// Refuses a destination that is the template or a source file of the run (also through a link),
// which the export would otherwise replace.
Result<void> check_destination(const std::filesystem::path& destination, const AppState& state);

enum class TransformOutcome : std::uint8_t { cancelled, failed, written };

// The Transform button: checks, every source's rows, the save dialog, the writer, the log,
// and after a written file the remembered mapping in paths.mapping_cache. A run refused by
// its checks counts as failed.
TransformOutcome run_transform(AppState& state, FileDialogs& dialogs, const DataPaths& paths,
                               Progress* progress = nullptr);

// A transform run: rows on the worker, the save dialog on the window's thread, the writing on
// the worker, the outcome on the window's thread.
struct ExportRun {
    // Planned: the sources are read in place, so nothing may change state.sources until the
    // run ends (the window disables everything that would).
    std::span<const SourceWorkbook> sources;
    std::vector<std::string> headers;
    std::vector<ColumnRole> roles;  // one per template column
    Language language = Language::German;
    std::size_t unmapped = 0;  // unmapped columns, counted once per source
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
    std::optional<std::filesystem::path> template_path;
    ColumnRules column_rules;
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
