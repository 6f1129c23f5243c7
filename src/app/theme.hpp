// Turning a Theme into the toolkit's stock light or dark colours.
#pragma once

#include "core/state.hpp"

namespace korvalen::app {

// System keeps whichever of the two the style in use resembles.
void apply_theme(Theme theme);

// Whether the current style's window background is dark.
bool style_is_dark();

}  // namespace korvalen::app
