// Loads and exports started from the window run on the worker of Services::jobs; their results
// are applied by a later frame. Meanwhile the action row shows their progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/start_files.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

// Work shorter than this shows no progress bar at all.
inline constexpr double kProgressDelay = 0.25;

void start_load_template(AppState& state, Services& services, const std::filesystem::path& path);
void start_switch_template_sheet(AppState& state, Services& services, const std::string& sheet);
// The loaded template's sheet read again with its header in sheet_row (0-based).
void start_set_template_header_row(AppState& state, Services& services, std::uint32_t sheet_row);
void start_load_sources(AppState& state, Services& services, std::vector<std::filesystem::path> paths);
// "Add Source...": appended to the list.
void start_add_sources(AppState& state, Services& services, std::vector<std::filesystem::path> paths);
void start_set_source_header_row(AppState& state, Services& services, std::size_t index, std::uint32_t sheet_row);
// Each (position, sheet) in turn.
void start_switch_source_sheets(AppState& state, Services& services,
                                std::vector<std::pair<std::size_t, std::string>> switches);
void start_transform(AppState& state, Services& services);
// The command line's files as load_start_files loads them, as work: the sources, then the template.
// `append`: the sources are added to the list, as files handed over by a second start are.
void start_opening_files(AppState& state, Services& services, StartFiles files, bool append = false);
// The oldest arguments a second start handed over, opened once no work runs; false when none
// waited or they named no file.
bool open_handed_files(AppState& state, Services& services);

// Whether the user may change the files or the mappings now: not while work runs (nor while its
// result waits to be applied). The frame asks once and passes the answer down.
inline bool may_edit(const Services& services) { return !services.jobs.busy(); }

// Whether the window may close now, `requested` saying that its close button was pressed: not
// while an export runs, when the user is asked first (a load is simply cancelled).
bool may_close(Services& services, bool requested);
// That question, while it is asked.
void draw_close_question(Services& services, const Texts& texts);

// Whether the progress bar stands in place of the action row now.
bool progress_shown(const Services& services);
// The bar and its Cancel button, as one row.
void draw_progress_row(Services& services, const Texts& texts);

}  // namespace korvalen::app
