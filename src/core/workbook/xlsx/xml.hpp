// Streaming XML scanner over a zip entry: tags, attributes and text in pieces, with a bounded buffer.
// Parts in UTF-16, ISO-8859-1 or windows-1252 are turned into UTF-8 as they stream in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/zip.hpp"

namespace korvalen {

enum class XmlToken : std::uint8_t { start, end, text };

struct XmlAttr {
    std::string_view name;   // local name, prefix removed
    std::string_view value;  // raw: entities not yet decoded
    bool prefixed = false;
};

// Pulls tokens from the entry; names are local names (a "x:c" element is "c"). A self-closing
// element gives a start token followed by an end token. Long text arrives in several text tokens,
// never split inside an entity reference. Views stay valid until the next call of next().
class ReadAhead;

class XmlScanner {
public:
    // read_ahead inflates on a second thread, a few chunks ahead of the scan: worth it for big parts.
    explicit XmlScanner(EntryReader& in, bool read_ahead = false);
    ~XmlScanner();
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // False at the end of the document or on an error; error() tells which.
    bool next();
    const ReadFailure& error() const { return *error_; }
    bool failed() const { return error_.has_value(); }
    // Lets a reader report a fault in the content; the first one stands.
    void fail_content(ReadFailure failure);
    void fail_content(ReadError code, std::string detail) {
        fail_content(ReadFailure{code, std::move(detail)});
    }

    XmlToken token() const { return token_; }
    std::string_view name() const { return name_; }
    std::string_view text() const { return text_; }
    bool cdata() const { return cdata_; }
    const std::vector<XmlAttr>& attrs() const { return attrs_; }
    // Raw value of the first attribute with this local name, or empty when absent.
    std::string_view attr(std::string_view local) const;
    bool has_attr(std::string_view local) const;
    std::size_t depth() const { return stack_ends_.size(); }

    // The bytes read but not yet scanned (empty while a token is pending), for a caller that reads
    // an element of a known plain shape there itself; skip() then consumes it. Only whole elements
    // may be skipped, so the open elements stay as they are.
    std::string_view unread() const {
        if (pending_end_ || error_) return {};
        return std::string_view(buf_.data() + pos_, len_ - pos_);
    }
    void skip(std::size_t n) {
        pos_ += n;
        at_start_ = false;
    }

private:
    enum class Parse { done, skipped, incomplete, failed };
    enum class Encoding : std::uint8_t { utf8, utf16le, utf16be, latin1, cp1252 };
    bool more();
    ReadResult<std::size_t> fill(char* dst, std::size_t cap);
    std::size_t transcode(char* dst, std::size_t cap);
    void detect_encoding();
    bool apply_declaration(std::string_view decl);
    Parse parse_markup(const char* b, const char* e);
    void fail_xml(std::string_view what, std::size_t at);

    EntryReader& in_;
    std::unique_ptr<ReadAhead> ahead_;
    Encoding encoding_ = Encoding::utf8;
    bool at_start_ = true;  // nothing but a byte-order mark seen yet: a declaration may follow
    std::vector<char> raw_;  // bytes in the part's own encoding, not yet turned into UTF-8
    std::size_t raw_pos_ = 0, raw_len_ = 0;
    bool raw_eof_ = false;
    std::vector<char> buf_;
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t consumed_ = 0;  // bytes dropped from the front of buf_ so far
    bool eof_ = false;
    bool started_ = false;
    bool pending_end_ = false;
    std::optional<ReadFailure> error_;

    XmlToken token_ = XmlToken::text;
    std::string_view name_, text_;
    bool cdata_ = false;
    std::vector<XmlAttr> attrs_;
    std::string stack_names_;  // qualified names of open elements, end to end
    std::vector<std::size_t> stack_ends_;
};

// Plain paths: a reader that knows the usual shape of its part reads such elements straight from
// XmlScanner::unread() with these, and leaves everything else to the scanner. Each returns where
// the matched piece ends, or nullptr when the bytes are not that plain (or not all there yet).
namespace plain_xml {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool ends_name(char c) { return is_space(c) || c == '>' || c == '/' || c == '='; }

inline bool starts(const char* p, const char* e, std::string_view with) {
    return static_cast<std::size_t>(e - p) >= with.size() && std::memcmp(p, with.data(), with.size()) == 0;
}

// The attributes of a start tag from the end of its name to its '>' or "/>" (then self_closing is
// set); attr(name, value) returns false to give up. Values are raw, as XmlScanner gives them.
template <class OnAttr>
const char* attributes(const char* p, const char* e, bool& self_closing, OnAttr&& attr) {
    for (;;) {
        const char* before = p;
        while (p < e && is_space(*p)) ++p;
        if (p == e) return nullptr;
        if (*p == '>') return p + 1;
        if (*p == '/') {
            if (e - p < 2 || p[1] != '>') return nullptr;
            self_closing = true;
            return p + 2;
        }
        if (p == before) return nullptr;  // no white space before the attribute
        const char* name = p;
        while (p < e && !ends_name(*p)) ++p;
        if (e - p < 2 || p == name || p[0] != '=' || (p[1] != '"' && p[1] != '\'')) return nullptr;
        const char* value = p + 2;
        const char* close = static_cast<const char*>(std::memchr(value, p[1], static_cast<std::size_t>(e - value)));
        if (!close) return nullptr;
        if (!attr(std::string_view(name, static_cast<std::size_t>(p - name)),
                  std::string_view(value, static_cast<std::size_t>(close - value))))
            return nullptr;
        p = close + 1;
    }
}

// Text up to the next '<' that holds no reference and no CR, so it reads as it stands.
inline const char* text(const char* p, const char* e, std::size_t max, std::string_view& out) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(e - p)));
    if (!lt || static_cast<std::size_t>(lt - p) > max) return nullptr;
    for (const char* q = p; q < lt; ++q)
        if (*q == '&' || *q == '\r') return nullptr;
    out = std::string_view(p, static_cast<std::size_t>(lt - p));
    return lt;
}

}  // namespace plain_xml

}  // namespace korvalen
