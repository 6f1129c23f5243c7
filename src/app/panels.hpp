// The parts of the main window that the frame arranges but does not fill itself.
#pragma once

#include <cstddef>

#include "app/app.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

// `editable` is the frame's may_edit: false while long work runs, when nothing that would change
// the files or the mappings can be used.

// Template panel above the source panel.
void draw_input_area(AppState& state, Services& services, const Texts& texts, bool editable);
// The mapping of sources[source]; source is a valid index.
void draw_mapping_editor(AppState& state, std::size_t source, const Texts& texts);
// Preview and Transform buttons, laid out in one row by the caller.
void draw_action_row(AppState& state, Services& services, const Texts& texts, bool editable);
// Grid of the preview snapshot with its caption.
// as_exported: the rows after the export's rules instead of the merged ones, switched by the
// check box beside the caption.
void draw_preview_grid(const PreviewData& preview, bool& as_exported, const Texts& texts);

}  // namespace korvalen::app
