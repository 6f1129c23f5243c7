// The Synonyms window: the groups that widen matching, edited and saved to mapping_config.json.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/model.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

// What the window keeps between frames, held by its caller: the field just added, which takes the
// keys and is scrolled into view in the next frame.
struct SynonymsWindow {
    struct Field {
        std::size_t group = 0;
        std::optional<std::size_t> member;  // none: the group's name
    };
    std::optional<Field> new_field;
};

// Drawn while state.show_synonyms is set; its close button clears it and drops what was not saved.
// Save writes `file` and matches the plain sources again.
void draw_synonyms_window(AppState& state, SynonymsWindow& window, const std::filesystem::path& file,
                          const Texts& texts);

}  // namespace korvalen::app
