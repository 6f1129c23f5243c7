// The text rules of spreadsheet XML on their own: references, line ends, UTF-8 repair, _xHHHH_ escapes.
#include "core/workbook/xlsx/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvalen {
namespace {

// Checks the text helpers by tables of raw input and expected output, one test for each group. The
// first covers append_xml_text and append_cdata, the second the escapes and UTF-8 repair of
// stored_text and repaired_text, the third the bytes put_utf8 writes.
TEST(XmlText, ReferencesAndLineEnds) {
    struct Case {
        std::string_view raw, text;
    } cases[] = {
        {"a&lt;b&gt;c&amp;d&quot;e&apos;f", "a<b>c&d\"e'f"},
        {"&#65;&#x42;&#x1F600;&#1114111;", "AB\U0001F600\U0010FFFF"},
        {"&amp;lt;", "&lt;"},  // decoded once
        {"one\r\ntwo\rthree\nfour\r", "one\ntwo\nthree\nfour\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The text already in the string has to survive, which shows that the result is appended
        // and does not replace it.
        std::string out = "kept ";
        EXPECT_TRUE(append_xml_text(out, c.raw)) << c.raw;
        EXPECT_EQ(out, "kept " + std::string(c.text)) << c.raw;
    }
    // Refused are unknown names, a missing semicolon, a bare ampersand, references without digits
    // or with wrong ones, zero, surrogates, values above 0x10FFFF, a capital X and overlong
    // digits.
    for (std::string_view bad : {"&bogus;", "&lt", "a & b", "&#;", "&#x;", "&#0;", "&#xD800;", "&#xDFFF;",
                                 "&#x110000;", "&#12a;", "&#X41;", "&#x0000000000041;"}) {
        std::string out;
        EXPECT_FALSE(append_xml_text(out, bad)) << bad;
    }

    std::string cdata;
    // References stay as they are in CDATA, while \r\n and a lone \r still become \n.
    append_cdata(cdata, "a&lt;\r\n\r\nb\r");
    EXPECT_EQ(cdata, "a&lt;\n\nb\n");
}

TEST(XmlText, StoredStringsDecodeEscapesAndRepairUtf8) {
    // Two escapes can form one character: 0xD83D and 0xDE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600.
    struct Case {
        std::string_view raw, text;
    } cases[] = {
        {"a_x0041_b", "aAb"},
        {"a_x005F_x0041_b", "a_x0041_b"},  // an escaped underscore starts no second escape
        {"_x00e9__x000D_", "\u00E9\r"},
        {"_xD83D__xDE00_", "\U0001F600"},
        {"_xD83D_x", "\uFFFDx"},  // a high surrogate alone
        {"_xDE00_", "\uFFFD"},    // a low surrogate alone
        {"_x41_ _x0041 _x00G1_ x0041_", "_x41_ _x0041 _x00G1_ x0041_"},
        {"a\xFF_x0041_", "a\uFFFDA"},
    };
    for (const auto& c : cases) {
        std::string scratch;
        EXPECT_EQ(stored_text(c.raw, scratch), c.text) << c.raw;
    }

    // Nothing to change: the text is handed back as it stands, not copied.
    std::string scratch;
    std::string_view plain = "plain text, no escapes";
    EXPECT_EQ(stored_text(plain, scratch).data(), plain.data());
    // repaired_text leaves escapes alone; only broken UTF-8 makes it change the text.
    std::string_view ascii = "no_x0041_ decoding here";
    EXPECT_EQ(repaired_text(ascii, scratch).data(), ascii.data());
    EXPECT_EQ(repaired_text("caf\xE9", scratch), "caf\uFFFD");
}

TEST(XmlText, Utf8AtTheBoundsOfEachLength) {
    // Mostly the first and last code point of each length: 0x7F still fits one byte, 0x80 needs
    // two, C2 80.
    struct Case {
        char32_t cp;
        std::string_view bytes;
    } cases[] = {{0x41, "A"},
                 {0x7F, "\x7F"},
                 {0x80, "\xC2\x80"},
                 {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x10000, "\xF0\x90\x80\x80"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& c : cases) {
        char out[4] = {};
        std::size_t n = put_utf8(out, c.cp);
        // Only the first n bytes are compared, so a wrong length fails as well as a wrong byte.
        EXPECT_EQ(std::string_view(out, n), c.bytes) << static_cast<unsigned>(c.cp);
    }
}

}  // namespace
}  // namespace korvalen
