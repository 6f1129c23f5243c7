// Loading the template, switching its sheet or header row, and the roles of its columns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/matching/cache.hpp"
#include "core/model.hpp"
#include "core/progress.hpp"
#include "core/result.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

// Reads the template's sheet list and the header row of the first sheet (or of `sheet` when
// given), then rebuilds every source's mapping. True when the header row was read and the
// template replaced.
bool load_template(AppState& state, const std::filesystem::path& path,
                   const std::optional<std::string>& sheet = std::nullopt, Progress* progress = nullptr,
                   HeaderChoice header = {});
// Shows `sheet` of the loaded template and re-reads its header row; true when it was read.
bool switch_template_sheet(AppState& state, const std::string& sheet, Progress* progress = nullptr);
// Reads the loaded template's sheet again with its header in `sheet_row` (0-based); the mapping
// follows as after a sheet switch. True when it was read.
bool set_template_header_row(AppState& state, std::uint32_t sheet_row, Progress* progress = nullptr);

// Gives the loaded template's column of this header the role for the export; a role equal to what
// the column's name gives is no rule of the user's. Kept until another template is loaded and
// remembered with the template's mapping at the next export.
void set_column_role(AppState& state, const std::string& header, ColumnRole role);
// The roles the export gives the loaded template's columns, in its order.
std::vector<ColumnRole> template_roles(const AppState& state);

// A template load or a template sheet switch.
struct TemplateRead {
    std::filesystem::path path;
    std::optional<std::string> sheet;  // else the first of the list
    bool list_sheets = true;           // false: a sheet switch of the loaded template
    HeaderChoice header;
    Language language = Language::German;
    // Every source is matched on the worker against the headers read. The sources and the cache
    // are read in place, as an export reads its sources: nothing changes them until the apply.
    std::span<const SourceWorkbook> sources;
    const MappingCache* cache = nullptr;
    SynonymTable synonyms;
    // Found by the work:
    std::optional<ReadResult<std::vector<std::string>>> names;  // when listed
    std::optional<ReadResult<SheetData>> headers;               // when a sheet was read
    std::vector<MatchedMapping> matched;                    // one per source, once the headers are read
    bool remembered = false;                                // the template's header row was in the cache
    bool cancelled = false;
};
TemplateRead plan_load_template(const AppState& state, const std::filesystem::path& path,
                                const std::optional<std::string>& sheet = std::nullopt);
// Nothing when no template is loaded.
std::optional<TemplateRead> plan_switch_template_sheet(const AppState& state, const std::string& sheet);
std::optional<TemplateRead> plan_set_template_header_row(const AppState& state, std::uint32_t sheet_row);
void read_template(TemplateRead& read, Progress* progress);
bool apply_template_read(AppState& state, TemplateRead&& read);

}  // namespace korvalen
