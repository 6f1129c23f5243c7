// The creation step: settings, theme, fonts, state.
#include "app/app.hpp"

#include <imgui.h>

#include "app/fonts.hpp"
#include "app/theme.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/settings.hpp"

namespace korvalen::app {

AppState create_state(const DataPaths& paths) {
    ImGuiIO& io = ImGui::GetIO();
    // Nothing about the windows is kept between runs, and nothing is written at exit.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    // Each file falls back to its default silently.
    const Config config = load_config(paths.config);
    const Language language = config.language;
    const Theme theme = config.theme;
    MappingConfig mapping_config = load_mapping_config(paths.mapping_config);
    MappingCache mapping_cache = load_mapping_cache(paths.mapping_cache);

    apply_theme(theme);
    install_fonts(*io.Fonts, default_font_files(), kExtraFontFile);
    return make_app_state(language, theme, std::move(mapping_config), std::move(mapping_cache));
}

}  // namespace korvalen::app
