// The Synonyms window: the groups that widen matching, edited and saved to mapping_config.json.
#pragma once

#include <filesystem>

#include "core/model.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

// Drawn while state.show_synonyms is set; its close button clears it and drops what was not saved.
// Save writes `file` and matches the plain sources again.
void draw_synonyms_window(AppState& state, const std::filesystem::path& file, const Texts& texts);

}  // namespace korvalen::app
