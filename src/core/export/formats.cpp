// The export's formats: which one a file name asks for, and the log's form of a skipped row.
#include <unicode/uchar.h>

#include <cstdio>

#include "core/export/export.hpp"
#include "core/files/file_util.hpp"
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

std::string log_quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

ExportFormat format_for_path(const std::filesystem::path& path, Language language) {
    // extension() already gives nothing for a name whose only dot is its first character.
    std::string extension = path_to_utf8(path.filename().extension());
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (extension == ".csv")
        return language == Language::German ? ExportFormat::csv_semicolon : ExportFormat::csv_comma;
    if (extension == ".tsv") return ExportFormat::tsv;
    return ExportFormat::xlsx;
}

}  // namespace korvalen
