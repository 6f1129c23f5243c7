// The persisted settings (language and theme) in korvalen_config.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/settings_types.hpp"

namespace korvalen {

struct Config {
    Language language = Language::German;
    Theme theme = Theme::System;
    friend bool operator==(const Config&, const Config&) = default;
};

std::string_view language_name(Language language);
std::string_view theme_name(Theme theme);
// Exact, case-sensitive names only.
std::optional<Language> language_from_name(std::string_view name);
std::optional<Theme> theme_from_name(std::string_view name);

// The default Config whenever the file is missing or anything in it is unusable; silent.
Config load_config(const std::filesystem::path& file);
// Four lines, two-space indentation, no line break after the closing brace.
std::string config_text(const Config& config);
Result<void> save_config(const Config& config, const std::filesystem::path& file);

}  // namespace korvalen
