// The Preview button.
#pragma once

#include <cstddef>

#include "core/model.hpp"

namespace korvalen {

inline constexpr std::size_t kPreviewRows = 10;

// The Preview button: a snapshot of what the mapping makes of the selected source's first rows.
// Refusals go to the status line and keep the old snapshot.
void build_preview(AppState& state);

}  // namespace korvalen
