// Turning a Theme into the toolkit's stock light or dark colours.
#pragma once

#include <optional>

#include "core/model.hpp"

namespace korvalen::app {

// System keeps whichever of the two the style in use resembles.
void apply_theme(Theme theme);

// The look before the settings are applied, which System then keeps: the desktop's
// light/dark choice, light when the desktop does not say (the toolkit itself starts dark).
void apply_desktop_look(std::optional<bool> prefers_dark);

// Whether the current style's window background is dark.
bool style_is_dark();

}  // namespace korvalen::app
