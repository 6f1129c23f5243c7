// Streaming parse of xl/sharedStrings.xml.
#include "core/workbook/shared_strings.hpp"

#include <algorithm>
#include <charconv>

#include "core/workbook/read_error.hpp"
#include "core/workbook/xml.hpp"

namespace korvalen {

// Reads the shared string table into one buffer of UTF-8 text plus the offset where each si item
// ends. The read loop passes the tags and text inside an si to the collector, which appends to
// that buffer only what stands in t elements outside rPh. Offsets into the buffer mark the open
// item and the open t.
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
        // Waits for the closing tag because a t's text may come in several pieces; the decoding
        // works in place and returns the shorter length.
        repair_utf8(out, t_begin_);
        std::size_t n = decode_x_escapes(out.data() + t_begin_, out.size() - t_begin_);
        out.resize(t_begin_ + n);
    }
}

bool RichTextCollector::text(std::string_view raw, bool cdata, std::string& out) {
    if (!in_t_) return true;
    if (cdata) append_cdata(out, raw);
    else if (!append_xml_text(out, raw)) return false;
    return true;
}

Result<SharedStrings> SharedStrings::read(ZipArchive& zip, const ZipEntry& entry) {
    auto reader = EntryReader::open(zip, entry);
    if (!reader) return fail(reader.error());
    XmlScanner x(*reader);
    SharedStrings sst;
    RichTextCollector rich;
    bool in_si = false;
    std::size_t si_begin = 0;
    while (x.next()) {
        switch (x.token()) {
            case XmlToken::start:
                if (x.name() == "si") {
                    in_si = true;
                    si_begin = sst.chars_.size();
                    rich.reset();
                } else if (in_si) {
                    rich.start(x.name(), sst.chars_);
                }
                break;
            case XmlToken::text:
                if (in_si && !rich.text(x.text(), x.cdata(), sst.chars_)) {
                    x.fail_content(describe(ReadError::malformed_xml, entry.name + ": bad entity reference"));
                } else if (sst.chars_.size() - si_begin > kMaxCellText) {
                    // Counts all runs of the item together, with the open t not yet decoded.
                    x.fail_content(describe(ReadError::text_too_long, entry.name));
                }
                break;
            case XmlToken::end:
                if (x.name() == "si" && in_si) {
                    in_si = false;
                    // An empty item still gets its end, so indices hold: "ab", "", "c" give 2, 2,
                    // 3.
                    sst.ends_.push_back(sst.chars_.size());
                } else if (in_si) {
                    rich.end(x.name(), sst.chars_);
                }
                break;
        }
        // A break inside the switch leaves only the switch, so failures end the loop here.
        if (x.failed()) break;
    }
    if (x.failed()) return fail(x.error());
    return sst;
}

}  // namespace korvalen
