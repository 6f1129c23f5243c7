// The creation step: settings, theme, fonts, state.
#include "app/app.hpp"

#include <imgui.h>

#include "app/fonts.hpp"
#include "app/theme.hpp"

namespace korvalen::app {

AppState create_state() {
    ImGuiIO& io = ImGui::GetIO();
    // Nothing about the windows is kept between runs, and nothing is written at exit.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    // TODO: read korvalen_config.json once the settings loader exists; these are its defaults.
    const Language language = Language::German;
    const Theme theme = Theme::System;
    // TODO: load_mapping_config() (core/matching/matching.hpp) once it is implemented.
    MappingConfig mapping_config;
    // TODO: load_mapping_cache() (core/matching/cache.hpp) once it is implemented.
    MappingCache mapping_cache;

    apply_theme(theme);
    install_fonts(*io.Fonts, default_font_files(), kExtraFontFile);
    return make_app_state(language, theme, std::move(mapping_config), std::move(mapping_cache));
}

}  // namespace korvalen::app
