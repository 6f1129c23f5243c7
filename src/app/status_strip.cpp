// The strip pinned to the bottom of the main window: the status line, and after an export the
// written file's name, which opens the folder that holds it.
#include <imgui.h>

#include "app/panels.hpp"
#include "app/ui.hpp"
#include "core/files/file_util.hpp"

namespace korvalen::app {

float status_strip_height() {
    return ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().WindowPadding.y;
}

void draw_status_strip(const AppState& state, Services& services, const Texts& t, ImGuiWindowFlags flags) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    const float height = status_strip_height();
    ImGui::SetNextWindowPos(ImVec2(view->WorkPos.x, view->WorkPos.y + view->WorkSize.y - height));
    ImGui::SetNextWindowSize(ImVec2(view->WorkSize.x, height));
    ImGui::Begin("status_strip", nullptr,
                 flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (!state.status_message.empty()) {
        ui::text(state.status_message);
        // A line too long for the strip is cut by its edge; the whole of it shows on hover.
        if (ImGui::GetItemRectMax().x > ImGui::GetWindowPos().x + ImGui::GetWindowWidth())
            ui::hover_text(state.status_message);
    }
    // Only while the status line still tells of that export.
    const std::optional<ExportedFile>& file = state.exported_file;
    if (file && file->status == state.status_message) {
        ImGui::SameLine();
        // A folder the system cannot show is ignored.
        if (ui::link("📂 " + display_file_name(file->path), "exported_file"))
            (void)services.links.open_folder(file->path.parent_path());
        ui::hover_text(path_to_utf8(file->path) + "\n" + std::string(t.open_folder_hint));
    }
    ImGui::End();
}

}  // namespace korvalen::app
