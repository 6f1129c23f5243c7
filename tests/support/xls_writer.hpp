// Small .xls workbooks for tests and the fuzz corpus: BIFF records written one by one, and the
// compound file around them. No generator writes BIFF5, password records, chart sheets or
// strings split over CONTINUE, so the cases build them here record by record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen::testing::xls {

std::string le16(std::uint16_t v);
std::string le32(std::uint32_t v);
std::string le64(double v);
std::string record(std::uint16_t type, std::string_view body);

// BIFF8 strings from UTF-8: compressed (Latin-1) when every character allows it, else UTF-16LE.
std::string utf16le(std::string_view utf8);
// Count bytes (1 or 2), flag byte, characters.
std::string unicode_string(std::string_view utf8, int count_bytes = 2);

enum Version : std::uint16_t { biff5 = 0x0500, biff8 = 0x0600 };

std::string bof(Version v, std::uint16_t kind);  // kind 0x0005 globals, 0x0010 worksheet, 0x0020 chart
std::string eof();
std::string code_page(std::uint16_t cp);
std::string date_mode(bool base_1904);
std::string format(Version v, std::uint16_t id, std::string_view code);
std::string xf(std::uint16_t format_id);
std::string filepass();
// One SST record holding every string (BIFF8).
std::string sst(const std::vector<std::string>& strings);

// Cell records. BIFF5 texts are given as bytes in the workbook's code page.
std::string number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf = 0);
std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk, std::uint16_t xf = 0);
std::string mulrk(std::uint16_t row, std::uint16_t first_col, const std::vector<std::uint32_t>& rks);
std::string label_sst(std::uint16_t row, std::uint16_t col, std::uint32_t index);
std::string label(Version v, std::uint16_t row, std::uint16_t col, std::string_view text);
std::string boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool error);
// type: the FORMULA record of BIFF5 and BIFF8 (0x0006), or of BIFF3 (0x0206) or BIFF4 (0x0406),
// each with its own layout.
std::string formula_number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf = 0,
                           std::uint16_t type = 0x0006);
// kind: 0 text (a STRING record follows), 1 boolean, 2 error, 3 empty text.
std::string formula_special(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint8_t value = 0,
                            std::uint16_t type = 0x0006);
std::string string_result(Version v, std::string_view text);
std::string blank(std::uint16_t row, std::uint16_t col);
std::string merge(std::uint16_t first_row, std::uint16_t last_row, std::uint16_t first_col, std::uint16_t last_col);
std::string dimension(std::uint32_t rows, std::uint16_t cols);

struct Sheet {
    std::string name;  // BIFF8: UTF-8; BIFF5: bytes in the code page
    std::string records;  // between the sheet's BOF and EOF
    std::uint8_t type = 0;    // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    std::uint8_t hidden = 0;  // 0 visible, 1 hidden, 2 very hidden
};

// A workbook stream: globals (BOF, `globals`, BOUNDSHEETs, `after_sheets` such as the SST, EOF),
// then each sheet's substream.
std::string workbook_stream(Version v, const std::vector<Sheet>& sheets, std::string_view globals = {},
                            std::string_view after_sheets = {});

struct Stream {
    std::string name;
    std::string data;
};
struct Layout {
    std::uint32_t cutoff = 4096;  // streams below it go to the mini stream; more than 4096 is a crafted file
    bool mini_reversed = false;   // each stream's mini sectors stored last first, so no two follow each other
};
// A version 3 compound file (512-byte sectors) holding the streams at its top; those below the
// cutoff go to the mini stream, as the format has it.
std::string compound_file(const std::vector<Stream>& streams, const Layout& layout = {});
inline std::string workbook_file(const std::string& stream, std::string_view name = "Workbook") {
    return compound_file({{std::string(name), stream}});
}

}  // namespace korvalen::testing::xls
