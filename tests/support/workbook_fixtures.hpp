// Small workbooks for tests: zip packages assembled from hand-written parts, and temp files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/workbook/workbook.hpp"

namespace korvalen::testing {

struct ZipPart {
    ZipPart(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
    // Data that is already deflated, stored as it is.
    static ZipPart predeflated(std::string name, std::string deflated, std::uint64_t size, std::uint32_t crc) {
        ZipPart p(std::move(name), {});
        p.deflated = std::move(deflated);
        p.inflated_size = size;
        p.crc = crc;
        return p;
    }

    std::string name;
    std::string data;
    std::string deflated;
    std::uint64_t inflated_size = 0;
    std::uint32_t crc = 0;
};

struct ZipOptions {
    bool deflate = true;
    bool data_descriptor = false;  // sizes and CRC after the data, zeros in the local header
    bool zip64 = false;            // ZIP64 extra fields and end records
    bool real_end_values = false;  // with zip64: the ordinary end record holds the real values, not 0xFF..
};

// Raw deflate data (no zlib header), as a zip entry holds it; level 0 gives stored blocks.
std::string raw_deflate(const std::string& data, int level = 6);
std::string make_zip(const std::vector<ZipPart>& parts, ZipOptions options = {});

// A package with the given sheets (name, sheetData content) in this order, their parts named
// sheet1.xml, sheet2.xml, ...; shared strings and styles are added when not empty.
std::vector<ZipPart> package_parts(const std::vector<std::pair<std::string, std::string>>& sheets,
                                   std::string_view shared_strings_xml = {}, std::string_view styles_xml = {});
std::string make_workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                          std::string_view shared_strings_xml = {}, std::string_view styles_xml = {});

// A workbook whose sheets (name, rows) hold the given texts as inline strings; an empty text
// leaves its cell out.
using TextSheet = std::pair<std::string, std::vector<std::vector<std::string>>>;
std::string text_workbook(const std::vector<TextSheet>& sheets);

// A fresh file in a folder of this test process, removed when the process ends; names are unique.
std::filesystem::path temp_path(std::string_view stem);
std::filesystem::path write_temp(std::string_view stem, std::string_view bytes);

inline std::span<const unsigned char> bytes_of(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Bytes in memory opened as a workbook, then its sheet names, or one sheet read whole or its header.
ReadResult<std::vector<std::string>> sheet_names_of(std::span<const unsigned char> bytes);
ReadResult<SheetData> read_sheet_of(std::span<const unsigned char> bytes,
                                    std::optional<std::string_view> sheet = {},
                                    const ReadLimits& limits = {});
ReadResult<SheetData> read_header_of(std::span<const unsigned char> bytes,
                                     std::optional<std::string_view> sheet = {},
                                     const ReadLimits& limits = {});

}  // namespace korvalen::testing
