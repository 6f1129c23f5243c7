// The preview: a snapshot of what the mapping makes of the selected source's first rows.
#pragma once

#include <cstddef>

#include "core/state.hpp"

namespace korvalen {

inline constexpr std::size_t kPreviewRows = 10;

// What the Preview button does. Refusals go to the status line and keep the old snapshot.
void build_preview(AppState& state);

}  // namespace korvalen
