// Keyboard shortcuts of the main window. The toolkit of this version has no shortcut
// support and no key names for letters, so the keys are read as the windowing layer
// (GLFW) numbers them in the toolkit's key-down table.
#pragma once

namespace korvalen::app {

enum class Shortcut { load_template, load_sources, preview, transform, guide };

// GLFW key codes.
inline constexpr int kKeyO = 79;
inline constexpr int kKeyP = 80;
inline constexpr int kKeyS = 83;
inline constexpr int kKeyF1 = 290;

// Whether the shortcut's keys went down in this frame (a held key fires once) with
// exactly its modifiers, while no drop-down or other popup is open. The caller acts on
// it only where its button would be enabled.
bool shortcut_pressed(Shortcut shortcut);

// Off while long work runs: every shortcut then does nothing. Set by the frame.
void enable_shortcuts(bool enabled);

}  // namespace korvalen::app
