// What the windowing layer calls: the creation step once, then one frame at a time.
#pragma once

#include "core/ports.hpp"
#include "core/state.hpp"

namespace korvalen::app {

// The outside world the window's actions reach.
struct Services {
    FileDialogs& dialogs;
};

// Needs a current ImGui context and runs before the first frame: reads the settings,
// applies the theme and leaves the font atlas built. `scale` is the display's pixels per
// point (the monitor's content scale).
AppState create_state(float scale = 1.0f);

// Fonts and the style's sizes for another display scale: the window moved to another monitor.
// The font texture must be made again afterwards.
void apply_display_scale(float scale);

// Draws the whole main window from the state and applies what the user did in it.
void frame(AppState& state, Services& services);

}  // namespace korvalen::app
