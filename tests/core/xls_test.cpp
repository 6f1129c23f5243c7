// The .xls reader through the workbook front: one table of small workbooks written record by
// record, each with the texts it must read as or the error it must give.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/progress.hpp"
#include "core/workbook/workbook.hpp"
#include "core/workbook/xls/code_pages.hpp"
#include "support/workbook_fixtures.hpp"
#include "support/xls_writer.hpp"

namespace korvalen {
namespace {

namespace xls = testing::xls;
using testing::bytes_of;
using Rows = std::vector<std::vector<std::string>>;

// An empty strings list writes no SST at all, so a sheet with label_sst records needs its texts
// passed here, or has to go through workbook_stream with an SST built by hand, as the split_sst
// case does. The globals go in as raw records, and that is how formats, the date system and the
// code page reach a test.
std::string book8(const std::vector<xls::Sheet>& sheets, const std::string& globals = {},
                  const std::vector<std::string>& strings = {}) {
    return xls::workbook_file(xls::workbook_stream(xls::biff8, sheets, globals, strings.empty() ? "" : xls::sst(strings)));
}
// The one sheet is named S, which is why the errors of single-sheet cases start with "Sheet 'S'
// error".
std::string sheet8(const std::string& records, const std::string& globals = {},
                   const std::vector<std::string>& strings = {}) {
    return book8({{"S", records}}, globals, strings);
}

// The header row, then the data rows; or the error.
struct Read {
    Rows rows;
    std::string error;
};
// Flattens the result so that a test can compare everything at once: on an error the rows stay
// empty, on success the error does. The limits pass straight through, so a test can choose the
// header row or shrink a limit.
Read read(const std::string& file, std::optional<std::string_view> sheet = {}, const ReadLimits& limits = {}) {
    auto r = testing::read_sheet_of(bytes_of(file), sheet, limits);
    if (!r) return {{}, describe(r.error())};
    // The braces make the headers the first row of the table. A sheet with nothing but a header
    // therefore gives one row, and data row n of the sheet ends up at index n + 1.
    Rows rows{r->headers};
    for (auto& row : r->rows.to_rows()) rows.push_back(row);
    return {rows, {}};
}

// An SST whose second string is split by a CONTINUE record: compressed before, UTF-16 after the
// fresh flag byte; the third is a rich string with phonetic data, both to be skipped, and the
// count declared is far more than the strings there are.
std::string split_sst() {
    // An SST begins with two 32-bit counts, all uses and distinct strings. Both claim a thousand
    // million here, so a reader that reserved memory by them would fail long before it reached the
    // three strings.
    std::string first = xls::le32(1000000000) + xls::le32(1000000000);
    // Each string is a 16-bit character count, a flag byte and the characters. The flag here is
    // zero, one byte per character, and the length 4 is spelled out because a plain literal would
    // end at that leading zero byte.
    first += xls::le16(3) + std::string("\0abc", 4);
    // Six characters are announced but three stand in this record; the other three follow in the
    // CONTINUE record, so the count must carry over the record border.
    first += xls::le16(6) + std::string("\0def", 4);
    // The continued part starts with a flag byte of its own, 1 for UTF-16. A reader that kept the
    // old flag, or took this byte for a character, would garble the second string and lose its
    // place for the third.
    std::string second = "\x01" + xls::utf16le("ЖЗИ");
    // Flags 0x0C mean formatting runs (8) and phonetic data (4), with characters still one byte
    // each. Their sizes come before the text and their bytes after it: one run of four bytes, then
    // four bytes of phonetic data. The string itself is the two characters xy.
    second += xls::le16(2) + "\x0C" + xls::le16(1) + xls::le32(4) + "xy" + xls::le32(0x00010000) + std::string("\x01\x00\x02\x00", 4);
    // 0x00FC is the SST record and 0x003C is CONTINUE. The split falls inside the characters of
    // the second string, which is the only place where the flag byte is repeated.
    return xls::record(0x00FC, first) + xls::record(0x003C, second);
}

// Each row holds its own number and a text naming it, so a lost, doubled or swapped piece of the
// stream shows up as a wrong row. A NUMBER record alone takes 18 bytes, so 400 rows make at least
// 7200, above the usual mini stream cutoff of 4096.
std::string big_sheet(std::uint16_t rows) {
    std::string records;
    for (std::uint16_t r = 0; r < rows; ++r) records += xls::number(r, 0, r) + xls::label(xls::biff8, r, 1, "row " + std::to_string(r));
    return records;
}
// What big_sheet must read as, in the shape read() gives: row 0, with "0" and "row 0", is taken as
// the header and so comes first. Change the two functions together.
Rows big_rows(int rows) {
    Rows out;
    for (int r = 0; r < rows; ++r) out.push_back({std::to_string(r), "row " + std::to_string(r)});
    return out;
}
// A big workbook stream in the mini stream, which only a crafted header's cutoff allows.
std::string in_mini_stream(const std::string& stream, bool reversed = false) {
    // A stream smaller than the header's cutoff lives in mini sectors of 64 bytes, so the largest
    // 32-bit value sends even a big stream there. Reversing those sectors means that their order
    // can be had only from the chain, not from their place in the file.
    return xls::compound_file({{"Workbook", stream}}, {.cutoff = 0xFFFFFFFF, .mini_reversed = reversed});
}

// Each case is a whole file in memory with either the rows it must give or the start of its error;
// an empty error marks the cases that must succeed.
TEST(Xls, ReadsAsTheCellsSay) {
    using namespace xls;
    // A cell names its format by the position of the XF record, counted from 0; the FORMAT record
    // in between does not count. So index 1 is built-in format 14, index 2 the custom 164 and
    // index 3 the built-in 22, and the date cells below use 1, 2 and 3.
    const std::string dates = xf(0) + xf(14) + xf(164) + format(biff8, 164, "dd/mm/yyyy\\ hh:mm") + xf(22);
    // In the RK values below, bit 1 marks an integer in the upper 30 bits and bit 0 a division by
    // 100: (7 << 2) | 2 is 7, and (1234 << 2) | 3 is 12.34. With both bits clear the value is the
    // top of a double, so 0x3FF00000 is 1. Doubles must come out as the shortest text that reads
    // back the same, without an exponent: 1e-7 is 0.0000001.
    struct Case {
        std::string name;
        // The third argument of formula_special is the kind of cached result: 0 text, 1 boolean, 2
        // error, 3 empty. A text stands in a later STRING record, and another record (0x04BC) may
        // come between. Where none follows, as at row 2, column 1 of the formula case, the cell
        // reads as empty and the next cell, 8, keeps its own value.
        std::string file;
        // Without a name the first sheet is read. A hidden sheet can be named, but a chart sheet
        // is reported as if the name did not exist.
        std::optional<std::string> sheet;
        // Rows are as wide as the header, with empty texts for missing cells, as in {"00815", ""}.
        // Columns left of the header are dropped: a lone cell at row 3, column 2 reads as
        // {"only"}.
        Rows rows;           // header row first
        std::string error;   // else the start of the error
    } cases[] = {
        {"BIFF8 numbers and shared strings (DIMENSION and SST count lying)",
         sheet8(dimension(1000000, 60000) + label_sst(0, 0, 0) + label_sst(0, 1, 1) + label_sst(0, 2, 2) +
                    label_sst(1, 0, 3) + number(1, 1, 12.5) + rk(1, 2, (7u << 2) | 2) +
                    label(biff8, 2, 0, "Ω µ 😀") + rk(2, 1, (1234u << 2) | 3) + number(2, 2, 1e20) +
                    mulrk(3, 0, {(5u << 2) | 2, static_cast<std::uint32_t>(-3 << 2) | 2, 0x3FF00000u}) +
                    number(4, 0, 0.1 + 0.2) + number(4, 1, 1e-7) + number(4, 2, -0.5),
                {}, {"Артикул", "Цена", "Кол-во", "Болт М8"}),
         {}, {{"Артикул", "Цена", "Кол-во"}, {"Болт М8", "12.5", "7"}, {"Ω µ 😀", "12.34", "100000000000000000000"},
              {"5", "-3", "1"}, {"0.30000000000000004", "0.0000001", "-0.5"}}, {}},
        {"dates keep their serial, built-in and custom formats", sheet8(label(biff8, 0, 0, "d") + number(1, 0, 45000.5, 1) +
                                                                          number(2, 0, 45000.25, 2) + rk(3, 0, (44927u << 2) | 2, 3), dates),
         {}, {{"d"}, {"45000.5"}, {"45000.25"}, {"44927"}}, {}},
        {"article numbers under a format of only zeros keep their leading zeros",
         sheet8(label(biff8, 0, 0, "Art") + label(biff8, 0, 1, "Preis") + number(1, 0, 4711, 1) + number(1, 1, 12.5, 2) +
                    rk(2, 0, (815u << 2) | 2, 1),
                xf(0) + xf(165) + xf(2) + format(biff8, 165, "00000")),
         {}, {{"Art", "Preis"}, {"04711", "12.5"}, {"00815", ""}}, {}},
        {"the 1904 date system changes no serial",
         sheet8(label(biff8, 0, 0, "d") + number(1, 0, 43538.75, 1), date_mode(true) + dates), {},
         {{"d"}, {"43538.75"}}, {}},
        {"formulas as their cached results",
         sheet8(label(biff8, 0, 0, "n") + label(biff8, 0, 1, "b") + label(biff8, 0, 2, "e") + label(biff8, 0, 3, "empty") +
                label(biff8, 0, 4, "t") + formula_number(1, 0, 3.5) + formula_special(1, 1, 1, 1) +
                formula_special(1, 2, 2, 0x07) + formula_special(1, 3, 3) + formula_special(1, 4, 0) +
                record(0x04BC, std::string(10, '\0')) + string_result(biff8, "итог") + formula_special(2, 0, 1, 0) +
                formula_special(2, 1, 0) + number(2, 2, 8)),
         {}, {{"n", "b", "e", "empty", "t"}, {"3.5", "true", "ERROR", "", "итог"}, {"false", "", "8", "", ""}}, {}},
        {"booleans and errors", sheet8(label(biff8, 0, 0, "x") + boolerr(1, 0, 1, false) + boolerr(2, 0, 0, false) +
                                       boolerr(3, 0, 0x2A, true)),
         {}, {{"x"}, {"true"}, {"false"}, {"ERROR"}}, {}},
        {"a shared string split over CONTINUE, rich and phonetic parts skipped",
         xls::workbook_file(workbook_stream(biff8, {{"S", label_sst(0, 0, 0) + label_sst(0, 1, 1) + label_sst(0, 2, 2)}}, {},
                                            split_sst())),
         {}, {{"abc", "defЖЗИ", "xy"}}, {}},
        {"merged cells: only the top left holds the value",
         sheet8(label(biff8, 0, 0, "A") + label(biff8, 0, 1, "B") + label(biff8, 1, 0, "merged") + blank(1, 1) +
                merge(1, 1, 0, 1)),
         {}, {{"A", "B"}, {"merged", ""}}, {}},
        {"a hidden sheet reads", book8({{"Visible", label(biff8, 0, 0, "v")}, {"Hidden", label(biff8, 0, 0, "h"), 0, 1}}),
         "Hidden", {{"h"}}, {}},
        {"an embedded chart's records are no cells",
         sheet8(label(biff8, 0, 0, "h") + bof(biff8, 0x0020) + number(0, 0, 99) + number(5, 5, 99) + eof() +
                number(1, 0, 1)),
         {}, {{"h"}, {"1"}}, {}},
        {"cells written out of order read sorted, the last record of a cell winning",
         sheet8(number(1, 1, 2) + label(biff8, 0, 1, "b") + number(1, 0, 1) + label(biff8, 0, 0, "a") + number(1, 1, 3)),
         {}, {{"a", "b"}, {"1", "3"}}, {}},
        {"a sheet with only a header", sheet8(label(biff8, 3, 2, "only")), {}, {{"only"}}, {}},
        {"BIFF5 in Windows-1251, in a stream named Book",
         xls::workbook_file(workbook_stream(biff5, {{"\xcb\xe8\xf1\xf2\x31", label(biff5, 0, 0, "\xd6\xe5\xed\xe0") +
                                                                           label(biff5, 0, 1, "x") + number(1, 0, 89.9) +
                                                                           formula_special(1, 1, 0) +
                                                                           string_result(biff5, "\xc8\xf2\xee\xe3\xee")}},
                                            code_page(1251)),
                            "BOOK"),
         "Лист1", {{"Цена", "x"}, {"89.9", "Итого"}}, {}},
        {"BIFF5 in cp932",
         xls::workbook_file(workbook_stream(biff5, {{"S", label(biff5, 0, 0, "\x93\x8c\x8b\x9e\xb1")}}, code_page(932)), "Book"),
         {}, {{"東京ｱ"}}, {}},
        {"a workbook stream bigger than the mini stream", sheet8(big_sheet(400)), {}, big_rows(400), {}},
        {"a big workbook stream in the mini stream",
         in_mini_stream(workbook_stream(biff8, {{"S", big_sheet(400)}})), {}, big_rows(400), {}},
        {"a big workbook stream in the mini stream, no two of its mini sectors in order",
         in_mini_stream(workbook_stream(biff8, {{"S", big_sheet(400)}}), true), {}, big_rows(400), {}},
        {"formulas under the record numbers of BIFF3 and BIFF4, a row of nothing else",
         sheet8(label(biff8, 0, 0, "n") + label(biff8, 0, 1, "t") + label(biff8, 0, 2, "b") +
                formula_number(1, 0, 2.5, 0, 0x0206) + formula_special(1, 1, 0, 0, 0x0406) +
                string_result(biff8, "Summe") + formula_special(1, 2, 1, 1, 0x0206) +
                formula_number(2, 0, 7, 0, 0x0406) + formula_special(2, 1, 2, 7, 0x0206) +
                formula_special(2, 2, 3, 0, 0x0406) + formula_number(3, 2, 1, 0, 0x0006)),
         {}, {{"n", "t", "b"}, {"2.5", "Summe", "true"}, {"7", "ERROR", ""}, {"", "", "1"}}, {}},
        {"BIFF5 in Mac Central European, a formula of BIFF4's number",
         xls::workbook_file(workbook_stream(biff5, {{"\x80rkusz1", label(biff5, 0, 0, "\xfc\x97\x64\x90") +
                                                                      formula_special(1, 0, 0, 0, 0x0406) +
                                                                      string_result(biff5, "\x80\x85")}},
                                            code_page(10029)),
                            "Book"),
         "Ärkusz1", {{"Łódź"}, {"ÄÖ"}}, {}},
        {"BIFF8 texts whatever the code page says",
         book8({{"Ärkusz1", label(biff8, 0, 0, "Łódź")}}, code_page(10005)), {}, {{"Łódź"}}, {}},

        {"an empty sheet", sheet8(blank(0, 0) + dimension(10, 10)), {}, {}, "No header row found"},
        {"chart sheets are no sheets", book8({{"S", label(biff8, 0, 0, "h")}, {"Chart", "", 2}}), "Chart", {},
         "Sheet 'Chart' error: no sheet with this name in the workbook"},
        {"password (FILEPASS, as Excel's default password writes it too)",
         xls::workbook_file(workbook_stream(biff8, {{"S", ""}}, filepass())), {}, {},
         "Failed to open Excel file: the workbook is encrypted (password protected)"},
        {"BIFF2", std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8) + record(0x000A, {}), {}, {},
         "Failed to open Excel file: Excel 2.x-4.0 workbooks (BIFF2-4) are not supported"},
        {"BIFF3", std::string("\x09\x02\x06\x00\x00\x00\x10\x00\x00\x00", 10), {}, {},
         "Failed to open Excel file: Excel 2.x-4.0 workbooks (BIFF2-4) are not supported"},
        {"BIFF4 in a container", xls::workbook_file(std::string("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10), "Book"),
         {}, {}, "Failed to open Excel file: Excel 2.x-4.0 workbooks (BIFF2-4) are not supported"},
        {"a compound file without a workbook", xls::compound_file({{"WordDocument", std::string(5000, 'x')}}), {}, {},
         "Failed to open Excel file: no workbook stream in the compound file"},
        {"an encrypted xlsx package", xls::compound_file({{"EncryptedPackage", std::string(100, 'x')}}), {}, {},
         "Failed to open Excel file: the workbook is encrypted"},
        {"BIFF5 in a code page no table decodes",
         xls::workbook_file(workbook_stream(biff5, {{"S", label(biff5, 0, 0, "x")}}, code_page(10005)), "Book"), {},
         {}, "Failed to open Excel file: the workbook's code page is not supported (10005)"},
        {"a BIFF3 formula too short for its result",
         sheet8(label(biff8, 0, 0, "h") + record(0x0206, le16(1) + le16(0) + le16(0) + le64(1))), {}, {},
         "Sheet 'S' error: damaged .xls record (a cell record too short at A2)"},
        {"shared string index", sheet8(label_sst(0, 0, 1), {}, {"one"}), {}, {},
         "Sheet 'S' error: shared string index out of range (A1: 1 of 1)"},
        {"a record past the end of the stream", xls::workbook_file(workbook_stream(biff8, {{"S", label(biff8, 0, 0, "h")}})
                                                                       .substr(0, 64)),
         {}, {}, "Sheet 'S' error: damaged .xls record (a record runs past the end of the stream)"},
        {"a sheet outside the stream", [] {
             // The stream is changed before it is wrapped, so the container matches its contents
             // and the error has to come from the sheet's offset.
             std::string s = workbook_stream(biff8, {{"S", label(biff8, 0, 0, "h")}});
             // 0x85 0x00 is the id of the BOUNDSHEET record; two bytes of length follow, then the
             // offset, low byte first, from +4. Setting the byte at +6 to 0x7F makes the offset at
             // least 0x7F0000, over eight million, in a stream of a few records. The search relies
             // on no such byte pair coming earlier in the stream.
             s[s.find(std::string("\x85\x00", 2)) + 6] = '\x7F';  // its offset's third byte
             return xls::workbook_file(s);
         }(),
         {}, {}, "Sheet 'S' error: damaged .xls record (the sheet lies outside the workbook stream)"},
    };
    for (const auto& c : cases) {
        Read r = read(c.file, c.sheet);
        if (c.error.empty()) {
            // The error is compared before the rows, so a read that fails unexpectedly prints its
            // reason and not just a missing table.
            EXPECT_EQ(r.error, "") << c.name;
            EXPECT_EQ(r.rows, c.rows) << c.name;
        } else {
            // Matching the start lets a case leave out the tail of a message, as the encrypted
            // package does.
            EXPECT_TRUE(r.error.starts_with(c.error)) << c.name << ": " << r.error;
            // A message must stay on one line, whatever it quotes from the file.
            EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
        }
    }
}

// Each way a container can be damaged gives its own reason, never a crash or a hang.
TEST(Xls, DamagedContainers) {
    const std::string good = sheet8(big_sheet(400));  // in regular sectors, not the mini stream
    // Each byte passes through unsigned char first: where char is signed, a byte of 0x80 or more
    // would otherwise be widened with ones and spoil the bytes above it.
    auto u32_at = [](const std::string& s, std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
                                          (static_cast<unsigned char>(s[at + 2]) << 16) |
                                          (static_cast<unsigned char>(s[at + 3]) << 24));
    };
    // Takes the file by value and returns the changed copy, so each case carries one damage and
    // good stays intact for the check at the end.
    auto put32 = [](std::string s, std::size_t at, std::uint32_t v) {
        s.replace(at, 4, xls::le32(v));
        return s;
    };
    // Header offset 0x4C holds the sector number of the first sector table (FAT) sector, 0x30 that
    // of the first directory sector. Reading them from the file keeps the cases independent of
    // where the writer puts things.
    const std::uint32_t fat = u32_at(good, 0x4C), dir = u32_at(good, 0x30);
    // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512: sector 0 at byte
    // 512, sector 1 at 1024.
    const std::size_t fat_at = (fat + 1) * 512, dir_at = (dir + 1) * 512;
    // The table has 4 bytes per sector, so fat_at + 4 * dir is the directory's own entry, and
    // pointing it at itself makes the loop. Directory entries are 128 bytes and the root comes
    // first, so dir_at + 128 is the workbook stream, with its start sector at 0x74 and its size at
    // 0x78. Adding 600 to the size exceeds any spare room in a last sector of 512. 0x000AFFFE
    // keeps the byte order mark and sets the sector shift to 10 instead of 9.
    struct Case {
        // The reason is matched as a beginning too: the file cut in half accepts whichever reason
        // starts with "sector".
        std::string name, file, reason;
    } cases[] = {
        {"truncated header", good.substr(0, 300), "truncated header"},
        {"sector size", put32(good, 0x1C, 0x000AFFFE), "bad sector size"},
        {"sector table beyond the file", put32(good, 0x2C, 100000), "sector table size beyond the file"},
        {"sector table outside the file", put32(good, 0x4C, 0x00FFFFFF), "sector table outside the file"},
        {"directory chain loops", put32(good, fat_at + 4 * dir, dir), "sector chain loops"},
        {"directory outside the table", put32(good, 0x30, 0x00FFFFFF), "sector chain points outside the sector table"},
        {"stream starts outside the table", put32(good, dir_at + 128 + 0x74, 0x00FFFFFF),
         "sector chain points outside the sector table"},
        {"stream larger than its chain", put32(good, dir_at + 128 + 0x78, u32_at(good, dir_at + 128 + 0x78) + 600),
         "stream shorter than its size"},
        {"stream larger than the file", put32(good, dir_at + 128 + 0x78, 0x7FFFFFFF), "stream larger than the file"},
        {"cut short", good.substr(0, good.size() / 2), "sector"},
    };
    for (const auto& c : cases) {
        // Listing the sheets is enough to show the damage, since a container has to fail on
        // opening, before a sheet is chosen.
        auto names = testing::sheet_names_of(bytes_of(c.file));
        ASSERT_FALSE(names) << c.name;
        EXPECT_TRUE(
            describe(names.error())
                .starts_with("Failed to open Excel file: the .xls file's container is damaged (" + c.reason))
            << c.name << ": " << names.error();
    }
    // The undamaged file must still read, which ties the failures above to the changed bytes. The
    // 400 rows include the header.
    EXPECT_EQ(read(good).rows.size(), 400u);
}

TEST(Xls, SheetsListedAndChosenAsForXlsx) {
    using namespace xls;
    // After the records come the sheet's type and its visibility. Type 0 is a worksheet; the chart
    // (2), macro (1) and module (6) sheets must not be listed, while hidden (1) and very hidden
    // (2) worksheets must be.
    std::string file = book8({{"Первый", label(biff8, 0, 0, "a")},
                              {"Chart", "", 2},
                              {"Hidden", label(biff8, 0, 0, "h"), 0, 1},
                              {"Macro", "", 1},
                              {"VeryHidden", label(biff8, 0, 0, "v"), 0, 2},
                              {"Module", "", 6}});
    auto names = testing::sheet_names_of(bytes_of(file));
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"Первый", "Hidden", "VeryHidden"}));
    EXPECT_EQ(read(file).rows, (Rows{{"a"}}));  // the first sheet by default

    // The first bytes decide, not the name; and the header only, as for a template.
    auto xls_as_xlsx = testing::write_temp("prices.xlsx", file);
    // An .xls file under an .xlsx name. The chosen sheet has a single cell, which becomes the
    // header and leaves no data rows.
    auto header = read_template_headers(xls_as_xlsx, "VeryHidden");
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->headers, std::vector<std::string>{"v"});
    EXPECT_EQ(header->rows.row_count(), 0u);
    auto xlsx_as_xls = testing::write_temp("prices.xls", testing::text_workbook({{"S", {{"x", "y"}}}}));
    // The other way round: an .xlsx workbook under an .xls name must go to the .xlsx reader.
    auto sheet = read_source_sheet(xlsx_as_xls);
    ASSERT_TRUE(sheet) << sheet.error();
    EXPECT_EQ(sheet->headers, (std::vector<std::string>{"x", "y"}));
}

TEST(Xls, HeaderRowRulesAreTheFrontsOwn) {
    using namespace xls;
    // A title above, a blank header cell named by the front, a chosen header row.
    std::string file = sheet8(label(biff8, 0, 0, "Price list 2024") + label(biff8, 2, 0, "Code") +
                              label(biff8, 2, 2, "Price") + label(biff8, 2, 3, "Qty") + label(biff8, 3, 0, "A1") +
                              number(3, 1, 2) + number(3, 2, 9.5) + number(3, 3, 1) + label(biff8, 4, 0, "A2") +
                              number(4, 2, 10) + number(4, 3, 3));
    auto sheet = testing::read_sheet_of(bytes_of(file));
    ASSERT_TRUE(sheet) << sheet.error();
    // Rows count from 0: the title is row 0, row 1 has no records, and the header is found at row
    // 2 although the title comes first.
    EXPECT_EQ(sheet->header_row, 2u);
    // The reader leaves the blank header cell as it is; the name is made from the column letter,
    // so column 1 becomes $B.
    EXPECT_EQ(name_blank_headers(sheet->headers), (std::vector<std::string>{"Code", "$B", "Price", "Qty"}));
    // A2 has no cell in column 1. The gap must stay as an empty text, or 10 and 3 would slide
    // under the wrong headers.
    EXPECT_EQ(sheet->rows.to_rows(), (Rows{{"A1", "2", "9.5", "1"}, {"A2", "", "10", "3"}}));

    ReadLimits chosen;
    // Also counted from 0, so the row of A1 becomes the header and A2 the one data row. read()
    // puts the header first, which makes the result look like the data rows above.
    chosen.header = HeaderChoice::at(3);
    EXPECT_EQ(read(file, {}, chosen).rows, (Rows{{"A1", "2", "9.5", "1"}, {"A2", "", "10", "3"}}));
    ReadLimits small;
    // The header texts Code, Price and Qty already take 12 bytes, and A1, 2 and 9.5 bring them to
    // 18, past the limit of 16.
    small.sheet_text_bytes = 16;
    EXPECT_TRUE(read(file, {}, small).error.starts_with("Sheet 'S' error: the sheet's texts are too large"));
}

TEST(Xls, ProgressHearsTheStreamAndACancelEndsTheRead) {
    std::string file = sheet8(big_sheet(8000));
    Progress progress;
    progress.begin_step("read", 0, 1);
    ReadLimits limits;
    // The limits hold a pointer, so the Progress object has to outlive the read.
    limits.progress = &progress;
    auto whole = testing::read_sheet_of(bytes_of(file), {}, limits);
    ASSERT_TRUE(whole) << whole.error();
    // More than one report also matters to the second half of the test: it shows that a read of
    // this file reaches the report at which the cancel is set.
    EXPECT_GT(progress.reports(), 1u);
    EXPECT_GT(progress.fraction(), 0.9);

    Progress cancelling;
    // Cancelling at the second report stops the read once it is under way, not before it starts.
    cancelling.cancel_at_report(2);
    limits.progress = &cancelling;
    auto cut = testing::read_sheet_of(bytes_of(file), {}, limits);
    // A cancelled read must give an error, not the rows gathered so far.
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cancelling.cancelled());
}

// A workbook stream in the mini stream is copied out while the container opens: that is heard of
// and can be cancelled.
TEST(Xls, ProgressHearsTheContainerOpenAndACancelEndsIt) {
    auto path = testing::write_temp(
        "mini.xls", in_mini_stream(xls::workbook_stream(xls::biff8, {{"S", big_sheet(40000)}})));
    Progress progress;
    progress.begin_step("open", 0, 1);
    auto book = Workbook::open(path, &progress);
    ASSERT_TRUE(book) << book.error();
    EXPECT_GT(progress.reports(), 1u);
    // Opening must finish its step exactly, even though no sheet has been read yet.
    EXPECT_EQ(progress.fraction(), 1.0);
    auto sheet = book->read_sheet({});
    ASSERT_TRUE(sheet) << sheet.error();
    // 40000 rows are written and the first serves as the header. Reading them after the open also
    // shows that the copied stream is complete.
    EXPECT_EQ(sheet->rows.row_count(), 39999u);

    Progress cancelling;
    // The first report must already be able to stop the copying, and the cancel then comes back as
    // a failure to open.
    cancelling.cancel_at_report(1);
    auto cut = Workbook::open(path, &cancelling);
    ASSERT_FALSE(cut);
    EXPECT_EQ(describe(cut.error()), "Failed to open Excel file: cancelled");
    EXPECT_TRUE(cancelling.cancelled());
}

// Checks the decoder on its own, without a workbook around it. Single-byte pages are told apart by
// what the same byte gives: 0x80 is the euro sign in 1252 and Ä in 10029.
TEST(Xls, CodePagesOfOlderWorkbooks) {
    struct Case {
        // 32768 and 32769 are further numbers for pages in the table: the first must decode like
        // 10000, the second like 1252.
        std::uint16_t code_page;
        // The letter d is written \x64 after another escape because a hex escape takes in every
        // hex digit that follows, so \xf3d would be read as one number. A lone lead byte in cp932
        // must give the replacement character U+FFFD, whose UTF-8 form is EF BF BD.
        std::string bytes, text;
    } cases[] = {
        {1250, "\xa3\xf3\x64\x9f", "Łódź"},      {1251, "\xd6\xe5\xed\xe0", "Цена"},
        {1252, "Caf\xe9 \x80", "Café €"},        {1253, "\xd9\xec\xdd\xe3\xe1", "Ωμέγα"},
        {10000, "K\x8ase", "Käse"},              {866, "\x96\xa5\xad\xa0", "Цена"},
        {932, "\x93\x8c\x8b\x9e\xb1", "東京ｱ"},  {932, "\x93", "\xEF\xBF\xBD"},
        {4242, "Caf\xe9", "Café"},
        {10029, "\x80rkusz \xfc\x97\x64\x90", "Ärkusz Łódź"},
        {10007, "\x96\xe5\xed\xe0", "Цена"},
        {10006, "\xbf\xed\xdb\xe7\xe1", "Ωμέγα"},
        {10079, "\xde\x97r\xddur", "Þórður"},
        {10081, "I\xdf\xddk", "Işık"},
        {32768, "K\x8ase", "Käse"},
        {32769, "Caf\xe9 \x80", "Café €"},
        {437, "K\x84se", "Käse"},
        {850, "Cr\x8ame", "Crème"},
        {852, "\x9d\xa2\x64\xab", "Łódź"},
        {874, "\xc3\xd2\xa4\xd2", "ราคา"},
    };
    for (const auto& c : cases) {
        // The decoder appends, so each case needs a fresh string.
        std::string out;
        append_xls_text_as_utf8(out, bytes_of(c.bytes), c.code_page);
        EXPECT_EQ(out, c.text) << c.code_page;
        // 4242 stands for an unknown page: its text still comes out, with 0xE9 as é, but the page
        // must not count as decoded, which the list below checks.
        if (c.code_page != 4242) {
            // This answer must agree with the texts above. In the workbook table, page 10005,
            // refused below, stops a BIFF5 file from opening, while a BIFF8 file naming the same
            // page still reads because its texts are Unicode.
            EXPECT_TRUE(is_xls_code_page_decoded(c.code_page)) << c.code_page;
        }
    }
    // Double-byte pages but cp932, the Mac pages no table here has, and no code page at all.
    for (std::uint16_t refused :
         {936, 949, 950, 1361, 10001, 10003, 10005, 10008, 10017, 10021, 1200, 0, 4242})
        EXPECT_FALSE(is_xls_code_page_decoded(refused)) << refused;
}

}  // namespace
}  // namespace korvalen
