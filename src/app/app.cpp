// The creation step: settings, theme, fonts, state.
#include "app/app.hpp"

#include <imgui.h>

#include <algorithm>
#include <iterator>

#include "app/fonts.hpp"
#include "app/theme.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"

namespace korvalen::app {

namespace {

// The stock sizes times the scale; the colours of the current theme stay.
void scale_style(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGuiStyle scaled;
    std::copy(std::begin(style.Colors), std::end(style.Colors), std::begin(scaled.Colors));
    scaled.ScaleAllSizes(scale);
    style = scaled;
}

}  // namespace

void apply_display_scale(float scale) {
    scale_style(scale);
    install_fonts(*ImGui::GetIO().Fonts, default_font_files(), kExtraFontFile, scale);
}

bool between_frames() {
    return update_font_atlas();
}

AppState create_state(const DataPaths& paths, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    // Nothing about the windows is kept between runs, and nothing is written at exit.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    // Each file falls back to its default; only the synonyms' file is reported (below).
    const Config config = load_config(paths.config);
    const Language language = config.language;
    const Theme theme = config.theme;
    MappingConfig mapping_config = load_mapping_config(paths.mapping_config);
    MappingCache mapping_cache = load_mapping_cache(paths.mapping_cache);

    apply_theme(theme);
    reset_script_glyphs();
    apply_display_scale(scale);
    AppState state = make_app_state(language, theme, std::move(mapping_config), std::move(mapping_cache));
    // The user's own synonyms are lost for this run: say so where it is seen.
    if (std::string line = describe_config_problem(state.mapping_config.problem, texts_for(language));
        !line.empty()) {
        state.log_lines.push_back(line);
        state.status_message = std::move(line);
    }
    return state;
}

}  // namespace korvalen::app
