// One strict pass over JSON text that hands each event straight to a reader building its own
// records: no document in between and no per-character virtual calls. It accepts what
// parse_json_strict accepts, except that doubled member names are left to the handler, which
// sees every name.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/unicode.hpp"

namespace korvalen {

namespace json_scan_detail {

class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }
    char peek() const { return *p_; }
    void advance() { ++p_; }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
        p_ += w.size();
        return true;
    }

    // At the opening quote; the text goes to `out`, whose buffer is reused from string to string.
    bool string(std::string& out) {
        out.clear();
        ++p_;
        for (;;) {
            const char* run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;  // control characters must be escaped
            if (c >= 0x80) {
                const std::size_t n = utf8_sequence();
                if (n == 0) return false;
                out.append(p_, n);
                p_ += n;
                continue;
            }
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate without its high one
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        char32_t low;
                        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }

    // The grammar's number; like the library, one too large for a double is refused.
    bool number() {
        const char* start = p_;
        take('-');
        const char* int_start = p_;
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        const char* int_end = p_;
        const char* frac_start = p_;
        if (take('.')) {
            frac_start = p_;
            if (!digits()) return false;
        }
        const char* frac_end = p_;
        long exponent = 0;
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            const bool negative = take('-');
            if (!negative) take('+');
            const char* exp_start = p_;
            if (!digits()) return false;
            for (const char* d = exp_start; d != p_; ++d) exponent = std::min(exponent * 10 + (*d - '0'), 100000L);
            if (negative) exponent = -exponent;
        }
        double value;
        const auto [ptr, ec] = std::from_chars(start, p_, value);
        if (ec != std::errc::result_out_of_range) return ec == std::errc() && ptr == p_;
        // Out of range either way: too small reads as zero and is fine, too large is not.
        return decimal_magnitude(int_start, int_end, frac_start, frac_end) + exponent < 0;
    }

private:
    bool digits() {
        const char* from = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != from;
    }

    // The power of ten of the first significant digit, before the exponent.
    static long decimal_magnitude(const char* int_from, const char* int_to, const char* frac_from, const char* frac_to) {
        while (int_from != int_to && *int_from == '0') ++int_from;
        if (int_from != int_to) return int_to - int_from - 1;
        long zeros = 0;
        while (frac_from != frac_to && *frac_from == '0') ++frac_from, ++zeros;
        return -(zeros + 1);
    }

    bool hex4(char32_t& cp) {
        if (end_ - p_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            cp = (cp << 4) | d;
        }
        return true;
    }

    // The length of the well-formed UTF-8 sequence at p_ (no overlong forms, no surrogates,
    // nothing above U+10FFFF), or 0.
    std::size_t utf8_sequence() const {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(p_[k]); };
        const unsigned char c = b(0);
        std::size_t len;
        char32_t cp, min;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07, min = 0x10000;
        else return 0;
        if (static_cast<std::size_t>(end_ - p_) < len) return 0;
        for (std::size_t k = 1; k < len; ++k) {
            if ((b(k) & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (b(k) & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return len;
    }

    const char* p_;
    const char* end_;
};

}  // namespace json_scan_detail

// Valid UTF-8 without byte order mark, exactly one value and only white space after it. The
// handler's start_object, end_object, start_array, end_array, key(std::string&),
// string(std::string&) and scalar() (null, a truth value or a number; a handler may take truth
// values through truth(bool) instead) return false to stop.
// The strings passed may be moved from. Nesting depth costs heap, not stack.
template <class Handler>
bool scan_json(std::string_view text, Handler& handler) {
    json_scan_detail::Reader r(text);
    std::string text_buffer;
    std::vector<char> open;  // the closing bracket of each open container

    const auto member = [&] {
        r.skip_space();
        if (r.at_end() || r.peek() != '"' || !r.string(text_buffer) || !handler.key(text_buffer)) return false;
        r.skip_space();
        if (!r.take(':')) return false;
        r.skip_space();
        return true;
    };
    const auto close = [&](char bracket) { return bracket == '}' ? handler.end_object() : handler.end_array(); };
    // A handler that needs truth values takes them through truth(bool).
    const auto truth = [&](bool value) {
        if constexpr (requires { handler.truth(value); })
            return handler.truth(value);
        else
            return handler.scalar();
    };

    r.skip_space();
    for (;;) {
        // A value starts here.
        if (r.at_end()) return false;
        const char c = r.peek();
        switch (c) {
            case '{':
            case '[': {
                r.advance();
                if (!(c == '{' ? handler.start_object() : handler.start_array())) return false;
                const char bracket = c == '{' ? '}' : ']';
                r.skip_space();
                if (r.take(bracket)) {
                    if (!close(bracket)) return false;
                    break;
                }
                open.push_back(bracket);
                if (bracket == '}' && !member()) return false;
                continue;
            }
            case '"':
                if (!r.string(text_buffer) || !handler.string(text_buffer)) return false;
                break;
            case 't':
                if (!r.word("true") || !truth(true)) return false;
                break;
            case 'f':
                if (!r.word("false") || !truth(false)) return false;
                break;
            case 'n':
                if (!r.word("null") || !handler.scalar()) return false;
                break;
            default:
                if (!r.number() || !handler.scalar()) return false;
                break;
        }
        // After a value: separators and the ends of the containers it closes.
        for (;;) {
            r.skip_space();
            if (open.empty()) return r.at_end();
            if (r.at_end()) return false;
            const char next = r.peek();
            r.advance();
            if (next == ',') {
                if (open.back() == '}') {
                    if (!member()) return false;
                } else {
                    r.skip_space();
                }
                break;
            }
            if (next != open.back()) return false;
            open.pop_back();
            if (!close(next)) return false;
        }
    }
}

}  // namespace korvalen
