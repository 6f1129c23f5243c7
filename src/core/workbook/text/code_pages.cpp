// Code page tables for bytes 0x80..0xFF, decoding into UTF-8, and the letter-based guess.
#include "core/workbook/text/code_pages.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/unicode.hpp"

namespace korvalen {

namespace {

using UpperHalf = std::array<char16_t, 128>;

// Bytes a code page leaves undefined keep their value, as Windows decodes them.
constexpr UpperHalf kWindows1252 = [] {
    UpperHalf t{};
    constexpr char16_t c1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i) t[i] = c1[i];
    for (int i = 32; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
    return t;
}();

constexpr UpperHalf kIso8859_15 = [] {
    UpperHalf t{};
    for (int i = 0; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
    t[0x24] = 0x20AC;
    t[0x26] = 0x0160;
    t[0x28] = 0x0161;
    t[0x34] = 0x017D;
    t[0x38] = 0x017E;
    t[0x3C] = 0x0152;
    t[0x3D] = 0x0153;
    t[0x3E] = 0x0178;
    return t;
}();

// C1 controls at 0x80..0x9F: chosen by hand only, as Windows-1252 reads its letters the same.
constexpr UpperHalf kIso8859_1 = [] {
    UpperHalf t{};
    for (int i = 0; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
    return t;
}();

constexpr UpperHalf kWindows1251 = [] {
    UpperHalf t{};
    constexpr char16_t head[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    };
    for (int i = 0; i < 64; ++i) t[i] = head[i];
    for (int i = 64; i < 128; ++i) t[i] = static_cast<char16_t>(0x0410 + i - 64);
    return t;
}();

constexpr UpperHalf kKoi8r = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

#include "core/workbook/text/code_page_tables.inc"

const UpperHalf& table(TextEncoding e) {
    switch (e) {
        case TextEncoding::windows1251: return kWindows1251;
        case TextEncoding::koi8r: return kKoi8r;
        case TextEncoding::iso8859_15: return kIso8859_15;
        case TextEncoding::cp866: return kCp866;
        case TextEncoding::iso8859_1: return kIso8859_1;
        default: return kWindows1252;
    }
}

// A byte's UTF-8 form, so decoding copies at most three bytes per input byte and never branches
// on the code point.
struct Utf8Bytes {
    char bytes[3];
    std::uint8_t size;
};

constexpr Utf8Bytes utf8_of(char16_t cp) {
    if (cp < 0x800)
        return {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
    return {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
             static_cast<char>(0x80 | (cp & 0x3F))},
            3};
}

constexpr std::array<Utf8Bytes, 128> utf8_table(const UpperHalf& t) {
    std::array<Utf8Bytes, 128> out{};
    for (std::size_t i = 0; i < 128; ++i) out[i] = utf8_of(t[i]);
    return out;
}

constexpr std::array<Utf8Bytes, 128> kUtf8Of1251 = utf8_table(kWindows1251);
constexpr std::array<Utf8Bytes, 128> kUtf8Of1252 = utf8_table(kWindows1252);
constexpr std::array<Utf8Bytes, 128> kUtf8OfKoi8r = utf8_table(kKoi8r);
constexpr std::array<Utf8Bytes, 128> kUtf8Of8859_15 = utf8_table(kIso8859_15);
constexpr std::array<Utf8Bytes, 128> kUtf8OfCp866 = utf8_table(kCp866);
constexpr std::array<Utf8Bytes, 128> kUtf8Of8859_1 = utf8_table(kIso8859_1);

const std::array<Utf8Bytes, 128>& utf8_table(TextEncoding e) {
    switch (e) {
        case TextEncoding::windows1251: return kUtf8Of1251;
        case TextEncoding::koi8r: return kUtf8OfKoi8r;
        case TextEncoding::iso8859_15: return kUtf8Of8859_15;
        case TextEncoding::cp866: return kUtf8OfCp866;
        case TextEncoding::iso8859_1: return kUtf8Of8859_1;
        default: return kUtf8Of1252;
    }
}

// --- The guess -------------------------------------------------------------------------------

bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_cyrillic(char32_t c) { return c >= 0x400 && c <= 0x4FF; }
bool is_latin_letter(char32_t c) {
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || c == 0xAA || c == 0xBA;
}
bool is_letter(char32_t c) { return is_ascii_letter(c) || is_cyrillic(c) || is_latin_letter(c); }

bool is_upper(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    if (is_cyrillic(c)) return c < 0x430 || (c >= 0x460 && c % 2 == 0);
    if (c >= 0xC0 && c <= 0xDE) return true;
    return c == 0x152 || c == 0x160 || c == 0x178 || c == 0x17D;
}
bool is_lower(char32_t c) { return is_letter(c) && !is_upper(c); }

// About twice the natural logarithm of how often a Russian letter comes in text, per hundred
// letters, floored at -4: a wrong code page turns common letters into rare ones.
int russian_letter_weight(char32_t c) {
    if (c >= 0x410 && c <= 0x42F) c += 0x20;
    if (c == 0x401) c = 0x451;
    if (c >= 0x430 && c <= 0x44F) {
        // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я
        constexpr int w[32] = {8, 2, 6, 2, 4, 9, 0, 2, 8, 1, 5, 6, 5, 8, 10, 4,
                               6, 7, 7, 4, -4, 0, -3, 1, -1, -4, -4, 3, 2, -4, -2, 3};
        return w[c - 0x430];
    }
    if (c == 0x451) return -2;  // ё, mostly written as е
    // Ukrainian and Belarusian letters are plausible; Serbian and Macedonian ones hardly in these lists.
    if (c == 0x404 || c == 0x406 || c == 0x407 || c == 0x40E || c == 0x454 || c == 0x456 || c == 0x457 ||
        c == 0x45E || c == 0x490 || c == 0x491)
        return 0;
    return -4;
}

// How often one small Russian letter follows another (а..я by а..я, ё as е), 0 (never) to 9, about
// the binary logarithm of the pair's count per 50,000 pairs; counted over Russian program
// translations. A wrong code page makes common pairs rare ones: "ЦЕНА" in KOI8-R reads "геоб"
// in Windows-1251, whose letters alone score alike.
constexpr char kRussianPairs[] =
    "17867768387879178794356744000157"
    "61112611506715717316134115561112"
    "90412801706747836656040122082113"
    "51134500601435816116111110010111"
    "91525841705826846516121220041112"
    "35778566578889669892345556000122"
    "52116701703117111113000010001100"
    "83616411504377714216001110161015"
    "57766837777788567981656652000068"
    "11114101113723211661111110010011"
    "91311621801715916776116110011211"
    "84121861905316910316110501059178"
    "83611900703255851315111110061116"
    "91247913905118911676523310094136"
    "18988777578988588881245673000115"
    "81111801703513949237113110041113"
    "92653961804266934667251141072115"
    "64523730808855884696142340157118"
    "91711801806437938816110311069112"
    "34357754146565166761411536000161"
    "70010400611411614135310000011101"
    "31201400501112614112110110011101"
    "51311601803101310113011000040010"
    "70101810705116311162010110001000"
    "51100600705214313121001110011001"
    "40000700600001000002000000003000"
    "00000500000000000000000000000001"
    "04614714084561055360071441000101"
    "01111207105017111540102141001042"
    "01111001114511011161211020001000"
    "12011021111111111150101606000110"
    "11514615011145113261133113000143";

static_assert(sizeof(kRussianPairs) == 32 * 32 + 1);

// The pair's weight, or 0 when either is no Russian letter.
int russian_pair_weight(char32_t a, char32_t b) {
    auto index = [](char32_t c) -> int {
        if (c >= 0x410 && c <= 0x42F) return static_cast<int>(c - 0x410);
        if (c >= 0x430 && c <= 0x44F) return static_cast<int>(c - 0x430);
        if (c == 0x401 || c == 0x451) return 5;
        return -1;
    };
    int i = index(a), j = index(b);
    if (i < 0 || j < 0) return 0;
    return kRussianPairs[i * 32 + j] - '0' - 3;
}

// The score of one non-ASCII character by itself and its neighbours.
int score_char(char32_t prev, char32_t c, char32_t next) {
    if (c >= 0x80 && c < 0xA0) return -10;  // C1 controls: no text holds them
    if (is_letter(c)) {
        // A letter on its own ("à", "в") tells nothing: both scripts have such words.
        if (!is_letter(prev) && !is_letter(next)) return 0;
        // A capital after a small letter is what a wrong table makes of a word's first letters.
        int s = is_upper(c) && is_lower(prev) ? -16 : 0;
        if (!is_cyrillic(c)) return s;
        // A Cyrillic letter inside a Latin word is an accented Latin letter read wrongly.
        bool beside_ascii = is_ascii_letter(prev) || is_ascii_letter(next);
        return s + russian_letter_weight(c) + russian_pair_weight(c, next) - (beside_ascii ? 12 : 0);
    }
    if (c == 0xA4 || c == 0xA6 || c == 0xA8 || c == 0xB4 || c == 0xB8) return -2;
    // Box drawing, which KOI8-R and CP866 put where other pages have letters, is no price list's.
    if (c >= 0x2500 && c <= 0x259F) return -4;
    return 0;
}

// Enough non-ASCII bytes to tell; the rest of a big file changes nothing.
constexpr std::size_t kScoredBytes = 1 << 16;

long score(std::span<const unsigned char> bytes, TextEncoding e) {
    const UpperHalf& t = table(e);
    auto at = [&](std::size_t i) -> char32_t {
        if (i >= bytes.size()) return ' ';
        unsigned char b = bytes[i];
        return b < 0x80 ? char32_t{b} : char32_t{t[b - 0x80]};
    };
    long total = 0;
    std::size_t scored = 0;
    for (std::size_t i = 0; i < bytes.size() && scored < kScoredBytes; ++i) {
        if (bytes[i] < 0x80) continue;
        total += score_char(i > 0 ? at(i - 1) : ' ', at(i), at(i + 1));
        ++scored;
    }
    return total;
}

}  // namespace

std::string_view encoding_name(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8: return "UTF-8";
        case TextEncoding::utf16le: return "UTF-16 LE";
        case TextEncoding::utf16be: return "UTF-16 BE";
        case TextEncoding::windows1251: return "Windows-1251";
        case TextEncoding::windows1252: return "Windows-1252";
        case TextEncoding::koi8r: return "KOI8-R";
        case TextEncoding::iso8859_15: return "ISO-8859-15";
        case TextEncoding::cp866: return "CP866";
        case TextEncoding::iso8859_1: return "ISO-8859-1";
    }
    return "unknown";
}

namespace {

constexpr TextEncoding kChoosable[] = {
    TextEncoding::utf8,        TextEncoding::utf16le,   TextEncoding::utf16be,
    TextEncoding::windows1251, TextEncoding::koi8r,     TextEncoding::cp866,
    TextEncoding::windows1252, TextEncoding::iso8859_1, TextEncoding::iso8859_15,
};

// "KOI8-R" and "koi8r" alike.
std::string folded_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

}  // namespace

std::span<const std::string_view> text_encoding_names() {
    static const auto names = [] {
        std::array<std::string_view, std::size(kChoosable)> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = encoding_name(kChoosable[i]);
        return out;
    }();
    return names;
}

std::optional<TextEncoding> encoding_by_name(std::string_view name) {
    const std::string folded = folded_name(name);
    for (TextEncoding e : kChoosable)
        if (folded == folded_name(encoding_name(e))) return e;
    if (folded == "cp1251") return TextEncoding::windows1251;
    if (folded == "cp1252") return TextEncoding::windows1252;
    return std::nullopt;
}

char16_t upper_half_code_point(TextEncoding single_byte, unsigned char byte) {
    return byte < 0x80 ? char16_t{byte} : table(single_byte)[byte - 0x80];
}

void append_single_byte_as_utf8(std::string& out, std::span<const unsigned char> bytes, TextEncoding single_byte) {
    const auto& utf8 = utf8_table(single_byte);
    std::size_t size = bytes.size();
    for (unsigned char b : bytes)
        if (b >= 0x80) size += utf8[b - 0x80].size - 1;
    std::size_t at = out.size();
    out.resize(at + size);
    char* p = out.data() + at;
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            *p++ = static_cast<char>(b);
            continue;
        }
        const Utf8Bytes& u = utf8[b - 0x80];
        p[0] = u.bytes[0];
        p[1] = u.bytes[1];
        if (u.size == 3) p[2] = u.bytes[2];
        p += u.size;
    }
}

void append_code_page_as_utf8(std::string& out, std::span<const unsigned char> bytes, std::uint16_t code_page) {
    const UpperHalf* single = &kWindows1252;
    switch (code_page) {
        case 932: {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                unsigned char b = bytes[i];
                bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
                if (b < 0x80) {
                    out += static_cast<char>(b);
                } else if (b >= 0xA1 && b <= 0xDF) {
                    append_utf8(out, 0xFF61 + (b - 0xA1));  // half-width katakana
                } else if (!lead) {
                    append_utf8(out, b);
                } else if (i + 1 < bytes.size() && bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0xFC) {
                    std::size_t row = b <= 0x9F ? b - 0x81u : b - 0xE0u + 0x1Fu;
                    append_utf8(out, kCp932Rows[row][bytes[++i] - 0x40]);
                } else {
                    append_utf8(out, 0xFFFD);  // a lead byte without its trail
                }
            }
            return;
        }
        case 866: single = &kCp866; break;
        case 1250: single = &kWindows1250; break;
        case 1251: single = &kWindows1251; break;
        case 1253: single = &kWindows1253; break;
        case 1254: single = &kWindows1254; break;
        case 1255: single = &kWindows1255; break;
        case 1256: single = &kWindows1256; break;
        case 1257: single = &kWindows1257; break;
        case 1258: single = &kWindows1258; break;
        case 10000:
        case 32768: single = &kMacRoman; break;
        case 20866: single = &kKoi8r; break;
        case 28605: single = &kIso8859_15; break;
        default: break;
    }
    for (unsigned char b : bytes) {
        if (b < 0x80) out += static_cast<char>(b);
        else append_utf8(out, (*single)[b - 0x80]);
    }
}

TextEncoding guess_single_byte(std::span<const unsigned char> bytes) {
    TextEncoding best = TextEncoding::windows1252;
    long best_score = score(bytes, best);
    for (TextEncoding e :
         {TextEncoding::windows1251, TextEncoding::koi8r, TextEncoding::cp866, TextEncoding::iso8859_15}) {
        long s = score(bytes, e);
        if (s > best_score) {
            best = e;
            best_score = s;
        }
    }
    return best;
}

}  // namespace korvalen
