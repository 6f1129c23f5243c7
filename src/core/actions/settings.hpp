// The Settings window's Save: the language and theme in use written to korvalen_config.json.
#pragma once

#include "core/data_paths.hpp"
#include "core/model.hpp"
#include "core/result.hpp"

namespace korvalen {

// Writes the state's language and theme to paths.config through a staged write, making the data
// folder first when it is missing. The status line is left alone: a failed write is told to no
// one, and the settings stay in effect for this run.
Result<void> save_settings(const AppState& state, const DataPaths& paths);

}  // namespace korvalen
