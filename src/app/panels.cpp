// Contents of the panels that arrive with the file loading, mapping and export work.
// Until then they draw nothing; the frame already gives each its place.
#include "app/panels.hpp"

namespace korvalen::app {

void draw_mapping_editor(AppState&, std::size_t, const Texts&) {}

void draw_action_row(AppState&, Services&, const Texts&) {}

void draw_preview_grid(const PreviewData&, const Texts&) {}

}  // namespace korvalen::app
