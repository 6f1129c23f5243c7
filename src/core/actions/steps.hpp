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

// Counts the remembered names a matching left out and, the first time in a run, says so after
// the status line's text.
inline void note_names_ignored(AppState& state, std::size_t ignored) {
    if (ignored == 0) return;
    state.remembered_names_ignored += ignored;
    if (state.told_names_ignored) return;
    state.told_names_ignored = true;
    const std::string note = fill(texts_for(state.language).remembered_names_ignored, {std::to_string(ignored)});
    state.status_message += state.status_message.empty() ? note : " " + note;
}

inline bool cancelled(const Progress* progress) { return progress && progress->cancelled(); }

inline ReadLimits limits_with(Progress* progress, HeaderChoice header = {}) {
    ReadLimits limits;
    limits.progress = progress;
    limits.header = header;
    return limits;
}

}  // namespace korvalen::actions_detail
