// Saving the synonym window's table and matching the sources again with it.
#pragma once

#include <cstddef>
#include <filesystem>

#include "core/model.hpp"

namespace korvalen {

// Saves the draft's groups to `file` through a staged write; before the first save of a run an
// existing file is kept as mapping_config.json.bak. On success the table is the one in use and the
// sources without a remembered or hand-made slot are matched again. Sets the draft's message and
// the status line; false when nothing was written.
bool save_synonyms(AppState& state, const std::filesystem::path& file);

// Matches again every source none of whose slots was remembered or chosen by hand; gives how many.
std::size_t rematch_plain_sources(AppState& state);

}  // namespace korvalen
