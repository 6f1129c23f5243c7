// What the actions share: the status line's error form and reading with progress.
#pragma once

#include <string>
#include <string_view>

#include "core/model.hpp"
#include "core/progress.hpp"
#include "core/texts.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen::actions_detail {

inline std::string error_line(const AppState& state, std::string_view text) {
    return std::string(texts_for(state.language).error_prefix) + " " + std::string(text);
}

inline bool cancelled(const Progress* progress) { return progress && progress->cancelled(); }

inline ReadLimits limits_with(Progress* progress, HeaderChoice header = {}) {
    ReadLimits limits;
    limits.progress = progress;
    limits.header = header;
    return limits;
}

}  // namespace korvalen::actions_detail
