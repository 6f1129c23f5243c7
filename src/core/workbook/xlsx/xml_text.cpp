// The text rules of spreadsheet XML: references, line ends, invalid UTF-8 and _xHHHH_ escapes.
#include "core/workbook/xlsx/xml_text.hpp"

#include <cstring>

#include "core/unicode.hpp"

namespace korvalen {

namespace {

// Turns raw XML text into finished UTF-8: line ends become LF, references become characters,
// broken UTF-8 becomes U+FFFD and _xHHHH_ escapes are undone. append_xml_text cuts its input at
// each '&' and hands the stretches between to append_cdata, so both share one line-end rule.
// stored_text repairs first and decodes escapes last, in a scratch string that the caller owns.
// Nothing here keeps state between calls.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

void append_cdata(std::string& out, std::string_view raw) {
    if (raw.empty()) return;  // an empty section may come without any buffer behind it
    const char* cr = static_cast<const char*>(std::memchr(raw.data(), '\r', raw.size()));
    if (!cr) {
        out += raw;
        return;
    }
    std::size_t i = 0;
    while (cr) {
        std::size_t k = static_cast<std::size_t>(cr - raw.data());
        out.append(raw.data() + i, k - i);
        out += '\n';
        i = k + 1;
        // CR LF counts as one line end: in "a\r\nb" the CR has already written the LF, so the real
        // LF is stepped over.
        if (i < raw.size() && raw[i] == '\n') ++i;
        cr = static_cast<const char*>(std::memchr(raw.data() + i, '\r', raw.size() - i));
    }
    out.append(raw.data() + i, raw.size() - i);
}

// On false, out keeps what was appended before the bad reference; a caller that wants none of it
// has to trim it.
bool append_xml_text(std::string& out, std::string_view raw) {
    std::size_t amp = raw.find('&');
    if (amp == std::string_view::npos) {
        append_cdata(out, raw);
        return true;
    }
    std::size_t i = 0;
    while (amp != std::string_view::npos) {
        append_cdata(out, raw.substr(i, amp - i));
        std::size_t semi = raw.find(';', amp + 1);
        // The longest reference needed, "&#x10FFFF;", has its ';' 9 bytes after the '&'. The limit
        // leaves room for a few leading zeros and refuses a stray '&' whose ';' is far off.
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
            std::size_t k = hex ? 2 : 1;
            if (k == ent.size()) return false;
            for (; k < ent.size(); ++k) {
                int d = hex ? hex_value(ent[k]) : (ent[k] >= '0' && ent[k] <= '9' ? ent[k] - '0' : -1);
                if (d < 0) return false;
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
                // Testing after each digit also keeps cp from wrapping: 0x10FFFF times 16 plus 15
                // still fits in 32 bits.
                if (cp > 0x10FFFF) return false;
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            append_utf8(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
        amp = raw.find('&', i);
    }
    append_cdata(out, raw.substr(i));
    return true;
}

void repair_utf8(std::string& s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == s.size()) return;
    std::string_view rest(s.data() + i, s.size() - i);
    if (is_valid_utf8(rest)) return;
    std::string fixed = sanitize_utf8(rest);
    s.resize(i);
    s += fixed;
}

// The result is a view of raw or of scratch, so both have to outlive it.
std::string_view repaired_text(std::string_view raw, std::string& scratch) {
    if (is_ascii(raw)) return raw;
    scratch.assign(raw);
    repair_utf8(scratch);
    return scratch;
}

std::string_view stored_text(std::string_view raw, std::string& scratch) {
    if (is_ascii(raw) && (raw.empty() || !std::memchr(raw.data(), '_', raw.size()))) return raw;
    scratch.assign(raw);
    repair_utf8(scratch);
    scratch.resize(decode_x_escapes(scratch.data(), scratch.size()));
    return scratch;
}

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
        // Output is not scanned again: "_x005F_x0041_" gives "_", then "x0041_" is copied as it
        // is, which leaves the literal text "_x0041_".
        int c = s[r] == '_' ? code_at(r) : -1;
        if (c < 0) {
            s[w++] = s[r++];
            continue;
        }
        r += 7;
        char32_t cp = static_cast<char32_t>(c);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            int lo = code_at(r);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // For _xD83D__xDE00_ this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
                r += 7;
            } else {
                // r stays in front of whatever follows, so an ordinary escape after a lone high
                // surrogate is still decoded in the next round.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // Seven escape bytes always hold the at most four bytes of the character.
        w += put_utf8(s + w, cp);
    }
    return w;
}

}  // namespace korvalen
