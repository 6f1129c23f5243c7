// A small zip writer for hand-made packages (stored or deflated, data descriptors, ZIP64).
#include "support/workbook_fixtures.hpp"

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <fstream>

#include "support/temp_dir.hpp"

namespace korvalen::testing {

namespace {

// Builds xlsx packages in memory for tests and opens them with Workbook. text_workbook turns rows
// of text into sheet XML for make_workbook, which has package_parts wrap it in the parts of a
// package and make_zip pack them; a test can also enter at any of these steps with its own input.
// make_zip appends its numbers through the put helpers, low byte first whatever the host's byte
// order. The functions at the end open such bytes and pass on either the error or the result.
void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v));
    put32(s, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

std::string raw_deflate(const std::string& data, int level) {
    z_stream zs{};
    // Negative window bits make zlib leave out its header and checksum, which a zip entry must not
    // contain.
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the stream's settings, so it comes after deflateInit2. A buffer of
    // that size lets the single Z_FINISH call complete, and total_out then cuts it to the bytes
    // written.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string make_zip(const std::vector<ZipPart>& parts, ZipOptions o) {
    std::string out, central;
    for (const auto& p : parts) {
        // A non-empty deflated marks a part from predeflated: its bytes, size and CRC go in
        // unchanged, matching or not, and method 8 is written even when o.deflate is off.
        // Otherwise CRC and size are those of the uncompressed data.
        bool given = !p.deflated.empty();
        std::uint32_t crc = given ? p.crc
                                  : static_cast<std::uint32_t>(crc32(
                                        0, reinterpret_cast<const Bytef*>(p.data.data()), static_cast<uInt>(p.data.size())));
        std::uint64_t size = given ? p.inflated_size : p.data.size();
        std::string body = given ? p.deflated : o.deflate ? raw_deflate(p.data) : p.data;
        std::uint64_t offset = out.size();
        std::uint16_t flags = o.data_descriptor ? 8 : 0;
        std::uint16_t method = given || o.deflate ? 8 : 0;
        // With ZIP64 the 32-bit fields hold all ones, which sends a reader to the extra field for
        // the real value.
        auto sized = [&](std::uint64_t v) { return o.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); };

        put32(out, 0x04034b50);
        put16(out, o.zip64 ? 45 : 20);
        put16(out, flags);
        put16(out, method);
        put32(out, 0);  // time, date
        put32(out, o.data_descriptor ? 0 : crc);
        put32(out, o.data_descriptor ? 0 : sized(body.size()));
        put32(out, o.data_descriptor ? 0 : sized(size));
        put16(out, static_cast<std::uint32_t>(p.name.size()));
        put16(out, o.zip64 ? 20 : 0);
        out += p.name;
        if (o.zip64) {
            // Extra field 1 with 16 bytes of content makes 20 with its own four-byte head, the
            // length announced above. The uncompressed size comes first here, the reverse of the
            // fixed header fields.
            put16(out, 1);
            put16(out, 16);
            put64(out, o.data_descriptor ? 0 : size);
            put64(out, o.data_descriptor ? 0 : body.size());
        }
        out += body;
        // The descriptor puts the compressed size first again, and its sizes are 8 bytes wide
        // under ZIP64, otherwise 4.
        if (o.data_descriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            if (o.zip64) {
                put64(out, body.size());
                put64(out, size);
            } else {
                put32(out, static_cast<std::uint32_t>(body.size()));
                put32(out, static_cast<std::uint32_t>(size));
            }
        }

        // Central entries are gathered in a string of their own, since they must follow the last
        // part as one block. They carry the real CRC even where the local header has zero.
        put32(central, 0x02014b50);
        put16(central, o.zip64 ? 45 : 20);
        put16(central, o.zip64 ? 45 : 20);
        put16(central, flags);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, sized(body.size()));
        put32(central, sized(size));
        put16(central, static_cast<std::uint32_t>(p.name.size()));
        put16(central, o.zip64 ? 28 : 0);
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, sized(offset));
        central += p.name;
        if (o.zip64) {
            put16(central, 1);
            put16(central, 24);
            put64(central, size);
            put64(central, body.size());
            put64(central, offset);
        }
    }
    std::uint64_t cd_offset = out.size();
    out += central;
    if (o.zip64) {
        std::uint64_t rec = out.size();
        put32(out, 0x06064b50);
        // The record's size leaves out its signature and this field: two 2-byte, two 4-byte and
        // four 8-byte fields give 4 + 8 + 32 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, parts.size());
        put64(out, parts.size());
        put64(out, central.size());
        put64(out, cd_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, rec);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    const bool saturated = o.zip64 && !o.real_end_values;
    put16(out, saturated ? 0xFFFF : static_cast<std::uint32_t>(parts.size()));
    put16(out, saturated ? 0xFFFF : static_cast<std::uint32_t>(parts.size()));
    put32(out, saturated ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(out, saturated ? 0xFFFFFFFF : static_cast<std::uint32_t>(cd_offset));
    put16(out, 0);
    return out;
}

std::vector<ZipPart> package_parts(const std::vector<std::pair<std::string, std::string>>& sheets,
                                   std::string_view shared_strings_xml, std::string_view styles_xml) {
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<ZipPart> parts;
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                     "Id=\"rId1\" Type=\"" + ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + ns + "\"><sheets>";
    std::string rels = "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Sheet i gets the number i + 1 in its sheetId, relationship id and file name alike, so the
    // workbook entry resolves through the rels to the right part. Names and cell XML go in as
    // given, so callers must escape them.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + ns + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         "<?xml version=\"1.0\"?><worksheet "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                             sheets[i].second + "</sheetData></worksheet>"});
    }
    // The ids rIdS and rIdT cannot clash with the numbered ids of the sheets. A part is added
    // together with its relationship or not at all.
    if (!shared_strings_xml.empty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", std::string(shared_strings_xml)});
    }
    if (!styles_xml.empty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + ns + "/styles\" Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", std::string(styles_xml)});
    }
    // Added last because both texts grow with the sheets and optional parts above and are closed
    // only here.
    parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
    return parts;
}

std::string make_workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                          std::string_view shared_strings_xml, std::string_view styles_xml) {
    return make_zip(package_parts(sheets, shared_strings_xml, styles_xml));
}

namespace {

// Serves both cell text and the sheet name, which lands in a double-quoted attribute; that is why
// the quote is escaped too.
std::string xml_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string cell_ref(std::size_t column, std::size_t row) {
    std::string letters;
    // Works from the last letter to the first; there is no zero digit, hence the n - 1. Column 27
    // gives n = 28: 27 % 26 = 1 adds B, then n = 1 puts A in front, so AB.
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters + std::to_string(row + 1);
}

}  // namespace

std::string text_workbook(const std::vector<TextSheet>& sheets) {
    std::vector<std::pair<std::string, std::string>> xml;
    for (const auto& [name, rows] : sheets) {
        std::string data;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            data += "<row r=\"" + std::to_string(r + 1) + "\">";
            // Each cell carries its own reference, so one left out shifts nothing: a first row of
            // "a", "", "b" gives A1 and C1.
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].empty())
                    data += "<c r=\"" + cell_ref(c, r) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                            xml_escaped(rows[r][c]) + "</t></is></c>";
            data += "</row>";
        }
        xml.emplace_back(xml_escaped(name), std::move(data));
    }
    return make_workbook(xml);
}

std::filesystem::path temp_path(std::string_view stem) {
    // One folder per test process, removed with everything in it when the process ends.
    static const TempDir folder;
    // Atomic, so that threads asking at once get different numbers; the number in front keeps
    // equal stems apart, as in 0_a.xlsx and 1_a.xlsx.
    static std::atomic<int> counter{0};
    return folder.path() / (std::to_string(counter++) + "_" + std::string(stem));
}

std::filesystem::path write_temp(std::string_view stem, std::string_view bytes) {
    auto path = temp_path(stem);
    // The unnamed stream is closed at the end of this statement, before the path is returned, so
    // the caller can open the file at once.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

ReadResult<std::vector<std::string>> sheet_names_of(std::span<const unsigned char> bytes) {
    auto book = Workbook::open(bytes);
    if (!book) return fail(std::move(book.error()));
    return book->sheet_names();
}

ReadResult<SheetData> read_sheet_of(std::span<const unsigned char> bytes,
                                    std::optional<std::string_view> sheet, const ReadLimits& limits) {
    auto book = Workbook::open(bytes);
    if (!book) return fail(std::move(book.error()));
    return book->read_sheet(sheet, limits);
}

ReadResult<SheetData> read_header_of(std::span<const unsigned char> bytes,
                                     std::optional<std::string_view> sheet, const ReadLimits& limits) {
    auto book = Workbook::open(bytes);
    if (!book) return fail(std::move(book.error()));
    return book->read_header(sheet, limits);
}

}  // namespace korvalen::testing
