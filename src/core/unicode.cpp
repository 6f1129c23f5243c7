// UTF-8 decoding of our own; case mapping and white space from ICU.
#include "core/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>

namespace korvalen {

namespace {

// Decodes one scalar at s[i]; returns its length or 0 when the sequence is invalid.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp) {
    // Indexes the view without a bounds check, so a caller must pass i < s.size(); continuation
    // bytes are read only after the length check below.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // C0 and C1 could only start overlong forms, and F5 to FF could only lead past U+10FFFF. They
    // fall through to the invalid case, as does a stray continuation byte (80 to BF).
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; without this test the loop would read
    // past the view.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Well-formed bytes can still spell a forbidden value: E0 80 80 gives 0, below its minimum
    // 0x800, ED A0 80 gives the surrogate D800, and F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        // Runs of ASCII, the bulk of a price list, eight bytes at a time.
        while (s.size() - i >= 8) {
            std::uint64_t w;
            // memcpy because the position in the text need not be aligned for a 64-bit load.
            std::memcpy(&w, s.data() + i, 8);
            // The mask tests the top bit of every byte, so byte order does not matter. i stays at
            // the start of the block, and decode_one steps through it scalar by scalar.
            if (w & 0x8080808080808080u) break;
            i += 8;
        }
        // The block loop can end exactly at the end of the text, where decode_one has no byte to
        // read.
        if (i == s.size()) break;
        std::size_t n = decode_one(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The inverse of decode_one. It does not check cp, so the caller must pass a Unicode scalar value:
// no surrogate, nothing above 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    // A scalar takes at least one byte, so the byte count is an upper bound and the string never
    // regrows.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t n = decode_one(s, i, cp);
        if (n == 0) {
            out += U'\uFFFD';
            // Skips one byte only, so that a good character after a broken lead survives: E2 41
            // gives U+FFFD and then 'A'. A truncated E2 82 gives two U+FFFD.
            i += 1;
        } else {
            out += cp;
            i += n;
        }
    }
    return out;
}

std::string sanitize_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    for (char32_t cp : decode_utf8(s)) append_utf8(out, cp);
    return out;
}

std::string to_lower(std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {  // the common case needs no ICU round trip
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps the result independent of the machine's language; under Turkish rules
    // 'I' would become a dotless i.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string_view trim_space(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    char32_t cp;
    while (begin < end) {
        std::size_t n = decode_one(s, begin, cp);
        // An invalid byte is not white space: it ends the trimming and stays in the result.
        if (n == 0 || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
        begin += n;
    }
    while (end > begin) {
        // step back to the start of the last scalar
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t n = decode_one(s, start, cp);
        // The scalar must end exactly at end. For 'a' followed by a stray 80, the step back lands
        // on 'a', whose length 1 is not 2, so trimming stops there.
        if (n != end - start || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
        end = start;
    }
    // The result points into the caller's text and is valid only as long as that text is.
    return s.substr(begin, end - begin);
}

}  // namespace korvalen
