// Streaming parse of xl/sharedStrings.xml.
#include "core/workbook/xlsx/shared_strings.hpp"

#include <algorithm>
#include <charconv>

#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/xml.hpp"
#include "core/workbook/xlsx/xml_text.hpp"

namespace korvalen {

// phonetic_ counts open <rPh> elements, so a <t> at any depth inside one is passed over. t_begin_
// marks where this <t> starts in out, behind the runs already joined there.
void RichTextCollector::start(std::string_view name, const std::string& out) {
    if (name == "rPh") {
        ++phonetic_;
    } else if (name == "t" && phonetic_ == 0) {
        in_t_ = true;
        t_begin_ = out.size();
    }
}

void RichTextCollector::end(std::string_view name, std::string& out) {
    if (name == "rPh") {
        if (phonetic_ > 0) --phonetic_;
    } else if (name == "t" && in_t_) {
        in_t_ = false;
        // Done once the whole <t> is in, since its text may come in several pieces and an escape
        // could be split between them. Repair can change the length, so the size is taken after
        // it; decoding then works in place and the tail is cut off. Earlier runs are not touched
        // again.
        repair_utf8(out, t_begin_);
        std::size_t n = decode_x_escapes(out.data() + t_begin_, out.size() - t_begin_);
        out.resize(t_begin_ + n);
    }
}

bool RichTextCollector::text(std::string_view raw, bool cdata, std::string& out) {
    // Text between the elements, such as indentation, is not part of the string.
    if (!in_t_) return true;
    if (cdata) append_cdata(out, raw);
    else if (!append_xml_text(out, raw)) return false;
    return true;
}

namespace {

// An <si> holding one <t> of text that reads as it stands, as nearly every writer writes them.
bool read_plain_item(std::string_view unread, std::string_view& text, std::size_t& length) {
    // The character after "<si><t" must be a space or '>', or a longer element name beginning with
    // t would pass. Returning false consumes nothing, so the general scan reads the same item from
    // its start.
    const char* b = unread.data();
    const char* e = b + unread.size();
    if (!plain_xml::starts(b, e, "<si><t") || e - b < 7 || !(plain_xml::is_space(b[6]) || b[6] == '>')) return false;
    bool closed = false;
    // Attributes of <t> (xml:space) do not change its text.
    const char* p = plain_xml::attributes(b + 6, e, closed, [](std::string_view, std::string_view) { return true; });
    if (!p || closed) return false;
    p = plain_xml::text(p, e, kMaxCellText, text);
    if (!p || !plain_xml::starts(p, e, "</t></si>")) return false;
    // The 9 is the length of "</t></si>": for "<si><t>ab</t></si>" the text ends at 9 and the item
    // at 18.
    length = static_cast<std::size_t>(p + 9 - b);
    return true;
}

}  // namespace

ReadResult<SharedStrings> SharedStrings::read(ZipArchive& zip, const ZipEntry& entry, bool plain_items) {
    auto reader = EntryReader::open(zip, entry);
    if (!reader) return fail(reader.error());
    XmlScanner x(*reader);
    SharedStrings sst;
    RichTextCollector rich;
    bool in_si = false;
    // The text of an item read by the general scan (an <si> inside another continues its text).
    std::string item, scratch;
    std::size_t si_begin = 0;
    for (;;) {
        std::string_view text;
        std::size_t length = 0;
        // Tried only directly below the root and outside an open item, where a new <si> can begin.
        if (plain_items && !in_si && x.depth() == 1 && read_plain_item(x.unread(), text, length)) {
            x.skip(length);
            sst.add(stored_text(text, scratch));
            continue;
        }
        if (!x.next()) break;
        switch (x.token()) {
            case XmlToken::start:
                if (x.name() == "si") {
                    in_si = true;
                    // item is not cleared here, so a nested <si> appends to the outer text; the
                    // length limit then counts from the inner start.
                    si_begin = item.size();
                    rich.reset();
                } else if (in_si) {
                    rich.start(x.name(), item);
                }
                break;
            case XmlToken::text:
                if (in_si && !rich.text(x.text(), x.cdata(), item)) {
                    x.fail_content(ReadError::malformed_xml, entry.name + ": bad entity reference");
                } else if (item.size() - si_begin > kMaxCellText) {
                    x.fail_content(ReadError::text_too_long, entry.name);
                }
                break;
            case XmlToken::end:
                if (x.name() == "si" && in_si) {
                    in_si = false;
                    // Empty items are added too, because cells refer to strings by position and a
                    // dropped one would shift all that follow.
                    sst.add(item);
                    item.clear();
                    si_begin = 0;
                } else if (in_si) {
                    rich.end(x.name(), item);
                }
                break;
        }
        if (x.failed()) break;
    }
    if (x.failed()) return fail(x.error());
    return sst;
}

}  // namespace korvalen
