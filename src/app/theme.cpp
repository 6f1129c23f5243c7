// Stock colours only: the program defines none of its own.
#include "app/theme.hpp"

#include <imgui.h>

namespace korvalen::app {

bool style_is_dark() {
    const ImVec4& bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return 0.2126f * bg.x + 0.7152f * bg.y + 0.0722f * bg.z < 0.5f;
}

void apply_theme(Theme theme) {
    const bool dark = theme == Theme::Dark || (theme == Theme::System && style_is_dark());
    if (dark)
        ImGui::StyleColorsDark();
    else
        ImGui::StyleColorsLight();
}

void apply_desktop_look(std::optional<bool> prefers_dark) {
    if (prefers_dark.value_or(false))
        ImGui::StyleColorsDark();
    else
        ImGui::StyleColorsLight();
}

}  // namespace korvalen::app
