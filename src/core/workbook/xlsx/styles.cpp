// Date and time recognition from number formats, and the zero formats of cell.hpp.
#include "core/workbook/xlsx/styles.hpp"

#include <charconv>
#include <unordered_map>

#include "core/workbook/cell.hpp"
#include "core/workbook/xlsx/xml.hpp"
#include "core/workbook/xlsx/xml_text.hpp"

namespace korvalen {

bool is_builtin_date_format(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

// A format shows a date or time when a d, m, y, h or s stands outside quotes, escapes and
// brackets; [h], [mm] and [ss] are elapsed times.
bool is_date_format_code(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        switch (c) {
            case '"': {
                std::size_t close = code.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*': ++i; break;
            case '[': {
                std::size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                std::string_view inner = code.substr(i + 1, close - i - 1);
                if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
                i = close;
                break;
            }
            case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
            case 'h': case 'H': case 's': case 'S': return true;
            default: break;
        }
    }
    return false;
}

Result<Styles> Styles::read(ZipArchive& zip, const ZipEntry& entry) {
    auto reader = EntryReader::open(zip, entry);
    if (!reader) return fail(reader.error());
    XmlScanner x(*reader);
    std::unordered_map<std::uint32_t, Format> custom;
    Styles styles;
    bool in_cell_xfs = false;
    auto number = [](std::string_view v) {
        std::uint32_t n = 0;
        std::from_chars(v.data(), v.data() + v.size(), n);
        return n;
    };
    while (x.next()) {
        if (x.token() == XmlToken::start) {
            if (x.name() == "numFmt") {
                std::string code;
                append_xml_text(code, x.attr("formatCode"));
                custom[number(x.attr("numFmtId"))] = {is_date_format_code(code), zero_format_digits(code)};
            } else if (x.name() == "cellXfs") {
                in_cell_xfs = true;
            } else if (x.name() == "xf" && in_cell_xfs) {
                std::uint32_t id = number(x.attr("numFmtId"));
                auto it = custom.find(id);
                styles.formats_.push_back(it != custom.end() ? it->second : Format{is_builtin_date_format(id), 0});
            }
        } else if (x.token() == XmlToken::end && x.name() == "cellXfs") {
            in_cell_xfs = false;
        }
    }
    if (x.failed()) return fail(x.error());
    return styles;
}

}  // namespace korvalen
