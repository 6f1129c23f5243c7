// Keyboard shortcuts of the main window. The toolkit of this version has no shortcut
// support and no key names for letters, so the keys are read as the windowing layer
// (GLFW) numbers them in the toolkit's key-down table.
#pragma once

namespace korvalen::app {

enum class Shortcut { load_template, load_sources, preview, transform, guide, add_sources };

// GLFW key codes.
inline constexpr int kKeyA = 65;
inline constexpr int kKeyO = 79;
inline constexpr int kKeyP = 80;
inline constexpr int kKeyS = 83;
inline constexpr int kKeyF1 = 290;

// Whether the shortcut's keys went down in this frame (a held key fires once) with
// exactly its modifiers, while no drop-down or other popup is open. Never while the user may
// not edit (the frame's may_edit): long work runs. The caller acts on it only where its button
// would be enabled.
bool shortcut_pressed(Shortcut shortcut, bool editable);

// What a key types, as glfwGetKeyName tells it for a GLFW key code (the scan code is not used).
// Unset, the letter keys type what the US layout prints on them.
using KeyNames = const char* (*)(int key, int scancode);
void set_key_names(KeyNames names);
// Whether the key that types `letter` (a lower-case ASCII letter) went down in this frame, or
// repeats, with exactly these modifiers. Going by the character keeps Ctrl+Z where the user's
// keyboard has Z.
bool letter_pressed(char letter, bool ctrl, bool shift);

}  // namespace korvalen::app
