/*
 * Runs the delimited and xlsx writers on real files and compares what lands on disk: exact bytes
 * for text, and for xlsx the cells that openpyxl or the program's own reader gives back. Field
 * quoting and cell escaping are also checked as plain string functions. The failure tests use
 * missing folders, read-only files, a full device, a file size limit and oversized cells. They
 * expect a message that names the failing step, an earlier file with its old content, and no stray
 * file in the folder. Parts that need Python or a system feature are skipped where it is missing.
 */
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/export/export.hpp"
#include "core/unicode.hpp"
#include "core/workbook/workbook.hpp"
#include "support/file_size_limit.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::python_output;
using testing::TempDir;

const std::string kBom = "\xEF\xBB\xBF";

std::string error_of(const Result<void>& result) {
    return result ? "(no error)" : result.error();
}

// Sorted because directory_iterator gives entries in no fixed order. The tests compare the whole
// list, so a temporary file left behind by a writer fails them too.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads an xlsx file with a second, independent reader: sheet names and, per row,
// each cell as [value, type] or null when the cell is blank.
nlohmann::json read_with_openpyxl(const fs::path& file) {
    // The path arrives as sys.argv[1]. Cells come from the first worksheet but the names from all
    // of them, so an unwanted second sheet would show. The data type is "s" for text and "n" for a
    // number, which exposes a text stored as a number.
    std::string out = python_output(
        "import json, sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "rows = [[None if c.value is None else [c.value, c.data_type] for c in r] for r in "
        "wb.worksheets[0].iter_rows()]\n"
        "print(json.dumps({'sheets': wb.sheetnames, 'rows': rows}))\n",
        file);
    // With exceptions switched off, output that is not JSON becomes a discarded value, which fails
    // the caller's comparison instead of throwing.
    return nlohmann::json::parse(out, nullptr, false);
}

// The worksheet XML of an xlsx file, for files too large to read cell by cell.
std::string sheet_xml(const fs::path& file) {
    return python_output(
        "import sys, zipfile\n"
        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())\n",
        file);
}

TEST(QuoteField, QuotesOnlyWhatTheDelimiterNeeds) {
    struct Case {
        std::string text;
        char delimiter;
        std::string expected;
    };
    // A field is quoted for its own delimiter, a quote, a line feed or a carriage return, and
    // inner quotes are doubled. Two quote characters therefore become six: each one doubled, plus
    // the pair around them.
    const Case cases[] = {
        {"12,50", ';', "12,50"},
        {"12,50", ',', "\"12,50\""},
        {"12,50", '\t', "12,50"},
        {"A;B", ';', "\"A;B\""},
        {"5\" Rohr", ';', "\"5\"\" Rohr\""},
        {"a\tb", '\t', "\"a\tb\""},
        {"a\tb", ';', "a\tb"},
        {"a\tb", ',', "a\tb"},
        {"line\nbreak", ',', "\"line\nbreak\""},
        {"\r", '\t', "\"\r\""},
        {"\"\"", ';', "\"\"\"\"\"\""},
        {"", ';', ""},
        {" x ", ';', " x "},
    };
    for (const Case& c : cases) EXPECT_EQ(quote_field(c.text, c.delimiter), c.expected) << c.text;

    // Every position in texts of every length up to 26, since texts are scanned in blocks of bytes.
    const std::string plain = "Stück\xFF\x80 abcdefghijklmnopq";
    for (char delimiter : {';', ',', '\t'}) {
        // Growing the text byte by byte moves its end through a block. The full text has 26 bytes,
        // as the ü takes two and the two invalid bytes one each.
        for (std::size_t length = 1; length <= plain.size(); ++length) {
            const std::string base = plain.substr(0, length);
            EXPECT_EQ(quote_field(base, delimiter), base);
            for (char special : {delimiter, '"', '\n', '\r'}) {
                for (std::size_t at = 0; at < length; ++at) {
                    std::string text = base;
                    text[at] = special;
                    // A doubled quote makes the inner text one byte longer; the other specials go
                    // in unchanged. With base "St" and a quote at 0, the inner text is two quotes
                    // and a t, and the field has five characters.
                    std::string inner =
                        special == '"' ? text.substr(0, at) + "\"\"" + text.substr(at + 1) : text;
                    EXPECT_EQ(quote_field(text, delimiter), "\"" + inner + "\"")
                        << int(special) << " at " << at << " of " << length;
                }
            }
        }
        // These need no quotes: the delimiters of the other formats, the apostrophe and the zero
        // byte. The zero byte also shows that the string's length counts, not a terminator.
        for (char other : {';', ',', '\t', '\'', '\0'}) {
            if (other == delimiter) continue;
            std::string text = plain + other + plain;
            EXPECT_EQ(quote_field(text, delimiter), text) << int(other);
        }
    }
}

TEST(WriteDelimited, ByteExactForEachDelimiter) {
    TempDir dir;
    const std::vector<std::string> headers = {"Nr", "Preis", "Text\tTab"};
    const TextTable rows = {
        {"1", "12,50", "5\" Rohr"},
        {"2", "", "a;b\r\nc"},
        {"3"},                     // shorter rows are not padded
        {"4", "x", "y", "extra"},  // nor longer ones cut
    };
    struct Case {
        char delimiter;
        std::string expected;
    };
    const Case cases[] = {
        {';', kBom + "Nr;Preis;Text\tTab\n1;12,50;\"5\"\" Rohr\"\n2;;\"a;b\r\nc\"\n3\n4;x;y;extra\n"},
        {',', kBom + "Nr,Preis,Text\tTab\n1,\"12,50\",\"5\"\" Rohr\"\n2,,\"a;b\r\nc\"\n3\n4,x,y,extra\n"},
        {'\t',
         kBom + "Nr\tPreis\t\"Text\tTab\"\n1\t12,50\t\"5\"\" Rohr\"\n2\t\t\"a;b\r\nc\"\n3\n4\tx\ty\textra\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_delimited(dir.file("out.csv"), headers, rows, c.delimiter)) << c.delimiter;
        EXPECT_EQ(dir.read("out.csv"), c.expected) << c.delimiter;
    }
    // No rows: the byte order mark and the header line only. An existing file is replaced.
    ASSERT_TRUE(write_delimited(dir.file("out.csv"), {"A", "B"}, TextTable{}, ';'));
    EXPECT_EQ(dir.read("out.csv"), kBom + "A;B\n");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"out.csv"});

    // Through a link, the file it points to is replaced and the link stays. Windows lets only
    // administrators and developer mode create symbolic links; Wine cannot.
    std::error_code no_link;
    // The target is relative, so it resolves against the link's own folder. The error_code
    // overload reports a failure through no_link instead of throwing.
    fs::create_symlink("out.csv", dir.file("link.csv"), no_link);
    if (no_link) GTEST_SKIP() << "the symbolic link part needs a symbolic link: " << no_link.message();
    ASSERT_TRUE(write_delimited(dir.file("link.csv"), {"L"}, TextTable{}, ';'));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));
    EXPECT_EQ(dir.read("out.csv"), kBom + "L\n");
}

TEST(WriteDelimited, FailuresNameTheStepAndKeepTheOldFile) {
    TempDir dir;
    // Each row takes 13 bytes in the file: ten digits, delimiter, x and line feed. The 2000 rows
    // make 26,000 bytes, well over the largest size limit below.
    const TextTable rows =
        TextTable::from_rows(std::vector<std::vector<std::string>>(2000, {"1234567890", "x"}));

    auto missing_folder = write_delimited(dir.file("no/such/out.csv"), {"A"}, rows, ';');
    EXPECT_EQ(error_of(missing_folder), "Failed to create CSV file: No such file or directory");
    fs::create_directory(dir.file("folder"));
    auto folder = write_delimited(dir.file("folder"), {"A"}, rows, ';');
    EXPECT_EQ(error_of(folder), "Failed to create CSV file: Is a directory");

    if (!testing::kHasDevFull || !testing::kHasFileSizeLimit)
        GTEST_SKIP() << "no /dev/full and no file size limit on this system";
    // A device is written in place, and is not replaced by a file.
    auto full = write_delimited("/dev/full", {"A"}, rows, ';');
    // /dev/full refuses writes for lack of space, and the byte order mark is the first thing
    // written. The error must be reported for that step, not for a later one.
    EXPECT_EQ(error_of(full), "Failed to write BOM: No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    dir.write("old.csv", "old content");
    struct Case {
        testing::rlim_t limit;
        std::string error;
    };
    // The space runs out in each step in turn. 2 bytes end inside the 3-byte mark; 6 leave 3 bytes
    // for the 8-byte header line; 10,000 hold the 11 bytes before the data and 768 whole rows.
    const Case cases[] = {
        {2, "Failed to write BOM: File too large"},
        {6, "Failed to write headers: File too large"},
        {10000, "Failed to write row: File too large"},
    };
    for (const Case& c : cases) {
        Result<void> result;
        {
            FileSizeLimit limit(c.limit);
            result = write_delimited(dir.file("old.csv"), {"Nr", "Text"}, rows, ';');
        }
        EXPECT_EQ(error_of(result), c.error);
        EXPECT_EQ(dir.read("old.csv"), "old content");
    }
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"folder", "old.csv"}));
}

TEST(Export, ReadOnlyDestinationIsRefusedNotReplaced) {
    TempDir dir;
    dir.write("ro.csv", "old content");
    fs::permissions(dir.path(), fs::perms::all);  // the folder would allow a rename
    fs::permissions(dir.file("ro.csv"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root may write any file, so the check runs as an ordinary user.
    const std::optional<bool> refused = testing::as_unprivileged_user([&] {
        auto csv = write_delimited(dir.file("ro.csv"), {"A"}, TextTable{{"1"}}, ';');
        auto xlsx = write_xlsx(dir.file("ro.csv"), {"A"}, TextTable{{"1"}});
        // Both messages are reduced to one bool, which is all the optional can carry back. Without
        // a value, the test takes the branch that runs as the current user.
        return error_of(csv) == "Failed to create CSV file: Permission denied" &&
               error_of(xlsx) == "Failed to save Excel file: Permission denied";
    });
    if (refused) {
        EXPECT_TRUE(*refused);
    } else {
        // The read-only attribute binds every user, except under Wine run by root.
        if (std::ofstream(dir.file("ro.csv"), std::ios::app))
            GTEST_SKIP() << "this system writes read-only files";
        EXPECT_EQ(error_of(write_delimited(dir.file("ro.csv"), {"A"}, TextTable{{"1"}}, ';')),
                  "Failed to create CSV file: Permission denied");
        EXPECT_EQ(error_of(write_xlsx(dir.file("ro.csv"), {"A"}, TextTable{{"1"}})),
                  "Failed to save Excel file: Permission denied");
    }
    EXPECT_EQ(dir.read("ro.csv"), "old content");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"ro.csv"});
}

TEST(WriteXlsx, OneSheetOfTextCellsWithBlanksLeftEmpty) {
    if (!testing::kHasPython) GTEST_SKIP() << "the file is checked with the Linux python3-openpyxl";
    TempDir dir;
    const std::vector<std::string> headers = {"Artikelnr", "Preis", "", "Notiz"};
    const TextTable rows = {
        {"A1", "12,50", "x", " "},
        {"", "0012", "", "zwei\nZeilen"},
        {"<&>", "ä €", "\"q\""},
    };
    const fs::path file = dir.file("out.xlsx");
    ASSERT_TRUE(write_xlsx(file, headers, rows));
    nlohmann::json got = read_with_openpyxl(file);
    // In the raw string, \n and \" are JSON escapes that the parser resolves, so the expected cell
    // holds a real line feed. "0012" must stay text with its zeros, an empty string must become
    // null, and a single space must survive. The last row has three cells, so openpyxl fills the
    // fourth with null.
    nlohmann::json expected = nlohmann::json::parse(R"({
        "sheets": ["Sheet1"],
        "rows": [
            [["Artikelnr", "s"], ["Preis", "s"], null, ["Notiz", "s"]],
            [["A1", "s"], ["12,50", "s"], ["x", "s"], [" ", "s"]],
            [null, ["0012", "s"], null, ["zwei\nZeilen", "s"]],
            [["<&>", "s"], ["ä €", "s"], ["\"q\"", "s"], null]
        ]})");
    EXPECT_EQ(got, expected) << got.dump();
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"out.xlsx"});
}

TEST(WriteXlsx, CellTextsEscapedAsOfficeDoes) {
    struct Case {
        std::string text, stored;
    };
    // An escape is _xHHHH_ with a small x and four hex digits. Control characters below 0x20
    // become one, except tab and line feed, and a text that already looks like one gets its first
    // underscore written as _x005F_. Matches may share an underscore: in _x00e9_x0041_ the middle
    // one closes the first and opens the second, so it is escaped too.
    const Case cases[] = {
        {"plain ä €", "plain ä €"},
        {"tab\tand\nline feed", "tab\tand\nline feed"},
        {std::string("a\0b", 3), "a_x0000_b"},
        {"\r\n", "_x000D_\n"},
        {"\x01\x1F\x7F", "_x0001__x001F_\x7F"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD", "_xFFFE_|_xFFFF_|\xEF\xBF\xBD"},
        {"_x0041_", "_x005F_x0041_"},
        {"_x00e9_x0041_", "_x005F_x00e9_x005F_x0041_"},
        {"_x004_ _x12G4_ _X0041_ a_x0041", "_x004_ _x12G4_ _X0041_ a_x0041"},
        {"\xC3( \xFF", "\xEF\xBF\xBD( \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(xlsx_cell_text(c.text), c.stored) << c.text;
}

// Texts XML cannot hold, through our writer and back through our reader and openpyxl.
TEST(WriteXlsx, HostileTextsComeBackFromBothReaders) {
    std::string controls;
    // Appending one char at a time keeps the zero byte, which would end a plain literal. All 32
    // control characters share one cell.
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    const std::vector<std::string> texts = {
        std::string("before\0after", 12), controls, "\r", "cr\r\nlf", "\xEF\xBF\xBE", "x\xEF\xBF\xBF",
        "_x0041_", "_x005F_", "__x0041__", "_x0041", "bad \xC3( \xFF \xED\xA0\x80 end \xE2\x82",
        " spaces around ", "<&>\"'",
    };
    TempDir dir;
    const fs::path file = dir.file("hostile.xlsx");
    ASSERT_TRUE(write_xlsx(file, texts, TextTable::from_rows({texts})));

    std::vector<std::string> expected;
    for (const std::string& t : texts) expected.push_back(sanitize_utf8(t));  // invalid UTF-8 as U+FFFD
    auto ours = read_source_sheet(file, "Sheet1");
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_EQ(ours->headers, expected);
    ASSERT_EQ(ours->rows.row_count(), 1u);
    for (std::size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(ours->rows.row(0)[c], expected[c]) << c;

    // openpyxl parses the XML (so it is well-formed) and leaves the escapes to its caller.
    if (!testing::kHasPython) GTEST_SKIP() << "our reader agreed; the openpyxl half needs the Linux python3-openpyxl";
    // re.sub goes from left to right and does not rescan what it put in. In _x005F_x0041_ the
    // first seven characters become one underscore, which leaves _x0041_, the text that was
    // written.
    std::string out = python_output(
        "import json, re, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "unescape = lambda v: re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), v)\n"
        "print(json.dumps([[unescape(c.value) for c in r] for r in ws.iter_rows()]))\n",
        file);
    nlohmann::json theirs = nlohmann::json::parse(out, nullptr, false);
    // This builds an array of two rows. nlohmann::json would turn a list of two-element arrays
    // that start with a string into an object, but these rows have 13 elements.
    EXPECT_EQ(theirs, nlohmann::json({expected, expected})) << out;
}

TEST(WriteXlsx, CellLimitsFailAtTheirRowAndWriteNoFile) {
    TempDir dir;
    const std::string too_long(32768, 'x');
    const std::string longest(32767, 'x');
    std::string longest_umlauts;
    // 32,767 umlauts take 65,534 bytes in UTF-8, so this cell fits only if the limit counts
    // characters.
    for (int i = 0; i < 32767; ++i) longest_umlauts += "ä";
    const std::string out_of_range = lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    const std::string too_long_text = lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED);

    EXPECT_TRUE(write_xlsx(dir.file("fits.xlsx"), {"A"}, TextTable{{longest}, {longest_umlauts}}));
    EXPECT_EQ(error_of(write_xlsx(dir.file("a.xlsx"), {"A"}, TextTable{{"ok"}, {"ok", too_long}})),
              "Failed to write data row 1: " + too_long_text);
    EXPECT_EQ(error_of(write_xlsx(dir.file("a.xlsx"), {"A", too_long}, TextTable{})),
              "Failed to write headers: " + too_long_text);
    // Columns run from 0 to 16383, so the one filled cell, at index 16384, is one too far to the
    // right.
    std::vector<std::string> wide(16385, "");
    wide.back() = "x";
    EXPECT_EQ(error_of(write_xlsx(dir.file("a.xlsx"), {"A"}, TextTable::from_rows({{"1"}, wide}))),
              "Failed to write data row 1: " + out_of_range);
    // The delimited writers have no such limit.
    EXPECT_TRUE(write_delimited(dir.file("a.csv"), {"A"}, TextTable{{too_long}}, ';'));
    // 3 bytes of mark, "A" and its line feed, 32,768 times x and a last line feed make 32,774
    // bytes: nothing was cut or quoted.
    EXPECT_EQ(dir.read("a.csv").size(), kBom.size() + 2 + too_long.size() + 1);

    // Header in row 0, data up to row 1,048,575; one data row more is one too many.
    TextTable rows;
    // Adds 1,048,574 rows without cells; "last" makes it 1,048,575. The header takes sheet row 0,
    // so "last" lands in the final row, as cell A1048576.
    for (std::size_t i = 0; i + 1 < 1048575; ++i) rows.end_row();
    rows.append_row(std::vector<std::string>{"last"});
    ASSERT_TRUE(write_xlsx(dir.file("fits.xlsx"), {"A"}, rows));
    if (testing::kHasPython) {
        EXPECT_NE(sheet_xml(dir.file("fits.xlsx"))
                      .find(R"(<c r="A1048576" t="inlineStr"><is><t>last</t></is></c>)"),
                  std::string::npos);
    }
    // The position is past the sheet, whatever the row holds.
    const std::vector<std::vector<std::string>> extras = {{"one too many"}, {"", ""}, {}};
    for (const std::vector<std::string>& extra : extras) {
        TextTable more = rows;
        // The copy keeps the full table for the next round. Two of the extra rows hold no text, so
        // the row limit must be checked even where there is no cell to write.
        more.append_row(extra);
        EXPECT_EQ(error_of(write_xlsx(dir.file("a.xlsx"), {"A"}, more)),
                  "Failed to write data row 1048575: " + out_of_range);
    }
    // The refused exports above were all aimed at a.xlsx, so its absence shows that none of them
    // left a file.
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"a.csv", "fits.xlsx"}));
}

TEST(WriteXlsx, FailedSaveKeepsTheOldFile) {
    if (!testing::kHasFileSizeLimit) GTEST_SKIP() << "no file size limit on this system";
    TempDir dir;
    dir.write("old.xlsx", "old content");
    TextTable rows =
        TextTable::from_rows(std::vector<std::vector<std::string>>(3000, {"some text", "12,50"}));
    Result<void> result;
    {
        FileSizeLimit limit(4000);
        result = write_xlsx(dir.file("old.xlsx"), {"A", "B"}, rows);
    }
    EXPECT_TRUE(error_of(result).starts_with("Failed to save Excel file: ")) << error_of(result);
    EXPECT_EQ(dir.read("old.xlsx"), "old content");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"old.xlsx"});

    // A bad cell is named before a destination that cannot be written.
    EXPECT_EQ(error_of(write_xlsx(dir.file("no/such/out.xlsx"), {"A"}, rows)),
              "Failed to save Excel file: No such file or directory");
    // The text is over the limit of 32,767 and the folder is missing too. The cell error must win,
    // so cells are checked before the destination is opened.
    EXPECT_EQ(
        error_of(write_xlsx(dir.file("no/such/out.xlsx"), {"A"}, TextTable{{std::string(40000, 'x')}})),
        std::string("Failed to write data row 0: ") + lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED));

    // Replacing succeeds when it can, and keeps the permissions of the file it replaces.
    fs::permissions(dir.file("old.xlsx"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_xlsx(dir.file("old.xlsx"), {"A", "B"}, rows));
    EXPECT_EQ(dir.read("old.xlsx").substr(0, 2), "PK");
    // A file newly created in its place would get default permissions, so the writer has to carry
    // the old ones over.
    EXPECT_EQ(fs::status(dir.file("old.xlsx")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace korvalen
