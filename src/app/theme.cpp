// Stock colours, made opaque: the program defines none of its own.
#include "app/theme.hpp"

#include <imgui.h>

namespace korvalen::app {

namespace {

// The stock dark windows and both themes' popups let the text behind them show through.
void make_opaque() {
    ImVec4* colors = ImGui::GetStyle().Colors;
    colors[ImGuiCol_WindowBg].w = 1.0f;
    colors[ImGuiCol_PopupBg].w = 1.0f;
}

}  // namespace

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
    make_opaque();
}

void apply_desktop_look(std::optional<bool> prefers_dark) {
    if (prefers_dark.value_or(false))
        ImGui::StyleColorsDark();
    else
        ImGui::StyleColorsLight();
    make_opaque();
}

}  // namespace korvalen::app
