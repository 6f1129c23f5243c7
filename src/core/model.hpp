// The records of the program's model: AppState, everything the window shows and edits, and the
// records it holds. The functions that build and change them live with their subjects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/column_samples.hpp"
#include "core/settings_types.hpp"
#include "core/text_table.hpp"
#include "core/workbook/sheet_layout.hpp"

namespace korvalen {

// One slot of a mapping entry: a 0-based source column index, or empty (not mapped).
using Slot = std::optional<std::size_t>;

struct MappingEntry {
    std::string target;                // template header text
    std::vector<Slot> source_columns;  // merge order; never empty
    friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

using ColumnMapping = std::vector<MappingEntry>;

// Where a slot's content came from, so the editor can tell the user why a column is there.
enum class SlotOrigin : std::uint8_t {
    Unknown,     // nothing recorded (a mapping built elsewhere)
    Matched,     // automatic matching found a column
    NoMatch,     // automatic matching found nothing above the threshold
    Remembered,  // the remembered mapping of this template named the column
    ByHand,      // set or added in the mapping editor
};
enum class MatchPass : std::uint8_t { Direct, Synonym };
enum class MatchKind : std::uint8_t { Equal, Contained, Similar };

struct SlotReason {
    SlotOrigin origin = SlotOrigin::Unknown;
    // The rest only for Matched.
    MatchPass pass = MatchPass::Direct;
    MatchKind kind = MatchKind::Equal;
    double score = 0.0;     // the winning similarity
    std::string synonym;    // the group member that matched (synonym pass)
    std::string group;      // the group's key (synonym pass)
    bool doubtful = false;  // by similarity, or containment of a very short text: worth a look
    friend bool operator==(const SlotReason&, const SlotReason&) = default;
};

// Shaped like a ColumnMapping: one reason per slot. Kept beside the mapping, never saved.
using MappingReasons = std::vector<std::vector<SlotReason>>;

// One edit of one mapping row by hand: the row before and after it, with its reasons.
struct RowEdit {
    std::size_t row = 0;
    MappingEntry before, after;
    std::vector<SlotReason> reasons_before, reasons_after;
};
// Undo goes back through `done`; redo takes from `undone`, which a new edit empties.
struct MappingHistory {
    std::vector<RowEdit> done, undone;
    void clear() {
        done.clear();
        undone.clear();
    }
};

struct TemplateWorkbook {
    std::optional<std::filesystem::path> path;
    std::vector<std::string> sheet_names;
    std::string sheet;
    std::vector<std::string> headers;
    std::uint32_t header_row = 0;    // the header's sheet row, 0-based
    std::optional<TextFormat> text;  // a CSV or TSV file's encoding and delimiter
};

// A sheet's mapping as the user left it, kept while the template stays, so that switching back
// to the sheet brings it back.
struct SheetMapping {
    std::vector<std::string> headers;
    ColumnMapping mapping;
    MappingReasons match_reasons;
};

// What matching proposes for one header row: the mapping and why each slot holds what it holds.
struct MatchedMapping {
    ColumnMapping mapping;
    MappingReasons reasons;
    // Remembered names left out because the columns had as many slots as the source has columns.
    std::size_t names_ignored = 0;
};

// A header row and its mapping onto the template: one for every sheet of a source that has it.
struct SourceLayoutMapping {
    std::vector<std::string> headers;  // after blank-header naming
    ColumnMapping mapping;
    MappingReasons match_reasons;  // why each slot of `mapping` holds what it holds
    MappingHistory history;        // the edits by hand since the mapping was last built
};

// A new mapping for the layout: the edits of the one it replaces go with it.
inline void set_mapping(SourceLayoutMapping& layout, MatchedMapping matched) {
    layout.mapping = std::move(matched.mapping);
    layout.match_reasons = std::move(matched.reasons);
    layout.history.clear();
}

// One sheet of a source as read, naming the layout its header row has.
struct SourceSheet {
    std::string name;
    TextTable rows;                  // data rows, each as wide as the layout's headers
    std::uint32_t header_row = 0;    // the header's sheet row, 0-based
    std::uint32_t first_column = 0;  // the sheet column of headers[0], 0-based: A is 0
    std::optional<TextFormat> text;  // a CSV or TSV file's encoding and delimiter
    ColumnSamples samples;           // made from `rows` by the load; empty when built elsewhere
    std::size_t layout = 0;          // in the source's `layouts`
    // The row as the spreadsheet program numbers it (from 1) for data row r: the data rows follow
    // the header row one by one.
    std::uint64_t row_number(std::size_t r) const { return std::uint64_t{header_row} + 2 + r; }
};

// A loaded source file. Today it holds one sheet, the one shown, and its one layout.
struct SourceWorkbook {
    std::filesystem::path path;
    std::vector<std::string> sheet_names;
    std::vector<SourceSheet> sheets = std::vector<SourceSheet>(1);
    std::vector<SourceLayoutMapping> layouts = std::vector<SourceLayoutMapping>(1);
    // By sheet name, the sheets left in this run.
    std::map<std::string, SheetMapping> sheet_mappings;
    // What the user chose over a text file's detected encoding and delimiter; every read of the
    // file keeps it.
    TextChoice text_choice;

    SourceSheet& sheet() { return sheets.front(); }
    const SourceSheet& sheet() const { return sheets.front(); }
    SourceLayoutMapping& layout() { return layouts[sheet().layout]; }
    const SourceLayoutMapping& layout() const { return layouts[sheet().layout]; }
};

// Key: group key compared exactly; value: members in tie-breaking order.
using SynonymTable = std::map<std::string, std::vector<std::string>>;

// Why mapping_config.json was there but not used.
struct ConfigProblem {
    enum class Kind : std::uint8_t { none, unreadable, encoding, syntax, repeated, shape };
    Kind kind = Kind::none;
    std::size_t line = 0, column = 0;  // 1-based, of a syntax error
    std::string name;                  // a name given twice
    friend bool operator==(const ConfigProblem&, const ConfigProblem&) = default;
};

struct MappingConfig {
    SynonymTable mappings;
    bool from_file = false;  // false: the built-in table
    ConfigProblem problem;
};

// The synonym window's working copy: groups in the order shown, renamed and edited freely.
struct SynonymGroup {
    std::string key;
    std::vector<std::string> members;
    friend bool operator==(const SynonymGroup&, const SynonymGroup&) = default;
};
struct SynonymDraft {
    bool loaded = false;  // false: taken afresh from the table in use when the window opens
    std::vector<SynonymGroup> groups;
    std::string message;       // the outcome of the last Save
    bool backup_kept = false;  // the file as it was before this run's first save is kept
};

// What the export does with a template column's values.
struct ColumnRole {
    bool required = false;  // a row without a value here is skipped
    bool price = false;     // values are normalised as prices
    friend bool operator==(const ColumnRole&, const ColumnRole&) = default;
};
// The roles the user gave template columns, by header; only those that differ from what the
// column's name gives.
using ColumnRules = std::map<std::string, ColumnRole>;

// How one supplier's header row was mapped onto the template, remembered under its own key.
struct SourceLayout {
    std::vector<std::string> source_headers;
    std::string last_used;
    std::map<std::string, std::vector<std::string>> mappings;
    std::vector<std::pair<std::string, std::string>> unknown_members{};  // a newer build's: name, JSON text
    friend bool operator==(const SourceLayout&, const SourceLayout&) = default;
};

struct TemplateMapping {
    std::string template_name;
    std::vector<std::string> template_headers;
    std::string last_used;
    std::map<std::string, std::vector<std::string>> mappings;
    ColumnRules column_rules;
    std::map<std::string, SourceLayout> source_layouts;  // by template_key of the source's headers
    std::vector<std::pair<std::string, std::string>> unknown_members{};  // a newer build's: name, JSON text
    friend bool operator==(const TemplateMapping&, const TemplateMapping&) = default;
};

// A text file's encoding and delimiter as the user chose them in the window, remembered by the
// file's name.
struct RememberedText {
    TextChoice choice;
    std::string last_used;
    std::vector<std::pair<std::string, std::string>> unknown_members{};  // a newer build's: name, JSON text
    friend bool operator==(const RememberedText&, const RememberedText&) = default;
};

struct MappingCache {
    std::map<std::string, TemplateMapping> templates;
    std::map<std::string, RememberedText> text_files;  // by file name
};

struct PreviewData {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string file_name;
    std::size_t total_rows = 0;
    // The same rows as the export writes them: prices read, and per row the required columns
    // without a value (empty when the row is kept).
    std::vector<std::vector<std::string>> exported;
    std::vector<std::vector<std::string>> missing;
};

struct ExportedFile {
    std::filesystem::path path;
    std::string status;  // the status line that announced it
};

struct AppState {
    std::optional<std::size_t> selected_source;
    TemplateWorkbook template_;  // "template" is a C++ keyword
    std::vector<SourceWorkbook> sources;
    std::vector<std::string> log_lines;
    std::string status_message;
    std::optional<PreviewData> preview;
    bool preview_as_exported = false;
    MappingConfig mapping_config;
    MappingCache mapping_cache;
    ColumnRules column_rules;  // of the loaded template; remembered with its mapping at an export
    Language language = Language::German;
    Theme theme = Theme::System;
    bool show_preview = false;
    bool show_settings = false;
    bool show_about = false;
    bool show_guide = false;
    bool show_synonyms = false;
    SynonymDraft synonym_draft;
    Theme applied_theme = Theme::System;
    // The file the last export wrote, named beside the status line while that still tells of it.
    std::optional<ExportedFile> exported_file;
    // New content for a closed section: the next frame opens it once (the user may close it again).
    bool log_news = false;
    bool preview_news = false;
    // Remembered source column names matching left out in this run (more than a source has
    // columns); the status line tells of it once.
    std::size_t remembered_names_ignored = 0;
    bool told_names_ignored = false;
};

}  // namespace korvalen
