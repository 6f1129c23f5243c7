// Shortcut keys: Ctrl+O, Ctrl+Shift+O, Ctrl+Shift+A, Ctrl+P, Ctrl+S, F1.
#include "app/shortcuts.hpp"

#include <imgui.h>

namespace korvalen::app {

namespace {

struct Chord {
    int key;
    bool ctrl, shift;
};

Chord chord_of(Shortcut shortcut) {
    switch (shortcut) {
        case Shortcut::load_template:
            return {kKeyO, true, false};
        case Shortcut::load_sources:
            return {kKeyO, true, true};
        case Shortcut::preview:
            return {kKeyP, true, false};
        case Shortcut::transform:
            return {kKeyS, true, false};
        case Shortcut::add_sources:
            return {kKeyA, true, true};
        case Shortcut::guide:
            break;
    }
    return {kKeyF1, false, false};
}

}  // namespace

bool shortcut_pressed(Shortcut shortcut, bool editable) {
    if (!editable) return false;
    const ImGuiIO& io = ImGui::GetIO();
    // Keys typed into an open drop-down belong to it.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) return false;
    const Chord chord = chord_of(shortcut);
    return io.KeyCtrl == chord.ctrl && io.KeyShift == chord.shift && !io.KeyAlt &&
           ImGui::IsKeyPressed(chord.key, false);
}

}  // namespace korvalen::app
