// The parts of the main window that the frame arranges but does not fill itself.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/column_popup.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

// `editable` is the frame's may_edit: false while long work runs, when nothing that would change
// the files or the mappings can be used.

// Template panel above the source panel.
void draw_input_area(AppState& state, Services& services, const Texts& texts, bool editable);
// One thing the user did in the mapping editor, for its caller to apply.
struct MappingEdit {
    enum class Kind : std::uint8_t { set_slot, add_slot, remove_slot, undo, redo, set_role };
    Kind kind = Kind::undo;
    std::size_t row = 0, slot = 0;
    Slot column = {};         // set_slot
    std::string header = {};  // set_role: the template column's
    ColumnRole role = {};     // set_role
};
// The mapping of sources[source], whose sheet's samples fit its headers; source is a valid index.
// Changes nothing: gives what the user did in this frame, in the order to apply it.
std::vector<MappingEdit> draw_mapping_editor(const AppState& state, std::size_t source, ColumnFind& find,
                                             const Texts& texts);
// Preview and Transform buttons, laid out in one row by the caller.
void draw_action_row(AppState& state, Services& services, const Texts& texts, bool editable);
// Grid of the preview snapshot with its caption.
// as_exported: the rows after the export's rules instead of the merged ones, switched by the
// check box beside the caption.
void draw_preview_grid(const PreviewData& preview, bool& as_exported, const Texts& texts);

// The status strip at the bottom of the main window, and its height; `flags` are the panels'.
float status_strip_height();
void draw_status_strip(const AppState& state, Services& services, const Texts& texts, ImGuiWindowFlags flags);

}  // namespace korvalen::app
