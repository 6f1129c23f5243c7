// What the windowing layer calls: the creation step once, then one frame at a time.
#pragma once

#include "core/ports.hpp"
#include "core/state.hpp"

namespace korvalen::app {

// The outside world the window's actions reach.
struct Services {
    FileDialogs& dialogs;
    LinkOpener& links;
};

// Needs a current ImGui context and runs before the first frame: reads the settings,
// applies the theme and leaves the font atlas built.
AppState create_state();

// Draws the whole main window from the state and applies what the user did in it.
void frame(AppState& state, Services& services);

}  // namespace korvalen::app
