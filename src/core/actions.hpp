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
#include <vector>

#include "core/data_paths.hpp"
#include "core/ports.hpp"
#include "core/state.hpp"

namespace korvalen {

// The open dialogs' one filter: "Excel", for xlsx and xls.
const std::vector<FileFilter>& workbook_filters();

// Reads the template's sheet list and the header row of the first sheet (or of `sheet` when
// given), then rebuilds every source's mapping. True when the header row was read and the
// template replaced.
bool load_template(AppState& state, const std::filesystem::path& path,
                   const std::optional<std::string>& sheet = std::nullopt);
// Shows `sheet` of the loaded template and re-reads its header row; true when it was read.
bool switch_template_sheet(AppState& state, const std::string& sheet);

// Replaces the source list with the files that can be read, in order, each at its first sheet
// (or at `sheet` when given). Gives the failure entries, each "❌ Error: name (reason)".
std::vector<std::string> load_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& sheet = std::nullopt);
// Shows `sheet` of sources[index] and re-reads it; false when it could not be read.
// A position past the end of the list does nothing.
bool switch_source_sheet(AppState& state, std::size_t index, const std::string& sheet);

enum class TransformOutcome : std::uint8_t { cancelled, failed, written };

// The Transform button: checks, every source's rows, the save dialog, the writer, the log,
// and after a written file the remembered mapping in paths.mapping_cache. A run refused by
// its checks counts as failed.
TransformOutcome run_transform(AppState& state, FileDialogs& dialogs, const DataPaths& paths);

}  // namespace korvalen
