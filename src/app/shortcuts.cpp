// Shortcut keys: Ctrl+O, Ctrl+Shift+O, Ctrl+Shift+A, Ctrl+P, Ctrl+S, F1.
#include "app/shortcuts.hpp"

#include <imgui.h>

namespace korvalen::app {

namespace {

// Both modifiers are compared exactly, which keeps Ctrl+O apart from Ctrl+Shift+O.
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

KeyNames g_key_names = nullptr;

// The letter codes run without gaps from kKeyA, so 65 + 25 is the last one.
constexpr int kKeyZ = 90;

}  // namespace

void set_key_names(KeyNames names) {
    g_key_names = names;
}

bool letter_pressed(char letter, bool ctrl, bool shift) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl != ctrl || io.KeyShift != shift || io.KeyAlt) return false;
    // Tries each letter position and asks what it types: on a German layout the key with code 89
    // types "z", so it answers to 'z' and not to 'y'.
    for (int key = kKeyA; key <= kKeyZ; ++key) {
        if (!ImGui::IsKeyPressed(key, true)) continue;
        const char* name = g_key_names != nullptr ? g_key_names(key, 0) : nullptr;
        // Without a name the code gives the US letter: 90 - 65 + 'a' is 'z'. A name longer than
        // one byte, such as a non-ASCII letter in UTF-8, never matches, even if its first byte
        // did.
        const char typed = name != nullptr ? name[0] : static_cast<char>(key - kKeyA + 'a');
        if (typed == letter && (name == nullptr || name[1] == '\0')) return true;
    }
    return false;
}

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
