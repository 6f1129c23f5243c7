// The number formats of xl/styles.xml: which cell styles show dates or times, and which keep
// leading zeros.
#include "core/workbook/xlsx/styles.hpp"

#include <charconv>
#include <unordered_map>

#include "core/workbook/cell.hpp"
#include "core/workbook/xlsx/xml.hpp"
#include "core/workbook/xlsx/xml_text.hpp"

namespace korvalen {

// Walks the styles part once and builds the list in which position n answers for cell style n.
// Each numFmt is judged by its format code and kept by id; an xf inside cellXfs takes that
// verdict, or the built-in one when its id was not defined, so a numFmt has to come before the xf
// that uses it. An xf outside cellXfs is passed over, as counting it would shift the later
// indexes.
ReadResult<Styles> Styles::read(ZipArchive& zip, const ZipEntry& entry) {
    auto reader = EntryReader::open(zip, entry);
    if (!reader) return fail(reader.error());
    XmlScanner x(*reader);
    std::unordered_map<std::uint32_t, Format> custom;
    Styles styles;
    bool in_cell_xfs = false;
    // A missing or unreadable number gives 0, since from_chars leaves n alone when it fails.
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
    // next() returns false on errors too, so without this test a cut-off list would pass as
    // complete.
    if (x.failed()) return fail(x.error());
    return styles;
}

}  // namespace korvalen
