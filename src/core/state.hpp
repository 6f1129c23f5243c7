// AppState: everything the window shows and edits, and the records it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text_table.hpp"

namespace korvalen {

enum class Language : std::uint8_t { German, English, Russian };
enum class Theme : std::uint8_t { Light, Dark, System };

// One slot of a mapping entry: a 0-based source column index, or empty (not mapped).
using Slot = std::optional<std::size_t>;

struct MappingEntry {
    std::string target;                // template header text
    std::vector<Slot> source_columns;  // merge order; never empty
    friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

using ColumnMapping = std::vector<MappingEntry>;

// No slot of the entry holds a column: the template column is not mapped.
bool is_unmapped(const MappingEntry& entry);

struct TemplateWorkbook {
    std::optional<std::filesystem::path> path;
    std::vector<std::string> sheet_names;
    std::string sheet;
    std::vector<std::string> headers;
};

struct SourceWorkbook {
    std::filesystem::path path;
    std::vector<std::string> headers;  // after blank-header naming
    TextTable rows;                    // data rows, each as wide as headers
    ColumnMapping mapping;
    std::vector<std::string> sheet_names;
    std::string sheet;
};

// Key: group key compared exactly; value: members in tie-breaking order.
using SynonymTable = std::map<std::string, std::vector<std::string>>;

struct MappingConfig {
    SynonymTable mappings;
};

struct TemplateMapping {
    std::string template_name;
    std::vector<std::string> template_headers;
    std::string last_used;
    std::map<std::string, std::vector<std::string>> mappings;
    friend bool operator==(const TemplateMapping&, const TemplateMapping&) = default;
};

struct MappingCache {
    std::map<std::string, TemplateMapping> templates;
};

struct PreviewData {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string file_name;
    std::size_t total_rows = 0;
};

struct AppState {
    std::optional<std::size_t> selected_source;
    TemplateWorkbook template_;  // "template" is a C++ keyword
    std::vector<SourceWorkbook> sources;
    std::vector<std::string> log_lines;
    std::string status_message;
    std::optional<PreviewData> preview;
    MappingConfig mapping_config;
    MappingCache mapping_cache;
    Language language = Language::German;
    Theme theme = Theme::System;
    bool show_preview = false;
    bool show_settings = false;
    bool show_about = false;
    bool show_guide = false;
    Theme applied_theme = Theme::System;
};

// Builds the state from what start-up read; every other field keeps its start value.
AppState make_app_state(Language language, Theme theme, MappingConfig mapping_config,
                        MappingCache mapping_cache);

// Last component of a path as text, invalid UTF-8 replaced (empty if there is none).
std::string display_file_name(const std::filesystem::path& path);
// Last component when it is valid UTF-8, else the given fallback ("Unknown").
std::string file_name_or(const std::filesystem::path& path, std::string_view fallback);

}  // namespace korvalen
