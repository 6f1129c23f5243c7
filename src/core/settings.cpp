// Reading and writing korvalen_config.json.
#include "core/settings.hpp"

#include <array>
#include <utility>

#include "core/files/file_util.hpp"
#include "core/json_file.hpp"

namespace korvalen {

namespace {

// Settings are stored as names, and these two tables translate both ways between enum values and
// text. Loading runs from JSON through parse_config to a Config, falling back to the defaults when
// either value is unusable; saving builds the text by hand and writes it atomically. Changing a
// name here makes existing files with the old one unreadable, while renumbering the enums does not
// affect them.
constexpr std::array<std::pair<Language, std::string_view>, 3> kLanguages = {
    {{Language::German, "German"}, {Language::English, "English"}, {Language::Russian, "Russian"}}};
constexpr std::array<std::pair<Theme, std::string_view>, 3> kThemes = {
    {{Theme::Light, "Light"}, {Theme::Dark, "Dark"}, {Theme::System, "System"}}};

template <class E, std::size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [v, name] : names)
        if (v == value) return name;
    // A value missing from the table gives an empty name, which saving would write and loading
    // would then reject, so each new enumerator needs a row.
    return {};
}

template <class E, std::size_t N>
std::optional<E> value_of(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view name) {
    for (const auto& [v, n] : names)
        if (n == name) return v;
    return std::nullopt;
}

std::optional<Language> language_of(const nlohmann::json& v) {
    // The type is checked first because get_ref throws on a value that is not a string.
    return v.is_string() ? language_from_name(v.get_ref<const std::string&>()) : std::nullopt;
}
std::optional<Theme> theme_of(const nlohmann::json& v) {
    return v.is_string() ? theme_from_name(v.get_ref<const std::string&>()) : std::nullopt;
}

// An object with both keys (others ignored), or an array of exactly the two values, language first.
std::optional<Config> parse_config(const nlohmann::json& root) {
    std::optional<Language> language;
    std::optional<Theme> theme;
    if (root.is_object()) {
        if (auto it = root.find("language"); it != root.end()) language = language_of(*it);
        if (auto it = root.find("theme"); it != root.end()) theme = theme_of(*it);
    } else if (root.is_array() && root.size() == 2) {
        // Order matters here: ["English", "Dark"] is read, while ["Dark", "English"] fails on both
        // lookups.
        language = language_of(root[0]);
        theme = theme_of(root[1]);
    }
    // One bad value discards both: ["English", "Blue"] gives none, and load_config then returns
    // German and System, not English.
    if (!language || !theme) return std::nullopt;
    return Config{*language, *theme};
}

}  // namespace

std::string_view language_name(Language language) { return name_of(kLanguages, language); }
std::string_view theme_name(Theme theme) { return name_of(kThemes, theme); }
std::optional<Language> language_from_name(std::string_view name) { return value_of(kLanguages, name); }
std::optional<Theme> theme_from_name(std::string_view name) { return value_of(kThemes, name); }

Config load_config(const std::filesystem::path& file) {
    if (Result<nlohmann::json> root = read_json_file(file))
        if (auto config = parse_config(*root)) return *config;
    return {};
}

std::string config_text(const Config& config) {
    // The names go in without JSON escaping, so the tables must hold no quotes, backslashes or
    // control characters.
    return "{\n  \"language\": \"" + std::string(language_name(config.language)) + "\",\n  \"theme\": \"" +
           std::string(theme_name(config.theme)) + "\"\n}";
}

Result<void> save_config(const Config& config, const std::filesystem::path& file) {
    return write_file_atomically(file, config_text(config));
}

}  // namespace korvalen
