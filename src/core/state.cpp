// Construction of AppState and the display name of a file.
#include "core/state.hpp"

#include <algorithm>

#include "core/file_util.hpp"
#include "core/unicode.hpp"

namespace korvalen {

AppState make_app_state(Language language, Theme theme, MappingConfig mapping_config,
                        MappingCache mapping_cache) {
    AppState s;
    s.language = language;
    s.theme = theme;
    s.applied_theme = theme;
    s.mapping_config = std::move(mapping_config);
    s.mapping_cache = std::move(mapping_cache);
    return s;
}

bool is_unmapped(const MappingEntry& entry) {
    return std::ranges::none_of(entry.source_columns, [](const Slot& s) { return s.has_value(); });
}

namespace {
std::string raw_file_name(const std::filesystem::path& path) {
    return path_to_utf8(path.filename());
}
}  // namespace

std::string display_file_name(const std::filesystem::path& path) {
    return sanitize_utf8(raw_file_name(path));
}

std::string file_name_or(const std::filesystem::path& path, std::string_view fallback) {
    std::string name = raw_file_name(path);
    if (name.empty() || !is_valid_utf8(name)) return std::string(fallback);
    return name;
}

}  // namespace korvalen
