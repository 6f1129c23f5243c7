// What every action family shares: the open dialogs' filters and a file's progress step.
// Every action is a plain function over AppState; every outcome a user should see lands in
// state.status_message, and return values are for callers that decide something (an exit status).
// Every action with reading or writing in it takes an optional Progress, which is told how far
// the work has come and through which it can be cancelled; a cancelled action changes nothing but
// the status line (load_cancelled, export_cancelled). Actions that read or write come also in
// steps, so that the work can run on a worker thread while the window goes on drawing: plan_* on
// the window's thread copies what the work needs, the work function runs on any thread over the
// record alone, apply_* on the window's thread changes AppState; the plain action is these steps
// in a row.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/ports.hpp"
#include "core/progress.hpp"

namespace korvalen {

// The open dialogs' filters: every file the program reads first, then "Excel" and "CSV/TSV".
const std::vector<FileFilter>& workbook_filters();

// "Reading price_list.xlsx (2 of 10)": the progress step of the i-th of n files, over its share
// of the bar; `text` is filled with the file's name, i + 1 and n. Nothing without progress.
void begin_file(Progress* progress, std::string_view text, const std::filesystem::path& path, std::size_t i,
                std::size_t n);

}  // namespace korvalen
