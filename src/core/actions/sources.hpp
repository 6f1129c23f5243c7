// Loading, adding and removing source files, and switching their sheets or header rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/progress.hpp"
#include "core/result.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

// Replaces the source list with the files that can be read, in order, each at its first sheet
// (or at `sheet` when given), each mapped from what is remembered for the template. Gives the
// failure entries, each "❌ Error: name (reason)". When every file fails, only the status line
// changes. `text` is read into every CSV or TSV file; without it, a text file whose name has a
// remembered choice is read with that choice when the header row it gives is a supplier layout
// remembered for the template, else as detected.
std::vector<std::string> load_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& sheet = std::nullopt,
                                      Progress* progress = nullptr, HeaderChoice header = {},
                                      const TextChoice& text = {});
// The same, appending to the list: the log and the selection stay (none selected: the first added).
std::vector<std::string> add_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                     Progress* progress = nullptr);
// Drops sources[index]; the selection stays on its file, or moves to the row now in its place.
// False for a position past the end.
bool remove_source(AppState& state, std::size_t index);
// Shows `sheet` of sources[index] and re-reads it; false when it could not be read. The mapping
// the sheet had earlier in this run comes back, else an identical header row keeps the mapping,
// else it is mapped as a loaded source is. A position past the end of the list does nothing.
bool switch_source_sheet(AppState& state, std::size_t index, const std::string& sheet,
                         Progress* progress = nullptr);
// Reads sources[index] again with its header in `sheet_row` (0-based), its mapping as after a
// sheet switch; false when it could not be read.
bool set_source_header_row(AppState& state, std::size_t index, std::uint32_t sheet_row,
                           Progress* progress = nullptr);
// Reads the text file sources[index] again with `choice` over what its bytes give, its header row
// found afresh, its mapping as after a sheet switch; once read, the choice is remembered by the
// file's name (mapping_cache.json keeps it from the next export on). False when it could not be
// read, or for a workbook that is no text file.
bool set_source_text(AppState& state, std::size_t index, const TextChoice& choice,
                     Progress* progress = nullptr);

// The delimiters a text file can be split by, in the order the window offers them.
inline constexpr char kTextDelimiters[] = {';', ',', '\t', '|'};

// A source load: every file in order.
// What a source read on the worker is matched with: copies of the template's headers, the
// synonyms and the template's remembered entry (when it has one), as they were when the work began.
struct SourceMatching {
    std::vector<std::string> template_headers;
    SynonymTable synonyms;
    std::optional<TemplateMapping> remembered;
};
struct SourcesRead {
    std::vector<std::filesystem::path> paths;
    std::optional<std::string> sheet;
    HeaderChoice header;
    TextChoice text;  // given for every file
    // Per path: the choice remembered for its name, tried first.
    std::vector<std::optional<TextChoice>> remembered_text;
    Language language = Language::German;
    // Each source is matched on the worker right after it is read (headers can be long).
    SourceMatching matching;
    bool append = false;  // "Add Source...": the list grows instead of being replaced
    // Found by the work, one per path: the source with its mapping, or why it failed.
    std::vector<ReadResult<SourceWorkbook>> files;
    std::size_t names_ignored = 0;  // by the matching of all files
    bool cancelled = false;
    // The sources the load replaced: freed with the record, which the window does off its thread.
    std::vector<SourceWorkbook> replaced;
};
SourcesRead plan_load_sources(const AppState& state, std::span<const std::filesystem::path> paths,
                              const std::optional<std::string>& sheet = std::nullopt);
void read_sources(SourcesRead& read, Progress* progress);
std::vector<std::string> apply_sources_read(AppState& state, SourcesRead&& read);

// A source sheet switch.
struct SourceSheetRead {
    std::size_t index = 0;
    std::string sheet;
    HeaderChoice header;
    TextChoice text;             // the source's choice, or the one being made
    bool remember_text = false;  // made by the user now: remembered once read
    std::filesystem::path path;
    Language language = Language::German;
    SourceMatching matching;                // on the worker, after the read
    std::optional<ReadResult<SheetData>> data;  // found by the work; holds the replaced rows after the apply
    MatchedMapping matched;                 // found by the work for the read headers
    ColumnSamples samples;                  // of the sheet read
    bool cancelled = false;
};
// Nothing for a position past the end of the list.
std::optional<SourceSheetRead> plan_switch_source_sheet(const AppState& state, std::size_t index,
                                                        const std::string& sheet);
std::optional<SourceSheetRead> plan_set_source_header_row(const AppState& state, std::size_t index,
                                                          std::uint32_t sheet_row);
// Nothing for a position past the end of the list or a source that is no text file.
std::optional<SourceSheetRead> plan_set_source_text(const AppState& state, std::size_t index,
                                                    const TextChoice& choice);
void read_sheet_switch(SourceSheetRead& read, Progress* progress);
bool apply_source_sheet_read(AppState& state, SourceSheetRead&& read);

}  // namespace korvalen
