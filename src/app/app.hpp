// What the windowing layer calls: the creation step once, then one frame at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/column_popup.hpp"
#include "app/synonyms_window.hpp"
#include "core/data_paths.hpp"
#include "core/jobs.hpp"
#include "core/model.hpp"
#include "core/ports.hpp"

namespace korvalen::app {

// Files dropped onto the window since the last frame, and where the pointer was then.
struct DroppedFiles {
    std::vector<std::filesystem::path> paths;
    float x = 0.0f, y = 0.0f;
    bool shift = false;  // held: the files are added to the sources instead of replacing them
};

// What the small windows and popups keep between frames that is not the model's: the caller of
// the frames holds it and the frame hands each its own part.
struct WindowState {
    ColumnFind column_find;  // the open slot popup's
    SynonymsWindow synonyms;
};

// The outside world the window's actions reach.
struct Services {
    FileDialogs& dialogs;
    LinkOpener& links;
    const DataPaths& paths;
    std::optional<DroppedFiles> dropped = std::nullopt;  // taken by the next frame
    // Loads and exports run here, one at a time, while the frames go on; destroyed (cancelled
    // and joined) before the AppState its results go to.
    Jobs jobs = {};
    double busy_since = 0.0;  // the toolkit's time when the running work began
    // A popup or a text field held the keyboard at the end of the last frame: Escape is its.
    bool keyboard_taken = false;
    // Files a second start handed over, waiting for the work under way to end.
    std::vector<std::vector<std::filesystem::path>> handed = {};
    bool exporting = false;        // the work under way is an export
    bool close_asked = false;      // the user is being asked whether to cancel it and close
    bool close_confirmed = false;  // and has said yes
    WindowState windows = {};
};

// Needs a current ImGui context and runs before the first frame: reads the three data
// files, applies the theme and leaves the font atlas built. `scale` is the display's pixels per
// point (the monitor's content scale).
AppState create_state(const DataPaths& paths, float scale = 1.0f);

// Fonts and the style's sizes for another display scale: the window moved to another monitor.
// The font texture must be made again afterwards.
void apply_display_scale(float scale);

// Draws the whole main window from the state and applies what the user did in it.
void frame(AppState& state, Services& services);
// Between two frames: takes the letters of other scripts that the frames' texts asked for into the
// font atlas. True when the atlas was built anew: the renderer must take its texture again.
bool between_frames();

}  // namespace korvalen::app
