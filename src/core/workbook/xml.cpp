// Streaming XML scanner and the text decoding rules of spreadsheet XML.
#include "core/workbook/xml.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/unicode.hpp"
#include "core/workbook/read_error.hpp"

namespace korvalen {

namespace {

// Scans XML from an EntryReader in a sliding buffer and gives one start, end or text token per
// call of next(). Text is cut by next() itself; whatever begins with '<' goes to parse_markup,
// which finishes a token, skips it or asks for more input. more() then shifts the unread rest to
// the front and reads on, which makes earlier views stale. Open elements are kept as qualified
// names that end tags must match. Text and attribute values stay raw; append_xml_text and
// decode_x_escapes are separate steps for the caller.
constexpr std::size_t kInitialBuffer = 1 << 18;
// A buffer that has reached this size is not doubled again. It limits CDATA sections as well,
// since they are delivered whole.
constexpr std::size_t kMaxBuffer = 1 << 25;  // bounds a single tag or comment
constexpr std::size_t kMaxDepth = 256;

// Character classes by table: the scanner asks these for nearly every byte of a tag.
constexpr unsigned char kSpace = 1, kNameEnd = 2;
// White space carries both bits, so ends_name covers it with a single lookup.
constexpr auto kClass = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = kSpace | kNameEnd;
    for (unsigned char c : {'>', '/', '='}) t[c] = kNameEnd;
    return t;
}();
// The cast matters: a char above 0x7F may be negative and would index in front of the table.
bool is_space(char c) { return kClass[static_cast<unsigned char>(c)] & kSpace; }
bool ends_name(char c) { return kClass[static_cast<unsigned char>(c)] & kNameEnd; }

bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Cuts after the last colon: "x:c" gives "c" and sets prefixed, "c" gives itself. The result is a
// view into qname.
std::string_view local_of(std::string_view qname, bool* prefixed = nullptr) {
    std::size_t colon = qname.rfind(':');
    if (prefixed) *prefixed = colon != std::string_view::npos;
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Null means not found, which parse_markup takes as a token that is not wholly in the buffer yet.
const char* find2(const char* b, const char* e, const char* pat, std::size_t n) {
    auto it = std::search(b, e, pat, pat + n);
    return it == e ? nullptr : it;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs room for four bytes at out and does not check cp. For 0xE9 the high bits give 0xC0 | 3 =
// 0xC3 and the low six give 0x80 | 0x29 = 0xA9.
std::size_t put_utf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

XmlScanner::XmlScanner(EntryReader& in) : in_(in) {}

// Names are compared without their prefix, so "id" also finds "r:id", and the first in the tag
// wins. An empty result can mean an absent or an empty attribute; has_attr tells them apart.
std::string_view XmlScanner::attr(std::string_view local) const {
    for (const auto& a : attrs_)
        if (a.name == local) return a.value;
    return {};
}

bool XmlScanner::has_attr(std::string_view local) const {
    for (const auto& a : attrs_)
        if (a.name == local) return true;
    return false;
}

// at is an offset into buf_, and consumed_ turns it into a position in the part: with 262144 bytes
// dropped, offset 10 is reported as byte 262154.
void XmlScanner::fail_xml(std::string_view what, std::size_t at) {
    if (!error_.empty()) return;
    error_ = describe(ReadError::malformed_xml,
                      in_.name() + ", byte " + std::to_string(consumed_ + at) + ": " + std::string(what));
}

void XmlScanner::fail_content(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

// Moves the unread rest to the front and reads more; grows the buffer only when one token fills it.
bool XmlScanner::more() {
    if (eof_) return false;
    // The extra byte leaves room for the final read that returns 0, so a part no larger than its
    // plausible size, within the clamp, needs no growth.
    if (buf_.empty())
        buf_.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(in_.plausible_size() + 1, 1 << 12, kInitialBuffer)));
    if (pos_ > 0) {
        // Views into buf_ go stale here, among them b and e in next(), which is why next() sets
        // those anew in each round.
        std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
        consumed_ += pos_;
        len_ -= pos_;
        pos_ = 0;
    }
    // Tested after the shift, so a full buffer means that the unread rest alone fills it.
    if (len_ == buf_.size()) {
        if (buf_.size() >= kMaxBuffer) {
            error_ = describe(ReadError::xml_token_too_long, in_.name() + ", byte " + std::to_string(consumed_));
            return false;
        }
        buf_.resize(buf_.size() * 2);
    }
    auto n = in_.read(buf_.data() + len_, buf_.size() - len_);
    if (!n) {
        error_ = n.error();
        return false;
    }
    // This read still returns true: the caller goes round again and sees eof_, and only the next
    // call returns false.
    if (*n == 0) eof_ = true;
    len_ += *n;
    if (!started_ && len_ > 0) {
        started_ = true;
        auto b = reinterpret_cast<const unsigned char*>(buf_.data());
        if (len_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            // pos_ steps over the mark instead of dropping it, so reported byte positions still
            // count it.
            pos_ = 3;
        } else if (len_ >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            error_ = describe(ReadError::xml_encoding, in_.name());
            return false;
        }
    }
    return true;
}

bool XmlScanner::next() {
    // A self-closing tag is one piece of input but two tokens. The buffer has not moved since the
    // start token, so name_ still holds the name.
    if (pending_end_) {
        pending_end_ = false;
        token_ = XmlToken::end;
        return true;
    }
    if (!error_.empty()) return false;
    for (;;) {
        if (pos_ == len_) {
            // more() returns false both at the end and on an error, so error_ is looked at first.
            if (!more()) {
                if (!error_.empty()) return false;
                if (!stack_ends_.empty()) fail_xml("document ends inside an element", len_);
                else if (!started_) error_ = describe(ReadError::malformed_xml, in_.name() + ": empty part");
                return false;
            }
            continue;
        }
        const char* b = buf_.data() + pos_;
        const char* e = buf_.data() + len_;
        if (*b != '<') {
            const char* lt = static_cast<const char*>(std::memchr(b, '<', static_cast<std::size_t>(e - b)));
            const char* stop = lt;
            if (!lt) {
                // Short text is read on so that it arrives in one token. From half a buffer
                // upwards it is delivered in pieces, so long text does not make the buffer grow.
                if (!eof_ && static_cast<std::size_t>(e - b) < buf_.size() / 2) {
                    if (!more() && !error_.empty()) return false;
                    continue;
                }
                // Deliver a piece, but never cut an entity reference in two.
                stop = e;
                if (!eof_) {
                    // Looks through the last 16 bytes for an '&' with no ';' behind it and stops
                    // in front of it: a buffer ending in "a &am" gives a piece ending in "a ".
                    // That is far enough back, as append_xml_text takes no reference longer than
                    // 13 bytes. A multi-byte character may still be split between two pieces.
                    for (const char* p = e; p > b && e - p < 16;) {
                        --p;
                        if (*p == ';') break;
                        if (*p == '&') {
                            stop = p;
                            break;
                        }
                    }
                    if (stop == b) {
                        if (!more() && !error_.empty()) return false;
                        continue;
                    }
                }
            }
            pos_ += static_cast<std::size_t>(stop - b);
            // Outside the root element only white space may stand; it is dropped and gives no
            // token.
            if (stack_ends_.empty()) {
                for (const char* p = b; p < stop; ++p)
                    if (!is_space(*p)) {
                        fail_xml("text outside the root element", static_cast<std::size_t>(p - buf_.data()));
                        return false;
                    }
                continue;
            }
            token_ = XmlToken::text;
            text_ = std::string_view(b, static_cast<std::size_t>(stop - b));
            cdata_ = false;
            return true;
        }
        switch (parse_markup(b, e)) {
            case Parse::done: return true;
            case Parse::skipped: continue;
            case Parse::failed: return false;
            // pos_ still stands at the '<', so the tag is scanned again from its start once more
            // bytes are in.
            case Parse::incomplete:
                if (eof_) {
                    fail_xml("document ends inside a tag", pos_);
                    return false;
                }
                if (!more()) {
                    if (error_.empty()) fail_xml("document ends inside a tag", pos_);
                    return false;
                }
                continue;
        }
    }
}

// While a token is incomplete, pos_, token_ and the element stack stay untouched, so next() can
// call again from the same '<'. Only attrs_ is filled on the way, and each try clears it first.
XmlScanner::Parse XmlScanner::parse_markup(const char* b, const char* e) {
    auto at = [&](const char* p) { return static_cast<std::size_t>(p - buf_.data()); };
    if (e - b < 2) return Parse::incomplete;
    if (b[1] == '/') {
        const char* gt = static_cast<const char*>(std::memchr(b + 2, '>', static_cast<std::size_t>(e - b - 2)));
        if (!gt) return Parse::incomplete;
        const char* ne = gt;
        while (ne > b + 2 && is_space(ne[-1])) --ne;
        std::string_view qname(b + 2, static_cast<std::size_t>(ne - b - 2));
        // Names lie end to end, and stack_ends_ holds where each one stops. With "worksheet" and
        // "sheetData" open the ends are 9 and 18, so the innermost name runs from 9 to 18, and
        // closing it cuts stack_names_ back to 9.
        std::size_t top_begin = stack_ends_.size() > 1 ? stack_ends_[stack_ends_.size() - 2] : 0;
        if (stack_ends_.empty() ||
            !same(std::string_view(stack_names_).substr(top_begin, stack_ends_.back() - top_begin), qname)) {
            fail_xml("unexpected end tag </" + std::string(qname) + ">", at(b));
            return Parse::failed;
        }
        stack_ends_.pop_back();
        stack_names_.resize(top_begin);
        token_ = XmlToken::end;
        name_ = local_of(qname);
        pos_ = at(gt + 1);
        return Parse::done;
    }
    if (b[1] == '?') {
        const char* q = find2(b + 2, e, "?>", 2);
        if (!q) return Parse::incomplete;
        pos_ = at(q + 2);
        return Parse::skipped;
    }
    if (b[1] == '!') {
        // "<![CDATA[" and "<!DOCTYPE" are nine bytes long, and the comparisons below read that
        // many.
        if (e - b < 9) return Parse::incomplete;
        if (std::memcmp(b, "<!--", 4) == 0) {
            // The search starts behind the opening, so the dashes of "<!-->" do not count as its
            // close as well.
            const char* q = find2(b + 4, e, "-->", 3);
            if (!q) return Parse::incomplete;
            pos_ = at(q + 3);
            return Parse::skipped;
        }
        if (std::memcmp(b, "<![CDATA[", 9) == 0) {
            const char* q = find2(b + 9, e, "]]>", 3);
            if (!q) return Parse::incomplete;
            pos_ = at(q + 3);
            if (stack_ends_.empty()) {
                fail_xml("text outside the root element", at(b));
                return Parse::failed;
            }
            token_ = XmlToken::text;
            text_ = std::string_view(b + 9, static_cast<std::size_t>(q - b - 9));
            // Tells the caller not to decode references: "&amp;" in here is five plain characters.
            cdata_ = true;
            return Parse::done;
        }
        if (std::memcmp(b, "<!DOCTYPE", 9) == 0) {
            // A DOCTYPE could declare entities of its own. As it is refused, append_xml_text needs
            // to know only the five built-in ones and numeric references.
            error_ = describe(ReadError::xml_doctype, in_.name());
            return Parse::failed;
        }
        fail_xml("unknown markup", at(b));
        return Parse::failed;
    }

    // Start tag: name, then attributes name="value" or name='value', then > or />.
    const char* p = b + 1;
    while (p < e && !ends_name(*p)) ++p;
    if (p == e) return Parse::incomplete;
    std::string_view qname(b + 1, static_cast<std::size_t>(p - b - 1));
    if (qname.empty()) {
        fail_xml("element without a name", at(b));
        return Parse::failed;
    }
    attrs_.clear();
    bool self_closing = false;
    for (;;) {
        while (p < e && is_space(*p)) ++p;
        if (p == e) return Parse::incomplete;
        if (*p == '>') break;
        if (*p == '/') {
            if (p + 1 == e) return Parse::incomplete;
            if (p[1] != '>') {
                fail_xml("expected '>' after '/'", at(p));
                return Parse::failed;
            }
            self_closing = true;
            ++p;
            break;
        }
        // In r="A1"s="2" the byte before s is a quote, so the tag is refused here.
        if (p > b + 1 && !is_space(p[-1])) {
            fail_xml("expected white space between attributes", at(p));
            return Parse::failed;
        }
        const char* an = p;
        while (p < e && !ends_name(*p)) ++p;
        if (p == e) return Parse::incomplete;
        std::string_view aname(an, static_cast<std::size_t>(p - an));
        while (p < e && is_space(*p)) ++p;
        if (p == e) return Parse::incomplete;
        if (aname.empty() || *p != '=') {
            fail_xml("expected an attribute", at(p));
            return Parse::failed;
        }
        ++p;
        while (p < e && is_space(*p)) ++p;
        if (p == e) return Parse::incomplete;
        char quote = *p;
        if (quote != '"' && quote != '\'') {
            fail_xml("expected a quoted attribute value", at(p));
            return Parse::failed;
        }
        // Only the same kind of quote closes a value, so it may hold the other kind and '>' too.
        // For that reason the end of the tag cannot be found by looking for the first '>'.
        const char* q = static_cast<const char*>(std::memchr(p + 1, quote, static_cast<std::size_t>(e - p - 1)));
        if (!q) return Parse::incomplete;
        XmlAttr a;
        a.name = local_of(aname, &a.prefixed);
        a.value = std::string_view(p + 1, static_cast<std::size_t>(q - p - 1));
        // Drops "xmlns" and "xmlns:r" but keeps a name like "xmlnsa". Otherwise xmlns:r would be
        // found as an attribute named "r".
        if (!(aname.starts_with("xmlns") && (aname.size() == 5 || aname[5] == ':'))) attrs_.push_back(a);
        p = q + 1;
    }
    // With 256 elements open any further start tag fails, even a self-closing one, which would not
    // go on the stack.
    if (stack_ends_.size() >= kMaxDepth) {
        error_ = describe(ReadError::xml_too_deep, in_.name());
        return Parse::failed;
    }
    token_ = XmlToken::start;
    name_ = local_of(qname);
    pos_ = at(p + 1);
    if (self_closing) {
        // The element is not put on the stack; next() gives its end token from this flag alone.
        pending_end_ = true;
    } else {
        // The name is copied, because the buffer may have moved on by the time the end tag comes.
        stack_names_ += qname;
        stack_ends_.push_back(stack_names_.size());
    }
    return Parse::done;
}

// Line ends stay as they are. On false, out already holds the text before the bad reference.
bool append_xml_text(std::string& out, std::string_view raw) {
    std::size_t amp = raw.find('&');
    if (amp == std::string_view::npos) {
        out += raw;
        return true;
    }
    std::size_t i = 0;
    while (amp != std::string_view::npos) {
        out.append(raw.data() + i, amp - i);
        std::size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > 12) return false;
        std::string_view ent = raw.substr(amp + 1, semi - amp - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            char32_t cp = 0;
            bool hex = ent[1] == 'x';
            // For "&#x41;" ent is "#x41" and the digits start at 2: 4, then 4 * 16 + 1 = 65, an
            // 'A'. Only a small x marks hex; "&#X41;" fails at the X.
            std::size_t k = hex ? 2 : 1;
            if (k == ent.size()) return false;
            for (; k < ent.size(); ++k) {
                int d = hex ? hex_value(ent[k]) : (ent[k] >= '0' && ent[k] <= '9' ? ent[k] - '0' : -1);
                if (d < 0) return false;
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
                if (cp > 0x10FFFF) return false;
            }
            // XML allows no NUL, and half a surrogate pair has no valid UTF-8 form.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            append_utf8(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
        amp = raw.find('&', i);
    }
    out.append(raw.data() + i, raw.size() - i);
    return true;
}

// Can work in place because w never passes r. Bytes from the returned length up to n are leftovers
// that the caller has to cut off.
std::size_t decode_x_escapes(char* s, std::size_t n) {
    const char* first = static_cast<const char*>(std::memchr(s, '_', n));
    if (!first) return n;
    auto code_at = [&](std::size_t i) -> int {
        // _xHHHH_ at i
        if (i + 7 > n || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
        int v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            int d = hex_value(s[k]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    std::size_t r = static_cast<std::size_t>(first - s), w = r;
    while (r < n) {
        int c = s[r] == '_' ? code_at(r) : -1;
        // An underscore that opens no complete escape is kept, so "a_b" stays as it is.
        if (c < 0) {
            s[w++] = s[r++];
            continue;
        }
        r += 7;
        char32_t cp = static_cast<char32_t>(c);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            int lo = code_at(r);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // For _xD834__xDD1E_ this is 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
                r += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low half reaches this point only without a high half directly before it, so it
            // stands for no character.
            cp = 0xFFFD;
        }
        // Seven escape bytes always hold the at most four bytes of the character.
        w += put_utf8(s + w, cp);
    }
    return w;
}

}  // namespace korvalen
