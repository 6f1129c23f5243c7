// Worksheet cells to texts: where each stands, typed by its t attribute, handed to the used rectangle.
#include "core/workbook/xlsx/sheet.hpp"

#include <algorithm>
#include <charconv>

#include "core/workbook/cell.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/xml.hpp"
#include "core/workbook/xlsx/xml_text.hpp"

namespace korvalen {

namespace {

constexpr std::uint32_t kMaxColumns = 16384;
constexpr std::uint32_t kMaxRows = 1048576;
// Below this the second thread costs more processor time than it saves waiting (a 14 MB sheet:
// some 15 % more), and the read takes a fraction of a second anyway.
constexpr std::uint64_t kReadAheadFrom = 32u << 20;
// The plain path reads a cell and its child whole; deeper ones go the general way, which checks depth.
constexpr std::size_t kPlainDepth = 64;

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

enum class CellType : std::uint8_t { number, shared, inline_string, formula_string, boolean, error, date };

CellType cell_type(std::string_view t) {
    if (t.empty() || t == "n") return CellType::number;
    if (t == "s") return CellType::shared;
    if (t == "str") return CellType::formula_string;
    if (t == "inlineStr") return CellType::inline_string;
    if (t == "b") return CellType::boolean;
    if (t == "e") return CellType::error;
    if (t == "d") return CellType::date;
    return CellType::number;
}

// A <c> element as spreadsheet writers lay it out, read whole from the scanner's buffer: no
// prefixes, a <v> or an <is><t> with text free of references and CRs, nothing else inside. Anything
// else (or an element cut by the end of the buffer) is left to the general scan, which reads
// such cells the same way; so here every doubt means "not plain".
struct PlainCell {
    std::string_view r, s, t, text;
    bool has_r = false, has_s = false, has_t = false, has_v = false, has_is = false;
    std::size_t length = 0;  // of the whole element
};

bool read_plain_cell(std::string_view unread, PlainCell& cell) {
    const char* b = unread.data();
    const char* e = b + unread.size();
    if (unread.size() < 4 || b[0] != '<' || b[1] != 'c' || !(plain_xml::is_space(b[2]) || b[2] == '>' || b[2] == '/'))
        return false;
    bool self_closing = false;
    const char* p = plain_xml::attributes(b + 2, e, self_closing, [&](std::string_view name, std::string_view value) {
        if (name.find(':') != std::string_view::npos || name.starts_with("xmlns")) return false;
        if (name.size() != 1) return true;
        if (name[0] == 'r' && !cell.has_r) cell.has_r = true, cell.r = value;
        else if (name[0] == 's' && !cell.has_s) cell.has_s = true, cell.s = value;
        else if (name[0] == 't' && !cell.has_t) cell.has_t = true, cell.t = value;
        return true;
    });
    if (!p) return false;
    if (!self_closing) {
        if (plain_xml::starts(p, e, "<v>")) {
            cell.has_v = true;
            p = plain_xml::text(p + 3, e, kMaxCellText, cell.text);
            if (!p || !plain_xml::starts(p, e, "</v>")) return false;
            p += 4;
        } else if (plain_xml::starts(p, e, "<v/>")) {
            cell.has_v = true;
            p += 4;
        } else if (plain_xml::starts(p, e, "<is><t") && e - p > 6 && (plain_xml::is_space(p[6]) || p[6] == '>')) {
            bool t_closed = false;
            // Attributes of <t> (xml:space) do not change its text.
            p = plain_xml::attributes(p + 6, e, t_closed, [](std::string_view, std::string_view) { return true; });
            if (!p || t_closed) return false;
            cell.has_is = true;
            p = plain_xml::text(p, e, kMaxCellText, cell.text);
            if (!p || !plain_xml::starts(p, e, "</t></is>")) return false;
            p += 9;
        }
        if (!plain_xml::starts(p, e, "</c>")) return false;
        p += 4;
    }
    cell.length = static_cast<std::size_t>(p - b);
    return true;
}

// The cells of a worksheet part as its XML streams by: each event moves the state of the cell
// being read, and a finished cell goes to the rectangle. Errors go to the XML scanner, which then
// stops.
class SheetScanner {
public:
    SheetScanner(XmlScanner& x, RectangleBuilder& rect, const SharedStrings& strings, const Styles& styles)
        : x_(x), rect_(rect), strings_(strings), styles_(styles) {}

    // A whole cell of the plain shape, read straight from the scanner's buffer; false (nothing
    // read) for anything else, which the general scan then reads.
    bool plain_cell() {
        PlainCell c;
        if (in_cell_ || x_.depth() >= kPlainDepth || !read_plain_cell(x_.unread(), c)) return false;
        x_.skip(c.length);
        if (start_cell(c.has_r, c.r, c.t, c.s)) {
            if (c.has_is) add_cell(false, {}, true, stored_text(c.text, inline_text_));
            else add_cell(c.has_v, c.text, false, {});
        }
        return true;
    }

    void start_element() {
        std::string_view name = x_.name();
        if (in_cell_) {
            if (name == "v") {
                in_v_ = true;
                has_v_ = true;
                value_.clear();
            } else if (name == "is") {
                in_is_ = has_is_ = true;
                inline_text_.clear();
                rich_.reset();
            } else if (in_is_) {
                rich_.start(name, inline_text_);
            }
        } else if (name == "c") {
            in_cell_ = true;
            in_v_ = has_v_ = in_is_ = has_is_ = false;
            start_cell(x_.has_attr("r"), x_.attr("r"), x_.attr("t"), x_.attr("s"));
        } else if (name == "row") {
            start_row();
        }
    }

    void text() {
        if (in_v_) {
            bool ok = x_.cdata() ? (append_cdata(value_, x_.text()), true) : append_xml_text(value_, x_.text());
            if (!ok) cell_error(ReadError::malformed_xml, "bad entity reference");
            else if (value_.size() > kMaxCellText) cell_error(ReadError::text_too_long, {});
        } else if (in_is_) {
            if (!rich_.text(x_.text(), x_.cdata(), inline_text_)) cell_error(ReadError::malformed_xml, "bad entity reference");
            else if (inline_text_.size() > kMaxCellText) cell_error(ReadError::text_too_long, {});
        }
    }

    void end_element() {
        if (!in_cell_) return;
        std::string_view name = x_.name();
        if (name == "c") {
            in_cell_ = false;
            add_cell(has_v_, value_, has_is_, inline_text_);
        } else if (name == "v") {
            in_v_ = false;
        } else if (name == "is") {
            in_is_ = false;
        } else if (in_is_) {
            rich_.end(name, inline_text_);
        }
    }

private:
    void cell_error(ReadError e, std::string_view what) {
        std::string detail = cell_name(col_, row_);
        if (!what.empty()) detail += ": " + std::string(what);
        x_.fail_content(e, std::move(detail));
    }

    void start_row() {
        if (x_.has_attr("r")) {
            std::string_view r = x_.attr("r");
            std::uint32_t n = 0;
            auto res = std::from_chars(r.data(), r.data() + r.size(), n);
            if (res.ec != std::errc() || res.ptr != r.data() + r.size() || n == 0 || n > kMaxRows) {
                x_.fail_content(ReadError::bad_cell_reference, "row " + std::string(r));
                return;
            }
            row_element_ = n - 1;
        } else if (++row_element_ >= kMaxRows) {
            x_.fail_content(ReadError::bad_cell_reference, "beyond the last row");
            return;
        }
        next_col_ = 0;
    }

    // The start of a <c>: where it stands and how it is typed; false on a bad reference.
    bool start_cell(bool has_r, std::string_view ref, std::string_view t, std::string_view s) {
        if (has_r) {
            if (!parse_cell_reference(ref, col_, row_)) {
                x_.fail_content(ReadError::bad_cell_reference, std::string(ref));
                return false;
            }
        } else {
            col_ = next_col_;
            row_ = static_cast<std::uint32_t>(std::max<std::int64_t>(row_element_, 0));
            if (col_ >= kMaxColumns) {
                x_.fail_content(ReadError::bad_cell_reference, "beyond column XFD");
                return false;
            }
        }
        next_col_ = col_ + 1;
        row_element_ = row_;
        type_ = cell_type(t);
        // Digits up to anything else; nothing, or too many, is style 0.
        style_ = 0;
        std::size_t i = 0;
        for (; i < s.size() && i < 9 && s[i] >= '0' && s[i] <= '9'; ++i) style_ = style_ * 10 + static_cast<std::uint32_t>(s[i] - '0');
        if (i == 9 && s.size() > 9) {
            style_ = 0;
            std::from_chars(s.data(), s.data() + s.size(), style_);
        }
        return true;
    }

    // Typing a cell: one switch on its t attribute; the result is the cell's text. `stored` is the
    // <v> text as read (entities decoded), `own` the text of an <is>.
    void add_cell(bool with_v, std::string_view stored, bool with_is, std::string_view own) {
        CellValue cell;
        std::size_t shared = CellText::kNotShared;
        if (with_is) {
            cell.kind = CellKind::text;
            cell.text = own;
        } else if (!with_v) {
            if (type_ == CellType::error) cell.kind = CellKind::error;
        } else {
            switch (type_) {
                case CellType::shared: {
                    std::string_view digits = trim_ascii(stored);
                    if (digits.empty()) break;  // <v/>: some writers mark an empty cell so
                    std::size_t index = 0;
                    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), index);
                    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
                        return cell_error(ReadError::bad_number, stored);
                    if (index >= strings_.size())
                        return cell_error(ReadError::shared_string_index,
                                          std::to_string(index) + " of " + std::to_string(strings_.size()));
                    cell.kind = CellKind::text;  // its text is looked up when stored
                    shared = index;
                    break;
                }
                case CellType::inline_string:
                case CellType::formula_string:
                    cell.kind = CellKind::text;
                    cell.text = stored_text(stored, text_);
                    break;
                case CellType::boolean: {
                    std::string_view b = trim_ascii(stored);
                    if (b.empty()) break;
                    if (b == "1" || b == "true") cell.boolean = true;
                    else if (b != "0" && b != "false") return cell_error(ReadError::bad_boolean, stored);
                    cell.kind = CellKind::boolean;
                    break;
                }
                case CellType::error: cell.kind = CellKind::error; break;
                case CellType::date:
                    cell.kind = CellKind::iso_text;
                    cell.text = repaired_text(stored, text_);
                    break;
                case CellType::number:
                    stored = trim_ascii(stored);
                    if (stored.empty()) break;
                    cell.kind = styles_.is_date(style_) ? CellKind::date_time : CellKind::number;
                    break;
            }
        }
        if (cell.kind == CellKind::empty) return;
        std::string_view out;
        if (cell.kind == CellKind::number || cell.kind == CellKind::date_time) {
            if (is_canonical_number(stored)) {
                out = stored;
            } else {
                text_.clear();
                if (!append_stored_number_text(text_, stored)) return cell_error(ReadError::bad_number, stored);
                out = text_;
            }
            if (std::uint8_t digits = cell.kind == CellKind::number ? styles_.zero_digits(style_) : 0) {
                if (out.data() != text_.data()) text_.assign(out);
                pad_whole_number(text_, digits);
                out = text_;
            }
        } else if (cell.kind == CellKind::text || cell.kind == CellKind::iso_text) {
            out = cell.text;
        } else {
            text_ = cell_to_text(cell);
            out = text_;
        }
        if (!rect_.add(row_, col_, {out, shared})) x_.fail_content(rect_.error());
    }

    XmlScanner& x_;
    RectangleBuilder& rect_;
    const SharedStrings& strings_;
    const Styles& styles_;
    // Position of the current cell; rows and cells without an r attribute follow their predecessor.
    std::uint32_t row_ = 0, col_ = 0, next_col_ = 0;
    std::int64_t row_element_ = -1;
    // What the general scan has seen of the cell it is in.
    bool in_cell_ = false, in_v_ = false, has_v_ = false, in_is_ = false, has_is_ = false;
    CellType type_ = CellType::number;
    std::uint32_t style_ = 0;
    std::string value_, inline_text_, text_;
    RichTextCollector rich_;
};

}  // namespace

bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
    std::size_t i = 0;
    std::uint32_t col = 0;
    while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + static_cast<std::uint32_t>(ref[i++] - 'A' + 1);
    if (i == 0 || col > kMaxColumns) return false;
    if (i == ref.size()) return false;
    std::uint32_t r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = r * 10 + static_cast<std::uint32_t>(ref[i] - '0');
        if (r > kMaxRows) return false;
    }
    if (r == 0) return false;
    column = col - 1;
    row = r - 1;
    return true;
}

ReadResult<SheetTexts> read_sheet(ZipArchive& zip, const ZipEntry& entry, const SharedStrings& strings,
                                  const Styles& styles, bool keep_rows, const ReadLimits& limits,
                                  bool plain_cells) {
    auto reader = EntryReader::open(zip, entry);
    if (!reader) return fail(reader.error());
    // Inflating a big sheet on its own thread overlaps it with the scan.
    XmlScanner x(*reader, entry.size >= kReadAheadFrom);
    SheetTexts out;
    // The table grows with what is read, never from sizes the file declares.
    const std::uint64_t file_bytes = zip.source().size();
    const std::uint64_t budget = std::min(
        limits.sheet_text_bytes, std::max(kSheetTextFloor, file_bytes > UINT64_MAX / kSheetTextPerFileByte
                                                               ? UINT64_MAX
                                                               : file_bytes * kSheetTextPerFileByte));
    RectangleBuilder rect(out, keep_rows, budget, strings.size(),
                          [&strings](std::size_t i) { return strings.at(i); });
    rect.choose_header(limits.header);
    SheetScanner scan(x, rect, strings, styles);
    for (;;) {
        // Nearly every cell takes the plain path; the general scan reads all others.
        if (!plain_cells || !scan.plain_cell()) {
            if (!x.next()) break;
            switch (x.token()) {
                case XmlToken::start: scan.start_element(); break;
                case XmlToken::text: scan.text(); break;
                case XmlToken::end: scan.end_element(); break;
            }
        }
        if (x.failed()) break;
    }
    if (x.failed()) return fail(x.error());
    if (!rect.finish()) return fail(rect.error());
    return out;
}

}  // namespace korvalen
