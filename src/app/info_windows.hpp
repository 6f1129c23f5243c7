// The Settings, About and Guide windows. Each is drawn only while its flag is set,
// and clears the flag itself (close button, Save, OK).
#pragma once

#include <filesystem>
#include <string_view>

#include "core/ports.hpp"
#include "core/settings_types.hpp"
#include "core/texts.hpp"
#include "core/version.hpp"

namespace korvalen::app {

// Fixed lines of the About window, the same in every language.
inline constexpr std::string_view kVersionLine = "Version: " KORVALEN_VERSION;
inline constexpr std::string_view kAuthor = "Korvalen Matching authors";
inline constexpr std::string_view kDonationUrl = "https://www.paypal.com/donate";

// Language and theme take effect in the next frame; Save closes the window and returns true, for
// the caller to write the choice.
bool draw_settings_window(bool* open, Language& language, Theme& theme, const Texts& texts);

// Centred over the main window and not movable; shows the folder of the data files.
void draw_about_window(bool* open, const Texts& texts, LinkOpener& links,
                       const std::filesystem::path& data_folder);

// The guide of `language`, chosen afresh in every frame.
void draw_guide_window(bool* open, Language language, const Texts& texts);

}  // namespace korvalen::app
