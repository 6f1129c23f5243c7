// The transform run: every source's rows into one output table, the save dialog, the writer, the log.
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/actions.hpp"
#include "core/export/export.hpp"
#include "core/matching/cache.hpp"
#include "core/texts.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

// Printable: not a control, format, surrogate, private-use, unassigned or
// separator character, except the plain space.
bool is_printable(char32_t cp) {
    if (cp == U' ') return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char32_t cp : decode_utf8(text)) {
        switch (cp) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\0':
                out += "\\0";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            default:
                if (is_printable(cp)) {
                    append_utf8(out, cp);
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
                    out += hex;
                }
        }
    }
    out += '"';
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

const std::vector<FileFilter>& save_filters() {
    static const std::vector<FileFilter> filters = {
        {"Excel (*.xlsx)", {"xlsx"}}, {"CSV Semikolon (*.csv)", {"csv"}}, {"TSV Tab (*.tsv)", {"tsv"}}};
    return filters;
}

}  // namespace

// ["a", "b"], the form the log shows a skipped row's content in.
std::string content_list(const std::vector<std::string>& content) {
    std::string out = "[";
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (i) out += ", ";
        append_quoted(out, content[i]);
    }
    out += ']';
    return out;
}

ExportFormat format_for_path(const std::filesystem::path& path, Language language) {
    // extension() already gives nothing for a name whose only dot is its first character.
    auto extension = path.filename().extension().u8string();
    for (char8_t& c : extension) c = c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
    if (extension == u8".csv")
        return language == Language::German ? ExportFormat::csv_semicolon : ExportFormat::csv_comma;
    if (extension == u8".tsv") return ExportFormat::tsv;
    return ExportFormat::xlsx;
}

Result<void> write_export(const std::filesystem::path& path, ExportFormat format,
                          const std::vector<std::string>& headers, const TextTable& rows) {
    switch (format) {
        case ExportFormat::csv_semicolon:
            return write_delimited(path, headers, rows, ';');
        case ExportFormat::csv_comma:
            return write_delimited(path, headers, rows, ',');
        case ExportFormat::tsv:
            return write_delimited(path, headers, rows, '\t');
        case ExportFormat::xlsx:
            break;
    }
    return write_xlsx(path, headers, rows);
}

// A function try block: an allocation failure anywhere in the run (a hostile cache can ask for
// any amount) ends the run with an error; what the run built is gone by then.
TransformOutcome run_transform(AppState& state, FileDialogs& dialogs, const DataPaths& paths) try {
    const Texts& texts = texts_for(state.language);
    if (state.template_.headers.empty()) {
        state.status_message = texts.error_no_template;
        return TransformOutcome::failed;
    }
    if (state.sources.empty()) {
        state.status_message = texts.error_no_sources;
        return TransformOutcome::failed;
    }
    state.log_lines.clear();

    std::size_t unmapped = 0;
    for (const SourceWorkbook& source : state.sources)
        for (const MappingEntry& entry : source.mapping)
            if (is_unmapped(entry)) ++unmapped;
    if (unmapped > 0) state.status_message = fill(texts.warning_unmapped, {std::to_string(unmapped)});

    TransformOutput output;
    std::size_t skipped = 0;
    for (const SourceWorkbook& source : state.sources) {
        state.log_lines.push_back(std::string(texts.processing_file) + " " + display_file_name(source.path));
        // The log keeps the skip records; each source's are dropped once logged.
        output.skipped.clear();
        transform_source(source.rows, source.mapping, output);
        for (const SkippedRow& row : output.skipped) {
            state.log_lines.push_back(fill(
                texts.row_skipped,
                {std::to_string(row.row_number), join(row.missing_fields, ", "), content_list(row.content)}));
        }
        skipped += output.skipped.size();
    }

    auto path = dialogs.save_file(save_filters(), "export.xlsx");
    if (!path) return TransformOutcome::cancelled;
    auto written = check_destination(*path, state);
    if (written)
        written = write_export(*path, format_for_path(*path, state.language), state.template_.headers, output.rows);
    if (!written) {
        state.status_message = std::string(texts.error_saving) + " " + written.error();
        state.log_lines.push_back(std::string(texts.error_saving_log) + " " + written.error());
        return TransformOutcome::failed;
    }
    state.status_message =
        fill(texts.export_ok, {std::to_string(output.rows.row_count()), std::to_string(skipped)});
    state.log_lines.push_back(std::string(texts.export_completed));
    if (remember_mapping(state, {}, paths.mapping_cache).kept_backup)
        state.log_lines.push_back(std::string(texts.cache_backup_kept));
    return TransformOutcome::written;
} catch (const std::bad_alloc&) {
    const std::string error = "not enough memory for this export; nothing was written";
    const Texts& texts = texts_for(state.language);
    state.status_message = std::string(texts.error_saving) + " " + error;
    state.log_lines.push_back(std::string(texts.error_saving_log) + " " + error);
    return TransformOutcome::failed;
}

}  // namespace korvalen
