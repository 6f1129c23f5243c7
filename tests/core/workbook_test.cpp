/*
 * Checks how workbooks become header and row texts, from single cell values up to whole files.
 * Most tests build a file in memory or in a temporary place, run it through the reader and compare
 * headers, rows or the start of the error text. A small result type flattens a read to texts, so
 * that successes and failures can be compared alike. Some tests read the same bytes by the
 * plain-cell path and by the general XML scan and require equal results. Others bound memory use
 * or count file openings, and these measure the running process, so they depend on where they take
 * their first reading.
 */
#include "core/workbook/workbook.hpp"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "core/progress.hpp"
#include "core/unicode.hpp"
#include "core/workbook/byte_source.hpp"
#include "core/workbook/xlsx/package.hpp"
#include "core/workbook/xlsx/sheet.hpp"
#include "core/workbook/xlsx/styles.hpp"
#include "support/system.hpp"
#include "support/workbook_fixtures.hpp"
#include "support/xls_writer.hpp"

namespace korvalen {
namespace {

using testing::bytes_of;
using testing::make_workbook;
using Rows = std::vector<std::vector<std::string>>;
using Sheets = std::vector<std::pair<std::string, std::string>>;

// Header and rows of a read, or its error text.
struct Read {
    // Either headers and rows are filled or error is, so a test that expects success first asserts
    // that error is empty.
    std::vector<std::string> headers;
    Rows rows;
    std::string error;
};

// Without a sheet name the choice is left to the reader, which takes the workbook's first sheet.
Read read_bytes(const std::string& file, std::optional<std::string_view> sheet = {}) {
    auto r = testing::read_sheet_of(bytes_of(file), sheet);
    if (!r) return {{}, {}, describe(r.error())};
    return {r->headers, r->rows.to_rows(), {}};
}

// Takes the same steps as read_bytes, but lets the reader open the file by its path, so that what
// depends on the file's name or existence is covered as well.
Read read_path(const std::filesystem::path& file, std::optional<std::string_view> sheet = {}) {
    auto r = read_source_sheet(file, sheet);
    if (!r) return {{}, {}, describe(r.error())};
    return {r->headers, r->rows.to_rows(), {}};
}

// Lists the sheets before reading one, as a caller does that offers a choice. A file that cannot
// be opened fails at the listing; one that opens goes on to the read, whose error is empty on
// success.
std::string error_of(const std::string& file, std::optional<std::string_view> sheet = {}) {
    auto names = testing::sheet_names_of(bytes_of(file));
    if (!names) return describe(names.error());
    return read_bytes(file, sheet).error;
}

// Cells refer to these by position, 0 to 3. Index 1 joins its two runs to "bold  and  run" with
// two spaces, and index 2 leaves out the phonetic text. In index 3 _x005F_ is an escaped
// underscore, so the x0041_ behind it stays literal; _x000D_ gives a CR, and the two surrogate
// escapes join to one character, U+1F600.
const char* kSharedStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\" uniqueCount=\"4\">"
    "<si><t>plain</t></si>"
    "<si><r><rPr><b/></rPr><t>bold </t></r><r><t xml:space=\"preserve\"> and  run</t></r></si>"
    "<si><t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/></si>"
    "<si><t>a_x005F_x0041_b_x000D_c_xD83D__xDE00_</t></si>"
    "</sst>";

// A cell's s attribute counts within cellXfs: 1 is the built-in date format 14 and 2 the custom
// format 164. The entry in cellStyleXfs is not part of that count.
const char* kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>"
    "</styleSheet>";

TEST(CellText, NumbersAreShortestRoundTripDigitsWithoutExponent) {
    // The values include the edges of the rule: 0.1 + 0.2 needs 17 digits to read back as the same
    // double, 1e21 is written out in full where printing would commonly turn to an exponent, and
    // 5e-324, the smallest double, needs 323 zeros after the point.
    struct Case {
        double value;
        std::string text;
    } cases[] = {
        {2024, "2024"},           {1.5, "1.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "0.0000001"},      {1e21, "1000000000000000000000"},
        {45306, "45306"},         {45306.5, "45306.5"},
        {0.25, "0.25"},           {-3, "-3"},
        {-0.5, "-0.5"},           {100, "100"},
        {123456789012345678.0, "123456789012345680"},
        {5e-324, "0." + std::string(323, '0') + "5"},
    };
    for (const auto& c : cases) {
        CellValue v;
        v.kind = CellKind::number;
        v.number = c.value;
        EXPECT_EQ(cell_to_text(v), c.text) << c.value;
        // A date keeps its serial number as text and is not turned into a calendar date, so both
        // kinds must give the same digits.
        v.kind = CellKind::date_time;
        EXPECT_EQ(cell_to_text(v), c.text) << c.value;
    }
}

TEST(CellText, StoredNumbersGiveTheTextOfTheirDouble) {
    // Stored texts are copied when already canonical and converted otherwise; both must agree.
    for (std::string_view stored : {"2024", "1.5", "0.1", "19.99", "0.30000000000000004", "1E-7", "1e+21",
                                    "45306.5", "2.5E-3", "+7", "-0", "00012", "12.50", "123456789012345",
                                    "1234567890123456789", "0.000123456789012345", "999999999999999.9",
                                    "1e400", "-1e400", "1e-400", "4.9406564584124654e-324"}) {
        // The expected text is not written down but made from the double that strtod reads. This
        // also covers stored texts beyond a double's range, such as 1e400, where the test asks for
        // agreement and not for a particular text.
        std::string text;
        ASSERT_TRUE(append_stored_number_text(text, stored)) << stored;
        // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
        double value = std::strtod(std::string(stored).c_str(), nullptr);
        std::string expected;
        append_number_text(expected, value);
        EXPECT_EQ(text, expected) << stored;
    }
    std::string ignored;
    // These must be refused whole. strtod would take the 12 of "12a" and read "0x10" as 16, so its
    // answer cannot serve as the expectation here.
    for (std::string_view bad : {"", "abc", "1,5", "12a", "--1", "0x10"})
        EXPECT_FALSE(append_stored_number_text(ignored, bad)) << bad;
}

TEST(CellText, OtherKinds) {
    CellValue v;
    // A value whose kind was never set stands for an empty cell.
    EXPECT_EQ(cell_to_text(v), "");
    v.kind = CellKind::integer;
    v.integer = -42;
    EXPECT_EQ(cell_to_text(v), "-42");
    v.kind = CellKind::boolean;
    v.boolean = true;
    EXPECT_EQ(cell_to_text(v), "true");
    v.boolean = false;
    EXPECT_EQ(cell_to_text(v), "false");
    // The error's own code is dropped: whatever the workbook stored, the text is "ERROR".
    v.kind = CellKind::error;
    v.text = "#DIV/0!";
    EXPECT_EQ(cell_to_text(v), "ERROR");
    v.kind = CellKind::text;
    v.text = "  as stored ";
    EXPECT_EQ(cell_to_text(v), "  as stored ");
    v.kind = CellKind::iso_text;
    v.text = "2024-01-15T12:00:00";
    EXPECT_EQ(cell_to_text(v), "2024-01-15T12:00:00");
}

TEST(CellText, DateFormatsAreRecognised) {
    // A letter such as d or m makes a date format only where it is a real format sign. In
    // "[Red]0.00" it sits in a colour name, in "\"d\"0" it is quoted, in "\\d0_m" it is escaped or
    // gives a width. Brackets do not rule a date out either: "[h]:mm:ss" counts hours, and
    // "[$-409]" only names a locale.
    struct Case {
        std::string_view code;
        bool date;
    } cases[] = {{"yyyy-mm-dd", true},     {"dd/mm/yyyy\\ hh:mm", true}, {"[h]:mm:ss", true},
                 {"[$-409]mmm d", true},   {"h:mm AM/PM", true},          {"General", false},
                 {"0.00", false},          {"#,##0.00", false},           {"[Red]0.00", false},
                 {"\"d\"0", false},        {"0.00E+00", false},           {"\\d0_m", false}};
    for (const auto& c : cases) EXPECT_EQ(is_date_format_code(c.code), c.date) << c.code;
    // Built-in formats have a number and no code in the file, so they are told apart by number: 14
    // to 22 and 45 to 47 are dates and times, while 0 is General, 4 a grouped number and 49 text.
    EXPECT_TRUE(is_builtin_date_format(14));
    EXPECT_TRUE(is_builtin_date_format(22));
    EXPECT_TRUE(is_builtin_date_format(47));
    EXPECT_FALSE(is_builtin_date_format(0));
    EXPECT_FALSE(is_builtin_date_format(4));
    EXPECT_FALSE(is_builtin_date_format(49));
}

TEST(ColumnNames, LettersAndBlankHeaders) {
    // The index counts from 0, and the pairs sit on both sides of each change in length or first
    // letter: Z to AA, AZ to BA, ZZ to AAA.
    struct Case {
        std::size_t index;
        std::string_view letters;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& c : cases) EXPECT_EQ(column_letters(c.index), c.letters) << c.index;

    // With 28 headers the last one has index 27, so its made-up name needs two letters.
    std::vector<std::string> headers(28, "x");
    headers[0] = " ";
    headers[1] = " word ";
    headers[2] = "\u3000\t";  // Unicode white space only
    headers[27] = "";
    // A blank header is named after its own position and not after how many blanks came before, so
    // the third column is "$C" although it is the second blank. Headers with a visible character
    // keep their spaces.
    auto named = name_blank_headers(headers);
    EXPECT_EQ(named[0], "$A");
    EXPECT_EQ(named[1], " word ");
    EXPECT_EQ(named[2], "$C");
    EXPECT_EQ(named[26], "x");
    EXPECT_EQ(named[27], "$AB");
}

TEST(ChooseSheet, NamedElseFirstElseTheReadersText) {
    // The second name shows that a given name wins over the order of the sheets.
    const std::vector<std::string> names = {"Preise", "Versteckt"};
    EXPECT_EQ(choose_sheet(names, "Versteckt").value(), "Versteckt");
    EXPECT_EQ(choose_sheet(names, std::nullopt).value(), "Preise");
    // With no sheet to choose from, the answer is an error and not an empty name.
    auto none = choose_sheet({}, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(describe(none.error()), "No sheets found in Excel file");
}

TEST(ReadSheet, EveryCellKindFromHandWrittenXml) {
    // One row with a cell of each kind, A1 to S1. In E1 the runs join to "inline " and the
    // phonetic run is skipped. F1 takes the stored result and not the formula: its entities are
    // decoded, and &#65;, &#x42; and _x0043_ give A, B and C. In S1 the CDATA outside the value is
    // ignored, while the one inside it gives 7.
    std::string sheet =
        "<row r=\"1\">"
        "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>3</v></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t xml:space=\"preserve\">line </t></r>"
        "<rPh><t>skip</t></rPh></is></c>"
        "<c r=\"F1\" t=\"str\"><f>A1&amp;\"x\"</f><v>plain&lt;x&gt; &quot;q&quot; &apos;a&apos; &#65;&#x42;_x0043_</v></c>"
        "<c r=\"G1\" t=\"b\"><v>1</v></c><c r=\"H1\" t=\"b\"><v>0</v></c>"
        "<c r=\"I1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"J1\" t=\"d\"><v>2024-01-15T12:00:00</v></c>"
        "<c r=\"K1\" s=\"1\"><v>45306</v></c><c r=\"L1\" s=\"2\"><v>45306.5</v></c><c r=\"M1\" s=\"1\"><v>0.25</v></c>"
        "<c r=\"N1\"><v>2024</v></c><c r=\"O1\" t=\"n\"><v>1.5</v></c><c r=\"P1\"><v>1E-7</v></c>"
        "<c r=\"Q1\"><v>1e21</v></c><c r=\"R1\"><v>0.30000000000000004</v></c>"
        "<c r=\"S1\"><![CDATA[<ignored/>]]><v><![CDATA[7]]></v></c>"
        "</row>";
    Read r = read_bytes(make_workbook({{"Kinds", sheet}}, kSharedStrings, kStyles));
    ASSERT_EQ(r.error, "");
    // K1, L1 and M1 have date styles and still read as the stored numbers. I1 holds #DIV/0! and
    // reads as "ERROR".
    std::vector<std::string> expected = {
        "plain", "bold  and  run", "東京", "a_x0041_b\rc\U0001F600", "inline ",
        "plain<x> \"q\" 'a' ABC", "true", "false", "ERROR", "2024-01-15T12:00:00", "45306", "45306.5", "0.25",
        "2024", "1.5", "0.0000001", "1000000000000000000000", "0.30000000000000004", "7"};
    EXPECT_EQ(r.headers, expected);
    // The first row with values becomes the header, so a sheet of one row has no data rows.
    EXPECT_TRUE(r.rows.empty());
}

TEST(ReadSheet, PrefixesMissingReferencesAndOddPartNames) {
    // Sheet order comes from workbook.xml, parts are found through its relationships whatever
    // their names; elements carry a prefix; rows and cells without r follow their predecessor.
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The first sheet's part binds this namespace to the prefix x, the other two use it as the
    // default, and the reader has to treat both alike.
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Targets are resolved against the folder of the workbook part, here book/: "../data/one.xml"
    // is data/one.xml and "./sheets/two.xml" is book/sheets/two.xml, while a leading slash starts
    // at the root of the package.
    std::vector<testing::ZipPart> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"a\" Type=\"" + ns + "/officeDocument\" Target=\"/book/main.xml\"/>"
                        "</Relationships>"},
        {"book/main.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- written by hand -->"
                          "<x:workbook xmlns:x=\"" + main + "\" xmlns:rel=\"" + ns + "\"><x:sheets>"
                          "<x:sheet name=\"Zeta &amp; Co\" sheetId=\"9\" rel:id=\"s2\"/>"
                          "<x:sheet name=\"Hidden\" sheetId=\"1\" state=\"hidden\" rel:id=\"s1\"/>"
                          "<x:sheet name=\"Alpha\" sheetId=\"2\" rel:id=\"s3\"/></x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"s1\" Type=\"" + ns + "/worksheet\" Target=\"../data/one.xml\"/>"
         "<Relationship Id=\"s2\" Type=\"" + ns + "/worksheet\" Target=\"./sheets/two.xml\"/>"
         "<Relationship Id=\"s3\" Type=\"" + ns + "/worksheet\" Target=\"/data/three.xml\"/></Relationships>"},
        {"data/one.xml", "<worksheet xmlns=\"" + main + "\"><sheetData><row><c t=\"inlineStr\"><is><t>one</t></is>"
                         "</c></row></sheetData></worksheet>"},
        {"book/sheets/two.xml", "<x:worksheet xmlns:x=\"" + main + "\"><x:sheetData>"
                                "<x:row><x:c><x:v>1</x:v></x:c><x:c><x:v>2</x:v></x:c><x:c r=\"E1\"><x:v>5</x:v></x:c>"
                                "<x:c><x:v>6</x:v></x:c></x:row>"
                                "<x:row><x:c><x:v>7</x:v></x:c></x:row>"
                                "<x:row r=\"5\"><x:c r=\"B5\"><x:v>8</x:v></x:c><x:c><x:v>9</x:v></x:c></x:row>"
                                "<x:row><x:c r=\"A6\"><x:v>10</x:v></x:c></x:row>"
                                "</x:sheetData></x:worksheet>"},
        {"data/three.xml", "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"2\"><c r=\"B2\" t=\"inlineStr\">"
                           "<is><t>three</t></is></c></row></sheetData></worksheet>"},
    };
    std::string file = testing::make_zip(parts);
    auto names = testing::sheet_names_of(bytes_of(file));
    // Attribute text is decoded, so the name to ask for is "Zeta & Co". The hidden sheet is listed
    // like the others.
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"Zeta & Co", "Hidden", "Alpha"}));

    Read zeta = read_bytes(file, "Zeta & Co");
    ASSERT_EQ(zeta.error, "");
    // The first two cells have no reference and become A1 and B1. E1 then jumps ahead, the cell
    // after it is F1, and the skipped columns C and D get empty names.
    EXPECT_EQ(zeta.headers, (std::vector<std::string>{"1", "2", "", "", "5", "6"}));
    // The row without a number after row 1 is row 2. Row 5 leaves rows 3 and 4 empty, its second
    // cell follows B5 into column C, and the last row follows it as row 6.
    EXPECT_EQ(zeta.rows, (Rows{{"7", "", "", "", "", ""},
                               {"", "", "", "", "", ""},
                               {"", "", "", "", "", ""},
                               {"", "8", "9", "", "", ""},
                               {"10", "", "", "", "", ""}}));
    EXPECT_EQ(read_bytes(file, "Hidden").headers, std::vector<std::string>{"one"});
    // This sheet's one value is in B2. The rectangle starts there, so no empty row or column comes
    // before it.
    EXPECT_EQ(read_bytes(file, "Alpha").headers, std::vector<std::string>{"three"});
    // Without a sheet name the first sheet of the workbook is read.
    EXPECT_EQ(read_bytes(file).headers, zeta.headers);
}

TEST(ReadSheet, ZipVariantsReadTheSame) {
    // The same parts are packed in each way below, so a difference in the result can come only
    // from the archive's layout.
    auto parts = testing::package_parts(
        {{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>3.5</v></c></row>"
               "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c></row>"}},
        kSharedStrings, kStyles);
    // Row 2 has one cell and is filled up to the header's two columns.
    Rows expected_rows = {{"東京", ""}};
    struct Case {
        testing::ZipOptions options;
        std::string before;  // bytes ahead of the archive (a self-extractor's stub), offsets unchanged
    };
    // 512 bytes in front of the archive. The offsets inside it still count from its own start, so
    // each is 512 too small for a position in the whole file, and the reader has to make up for
    // that.
    const std::string stub = "MZ" + std::string(510, '\x90');
    const Case cases[] = {
        {{true, false, false}, ""},
        {{false, false, false}, ""},
        {{true, true, false}, ""},
        {{true, false, true}, ""},
        {{false, true, true}, ""},
        {{true, false, false}, stub},
        {{true, false, true, true}, ""},  // zip64 records, and real values in the ordinary end record
        {{true, false, true}, stub},
        {{true, false, true, true}, stub},
        {{false, true, true, true}, stub},
    };
    for (const Case& c : cases) {
        const std::string zip = c.before + testing::make_zip(parts, c.options);
        // The cases have no names of their own, so a failure is told by the file's size and the
        // options that were set.
        SCOPED_TRACE(std::to_string(zip.size()) + (c.options.zip64 ? " zip64" : "") +
                     (c.options.real_end_values ? " real end values" : "") + (c.before.empty() ? "" : " stub"));
        Read r = read_bytes(zip);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.headers, (std::vector<std::string>{"plain", "3.5"}));
        EXPECT_EQ(r.rows, expected_rows);
    }
}

// Data from C3, a row longer than the header, an empty row inside, formatting-only cells outside.
std::filesystem::path write_rectangle_workbook() {
    auto path = testing::temp_path("rectangle.xlsx");
    // libxlsxwriter counts rows and columns from 0: (2, 2) is C3, where the header starts.
    lxw_workbook* wb = workbook_new(path.string().c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    lxw_worksheet* hidden = workbook_add_worksheet(wb, "Second");
    worksheet_hide(hidden);
    worksheet_write_string(hidden, 0, 0, "other", nullptr);
    lxw_format* border = workbook_add_format(wb);
    format_set_border(border, LXW_BORDER_THIN);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_blank(ws, 0, 0, border);  // A1, formatting only
    // K41 has a border and no value. Together with A1 it lies outside the data, and neither may
    // stretch the rectangle, which must stay at C3 to F7.
    worksheet_write_blank(ws, 40, 10, border);
    worksheet_write_string(ws, 2, 2, "Name", nullptr);
    // A header of one space is a value: it is read as it stands and replaced only when blank
    // headers are given names.
    worksheet_write_string(ws, 2, 3, " ", nullptr);
    worksheet_write_number(ws, 2, 4, 2024, nullptr);
    worksheet_write_string(ws, 3, 2, "Bolt", nullptr);
    worksheet_write_number(ws, 3, 3, 1.5, nullptr);
    // Noon on 15 January 2024 is stored as the serial number 45306.5, where the half is the half
    // day.
    lxw_datetime dt = {2024, 1, 15, 12, 0, 0};
    worksheet_write_datetime(ws, 3, 4, &dt, date);
    // F4 lies one column to the right of the last header, so the header row gets an empty fourth
    // name.
    worksheet_write_boolean(ws, 3, 5, 1, nullptr);
    // Row 5 is left out, so the rectangle has an empty row inside. The formula cells carry the
    // results given here, and those are what the reader takes.
    worksheet_write_formula_str(ws, 5, 2, "=C4&\"!\"", nullptr, "Bolt!");
    worksheet_write_formula_num(ws, 5, 4, "=E4", date, 45306);
    // The library's struct takes char* without const. The array of runs must end with a null
    // pointer, which is how the library finds its end.
    lxw_rich_string_tuple bold = {border, const_cast<char*>("rich ")};
    lxw_rich_string_tuple plain = {nullptr, const_cast<char*>("text")};
    lxw_rich_string_tuple* runs[] = {&bold, &plain, nullptr};
    worksheet_write_rich_string(ws, 6, 3, runs, nullptr);
    // C8 has a format and no value, so it must not add a row at the end.
    worksheet_write_blank(ws, 7, 2, border);
    // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

TEST(ReadSheet, UsedRectangleOfAWorkbookWrittenByLibxlsxwriter) {
    auto path = write_rectangle_workbook();
    auto names = list_sheet_names(path);
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"Data", "Second"}));

    Read r = read_path(path, "Data");
    ASSERT_EQ(r.error, "");
    // Four columns, C to F, although the header row itself has three cells.
    EXPECT_EQ(r.headers, (std::vector<std::string>{"Name", " ", "2024", ""}));
    // Row 4 first, then the empty row 5, the stored formula results of row 6 and the joined runs
    // of row 7.
    EXPECT_EQ(r.rows, (Rows{{"Bolt", "1.5", "45306.5", "true"},
                            {"", "", "", ""},
                            {"Bolt!", "", "45306", ""},
                            {"", "rich text", "", ""}}));

    // Reading the header alone must give the same width as the full read; column F is known only
    // from a row below the header.
    auto headers = read_template_headers(path, "Data");
    ASSERT_TRUE(headers) << headers.error();
    EXPECT_EQ(headers->headers, r.headers);
    EXPECT_EQ(name_blank_headers(headers->headers), (std::vector<std::string>{"Name", "$B", "2024", "$D"}));
    EXPECT_EQ(read_path(path, "Second").headers, std::vector<std::string>{"other"});

    // A sheet with only a header row reads as a success without data rows.
    EXPECT_TRUE(read_path(path, "Second").rows.empty());
    // Reached only when no ASSERT above has failed, since a failed ASSERT leaves the test at once.
    std::filesystem::remove(path);
}

TEST(ReadSheet, FailureTexts) {
    std::string good = make_workbook({{"S", "<row><c t=\"inlineStr\"><is><t>h</t></is></c></row>"}});
    // The eight bytes that open a compound file, followed by zeros: enough to be taken for an .xls
    // file, but without a usable container behind them.
    std::string ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    ole2.append(2048, '\0');
    // An encrypted workbook is a compound file around the encrypted package. The names of its
    // streams give it away, so their contents do not matter here.
    std::string encrypted = testing::xls::compound_file({{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}});
    // Replaces the content of one part and leaves the rest of the package intact. A name that
    // matches no part changes nothing, so it has to be spelled as the package has it.
    auto workbook_with = [&](std::string_view part, std::string data) {
        auto parts = testing::package_parts({{"S", "<row><c><v>1</v></c></row>"}}, kSharedStrings);
        for (auto& p : parts)
            if (p.name == part) p.data = std::move(data);
        return testing::make_zip(parts);
    };
    // Only the part is taken out; the workbook still lists the sheet. The failure therefore
    // belongs to the sheet and not to the opening.
    auto parts_without_sheet = testing::package_parts({{"S", ""}});
    std::erase_if(parts_without_sheet, [](const auto& p) { return p.name == "xl/worksheets/sheet1.xml"; });
    std::string lying = good;  // the sheet's part claims fewer bytes than it inflates to
    {
        auto parts = testing::package_parts({{"S", "<row><c><v>1</v></c></row>"}});
        std::string zip = testing::make_zip(parts, {false, false, false});
        // The part's name occurs in its local header too, so the search starts at the first
        // central directory record. There the name follows 46 fixed bytes, so at - 46 is the start
        // of the record, and the uncompressed size is at byte 24 of it.
        std::size_t at = zip.find("xl/worksheets/sheet1.xml", zip.find("PK\x01\x02"));
        zip[at - 46 + 24] = 10;  // central directory: uncompressed size low byte
        lying = zip;
    }

    // Numbers written short: 250,000 cells of 309 digits each from a file of some 100 KB.
    std::string short_numbers = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    // 250 rows of 1000 cells at 309 digits make 77,250,000 bytes of text, beyond the 67,108,864
    // that the expected message names.
    for (int row = 2; row <= 251; ++row) {
        short_numbers += "<row r=\"" + std::to_string(row) + "\">";
        for (int col = 0; col < 1000; ++col) short_numbers += "<c><v>1e308</v></c>";
        short_numbers += "</row>";
    }
    std::string lost_record = testing::make_zip(testing::package_parts({{"S", ""}}), {true, false, true});
    // Spoils the last byte of the record's signature. The rest of the archive still announces
    // ZIP64, so the reader must report the missing record and not fall back on the placeholder
    // values of the ordinary end record.
    lost_record[lost_record.rfind("PK\x06\x06") + 3] = 'x';

    // The messages show how far the reader got: "Failed to open Excel file" for the container and
    // the shared parts, "Sheet 'S' error" for one sheet, and no such prefix when there is no sheet
    // or no header row. Numbers in them can be checked by hand: <worksheet>, <sheetData> and <row>
    // are 11 + 11 + 5 = 27 bytes, and index 4 is the first one beyond four strings.
    struct Case {
        std::string name;
        std::string file;
        std::optional<std::string> sheet;
        // Only the start is compared, because some messages go on with a position or with the
        // system's own words.
        std::string prefix;
    } cases[] = {
        {"text out of proportion to the file", make_workbook({{"S", short_numbers}}), "S",
         "Sheet 'S' error: the sheet's texts are too large to load (more than 67108864 bytes of text at "},
        {"zip64 end record lost", lost_record, "S",
         "Failed to open Excel file: the zip archive is damaged (ZIP64 end record missing)"},
        {"binary, not a zip", std::string("\x7F" "ELF\x02\x01\0\0\0\0 certainly not a workbook", 34), "S",
         "Failed to open Excel file: not a zip archive"},
        {"empty file", "", "S", "Failed to open Excel file: not a zip archive"},
        {"truncated zip", good.substr(0, good.size() / 2), "S", "Failed to open Excel file: the zip archive is truncated"},
        {"zip without workbook", testing::make_zip({{"hello.txt", "hello"}}), "S",
         "Failed to open Excel file: no workbook part found"},
        {"empty compound file", ole2, "S", "Failed to open Excel file: the .xls file's container is damaged"},
        {"encrypted", encrypted, "S", "Failed to open Excel file: the workbook is encrypted"},
        {"broken workbook xml", workbook_with("xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"</workbook>"),
         "S", "Failed to open Excel file: malformed XML (xl/workbook.xml, byte "},
        {"broken shared strings", workbook_with("xl/sharedStrings.xml", "<sst><si><t>a &bogus; b</t></si></sst>"),
         "S", "Failed to open Excel file: malformed XML (xl/sharedStrings.xml"},
        {"broken sheet xml", workbook_with("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row></sheetData>"),
         "S", "Sheet 'S' error: malformed XML (xl/worksheets/sheet1.xml, byte 27: unexpected end tag </sheetData>)"},
        {"shared string index", workbook_with("xl/worksheets/sheet1.xml",
                                              "<worksheet><sheetData><row><c t=\"s\"><v>4</v></c></row></sheetData></worksheet>"),
         "S", "Sheet 'S' error: shared string index out of range (A1: 4 of 4)"},
        {"bad number", workbook_with("xl/worksheets/sheet1.xml",
                                     "<worksheet><sheetData><row><c r=\"B2\"><v>1,5</v></c></row></sheetData></worksheet>"),
         "S", "Sheet 'S' error: invalid number in a cell (B2: 1,5)"},
        {"cells out of order", workbook_with("xl/worksheets/sheet1.xml",
                                             "<worksheet><sheetData><row r=\"2\"><c><v>1</v></c></row><row r=\"1\"><c>"
                                             "<v>1</v></c></row></sheetData></worksheet>"),
         "S", "Sheet 'S' error: cells are not in row and column order (at A1)"},
        {"missing sheet part", testing::make_zip(parts_without_sheet), "S",
         "Sheet 'S' error: the sheet's part is missing from the workbook (xl/worksheets/sheet1.xml)"},
        {"unknown sheet", good, "Nope", "Sheet 'Nope' error: no sheet with this name in the workbook"},
        {"lying size", lying, "S", "Sheet 'S' error: a zip entry does not have its declared size"},
        {"sparse range", make_workbook({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\">"
                                              "<c r=\"XFD1048576\"><v>1</v></c></row>"}}),
         "S", "Sheet 'S' error: the used range is too large and sparse to load"},
        {"binary workbook", testing::make_zip({{"xl/workbook.bin", "\x83\x01"}}), "S",
         "Failed to open Excel file: binary .xlsb workbooks are not supported"},
        {"no sheets", make_workbook({}), std::nullopt, "No sheets found in Excel file"},
        {"empty sheet", make_workbook({{"S", "<row r=\"3\"><c r=\"C3\" s=\"1\"/><c r=\"D3\"><v></v></c></row>"}}),
         "S", "No header row found"},
    };
    for (const auto& c : cases) {
        std::string error = error_of(c.file, c.sheet);
        // A read that succeeds gives an empty text, which does not start with the prefix, so an
        // unexpected success fails here too.
        EXPECT_TRUE(error.starts_with(c.prefix)) << c.name << ": " << error;
        // Each message must stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
    // The same through a path, whose extension does not matter.
    EXPECT_TRUE(read_path(testing::write_temp("legacy.xlsx", ole2)).error.starts_with(
        "Failed to open Excel file: the .xls file's container is damaged"));
    // The missing file is reported when the sheets are listed, before any sheet is asked for.
    EXPECT_TRUE(describe(list_sheet_names(testing::temp_path("missing.xlsx")).error())
                    .starts_with("Failed to open Excel file: cannot open the file"));
    // The bytes are a zip archive, and they decide: the file is read as a workbook in spite of its
    // .csv name.
    auto renamed = testing::write_temp("book.csv", good);
    EXPECT_EQ(read_path(renamed).headers, std::vector<std::string>{"h"});
}

// Every part of a package in UTF-16, with or without a byte-order mark, declared as such.
std::string in_utf16(const std::vector<testing::ZipPart>& parts, bool little_endian, bool bom) {
    std::vector<testing::ZipPart> out;
    for (const auto& p : parts) {
        std::string text = p.data;
        // The searched text is 16 characters long, quotes included. A part without a declaration
        // stays without one, and the reader then has to tell the encoding from the bytes.
        if (auto at = text.find("encoding=\"UTF-8\""); at != std::string::npos) text.replace(at, 16, "encoding=\"UTF-16\"");
        std::u16string units = bom ? u"\uFEFF" : u"";
        for (char32_t cp : decode_utf8(text)) {
            // Characters above U+FFFF need two units. For U+1F600 the rest is 0xF600: its upper
            // ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
            if (cp >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(cp);
            }
        }
        std::string bytes;
        for (char16_t u : units) {
            // Each unit is split by hand, so the byte order comes from the argument and not from
            // the machine the test runs on.
            char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += little_endian ? lo : hi;
            bytes += little_endian ? hi : lo;
        }
        out.emplace_back(p.name, bytes);
    }
    return testing::make_zip(out);
}

// A workbook whose one sheet holds `sheet` and whose shared strings part is exactly `sst` (XML text).
std::string with_strings(const std::string& sheet, const std::string& sst, const std::string& sheet_name = "S") {
    return make_workbook({{sheet_name, sheet}}, sst);
}

// An XML declaration must be the very first thing in a part, so it goes in front of the root
// element.
std::string sst_of(const std::string& items, const std::string& declaration = "") {
    return declaration + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + items + "</sst>";
}

// Equal texts, or where they first differ (a plain comparison would print megabytes).
::testing::AssertionResult same_texts(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // The sizes are compared first, so the loop below can index both lists.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " texts instead of " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        // With both ends given, mismatch stops at the end of the shorter text. at is then at most
        // the length of either one, so the two substr calls stay in range.
        std::size_t at = std::mismatch(got[i].begin(), got[i].end(), want[i].begin(), want[i].end()).first - got[i].begin();
        return ::testing::AssertionFailure() << "text " << i << " differs at byte " << at << ": \""
                                             << got[i].substr(at, 40) << "\" instead of \"" << want[i].substr(at, 40)
                                             << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(ReadSheet, WhatRealWorkbooksHold) {
    // Texts in shared strings, inline strings and cached formula strings, each with line breaks
    // as Excel writes them, a non-BMP character and an escaped CR.
    const std::string texts_sheet =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>in\r\nline\r</t></is></c>"
        "<c r=\"C1\" t=\"str\"><f>A1</f><v>x\ry\r\n\nz</v></c><c r=\"D1\" t=\"s\"><v>1</v></c></row>";
    // A literal CR LF or a lone CR is a line end to XML and reads as LF. A CR written as _x000D_,
    // &#13; or &#xD; is content and stays. So "c_x000D_\r\nd" becomes c, CR, LF, d.
    const std::string texts_sst = sst_of("<si><t>a\r\nb\rc_x000D_\r\nd&#13;e&#xD;&#10;f</t></si>"
                                         "<si><t>\xF0\x9F\x98\x80 CDATA <![CDATA[g\r\nh]]></t></si>");
    const std::vector<std::string> texts = {"a\nb\nc\r\nd\re\r\nf", "in\nline\n", "x\ny\n\nz",
                                            "\U0001F600 CDATA g\nh"};
    // Used as they are for the first case and turned into UTF-16 for three more, which must give
    // the same texts.
    auto texts_parts = testing::package_parts({{"S", texts_sheet}}, texts_sst);

    std::vector<testing::ZipPart> many_sheets;
    {
        // Relationships listed in the reverse order of the sheets that use them.
        const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        std::string workbook = "<workbook xmlns:r=\"" + ns + "\"><sheets>", rels = "<Relationships>";
        // With this many sheets a search through the list for each id would show in the running
        // time, and a look-up by position would find the wrong part, since the two lists run in
        // opposite directions.
        const int count = 3000;
        for (int i = 0; i < count; ++i) {
            workbook += "<sheet name=\"N" + std::to_string(i) + "\" r:id=\"id" + std::to_string(i) + "\"/>";
            int j = count - 1 - i;
            // Two parts serve the 3000 sheets: odd numbers lead to s1.xml, which holds 1, and even
            // ones to s0.xml, which holds 0. So N2997 must read "1" and N2998 "0".
            rels += "<Relationship Id=\"id" + std::to_string(j) + "\" Type=\"" + ns + "/worksheet\" Target=\"s" +
                    std::to_string(j % 2) + ".xml\"/>";
        }
        many_sheets = {{"xl/workbook.xml", workbook + "</sheets></workbook>"},
                       {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"},
                       {"xl/s0.xml", "<worksheet><sheetData><row><c><v>0</v></c></row></sheetData></worksheet>"},
                       {"xl/s1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"}};
    }

    // Long enough to be delivered in pieces; with lines of three bytes some piece ends between CR and LF.
    std::string long_lines, long_lines_read;
    // 1,200,000 bytes go in and 800,000 come out. A CR LF cut in two by a piece's end must still
    // give one LF and not two.
    for (int i = 0; i < 400000; ++i) long_lines += "a\r\n", long_lines_read += "a\n";

    // Each of these cells becomes 309 digits, 30,900 bytes for the 100. A budget of 31,000 is
    // enough. With 30,000 the 97th cell still fits at 29,973 bytes, and the 98th, CT1, is the one
    // the message names.
    std::string huge_numbers;
    for (int i = 0; i < 100; ++i) huge_numbers += "<c><v>1e308</v></c>";

    struct Case {
        std::string name;
        std::string file;
        std::optional<std::string> sheet;
        std::vector<std::string> headers;
        Rows rows;
        // Left empty, the read must succeed and headers and rows are compared; otherwise those two
        // stay empty and unused.
        std::string error;  // the start of the error text, when the read must fail
        ReadLimits limits = {};
    } cases[] = {
        {"line ends", testing::make_zip(texts_parts), {}, texts, {}, ""},
        {"line ends in a long text",
         make_workbook({{"S", "<row><c t=\"inlineStr\"><is><t>" + long_lines + "</t></is></c></row>"}}), {},
         {long_lines_read}, {}, ""},
        {"UTF-16LE with byte-order mark", in_utf16(texts_parts, true, true), {}, texts, {}, ""},
        {"UTF-16BE without byte-order mark", in_utf16(texts_parts, false, false), {}, texts, {}, ""},
        {"UTF-16LE without byte-order mark", in_utf16(texts_parts, true, false), {}, texts, {}, ""},
        {"empty shared-string and boolean values",
         with_strings("<row><c t=\"s\"><v/></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v></v></c><c t=\"b\"><v/></c></row>"
                      "<row><c><v>2</v></c><c t=\"s\"><v> </v></c><c/><c><v>3</v></c></row>",
                      sst_of("<si><t>x</t></si>")),
         {}, {"", "x", "", ""}, {{"2", "", "", "3"}}, ""},
        {"short comment and instruction at the end of parts",
         [] {
             // The comment and the instruction are the shortest of their kind that still hold a
             // character, and they are the last bytes of the part, so a scanner that looks ahead
             // for a longer ending would run past the end.
             auto parts = testing::package_parts({{"S", "<row><c t=\"s\"><v>0</v></c></row>"}}, sst_of("<si><t>x</t></si>"));
             for (auto& p : parts) p.data += p.name.ends_with("sheet1.xml") ? "<?a?>" : "<!--x-->";
             return testing::make_zip(parts);
         }(),
         {}, {"x"}, {}, ""},
        {"invalid UTF-8 becomes U+FFFD",
         with_strings("<row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>b\xFF\xFE" "c</t></is></c>"
                      "<c t=\"str\"><v>\xE2\x82</v></c></row>",  // each byte of a cut sequence is replaced
                      sst_of("<si><t>a\xC3(\xED\xA0\x80z</t></si>"), "Bl\xE4tter"),
         "Bl\uFFFDtter", {"a\uFFFD(\uFFFD\uFFFD\uFFFDz", "b\uFFFD\uFFFDc", "\uFFFD\uFFFD"}, {}, ""},
        {"ISO-8859-1 declared",
         with_strings("<row><c t=\"s\"><v>0</v></c></row>",
                      sst_of("<si><t>Gr\xF6\xDF" "e \x80</t></si>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")),
         {}, {"Gr\u00F6\u00DFe \u0080"}, {}, ""},
        {"windows-1252 declared",
         with_strings("<row><c t=\"s\"><v>0</v></c></row>",
                      sst_of("<si><t>\x80 5 \x93q\x94 \xE9</t></si>", "<?xml version='1.0' encoding='windows-1252'?>")),
         {}, {"\u20AC 5 \u201Cq\u201D \u00E9"}, {}, ""},
        {"other encodings are refused",
         with_strings("<row><c t=\"s\"><v>0</v></c></row>",
                      sst_of("<si><t>x</t></si>", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>")),
         {}, {}, {},
         "Failed to open Excel file: XML in an encoding other than UTF-8, UTF-16, ISO-8859-1 or windows-1252 is not "
         "supported (xl/sharedStrings.xml: shift_jis)"},
        {"relationships looked up by id", testing::make_zip(many_sheets), "N2997", {"1"}, {}, ""},
        {"huge numbers within the text budget", make_workbook({{"S", "<row>" + huge_numbers + "</row>"}}), {},
         std::vector<std::string>(100, "1" + std::string(308, '0')), {}, "", ReadLimits{31000}},
        {"huge numbers beyond the text budget", make_workbook({{"S", "<row>" + huge_numbers + "</row>"}}), {}, {}, {},
         "Sheet 'S' error: the sheet's texts are too large to load (more than 30000 bytes of text at CT1)",
         ReadLimits{30000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = testing::read_sheet_of(bytes_of(c.file), c.sheet, c.limits);
        // A case that must fail ends here, since there are no headers to compare.
        if (!c.error.empty()) {
            ASSERT_FALSE(r);
            EXPECT_TRUE(describe(r.error()).starts_with(c.error)) << r.error();
            continue;
        }
        // From here on the read must have worked. The header-only read further down runs under the
        // same limits and has to give the same headers.
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(same_texts(r->headers, c.headers));
        EXPECT_EQ(r->rows.to_rows(), c.rows);
        auto headers = testing::read_header_of(bytes_of(c.file), c.sheet, c.limits);
        ASSERT_TRUE(headers) << headers.error();
        EXPECT_TRUE(same_texts(headers->headers, c.headers));
    }
    // The invalid sheet name is listed, and found, with its replacement character.
    auto names = testing::sheet_names_of(bytes_of(cases[7].file));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"Bl\uFFFDtter"});
    // These checks pick cases by position, 7 for the invalid sheet name and 11 for the many
    // sheets, so a case added above them shifts the numbers.
    auto many = testing::sheet_names_of(bytes_of(cases[11].file));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 3000u);
    EXPECT_EQ(read_bytes(cases[11].file, "N2998").headers, std::vector<std::string>{"0"});
}

// Every sheet read both ways: the plain-cell path and the general XML scan alone.
struct BothPaths {
    // Each result keeps its own success or error, so the two can be compared in both events.
    ReadResult<SheetTexts> plain, general;
};

// Takes the steps of a workbook read one by one, because the choice between the two paths is made
// in the calls below the workbook level. Both look-ups are dereferenced, so the file must have a
// shared strings part and a styles part. The first sheet alone is read.
BothPaths read_both_ways(const std::string& file) {
    auto pkg = open_package(ByteSource::in_memory(bytes_of(file)));
    // An unreadable package gives both paths the same error, so a test that compares them must
    // also assert success where it expects one.
    if (!pkg) return {fail(pkg.error()), fail(pkg.error())};
    auto strings = SharedStrings::read(pkg->zip, *pkg->zip.find(pkg->shared_strings_part));
    auto styles = Styles::read(pkg->zip, *pkg->zip.find(pkg->styles_part));
    if (!strings || !styles)
        return {fail(ReadError::missing_part, "parts"), fail(ReadError::missing_part, "parts")};
    const ZipEntry* sheet = pkg->zip.find(pkg->sheets.front().part);
    // The two calls differ in the last argument alone, which turns the plain-cell path on or off.
    // Strings and styles are shared, so a difference can come only from the way the sheet is
    // scanned.
    return {read_sheet(pkg->zip, *sheet, *strings, *styles, true, {}, true),
            read_sheet(pkg->zip, *sheet, *strings, *styles, true, {}, false)};
}

TEST(ReadSheet, PlainCellsReadAsTheGeneralScanReadsThem) {
    // Cells the plain path reads itself, and cells it must leave to the general scan (which
    // reads or refuses them): the two ways agree on texts and on error texts.
    struct Case {
        std::string name;
        // The first case also fixes some rules for odd cells: an error cell without a value is
        // still "ERROR", an index may have spaces around it, and a style number beyond the list
        // does no harm. In the second a prefixed x:t counts as the type, of two equal attributes
        // the first counts, and "0<!---->1" is the index 01.
        std::string cells;  // of row 1
        std::vector<std::string> headers;  // empty: the read fails
    } cases[] = {
        {"plain kinds",
         "<c r=\"A1\" s=\"1\" t=\"s\"><v>1</v></c><c r='B1'><v>1.50</v></c><c r=\"C1\" s=\"1\"><v>45306</v></c>"
         "<c r=\"D1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a_x0041_\xC3\xA9 </t></is></c>"
         "<c r=\"E1\" t=\"str\"><v>x\xFFy</v></c><c r=\"F1\" t=\"d\"><v>2024-01-15\xE9</v></c>"
         "<c r=\"G1\" t=\"b\"><v>1</v></c><c r=\"H1\" t=\"e\"><v>#N/A</v></c><c r=\"I1\" t=\"e\"/><c s=\"2\"/>"
         "<c  r=\"K1\"\n t=\"s\" ><v> 0 </v></c><c t=\"s\"><v/></c><c><v>-0.25</v></c><c t=\"inlineStr\"><is><t></t></is></c>"
         "<c t=\"n\"><v></v></c><c t=\"s\" s=\"9\" r=\"Q1\" cm=\"1\"><v>0</v></c>",
         {"bold  and  run", "1.5", "45306", " aA\u00E9 ", "x\uFFFDy", "2024-01-15\uFFFD", "true", "ERROR", "ERROR",
          "", "plain", "", "-0.25", "", "", "", "plain"}},
        {"left to the general scan",
         "<x:c r=\"A1\"><x:v>1</x:v></x:c><c r=\"B1\" x:t=\"s\"><v>2</v></c><c r=\"C1\"><v>3&#48;</v></c>"
         "<c r=\"D1\" t=\"str\"><v>a\r\nb</v></c><c r=\"E1\" t=\"str\"><f>1</f><v>f</v></c><c r=\"F1\"><v>6</v> </c>"
         "<c r = \"G1\"><v>7</v></c><c r=\"H1\" t=\"s\"><v><![CDATA[0]]></v></c><c r=\"I1\"><v>9</v></c >"
         "<c r=\"J1\" r=\"Z9\" t=\"s\" t=\"n\"><v>0</v></c><c t=\"inlineStr\"><is><t/></is></c>"
         "<c t=\"inlineStr\"><is><r><t>r</t></r></is></c><c t=\"inlineStr\"><is><t>a</t><t>b</t></is></c>"
         "<c t=\"str\"><!-- c --><v>n</v></c><c xmlns:y=\"u\" t=\"str\"><v>o</v></c><c><v attr=\"1\">16</v></c>"
         "<c t=\"s\"><v>0<!---->1</v></c>",
         {"1", "東京", "30", "a\nb", "f", "6", "7", "plain", "9", "plain", "", "r", "ab", "n", "o", "16", "bold  and  run"}},
        {"no white space between attributes", "<c r=\"A1\"s=\"1\"><v>1</v></c>", {}},
        {"bad reference", "<c r=\"A0\"><v>1</v></c>", {}},
        {"bad shared-string index", "<c r=\"A1\" t=\"s\"><v>99</v></c>", {}},
        {"bad number", "<c r=\"A1\"><v>1x</v></c>", {}},
        {"bad boolean", "<c r=\"A1\" t=\"b\"><v>2</v></c>", {}},
        {"cells out of order", "<c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c>", {}},
        {"unclosed value", "<c r=\"A1\"><v>1</c>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BothPaths read = read_both_ways(make_workbook({{"S", "<row r=\"1\">" + c.cells + "</row>"}}, kSharedStrings, kStyles));
        // Checked before anything else, so a file that one path reads and the other refuses stops
        // here.
        ASSERT_EQ(read.plain.has_value(), read.general.has_value());
        if (c.headers.empty()) {
            ASSERT_FALSE(read.plain);
            // Refusals must match in full, code and details, not just in the fact that both fail.
            EXPECT_EQ(read.plain.error(), read.general.error());
            continue;
        }
        ASSERT_TRUE(read.plain) << read.plain.error();
        EXPECT_EQ(read.plain->headers, c.headers);
        EXPECT_EQ(read.general->headers, c.headers);
    }

    // Many rows, so that cells are cut by the end of the scanner's buffer at every offset.
    std::string rows;
    for (int r = 1; r <= 6000; ++r) {
        // The row numbers grow from one digit to four and change the length of the rows, which
        // moves the cells against the buffer's end. r % 4 goes round the four shared strings, and
        // to_string writes six decimals, "0.500000", so the numbers also need converting.
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
                std::to_string(r % 4) + "</v></c><c><v>" + std::to_string(r * 0.5) +
                "</v></c><c t=\"inlineStr\"><is><t>t" + std::to_string(r) + "_x0041_</t></is></c>";
        // A formula and an entity in every seventh row make the reader switch to the general scan
        // and back in the middle of the sheet.
        if (r % 7 == 0) rows += "<c t=\"str\"><f>x</f><v>a&amp;b</v></c>";
        rows += "<c s=\"1\"/></row>\n";
    }
    BothPaths read = read_both_ways(make_workbook({{"S", rows}}, kSharedStrings, kStyles));
    ASSERT_TRUE(read.plain) << read.plain.error();
    ASSERT_TRUE(read.general) << read.general.error();
    EXPECT_EQ(read.plain->headers, read.general->headers);
    // Compared as a plain condition, so a difference does not print thousands of rows.
    EXPECT_TRUE(read.plain->rows == read.general->rows);
    // Row 1 of the 6000 is the header.
    ASSERT_EQ(read.plain->rows.row_count(), 5999u);
    // Index 5997 is sheet row 5999, since the header takes one row and the index starts at 0. 5999
    // is 7 * 857, so this row also has the fourth cell with the entity.
    EXPECT_EQ(read.plain->rows.row(5997)[2], "t5999A");
    EXPECT_EQ(read.plain->rows.row(5997)[3], "a&b");
}

// Article numbers and EANs kept as numbers with a format of zeros keep their leading zeros;
// every other cell reads as before. Both ways of reading a cell agree.
TEST(ReadSheet, ZeroFormatsKeepLeadingZeros) {
    // Style 1 is five zeros and style 2 thirteen. Styles 3 and 4 have a decimal part or quoted
    // text and so are not made of zeros alone. Style 5 is the built-in format 1, whose single zero
    // asks for no padding of 4711.
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"4\">"
        "<numFmt numFmtId=\"164\" formatCode=\"00000\"/><numFmt numFmtId=\"165\" formatCode=\"0000000000000\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"00000.00\"/><numFmt numFmtId=\"167\" formatCode=\"&quot;0&quot;0000\"/>"
        "</numFmts><cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"1\"/></cellXfs></styleSheet>";
    // A to H hold numbers with the zero formats. The minus sign does not count as a digit (-7
    // gives -00007), longer numbers are not cut, and 47.5 is left alone because it is not whole.
    // I, J and O have the same style but hold a string, a formula's text and a boolean, which are
    // not padded.
    const std::string cells =
        "<c r=\"A1\" s=\"1\"><v>4711</v></c><c r=\"B1\" s=\"1\"><v>4.711E3</v></c><c r=\"C1\" s=\"1\"><v>-7</v></c>"
        "<c r=\"D1\" s=\"1\"><v>123456</v></c><c r=\"E1\" s=\"1\"><v>47.5</v></c><c r=\"F1\" s=\"1\"><v>0</v></c>"
        "<c r=\"G1\" s=\"2\"><v>40063813339</v></c><c r=\"H1\" s=\"2\"><v>4006381333931</v></c>"
        "<c r=\"I1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"J1\" s=\"1\" t=\"str\"><v>12</v></c>"
        "<c r=\"K1\"><v>4711</v></c><c r=\"L1\" s=\"3\"><v>4711</v></c><c r=\"M1\" s=\"4\"><v>4711</v></c>"
        "<c r=\"N1\" s=\"5\"><v>4711</v></c><c r=\"O1\" s=\"1\" t=\"b\"><v>1</v></c>";
    BothPaths read = read_both_ways(make_workbook({{"S", "<row r=\"1\">" + cells + "</row>"}}, kSharedStrings, styles));
    ASSERT_TRUE(read.plain) << read.plain.error();
    ASSERT_TRUE(read.general) << read.general.error();
    // Column G has 11 digits and gets two zeros to make 13; column H already has 13.
    const std::vector<std::string> expected = {"04711", "04711", "-00007", "123456", "47.5", "00000",
                                               "0040063813339", "4006381333931", "plain", "12",
                                               "4711", "4711", "4711", "4711", "true"};
    EXPECT_EQ(read.plain->headers, expected);
    EXPECT_EQ(read.general->headers, expected);
}

TEST(CellText, ZeroFormatsAreOnlyZeros) {
    struct Case {
        std::string code;
        // 0 means that the format is not one of zeros and nothing is padded. A second section, a
        // quoted zero or even a trailing space is enough for that, and so is a code of more than
        // 255 zeros.
        int digits;
    } cases[] = {{"00000", 5}, {"0000000000000", 13}, {"0", 1}, {"", 0}, {"0.00", 0}, {"#0000", 0},
                 {"00000;-00000", 0}, {"\"0\"000", 0}, {"00000 ", 0}, {"General", 0},
                 {std::string(255, '0'), 255}, {std::string(256, '0'), 0}};
    for (const auto& c : cases) EXPECT_EQ(zero_format_digits(c.code), c.digits) << c.code;

    // The rule on a typed cell, as another reader hands it over.
    CellValue v;
    v.kind = CellKind::integer;
    v.integer = 4711;
    // Tells the width wanted, here five, so the four digits of 4711 get one zero in front.
    v.zero_digits = 5;
    EXPECT_EQ(cell_to_text(v), "04711");
    v.kind = CellKind::number;
    // A whole number held as a double follows the same rule as an integer, with the sign in front
    // of the zeros.
    v.number = -4711;
    EXPECT_EQ(cell_to_text(v), "-04711");
    v.number = 4711.25;
    EXPECT_EQ(cell_to_text(v), "4711.25");
    // The 22 digits are more than the five wanted, so the number is written out as it is without a
    // format.
    v.number = 1e21;
    EXPECT_EQ(cell_to_text(v), "1000000000000000000000");
    v.kind = CellKind::date_time;  // a date format is never one of zeros; nothing to pad
    v.number = 45306;
    v.zero_digits = 0;
    EXPECT_EQ(cell_to_text(v), "45306");
}

TEST(ReadSheet, PlainSharedStringsReadAsTheGeneralScanReadsThem) {
    struct Case {
        std::string name;
        // Cells find a string by its position, so an item without text, even a bare <si/>, must
        // still take a place. If it were dropped, the strings behind it would move up and cells
        // would show the wrong text.
        std::string items;
        // In the nested case the inner end tag closes the item: "a" and "b" join, and the "c"
        // behind it belongs to no item and is lost. The next item must still come second.
        std::vector<std::string> texts;  // empty: the read fails
    } cases[] = {
        {"plain and not",
         "<si><t>a</t></si><si><t xml:space=\"preserve\"> b_x0041_ </t></si><si><t>\xC3\xA9\xFF</t></si><si><t></t></si>"
         "<si><t>x&amp;y</t></si><si><t>c\r\nd</t></si><si><r><t>e</t></r><r><t>f</t></r></si>"
         "<si><t>g</t><rPh><t>h</t></rPh></si><si><t><![CDATA[i]]></t></si><si><t/></si><si/>"
         "<si ><t>j</t></si><si><t >k</t ></si><si><x:t>l</x:t></si>\n<si><t>m</t></si >"
         "<si><t>n<!--o--></t></si><si><t>p</t><t>q</t></si>",
         {"a", " bA ", "\u00E9\uFFFD", "", "x&y", "c\nd", "ef", "g", "i", "", "", "j", "k", "l", "m", "n", "pq"}},
        {"a nested item continues the outer one", "<si><t>a</t><si><t>b</t></si><t>c</t></si><si><t>d</t></si>",
         {"ab", "d"}},
        {"bad reference", "<si><t>a&bad;</t></si>", {}},
        {"unclosed item", "<si><t>a</t>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet is there only to complete the workbook; the test reads the strings part
        // directly.
        std::string file = with_strings("<row><c t=\"s\"><v>0</v></c></row>", sst_of(c.items));
        auto pkg = open_package(ByteSource::in_memory(bytes_of(file)));
        ASSERT_TRUE(pkg) << pkg.error();
        const ZipEntry* entry = pkg->zip.find(pkg->shared_strings_part);
        ASSERT_NE(entry, nullptr);
        // The last argument chooses between the plain path and the general scan, as it does for
        // sheets.
        auto plain = SharedStrings::read(pkg->zip, *entry, true);
        auto general = SharedStrings::read(pkg->zip, *entry, false);
        ASSERT_EQ(plain.has_value(), general.has_value());
        // Both paths have to refuse these, and for the same stated reason.
        if (c.texts.empty()) {
            ASSERT_FALSE(plain);
            EXPECT_EQ(plain.error(), general.error());
            continue;
        }
        ASSERT_TRUE(plain) << plain.error();
        // Pointers to the two results, so that one loop checks both without copying the strings.
        for (const auto* read : {&*plain, &*general}) {
            std::vector<std::string> texts;
            for (std::size_t i = 0; i < read->size(); ++i) texts.emplace_back(read->at(i));
            EXPECT_EQ(texts, c.texts);
        }
    }
}

TEST(ReadSheet, SharedStringsAreStoredOncePerSheet) {
    // One 1 MiB string shown by 500 cells: a copy per cell would need 500 MiB; the budget allows
    // the header row's own copies (5 MiB) and the rows' one.
    const std::string big(1 << 20, 'x');
    std::string rows;
    for (int r = 1; r <= 100; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        // Even columns show the big string and odd ones the small: five big cells in each of 100
        // rows are the 500.
        for (int c = 0; c < 10; ++c) rows += "<c t=\"s\"><v>" + std::to_string(c % 2) + "</v></c>";
        rows += "</row>";
    }
    std::string file = with_strings(rows, sst_of("<si><t>" + big + "</t></si><si><t>small</t></si>"));
    // 7 MiB holds five header copies and one for the rows, with 1 MiB to spare. A second copy for
    // the rows and its small texts would go over.
    auto r = testing::read_sheet_of(bytes_of(file), std::nullopt, ReadLimits{7 << 20});
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->rows.row_count(), 99u);
    // The rows' one copy is 1 MiB, so two copies would already fail here.
    EXPECT_LT(r->rows.byte_count(), 2u << 20);
    for (std::size_t i = 0; i < r->rows.row_count(); ++i)
        for (std::size_t c = 0; c < 10; ++c) ASSERT_EQ(r->rows.row(i)[c], c % 2 ? "small" : big) << i << " " << c;
}

// Address space a process has had at most: reservations count here even where pages stay
// untouched. Nothing where the system does not tell it (Windows has no /proc).
std::optional<long> peak_virtual_kb() {
    // Where the file does not exist the stream is not readable, the loop does not run and the
    // result is empty.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmPeak:")) return std::stol(line.substr(7));
    // Also reached when the status has no such line; the caller then leaves out its check of the
    // memory.
    return std::nullopt;
}

TEST(ReadSheet, DeclaredSizesReserveNoMemory) {
    // Parts that claim 1,000 times the size they inflate to; stored deflate blocks make the
    // compressed data big enough for the claim to look plausible.
    auto lying = [](std::string name, const std::string& xml) {
        // Level 0 stores the text without compressing it. The checksum is given as 0, and the
        // message expected below is still the one about the size.
        return testing::ZipPart::predeflated(std::move(name), testing::raw_deflate(xml, 0), xml.size() * 1000, 0);
    };
    // With 1 MiB of white space each part claims about 1 GB, well above the 256 MiB allowed below,
    // so room set aside on the strength of the claim would show.
    std::string padding(1 << 20, ' ');
    for (std::string part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        SCOPED_TRACE(part);
        auto parts = testing::package_parts({{"S", "<row><c t=\"s\"><v>0</v></c></row>" + padding}},
                                            sst_of("<si><t>x</t></si>" + padding));
        // One part lies at a time, so each of the two readers is tested for itself.
        for (auto& p : parts)
            if (p.name == part) p = lying(p.name, p.data);
        std::string file = testing::make_zip(parts, {true, false, true});
        // Taken right before the read. The value is a peak that never falls, so the difference
        // afterwards is what the read added to it.
        const std::optional<long> before = peak_virtual_kb();
        Read r = read_bytes(file);
        EXPECT_TRUE(r.error.find("a zip entry does not have its declared size") != std::string::npos) << r.error;
        if (before) {
            // Both values are in kB, so the limit is 256 MiB.
            EXPECT_LT(*peak_virtual_kb() - *before, 256 * 1024);
        }
    }
}

// Needs a limit on the process's address space: the sanitizers reserve far more than any limit.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ReadSheetDeathTest, RunningOutOfMemoryIsAnErrorText) {
    // Without such a limit the child could not run short of memory in a controlled way, so the
    // test is skipped and not failed.
    if (!testing::kHasAddressSpaceLimit) GTEST_SKIP() << "no limit on the address space here";
    // A million numbers of 309 digits each, under an address-space limit 40 MiB above the current
    // use: reached before the text budget of such a small file (64 MiB) is.
    std::string row;
    for (int i = 0; i < 1000; ++i) row += "<c><v>1e308</v></c>";
    std::string rows;
    for (int r = 1; r <= 1000; ++r) rows += "<row>" + row + "</row>";
    std::string file = make_workbook({{"S", rows}});
    // The statement runs in a child process, so neither the lowered limit nor the exit touches the
    // other tests. Exit code 2 means that the limit could not be set, 1 that the read gave some
    // other result, and 0 that it gave the expected text, which is also looked for in what the
    // child prints.
    EXPECT_EXIT(
        {
            if (!testing::limit_address_space_above_current(40 << 20)) std::exit(2);
            auto r = testing::read_sheet_of(bytes_of(file));
            std::fprintf(stderr, "%s\n", r ? "read" : describe(r.error()).c_str());
            std::exit(!r && describe(r.error()) == "Sheet 'S' error: not enough memory to read the workbook"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "not enough memory");
}
#endif

TEST(ReadSheet, ZipBombIsStreamedInBoundedMemory) {
    // About 200 MB of sheet XML, nearly all of it formatting-only cells, in a file of a few hundred KB.
    const std::string filler = "<row r=\"2\"><c r=\"A2\" s=\"1\"/></row>";
    // The filler is 34 bytes, so 6,000,000 of them make 204 MB, just above the 200 MB asserted
    // below. They repeat the same row and cell, which is no break of order as the cell has no
    // value.
    const std::size_t repeats = 6'000'000;
    std::string head = "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                       "<is><t>x</t></is></c></row>";
    // B3 comes after all the filler, so the reader has to go through to the end to find it, and it
    // makes the sheet two columns wide.
    std::string tail = "<row r=\"3\"><c r=\"B3\"><v>1</v></c></row></sheetData></worksheet>";
    z_stream zs{};
    // Negative window bits give raw deflate data without the zlib header, which is the form a zip
    // entry holds. Level 1 is the fastest, and it is enough for such repetitive text.
    deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string body;
    std::vector<char> out(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    // Compresses one piece and carries the checksum and the stream on to the next, so the full XML
    // is never held in memory by the test, which would raise the very peak that is measured later.
    auto feed = [&](const std::string& s, int flush) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
        zs.avail_in = static_cast<uInt>(s.size());
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room. Without the loop the rest of a piece's output would be lost.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, flush);
            body.append(out.data(), out.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    // 10,000 fillers are fed at a time, 340,000 bytes in 600 rounds.
    std::string block;
    for (int i = 0; i < 10000; ++i) block += filler;
    for (std::size_t i = 0; i < repeats / 10000; ++i) feed(block, Z_NO_FLUSH);
    // Z_FINISH may come only with the last piece, as it closes the deflate stream.
    feed(tail, Z_FINISH);
    // The true size is taken from the stream before deflateEnd releases it. The entry must declare
    // it, or the read would fail on a wrong size and not test the memory.
    std::uint64_t size = zs.total_in;
    deflateEnd(&zs);
    ASSERT_GT(size, 200u * 1000 * 1000);
    ASSERT_LT(body.size(), 2u << 20);

    // A normal package, in which the sheet's part is then replaced by the data compressed above.
    auto parts = testing::package_parts({{"S", ""}});
    for (auto& p : parts)
        if (p.name == "xl/worksheets/sheet1.xml") p = testing::ZipPart::predeflated(p.name, body, size, static_cast<std::uint32_t>(crc));
    std::string file = testing::make_zip(parts);

    // Measured after the file is built, so the test's own buffers are already part of the peak and
    // only what the read adds counts.
    long before = testing::peak_rss_kb();
    Read r = read_bytes(file);
    long grown_mb = (testing::peak_rss_kb() - before) / 1024;
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.headers, (std::vector<std::string>{"x", ""}));
    // The many rows numbered 2 give one empty row, and row 3 holds the value from the tail.
    EXPECT_EQ(r.rows, (Rows{{"", ""}, {"", "1"}}));
    EXPECT_LT(grown_mb, 64) << "memory must not grow with the size of the XML";
}

// One handle lists the sheets and reads them in any order, as often as asked, from one opening of
// the file: the parts every sheet shares are read once and serve every later read, and a read that
// was told a progress leaves none behind for the next.
TEST(WorkbookHandle, ReadsEverySheetFromOneOpening) {
    // What one sheet must give, whatever the file's format.
    struct Expected {
        std::string sheet;
        std::vector<std::string> headers;
        Rows rows;
    };
    // Shared by the .xlsx and the .xls case: the same content in two formats must read the same.
    // In both files the headers are shared strings, so the second sheet depends on the strings
    // read for the first.
    const std::vector<Expected> two = {{"A", {"Nr", "Preis"}, {{"1", "2"}}}, {"B", {"Menge"}, {{"3"}}}};
    const std::string sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>Nr</t></si><si><t>Preis</t></si><si><t>Menge</t></si></sst>";
    namespace xls = testing::xls;
    struct Case {
        std::string name, file;
        std::vector<Expected> sheets;
    } cases[] = {
        {"two.xlsx",
         make_workbook({{"A",
                         "<row><c t=\"s\"><v>0</v></c><c "
                         "t=\"s\"><v>1</v></c></row><row><c><v>1</v></c><c><v>2</v></c></row>"},
                        {"B", "<row><c t=\"s\"><v>2</v></c></row><row><c><v>3</v></c></row>"}},
                       sst),
         two},
        {"two.xls",
         xls::workbook_file(xls::workbook_stream(xls::biff8,
                                                 {{"A", xls::label_sst(0, 0, 0) + xls::label_sst(0, 1, 1) +
                                                            xls::number(1, 0, 1) + xls::number(1, 1, 2)},
                                                  {"B", xls::label_sst(0, 0, 2) + xls::number(1, 0, 3)}},
                                                 {}, xls::sst({"Nr", "Preis", "Menge"}))),
         two},
        {"prices.csv", "Nr;Preis\r\n1;2\r\n", {{"", {"Nr", "Preis"}, {{"1", "2"}}}}},  // named after the file
    };
    // Not const, because the text file's sheet name is filled in below.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = testing::write_temp(c.name, c.file);
        // A text file has no sheet names of its own and is listed under its file name without the
        // extension, which is known only once the file is written.
        if (c.sheets.front().sheet.empty()) c.sheets.front().sheet = path.stem().string();
        // The counter covers the whole process, so what counts is the difference from here to the
        // end of the case.
        const std::uint64_t opened = ByteSource::files_opened();
        auto book = Workbook::open(path);
        ASSERT_TRUE(book) << book.error();
        std::vector<std::string> names;
        for (const Expected& e : c.sheets) names.push_back(e.sheet);
        EXPECT_EQ(book->sheet_names(), names);
        {
            // Both are gone at the end of this block. If the handle kept the pointer to the
            // progress, the reads further down would use it after its end.
            Progress progress;
            ReadLimits limits;
            limits.progress = &progress;
            auto first = book->read_sheet(std::nullopt, limits);
            ASSERT_TRUE(first) << first.error();
            EXPECT_EQ(first->headers, c.sheets.front().headers);
        }
        // The sheets are read from last to first, twice, so a handle that could only go forward,
        // or that used up the shared strings on a first read, would fail.
        for (int round = 0; round < 2; ++round)
            for (auto e = c.sheets.rbegin(); e != c.sheets.rend(); ++e) {
                auto sheet = book->read_sheet(e->sheet);
                ASSERT_TRUE(sheet) << sheet.error();
                EXPECT_EQ(sheet->headers, e->headers);
                EXPECT_EQ(sheet->rows.to_rows(), e->rows);
                // Reading the header between full reads must not disturb them, and it brings no
                // rows along.
                auto header = book->read_header(e->sheet);
                ASSERT_TRUE(header) << header.error();
                EXPECT_EQ(header->headers, e->headers);
                EXPECT_EQ(header->rows.row_count(), 0u);
            }
        // Moved, as a load hands it from the worker to the window.
        Workbook moved = std::move(*book);
        // The moved handle must still have the open file and the strings; book itself is not used
        // after the move.
        auto again = moved.read_sheet(c.sheets.front().sheet);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->rows.to_rows(), c.sheets.front().rows);
        // One opening has served the listing, the reads of both kinds and the move.
        EXPECT_EQ(ByteSource::files_opened() - opened, 1u);
    }
}

// What the file row shows of a text file, and a chosen encoding or delimiter, through the handle.
TEST(WorkbookHandle, ATextFileTellsItsFormatAndTakesAChoice) {
    // Each ASCII character followed by a zero byte is UTF-16 in little-endian order, here without
    // a byte-order mark.
    std::string utf16_le;
    for (char c : std::string("Code\tName\r\n1\tBolt\r\n")) utf16_le += std::string{c, '\0'};
    struct Case {
        // An empty encoding and a delimiter of 0 mean that no choice is made and the file's own
        // bytes decide.
        std::string name, file, chosen_encoding;
        char chosen_delimiter;
        // Holds the encoding, the delimiter and the number of damaged characters. In the second
        // case a lone 0xD0 before the semicolon counts once. In the third 0xC0 and 0xC1, which
        // cannot occur in UTF-8, count once each. In neither does the damage make the reader turn
        // to another encoding.
        TextFormat format;
        std::string shown;
    } cases[] = {
        {"clean.csv", "a;b\n1;2\n", "", 0, {"UTF-8", ';', 0}, "UTF-8, ;"},
        {"damaged.csv", "Наименование;Цена\nМолоко\xD0;89\n", "", 0, {"UTF-8", ';', 1},
         "UTF-8, 1 damaged character, ;"},
        {"marked.csv", "\xEF\xBB\xBF\xC0\xC1;x\n1;2\n", "", 0, {"UTF-8", ';', 2},
         "UTF-8, 2 damaged characters, ;"},
        {"list.dat", utf16_le, "", 0, {"UTF-16 LE", '\t', 0}, "UTF-16 LE, Tab"},  // text by its bytes alone
        {"chosen.csv", "a,b;c\n1,2;3\n", "KOI8-R", ',', {"KOI8-R", ',', 0}, "KOI8-R, ,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto book = Workbook::open(testing::write_temp(c.name, c.file));
        ASSERT_TRUE(book) << book.error();
        ReadLimits limits;
        // Set only when the case has a choice, so that an empty text is not passed on as the name
        // of an encoding.
        if (!c.chosen_encoding.empty()) limits.text.encoding = c.chosen_encoding;
        if (c.chosen_delimiter) limits.text.delimiter = c.chosen_delimiter;
        auto sheet = book->read_sheet(std::nullopt, limits);
        ASSERT_TRUE(sheet) << sheet.error();
        // Asserted before the two checks below look into it.
        ASSERT_TRUE(sheet->text);
        EXPECT_EQ(*sheet->text, c.format);
        EXPECT_EQ(describe_text_format(*sheet->text), c.shown);
    }
    // The window gives the words in its language.
    EXPECT_EQ(describe_text_format({"UTF-8", ';', 3}, "3 повреждённых символа"),
              "UTF-8, 3 повреждённых символа, ;");
    // With no damaged character the words are left out, even when the caller passes some.
    EXPECT_EQ(describe_text_format({"UTF-8", ';', 0}, "never shown"), "UTF-8, ;");

    auto book = Workbook::open(testing::write_temp("any.csv", "a;b\n"));
    ASSERT_TRUE(book) << book.error();
    // An encoding without a known name is refused when the sheet is read and not replaced by a
    // guess.
    ReadLimits unknown;
    unknown.text.encoding = "EBCDIC";
    auto read = book->read_sheet(std::nullopt, unknown);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ReadError::unknown_text_encoding);
    EXPECT_EQ(read.error().stage, ReadStage::sheet);
    // The message names the sheet after the temporary file, so only its end is compared.
    EXPECT_TRUE(describe(read.error()).ends_with("any' error: unknown text encoding (EBCDIC)"))
        << read.error();

    // Three zero bytes after each character make this UTF-32 in little-endian order.
    std::string utf32;
    for (char c : std::string("Code;Name\n")) utf32 += std::string{c, '\0', '\0', '\0'};
    auto wide = Workbook::open(testing::write_temp("wide.dat", utf32));
    // The file can be opened; the refusal comes with the read, under a code of its own.
    ASSERT_TRUE(wide) << wide.error();
    auto refused = wide->read_sheet(std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ReadError::utf32_text);
}

// Callers tell failures apart by their code and where they happened, never by their text.
TEST(ReadFailure, ToldApartByCodeAndStage) {
    const std::string good = make_workbook({{"S", "<row><c><v>1</v></c></row>"}});
    std::string bad_directory = good;
    // Changes the fourth byte of the first central directory record's signature. The file keeps
    // its length and its end record, so this is damage and not a cut, and the two have different
    // codes.
    bad_directory[bad_directory.find(std::string_view("PK\x01\x02", 4)) + 3] = 'x';
    struct Case {
        std::string name, file;
        std::optional<std::string> sheet;
        ReadError code;
        // Opening covers the container, sheet the one that was asked for. A missing header row or
        // an empty list of sheets is put under workbook, which fits their texts: neither has one
        // of the two prefixes.
        ReadStage stage;
    } cases[] = {
        {"encrypted", testing::xls::compound_file({{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}}), "S",
         ReadError::encrypted_workbook, ReadStage::opening},
        {"damaged zip", bad_directory, "S", ReadError::damaged_zip, ReadStage::opening},
        {"truncated zip", good.substr(0, good.size() / 2), "S", ReadError::truncated_zip, ReadStage::opening},
        {"broken sheet", make_workbook({{"S", "<row>"}}), "S", ReadError::malformed_xml, ReadStage::sheet},
        {"unknown sheet", good, "Nope", ReadError::no_such_sheet, ReadStage::sheet},
        {"no header row", make_workbook({{"S", ""}}), "S", ReadError::no_header_row, ReadStage::workbook},
        {"no sheets", make_workbook({}), std::nullopt, ReadError::no_sheets, ReadStage::workbook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto book = Workbook::open(bytes_of(c.file));
        // An error from the opening is put into the type of a sheet read, so that one set of
        // checks serves both stages.
        ReadResult<SheetData> read =
            book ? book->read_sheet(c.sheet) : ReadResult<SheetData>(fail(book.error()));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, c.code) << read.error();
        EXPECT_EQ(read.error().stage, c.stage) << read.error();
        // Checked for this stage alone, where the text is built around the sheet's name.
        if (c.stage == ReadStage::sheet) {
            EXPECT_EQ(read.error().sheet, *c.sheet);
        }
    }
    // A text file is no "Excel file", by its name before any byte is read.
    auto csv = Workbook::open(testing::temp_path("missing.csv"));
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.error().code, ReadError::cannot_open_file);
    // The flag changes the opening words: "Failed to open file" here, where a workbook would get
    // "Failed to open Excel file".
    EXPECT_TRUE(csv.error().text_file);
    EXPECT_TRUE(describe(csv.error()).starts_with("Failed to open file: cannot open the file ("))
        << csv.error();
}

}  // namespace
}  // namespace korvalen
