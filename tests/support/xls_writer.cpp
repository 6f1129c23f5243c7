// BIFF records and a minimal compound file, byte by byte.
#include "support/xls_writer.hpp"

#include <cstring>

#include "core/unicode.hpp"

namespace korvalen::testing::xls {

namespace {

// Builds binary .xls files for tests, in two layers. The record functions return BIFF records as
// bytes, which a test joins in the order it wants; workbook_stream frames them with BOF and EOF
// and writes sheet entries that point at the sheets. compound_file then packs such a stream, with
// others if wanted, into a container of 512-byte sectors. The version decides how strings are laid
// out, so it must be the same throughout one stream.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::size_t kSector = 512;

bool fits_latin1(std::string_view utf8) {
    for (char32_t c : decode_utf8(utf8))
        if (c > 0xFF) return false;
    return true;
}

std::string rc(std::uint16_t row, std::uint16_t col, std::uint16_t xf) { return le16(row) + le16(col) + le16(xf); }

}  // namespace

std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
// Takes a double in spite of its name: memcpy gets the bit pattern without a numeric conversion,
// and the low half goes first. 1.0 gives six zero bytes, then F0 3F.
std::string le64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le32(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bits >> 32));
}
// The length field counts the body only and has 16 bits, so a body must stay below 65,536 bytes.
std::string record(std::uint16_t type, std::string_view body) {
    return le16(type) + le16(static_cast<std::uint16_t>(body.size())) + std::string(body);
}

std::string utf16le(std::string_view utf8) {
    std::string out;
    for (char32_t c : decode_utf8(utf8)) {
        // Beyond the 16-bit range a character becomes a surrogate pair: U+1F600 less 0x10000 is
        // 0xF600, whose upper bits give 0xD83D and lower ten 0xDE00.
        if (c >= 0x10000) {
            out += le16(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out += le16(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out += le16(static_cast<std::uint16_t>(c));
        }
    }
    return out;
}

// The count is in UTF-16 units, not bytes, and takes one byte for sheet names, otherwise two. A
// flag byte follows: 0 for one byte per character when the whole text fits Latin-1, 1 for UTF-16.
// "Aé" with a two-byte count gives 02 00 00 41 E9.
std::string unicode_string(std::string_view utf8, int count_bytes) {
    std::string out;
    std::u32string chars = decode_utf8(utf8);
    std::size_t units = 0;
    for (char32_t c : chars) units += c >= 0x10000 ? 2 : 1;
    out = count_bytes == 1 ? std::string(1, static_cast<char>(units)) : le16(static_cast<std::uint16_t>(units));
    if (fits_latin1(utf8)) {
        out += '\0';
        for (char32_t c : chars) out += static_cast<char>(c);
    } else {
        out += '\1';
        out += utf16le(utf8);
    }
    return out;
}

std::string bof(Version v, std::uint16_t kind) {
    std::string body = le16(v) + le16(kind) + le16(0x0DBB) + le16(0x07CC);
    if (v == biff8) body += le32(0) + le32(0x0006);
    return record(0x0809, body);
}
std::string eof() { return record(0x000A, {}); }
std::string code_page(std::uint16_t cp) { return record(0x0042, le16(cp)); }
std::string date_mode(bool base_1904) { return record(0x0022, le16(base_1904 ? 1 : 0)); }
std::string format(Version v, std::uint16_t id, std::string_view code) {
    std::string body = le16(id);
    if (v == biff8) body += unicode_string(code);
    else body += std::string(1, static_cast<char>(code.size())) + std::string(code);
    return record(0x041E, body);
}
std::string xf(std::uint16_t format_id) { return record(0x00E0, le16(0) + le16(format_id) + std::string(16, '\0')); }
std::string filepass() { return record(0x002F, le16(0) + le16(0x4B3A) + le16(0xCC0D)); }
std::string sst(const std::vector<std::string>& strings) {
    // The format has separate counts for uses and for distinct strings; both get the list's
    // length. label_sst names a string by its place in this list, from 0.
    std::string body = le32(static_cast<std::uint32_t>(strings.size())) + le32(static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings) body += unicode_string(s);
    return record(0x00FC, body);
}

std::string number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf) {
    return record(0x0203, rc(row, col, xf) + le64(v));
}
std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t value, std::uint16_t xf) {
    return record(0x027E, rc(row, col, xf) + le32(value));
}
// Cells side by side in one row, each with 2 bytes of xf index, here 0, and 4 of value. The last
// column closes the body: first_col 2 with three values ends in 4. rks must not be empty.
std::string mulrk(std::uint16_t row, std::uint16_t first_col, const std::vector<std::uint32_t>& rks) {
    std::string body = le16(row) + le16(first_col);
    for (std::uint32_t v : rks) body += le16(0) + le32(v);
    body += le16(static_cast<std::uint16_t>(first_col + rks.size() - 1));
    return record(0x00BD, body);
}
std::string label_sst(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
    return record(0x00FD, rc(row, col, 0) + le32(index));
}
std::string label(Version v, std::uint16_t row, std::uint16_t col, std::string_view text) {
    if (v == biff8) return record(0x0204, rc(row, col, 0) + unicode_string(text));
    return record(0x0204, rc(row, col, 0) + le16(static_cast<std::uint16_t>(text.size())) + std::string(text));
}
std::string boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool error) {
    return record(0x0205, rc(row, col, 0) + std::string{static_cast<char>(value), static_cast<char>(error ? 1 : 0)});
}
namespace {
std::string formula(std::uint16_t type, std::uint16_t row, std::uint16_t col, std::uint16_t xf,
                    const std::string& result) {
    // flags, chn (BIFF5 and BIFF8 only), then a formula of one token (a number), which no reader
    // here evaluates
    std::string chn = type == 0x0006 ? le32(0) : std::string();
    return record(type, rc(row, col, xf) + result + le16(0) + chn + le16(3) + "\x1E\x01\x00");
}
}  // namespace
std::string formula_number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf,
                           std::uint16_t type) {
    return formula(type, row, col, xf, le64(v));
}
std::string formula_special(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint8_t value,
                            std::uint16_t type) {
    // FF FF in the last two bytes, where a double has its sign and exponent, marks a result that
    // is not a number; the kind is in byte 0 and the value in byte 2.
    std::string result{static_cast<char>(kind), '\0', static_cast<char>(value), '\0', '\0', '\0', '\xFF', '\xFF'};
    return formula(type, row, col, 0, result);
}
std::string string_result(Version v, std::string_view text) {
    if (v == biff8) return record(0x0207, unicode_string(text));
    return record(0x0207, le16(static_cast<std::uint16_t>(text.size())) + std::string(text));
}
std::string blank(std::uint16_t row, std::uint16_t col) { return record(0x0201, rc(row, col, 0)); }
std::string merge(std::uint16_t first_row, std::uint16_t last_row, std::uint16_t first_col, std::uint16_t last_col) {
    return record(0x00E5, le16(1) + le16(first_row) + le16(last_row) + le16(first_col) + le16(last_col));
}
// The range starts at A1 and its ends are exclusive, so A1:C10 is dimension(10, 3).
std::string dimension(std::uint32_t rows, std::uint16_t cols) {
    return record(0x0200, le32(0) + le32(rows) + le16(0) + le16(cols) + le16(0));
}

std::string workbook_stream(Version v, const std::vector<Sheet>& sheets, std::string_view globals,
                            std::string_view after_sheets) {
    auto boundsheet = [&](const Sheet& s, std::uint32_t offset) {
        std::string name = v == biff8 ? unicode_string(s.name, 1)
                                      : std::string(1, static_cast<char>(s.name.size())) + s.name;
        return record(0x0085, le32(offset) + std::string{static_cast<char>(s.hidden), static_cast<char>(s.type)} + name);
    };
    std::string head = bof(v, 0x0005) + std::string(globals);
    std::size_t bound_size = 0;
    // Sheet entries hold absolute stream positions but come before the sheets. An entry's size
    // does not depend on the offset in it, so a first pass with 0 measures them. For BIFF8 with
    // one sheet named A and nothing else, that sheet starts at 20 + 13 + 4 = 37.
    for (const auto& s : sheets) bound_size += boundsheet(s, 0).size();
    std::uint32_t at = static_cast<std::uint32_t>(head.size() + bound_size + after_sheets.size() + eof().size());
    std::string bound, bodies;
    for (const auto& s : sheets) {
        bound += boundsheet(s, at + static_cast<std::uint32_t>(bodies.size()));
        // BOF numbers its kinds unlike the sheet entry, so the type is translated; types not
        // listed become 0x0010.
        std::uint16_t kind = s.type == 2 ? 0x0020 : s.type == 1 ? 0x0040 : s.type == 6 ? 0x0006 : 0x0010;
        bodies += bof(v, kind) + s.records + eof();
    }
    return head + bound + std::string(after_sheets) + eof() + bodies;
}

std::string compound_file(const std::vector<Stream>& streams, const Layout& layout) {
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat;
    // Appends data as new sectors, the last padded with zeros, and returns the first one's number.
    // sectors and fat grow together, so an entry points to the sector after it until the last
    // becomes the end mark: 1200 bytes from sector 0 give 1, 2, end. Empty data takes no sector.
    auto chain = [&](const std::string& data) -> std::uint32_t {
        if (data.empty()) return kEndOfChain;
        std::uint32_t start = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < data.size(); at += kSector) {
            std::string s = data.substr(at, kSector);
            s.resize(kSector, '\0');
            sectors.push_back(s);
            fat.push_back(static_cast<std::uint32_t>(sectors.size()));
        }
        fat.back() = kEndOfChain;
        return start;
    };
    std::string mini;
    std::vector<std::uint32_t> minifat;
    std::vector<std::uint32_t> starts;
    for (const auto& s : streams) {
        if (s.data.size() >= layout.cutoff) {
            starts.push_back(chain(s.data));
            continue;
        }
        std::uint32_t first = static_cast<std::uint32_t>(minifat.size());
        std::size_t count = (s.data.size() + 63) / 64;
        std::string padded = s.data;
        padded.resize(count * 64, '\0');
        // Where the stream's k-th mini sector lies.
        auto at = [&](std::size_t k) {
            return first + static_cast<std::uint32_t>(layout.mini_reversed ? count - 1 - k : k);
        };
        minifat.resize(first + count);
        std::string placed(padded.size(), '\0');
        // minifat and mini advance together, so entry n describes the 64 bytes at n * 64. With
        // mini_reversed, three pieces from 0 lie backwards: the start is 2, entry 2 points to 1,
        // entry 1 to 0, and entry 0 ends the chain.
        for (std::size_t k = 0; k < count; ++k) {
            minifat[at(k)] = k + 1 < count ? at(k + 1) : kEndOfChain;
            placed.replace((at(k) - first) * 64, 64, padded, k * 64, 64);
        }
        mini += placed;
        starts.push_back(count ? at(0) : kEndOfChain);
    }
    std::uint32_t mini_start = chain(mini);
    std::string minifat_bytes;
    for (std::uint32_t v : minifat) minifat_bytes += le32(v);
    std::uint32_t minifat_start = chain(minifat_bytes);

    // An entry is 128 bytes: filled up to 0x74 = 116, then 12 more. The name length is in bytes
    // with the terminator, 22 for Root Entry; names must be ASCII and at most 31 characters.
    auto entry = [](std::string_view name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
        std::string e = utf16le(name);
        e.resize(64, '\0');
        e += le16(static_cast<std::uint16_t>((name.size() + 1) * 2));
        e += static_cast<char>(type);
        e += '\1';  // black
        e += le32(kFree) + le32(right) + le32(child);
        e.resize(0x74, '\0');
        e += le32(start) + le32(size) + le32(0);
        return e;
    };
    std::string dir = entry("Root Entry", 5, kFree, streams.empty() ? kFree : 1, mini_start,
                            static_cast<std::uint32_t>(mini.size()));
    // The root is entry 0, so stream i is entry i + 1. Each names the next as its right sibling,
    // which makes a plain chain from the root's child, entry 1, to the last.
    for (std::size_t i = 0; i < streams.size(); ++i)
        dir += entry(streams[i].name, 2, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kFree, kFree,
                     starts[i], static_cast<std::uint32_t>(streams[i].data.size()));
    while (dir.size() % kSector) dir += std::string(128, '\0');
    std::uint32_t dir_start = chain(dir);

    // The FAT has 128 entries per sector and must list its own sectors too, so this waits until
    // the others exist: 127 of them need one FAT sector, 128 need two.
    std::uint32_t fat_sectors = 1;
    while ((sectors.size() + fat_sectors) > fat_sectors * (kSector / 4)) ++fat_sectors;
    std::uint32_t fat_start = static_cast<std::uint32_t>(sectors.size());
    // Placeholders first give the FAT sectors their numbers; their bytes can be written only once
    // the table lists them and is padded with free entries.
    for (std::uint32_t k = 0; k < fat_sectors; ++k) {
        sectors.emplace_back(kSector, '\0');
        fat.push_back(kFatSector);
    }
    fat.resize(fat_sectors * (kSector / 4), kFree);
    for (std::uint32_t k = 0; k < fat_sectors; ++k) {
        std::string bytes;
        for (std::size_t i = 0; i < kSector / 4; ++i) bytes += le32(fat[k * (kSector / 4) + i]);
        sectors[fat_start + k] = bytes;
    }

    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    // The 9 and 6 are powers of two: sectors of 512 bytes, matching kSector, and mini sectors of
    // 64.
    header += le16(0x003E) + le16(3) + le16(0xFFFE) + le16(9) + le16(6) + std::string(6, '\0');
    header += le32(0) + le32(fat_sectors) + le32(dir_start) + le32(0) + le32(layout.cutoff);
    header += le32(minifat_bytes.empty() ? kEndOfChain : minifat_start);
    header += le32(static_cast<std::uint32_t>((minifat_bytes.size() + kSector - 1) / kSector));
    header += le32(kEndOfChain) + le32(0);
    // The list of FAT sectors does not continue outside the header, so fat_sectors must not exceed
    // 109, enough for 109 * 128 = 13,952 sectors. These slots bring the header to 512 bytes, so
    // sector n begins at (n + 1) * 512.
    for (std::uint32_t k = 0; k < 109; ++k) header += le32(k < fat_sectors ? fat_start + k : kFree);
    std::string file = header;
    for (const auto& s : sectors) file += s;
    return file;
}

}  // namespace korvalen::testing::xls
