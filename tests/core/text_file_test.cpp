// The text-file reader over bytes the tests encode themselves: encodings, delimiters, RFC 4180
// fields, the used rectangle, and the error texts of bad input.
#include "core/workbook/text/text_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.hpp"

namespace korvalen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Expects well-formed UTF-8: the lead byte alone decides how many bytes are taken, and
// continuation bytes are not checked. The test sources' own literals meet this.
std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. Ц is D0 A6, so 0xD0 gives 0x10, and 0x10 << 6 | 0x26 is U+0426.
        char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

// Test-side encoders: each knows only the letters the cases use, and fails the test on others.
std::string windows1251(std::string_view utf8) {
    std::string out;
    for (char32_t c : code_points(utf8)) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c >= 0x410 && c <= 0x44F) out += static_cast<char>(0xC0 + (c - 0x410));
        else if (c == 0x401) out += '\xA8';
        else if (c == 0x451) out += '\xB8';
        else if (c == 0x20AC) out += '\x88';
        else if (c == 0xAB || c == 0xBB) out += static_cast<char>(c);
        else ADD_FAILURE() << "no Windows-1251 byte for U+" << std::hex << std::uint32_t(c);
    }
    return out;
}

// KOI8-R does not keep the letters in alphabetical order, so an offset cannot map them as in the
// other Cyrillic encoders. The table is indexed by the distance from а, and a capital uses the
// entry of its small letter plus 0x20: а is 0xC1, А is 0xE1.
std::string koi8r(std::string_view utf8) {
    // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я; capitals are 0x20 above.
    static const unsigned char lower[32] = {0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB,
                                            0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8,
                                            0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1};
    std::string out;
    for (char32_t c : code_points(utf8)) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c >= 0x430 && c <= 0x44F) out += static_cast<char>(lower[c - 0x430]);
        else if (c >= 0x410 && c <= 0x42F) out += static_cast<char>(lower[c - 0x410] + 0x20);
        else if (c == 0x451) out += '\xA3';
        else if (c == 0x401) out += '\xB3';
        else ADD_FAILURE() << "no KOI8-R byte for U+" << std::hex << std::uint32_t(c);
    }
    return out;
}

std::string cp866(std::string_view utf8) {
    std::string out;
    for (char32_t c : code_points(utf8)) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c >= 0x410 && c <= 0x42F) out += static_cast<char>(0x80 + (c - 0x410));
        else if (c >= 0x430 && c <= 0x43F) out += static_cast<char>(0xA0 + (c - 0x430));
        else if (c >= 0x440 && c <= 0x44F) out += static_cast<char>(0xE0 + (c - 0x440));
        else if (c == 0x401) out += '\xF0';
        else if (c == 0x451) out += '\xF1';
        else ADD_FAILURE() << "no CP866 byte for U+" << std::hex << std::uint32_t(c);
    }
    return out;
}

// Latin-1 letters are their own bytes in both; the euro sign is where they differ.
std::string latin(std::string_view utf8, bool iso8859_15) {
    std::string out;
    for (char32_t c : code_points(utf8)) {
        // U+0080 to U+009F are refused, since Windows-1252 has printable characters at those
        // bytes. For ISO-8859-15, pass just characters it shares with Latin-1, or the euro sign: a
        // few others, such as ´, have lost their place there.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) out += static_cast<char>(c);
        else if (c == 0x20AC) out += iso8859_15 ? '\xA4' : '\x80';
        else ADD_FAILURE() << "no Latin byte for U+" << std::hex << std::uint32_t(c);
    }
    return out;
}
// The one-argument forms have the signature that the Encoder table stores as a function pointer;
// latin itself, with its flag, would not fit.
std::string windows1252(std::string_view utf8) { return latin(utf8, false); }
std::string iso8859_15(std::string_view utf8) { return latin(utf8, true); }

// The byte order mark is always written. Cases that need text without one cut it off with
// substr(2), as do those that append to text already encoded.
std::string utf16(std::string_view utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    // Takes one 16-bit unit, so code points from U+10000 up must be split before they get here;
    // the high byte would otherwise lose bits.
    auto unit = [&](char32_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    for (char32_t c : code_points(utf8)) {
        if (c < 0x10000) {
            unit(c);
        } else {
            // Subtracting 0x10000 leaves 20 bits, ten for each surrogate. 📦 is U+1F4E6, which
            // leaves 0xF4E6: the upper ten bits are 0x3D and the lower ten 0xE6, giving D83D DCE6.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf32(std::string_view utf8, bool big_endian, bool mark) {
    std::string out;
    // The mark is put in front as an ordinary code point, so it takes the same byte order as the
    // text. In little-endian form C becomes 43 00 00 00, in big-endian form 00 00 00 43.
    for (char32_t c : (mark ? U"\uFEFF" : U"") + code_points(utf8))
        for (int k = 0; k < 4; ++k) out += static_cast<char>(c >> (8 * (big_endian ? 3 - k : k)));
    return out;
}

// A flat copy of the reader's result that the tests can compare field by field. Either error is
// set and the rest keeps its defaults, or error is empty and the rest is filled.
struct Read {
    std::string encoding;
    char delimiter = 0;
    bool has_values = false;
    std::vector<std::string> headers;
    Rows rows;
    std::string error;
    std::uint64_t damaged = 0;
};

// Each test that reads bytes goes through here. The span only views bytes, which therefore has to
// outlive the call to read_text_file; the values compared later are held by Read itself.
Read read(const std::string& bytes, bool tab_hint = false, bool keep_rows = true, const ReadLimits& limits = {}) {
    std::span<const unsigned char> span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    auto r = read_text_file(span, tab_hint, keep_rows, limits);
    Read out;
    if (!r) {
        // The error is turned into its final wording, so the tests pin the message and not just
        // the kind of failure.
        out.error = describe(r.error());
        return out;
    }
    // The values go in by position, so their order must follow the fields of Read. The bare {} is
    // the empty error that marks success.
    return {r->encoding_name(), r->delimiter,        r->sheet.has_values, r->sheet.headers,
            r->sheet.rows.to_rows(), {}, r->damaged};
}

// The delimiter has to explain the most lines: in "Name;Price" with prices such as 1,5 the
// semicolon splits all four lines, the comma just two. If the counts are equal, more fields win:
// "a;b,c,d" gives two fields by semicolon and three by comma. A tie in both between semicolon and
// tab goes to the semicolon.
TEST(TextFile, EncodingsDelimitersAndFieldsIntoTheUsedRectangle) {
    struct Case {
        std::string name;
        std::string bytes;
        // Settles the choice for tab where the text alone would not: "a;b\tc" is split at the
        // semicolon without the hint and at the tab with it.
        bool tab_hint;
        // The reported name does not tell whether a mark was present: UTF-8 and UTF-16 LE stand
        // for both forms. Pure ASCII is reported as UTF-8.
        std::string encoding;
        char delimiter;
        // The width comes from the header row and the rows below it. A third field under
        // "Code;Qty" adds a header "", while "Valid from 01.01." in the sixth column of a title
        // block adds nothing. Leading columns without any value are dropped.
        std::vector<std::string> headers;
        // Values are kept as text, so 04711 keeps its zero and " 007 " its spaces. A row shorter
        // than the rectangle is filled up with "".
        Rows rows;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + std::string("Артикул;Наименование\n04711;Молоко 3,2%\n"), false, "UTF-8", ';',
         {"Артикул", "Наименование"}, {{"04711", "Молоко 3,2%"}}},
        {"UTF-8 without a mark", "Größe,Preis €\r\nXL,\"12,50\"\r\n", false, "UTF-8", ',',
         {"Größe", "Preis €"}, {{"XL", "12,50"}}},
        {"UTF-16 LE mark", utf16("Наименование\tЦена\nСыр\t120\n", false), false, "UTF-16 LE", '\t',
         {"Наименование", "Цена"}, {{"Сыр", "120"}}},
        {"UTF-16 BE mark, a surrogate pair", utf16("Box|Ware\n📦|Kiste\n", true), false, "UTF-16 BE", '|',
         {"Box", "Ware"}, {{"📦", "Kiste"}}},
        {"Windows-1251", windows1251("Наименование;Цена\r\nМолоко 3,2%;89,90\r\nХлеб ржаной;45,00\r\n"), false,
         "Windows-1251", ';', {"Наименование", "Цена"}, {{"Молоко 3,2%", "89,90"}, {"Хлеб ржаной", "45,00"}}},
        {"Windows-1251 in capitals", windows1251("НАИМЕНОВАНИЕ;ЦЕНА\nСЫР ТВЁРДЫЙ;120\n"), false, "Windows-1251", ';',
         {"НАИМЕНОВАНИЕ", "ЦЕНА"}, {{"СЫР ТВЁРДЫЙ", "120"}}},
        {"KOI8-R", koi8r("Наименование;Цена;Остаток\nМасло сливочное;159,90;12\n"), false, "KOI8-R", ';',
         {"Наименование", "Цена", "Остаток"}, {{"Масло сливочное", "159,90", "12"}}},
        {"Windows-1252", windows1252("Artikel;Größe;Preis €\nSchraube;M8;0,95 €\nMutter;M10;Straße\n"), false,
         "Windows-1252", ';', {"Artikel", "Größe", "Preis €"}, {{"Schraube", "M8", "0,95 €"}, {"Mutter", "M10", "Straße"}}},
        {"ISO-8859-15: its euro sign", iso8859_15("Artikel;Größe;Preis\nSchraube;M8;5 €\n"), false, "ISO-8859-15", ';',
         {"Artikel", "Größe", "Preis"}, {{"Schraube", "M8", "5 €"}}},
        {"comma", "a,b,c\n1,2,3\n", false, "UTF-8", ',', {"a", "b", "c"}, {{"1", "2", "3"}}},
        {"tab", "a\tb c\n1\t2\n", false, "UTF-8", '\t', {"a", "b c"}, {{"1", "2"}}},
        {"bar", "a|b|c\n1|2|3\n", false, "UTF-8", '|', {"a", "b", "c"}, {{"1", "2", "3"}}},
        {"semicolon wins a tie with tab", "a;b\tc\n1;2\t3\n", false, "UTF-8", ';', {"a", "b\tc"}, {{"1", "2\t3"}}},
        {"the tab hint wins", "a;b\tc\n1;2\t3\n", true, "UTF-8", '\t', {"a;b", "c"}, {{"1;2", "3"}}},
        {"decimal commas do not split", "Name;Price\nA;1,5\nB;2,75\nC;3\n", false, "UTF-8", ';', {"Name", "Price"},
         {{"A", "1,5"}, {"B", "2,75"}, {"C", "3"}}},
        {"more fields win an equal count", "a;b,c,d\n1;2,3,4\n", false, "UTF-8", ',', {"a;b", "c", "d"},
         {{"1;2", "3", "4"}}},
        {"quoted delimiter, doubled quote, line break", "\"Name\";\"Note\"\n\"Bolt; M8\";\"say \"\"hi\"\"\"\n\"two\r\nlines\";x\n",
         false, "UTF-8", ';', {"Name", "Note"}, {{"Bolt; M8", "say \"hi\""}, {"two\r\nlines", "x"}}},
        {"quotes inside a plain field are text; text after a closing quote is kept",
         "a;b\n5\" pipe;\"x\"y\n", false, "UTF-8", ';', {"a", "b"}, {{"5\" pipe", "xy"}}},
        {"CR LF line ends", "a;b\r\n1;2\r\n", false, "UTF-8", ';', {"a", "b"}, {{"1", "2"}}},
        {"CR line ends", "a;b\r1;2\r3;4", false, "UTF-8", ';', {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        {"title block above the header is left out, and adds no columns",
         "Price list 2024\n\n;;;;;Valid from 01.01.\n\nArt;Name;Price\n04711;Bolt;0,10\n", false, "UTF-8", ';',
         {"Art", "Name", "Price"}, {{"04711", "Bolt", "0,10"}}},
        {"leading zeros, spaces and signs stay as written", "Code;Qty\n04711; 007 ;+1.50E3\n", false, "UTF-8", ';',
         {"Code", "Qty", ""}, {{"04711", " 007 ", "+1.50E3"}}},
        {"empty fields are absent cells: the rectangle starts at the first column with a value",
         ";;a;b\n;;1;\n;;;2\n", false, "UTF-8", ';', {"a", "b"}, {{"1", ""}, {"", "2"}}},
        {"a delimiter at the very end", "a;b\n1;", false, "UTF-8", ';', {"a", "b"}, {{"1", ""}}},
        {"UTF-8 mark with a broken sequence", "\xEF\xBB\xBFGr\xF6\xDF" "e;x\n1;2\n", false, "UTF-8", ';',
         {"Gr\uFFFD\uFFFDe", "x"}, {{"1", "2"}}},
        {"UTF-16 LE without a mark", utf16("Code;Name\r\n1;Bolt\r\n", false).substr(2), false, "UTF-16 LE",
         ';',
         {"Code", "Name"}, {{"1", "Bolt"}}},
        {"UTF-16 BE without a mark, Cyrillic among ASCII",
         utf16("Code;Name;Наименование\n1;Bolt;Болт\n", true).substr(2), false, "UTF-16 BE", ';', {"Code", "Name", "Наименование"}, {{"1", "Bolt", "Болт"}}},
        {"quoted fields over lines holding | and ;: the commas that leave them whole",
         "id,name,note\n1,\"a | b\nc ; d | e\nf | g\",x\n2,\"p | q\nr | s\",y\n", false, "UTF-8", ',',
         {"id", "name", "note"}, {{"1", "a | b\nc ; d | e\nf | g", "x"}, {"2", "p | q\nr | s", "y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read(c.bytes, c.tab_hint);
        // A failed ASSERT ends the whole test, so the cases after it do not run; the EXPECT lines
        // below report and go on. Checking the error first shows the reader's message instead of a
        // row of empty fields.
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.delimiter, c.delimiter);
        EXPECT_TRUE(r.has_values);
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_EQ(r.rows, c.rows);
    }
}

// Each text is a single line that ends up as the headers, so the guess has no more than these few
// words to work with. The list mixes in things that blur the picture: one accented letter in a
// long ASCII text, words in capitals, Latin signs such as the euro or ´ beside letters.
TEST(TextFile, CodePageGuessOverPriceListWords) {
    struct Case {
        std::string text;
        std::string encoding;
    } cases[] = {
        {"Наименование товара;Цена за шт.;Количество", "Windows-1251"},
        {"Шуруп оцинкованный 4х16;уп.;Ёлочная игрушка", "Windows-1251"},
        {"Щётка;Фильтр;Экран;Подъёмник", "Windows-1251"},
        {"ДРЕЛЬ УДАРНАЯ;ПЕРФОРАТОР;ОТВЁРТКА", "Windows-1251"},
        {"Größe;Gebühr;Straße;Äpfel", "Windows-1252"},
        {"Café crème;Prix;Qualité", "Windows-1252"},
        {"Año;Señal;Canción", "Windows-1252"},
        {"Château;Prix", "Windows-1252"},
        {"Crème;Città;Niño", "Windows-1252"},
        {"Livraison à domicile;Prix", "Windows-1252"},
        {"Кабель в оплётке;Цена", "Windows-1251"},
        {"Кабель ВВГ;Марка;Цена", "Windows-1251"},
        {"Дуб;Бук;Ясень", "Windows-1251"},
        {"Двигатель 5,5 кВт;Фильтр;Щит", "Windows-1251"},
        {"Preis €;Größe", "Windows-1252"},
        {"Peter´s Café;Preis €", "Windows-1252"},
        {"Peter ´s Bücher;Preis €", "Windows-1252"},
        {"Preis €;Größe", "ISO-8859-15"},
    };
    // A name not listed here falls through to windows1252, so a new code page in the cases needs a
    // branch of its own.
    auto encode = [](const std::string& name, const std::string& text) {
        if (name == "Windows-1251") return windows1251(text);
        if (name == "KOI8-R") return koi8r(text);
        return name == "ISO-8859-15" ? iso8859_15(text) : windows1252(text);
    };
    for (const auto& c : cases) {
        // Russian texts in both Cyrillic code pages; Latin ones in the one whose euro sign they carry.
        std::vector<std::string> names = {c.encoding};
        if (c.encoding == "Windows-1251") names.push_back("KOI8-R");
        for (const auto& name : names) {
            SCOPED_TRACE(c.text + " in " + name);
            Read r = read(encode(name, c.text) + "\n");
            ASSERT_EQ(r.error, "");
            // Compared with name and not with c.encoding, because the second pass over a Russian
            // text is in KOI8-R.
            EXPECT_EQ(r.encoding, name);
            // Joining with ";" checks the letters and the delimiter at once. Had "Двигатель 5,5
            // кВт;Фильтр;Щит" been split at its comma, the result would read "Двигатель 5;5
            // кВт;..." and differ. This relies on the first header not being empty, as an empty
            // one would lose its separator.
            std::string joined;
            for (const auto& h : r.headers) joined += (joined.empty() ? "" : ";") + h;
            EXPECT_EQ(joined, c.text);
        }
    }
}

// Two words are all some files give to tell the code page by. ISO-8859-1 reads as Windows-1252,
// which has the same letters at the same bytes.
TEST(TextFile, CodePageGuessOverTwoWords) {
    // Short words in capitals, in small letters and in mixed case, since each Cyrillic code page
    // places capitals and small letters in different byte ranges. All of them are read in three
    // code pages, so the same words must win under each.
    const char* russian[] = {"ЦЕНА;ТОВАР", "Цена;Артикул", "цена;остаток", "НАИМЕНОВАНИЕ;ЦЕНА", "Молоко;Сыр",
                             "ХЛЕБ;МАСЛО", "Код;Наименование", "Кол-во;Сумма", "ОПТ;РОЗНИЦА", "Бренд;Модель",
                             "Шина;Диск", "ГВОЗДИ;ШУРУПЫ", "Скидка;Итого", "СКЛАД;ВЕС", "Ёлка;Ель",
                             "ЦЕНА;ШТ", "ЦЕНА;РУБ", "ГОСТ;ТУ", "ОБЪЁМ;МАССА", "ДЛИНА;ШИРИНА", "СОРТ;ЦВЕТ",
                             "ЦЕНА;НДС",
                             "ТИП;РАЗМЕР", "КОД;ЦЕНА", "ГРУППА;БРЕНД", "ЧАЙ;КОФЕ", "ОБУВЬ;ОДЕЖДА", "ЛЮК;ЩИТ",
                             "Цвет;Вес", "Гост;Сорт", "чай;кофе", "ящик;уп", "Объём;Масса"};
    const char* latin[] = {"Größe;Menge", "Prix unité", "Année;Quantité", "Señal;Niño", "Straße;Höhe",
                           "Crème;Brûlée", "Tomate;Açúcar", "Müller;Bäcker", "Garçon;Café", "Øl;Smør"};
    // name appears in the failure trace, while expected is what the reader has to report. They
    // differ for ISO-8859-1.
    struct Encoder {
        std::string name, expected;
        std::string (*encode)(std::string_view);
    };
    const Encoder cyrillic[] = {{"Windows-1251", "Windows-1251", windows1251}, {"KOI8-R", "KOI8-R", koi8r},
                                {"CP866", "CP866", cp866}};
    // Both rows can share one encoder because none of the Latin texts has a euro sign: without it,
    // the bytes are the same in Windows-1252 and ISO-8859-1.
    const Encoder latin1[] = {{"Windows-1252", "Windows-1252", windows1252},
                              {"ISO-8859-1", "Windows-1252", windows1252}};
    // As a lambda, it confines a failed ASSERT to one text and encoder: the return leaves the
    // lambda and the loops below carry on.
    auto check = [](const char* text, const Encoder& e) {
        SCOPED_TRACE(std::string(text) + " in " + e.name);
        Read r = read(e.encode(text) + "\r\n");
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.encoding, e.expected);
        std::string joined;
        for (const auto& h : r.headers) joined += (joined.empty() ? "" : ";") + h;
        EXPECT_EQ(joined, text);
    };
    for (const char* text : russian)
        for (const auto& e : cyrillic) check(text, e);
    for (const char* text : latin)
        for (const auto& e : latin1) check(text, e);
}

TEST(TextFile, Utf8WithAFewInvalidSequencesStaysUtf8) {
    // Row 5000 carries the one invalid byte, right after the product name. The damage sits deep in
    // the file, so a verdict drawn from the first lines alone would not count it.
    std::string big = "Артикул;Наименование;Цена\n";
    for (int i = 0; i < 10000; ++i)
        big += std::to_string(i) + ";Молоко пастеризованное" + (i == 5000 ? "\xFF" : "") + ";89,90\n";
    // 1,000 valid letters with 8 or 9 invalid bytes: past 8, at most 1 per 1,000.
    auto damaged_words = [](int invalid) {
        // One word here and 199 from the loop make 200 words of five letters, the 1,000 letters
        // meant. The first gaps hold 0xFF and the others a space: damaged_words(9) has nine
        // invalid bytes and 190 spaces.
        std::string text = "Товар";
        for (int i = 1; i < 200; ++i) text += (i <= invalid ? "\xFF" : " ") + std::string("Товар");
        return text + ";x\n";
    };
    // Valid pairs alone do not prove UTF-8. In Windows-1251, О» is CE BB, a well-formed pair. In
    // the last case ß€ is DF 80, another one, but it occurs twice, against four invalid bytes from
    // the two words Größe.
    struct Case {
        std::string name, bytes, encoding;
        // Counts what was replaced while decoding as UTF-8, and is 0 in the cases that end in a
        // code page. F6 DF counts as two, one for each byte. A lone D0 before a semicolon counts
        // as one, and the semicolon still separates.
        std::uint64_t damaged;
    } cases[] = {
        {"10,000 rows, one invalid byte", big, "UTF-8", 1},
        {"a short list, one cut sequence", "Наименование;Цена\nМолоко\xD0;89\n", "UTF-8", 1},
        {"a byte order mark, two invalid bytes", "\xEF\xBB\xBFGr\xF6\xDF" "e;x\n", "UTF-8", 2},
        {"Windows-1251 whose quotes after capitals are UTF-8 pairs", windows1251("«МОЛОКО»;«СЫР»;ЦЕНА\n"),
         "Windows-1251", 0},
        {"8 invalid bytes among 1,000 letters", damaged_words(8), "UTF-8", 8},
        {"9 invalid bytes among 1,000 letters: a code page", damaged_words(9), "Windows-1252", 0},
        {"Windows-1252 with UTF-8 pairs among more invalid bytes", windows1252("Maß€;Größe\nMaß€;Größe\n"),
         "Windows-1252", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read(c.bytes);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.damaged, c.damaged);
    }
    Read r = read(big);
    // The size must be certain before the rows are indexed below, as operator[] does not check its
    // range.
    ASSERT_EQ(r.rows.size(), 10000u);
    // The header is not among the rows, so index 5000 is the row built with i == 5000. The invalid
    // byte becomes one U+FFFD and the name before it stays whole.
    EXPECT_EQ(r.rows[5000][1], "Молоко пастеризованное\uFFFD");
    EXPECT_EQ(r.rows[4999][1], "Молоко пастеризованное");
}

// A chosen encoding is obeyed even where it garbles the text, and a chosen delimiter beats both
// the guess and the tab hint. Choosing one leaves the other to be guessed.
TEST(TextFile, AChosenEncodingOrDelimiterReplacesWhatTheBytesGive) {
    struct Case {
        std::string name, bytes;
        std::string chosen_encoding;  // none when empty
        char chosen_delimiter;        // none when 0
        bool tab_hint;
        std::string encoding;
        char delimiter;
        // The garbled headers are intended: Ц is 0xD6 in Windows-1251, and KOI8-R reads that byte
        // as ж. Likewise the UTF-8 bytes D0 96 become Р and a dash when Windows-1251 is chosen.
        std::vector<std::string> headers;
        // With UTF-8 chosen there is no limit past which the reader turns to a code page: C0, C1
        // and C2 before a semicolon are all invalid, and each becomes one U+FFFD.
        std::uint64_t damaged;
    } cases[] = {
        {"KOI8-R over the guess", windows1251("Цена;Товар\n"), "KOI8-R", 0, false, "KOI8-R", ';',
         {"жЕМЮ", "рНБЮП"}, 0},
        {"in any letter case, without hyphens", cp866("Цена;Товар\n"), "cp866", 0, false, "CP866", ';',
         {"Цена", "Товар"}, 0},
        {"ISO-8859-1: C1 bytes stay controls", "Pre\x80is;x\n", "ISO-8859-1", 0, false, "ISO-8859-1", ';',
         {"Pre\u0080is", "x"}, 0},
        {"UTF-8: its mark skipped, any damage repaired", "\xEF\xBB\xBF\xC0\xC1\xC2;x\n", "UTF-8", 0, false,
         "UTF-8", ';', {"\uFFFD\uFFFD\uFFFD", "x"}, 3},
        {"Windows-1251 over UTF-8 bytes", "\xD0\x96;x\n", "Windows-1251", 0, false, "Windows-1251", ';',
         {"Р–", "x"}, 0},
        {"UTF-16 LE over bytes without a mark", utf16("a;b\n", false).substr(2), "UTF-16 LE", 0, false,
         "UTF-16 LE",
         ';', {"a", "b"}, 0},
        {"a delimiter over the guess", "a;b,c\n1;2,3\n", "", ';', false, "UTF-8", ';', {"a", "b,c"}, 0},
        {"a delimiter over the tab hint", "a,b\tc\n", "", ',', true, "UTF-8", ',', {"a", "b\tc"}, 0},
        {"both", windows1252("Größe|Preis\n"), "Windows-1252", '|', false, "Windows-1252", '|',
         {"Größe", "Preis"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a choice made in one does not leak into the next. A field left
        // untouched means that the reader decides.
        ReadLimits limits;
        if (!c.chosen_encoding.empty()) limits.text.encoding = c.chosen_encoding;
        if (c.chosen_delimiter) limits.text.delimiter = c.chosen_delimiter;
        Read r = read(c.bytes, c.tab_hint, true, limits);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.delimiter, c.delimiter);
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_EQ(r.damaged, c.damaged);
    }
    // Every name offered is one the reader takes, and the one it then reports.
    for (std::string_view name : text_encoding_names()) {
        SCOPED_TRACE(name);
        auto encoding = encoding_by_name(name);
        // The next line dereferences the result, so a name that is not found has to stop the test
        // here.
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding_name(*encoding), name);
        ReadLimits limits;
        limits.text.encoding = std::string(name);
        // A failed read leaves encoding empty, so this comparison also shows that the name was
        // accepted.
        EXPECT_EQ(read("a;b\n", false, true, limits).encoding, name);
    }
    EXPECT_EQ(text_encoding_names().front(), "UTF-8");
    // Lookup also takes short spellings such as cp1251 and utf8, while the name reported back
    // stays the full one.
    EXPECT_EQ(encoding_by_name("cp1251"), TextEncoding::windows1251);
    EXPECT_EQ(encoding_by_name("utf8"), TextEncoding::utf8);
    // There is no such choice because the reader refuses UTF-32 text, as the error cases show.
    EXPECT_FALSE(encoding_by_name("UTF-32"));
}

// As a web shop exports its catalogue: comma-separated, every text quoted, descriptions over
// several lines that hold commas, bars and semicolons.
TEST(TextFile, AShopExportWithQuotedLinesIsSplitByItsCommas) {
    const std::vector<std::string> columns = {
        "sku",    "name",   "description", "price",  "sale_price", "currency",   "stock",     "weight",
        "brand",  "category", "tags",      "ean",    "image",      "url",        "published", "updated"};
    // One description spreads over four lines and holds three bars, two semicolons and two commas.
    // Counted without regard to quotes, those would compete with the commas that really separate
    // the fields.
    auto description = [](int i) {
        return "Akku-Bohrschrauber " + std::to_string(i) +
               " | 18 V\r\nLieferumfang: Akku, Ladegerät; Koffer\r\n" + "Drehmoment | Drehzahl; " +
               std::to_string(20 + i) + " Nm, 1500 U/min\r\n| Garantie: 2 Jahre";
    };
    // Quotes inside a field are not doubled, so the fields passed in must hold none. The first
    // field must not be empty when quoted is false, since an empty line is what tells that no
    // comma is due yet.
    auto record = [](const std::vector<std::string>& fields, bool quoted) {
        std::string line;
        for (const auto& f : fields) line += (line.empty() ? "" : ",") + (quoted ? "\"" + f + "\"" : f);
        return line + "\r\n";
    };
    std::string csv = record(columns, false);
    for (int i = 1; i <= 19; ++i) {
        // d is the first digit of the number, which keeps the dates and codes at a fixed length: 7
        // gives 2026-12-07 and 19 gives 2026-12-01.
        const std::string n = std::to_string(i), d = n.substr(0, 1);
        csv += record({"BS-" + n, "Bohrschrauber " + n, description(i), n + "9.90", "", "EUR", n, "1.2", "Werkmann",
                       "Werkzeug | Akku", "akku;bohren", "400638133393" + d, "https://shop.example/img/" + n + ".jpg",
                       "https://shop.example/p/" + n, "yes", "2026-12-0" + d},
                      true);
    }
    Read r = read(csv);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.delimiter, ',');
    EXPECT_EQ(r.headers, columns);
    ASSERT_EQ(r.rows.size(), 19u);
    // Records start at 1 and rows at 0, so row 6 is record 7 and row 18 is record 19. Column 15 is
    // the last of the 16, which shows that nothing shifted on the way.
    EXPECT_EQ(r.rows[6][0], "BS-7");
    EXPECT_EQ(r.rows[6][2], description(7));
    EXPECT_EQ(r.rows[18][15], "2026-12-01");
}

// A file without a value is a successful read, not an error; callers tell it by has_values. That
// includes files of delimiters alone and files that end right after their byte order mark.
TEST(TextFile, BlankFilesHoldNoValues) {
    for (std::string bytes : {"", "\n\r\n\n", ";;;\n;\n", "\xEF\xBB\xBF", "\xFF\xFE"}) {
        SCOPED_TRACE(bytes);
        Read r = read(bytes);
        ASSERT_EQ(r.error, "");
        EXPECT_FALSE(r.has_values);
        EXPECT_TRUE(r.headers.empty());
        EXPECT_TRUE(r.rows.empty());
    }
}

TEST(TextFile, HeaderOnlyReadIsAsWideAsEveryRow) {
    // Rows are not kept here, yet the 3 in the second line still adds a third, unnamed header. The
    // reader thus has to look past the header even when just the headers are asked for.
    Read r = read("a;b\n1;2;3\n", false, false);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.headers, (std::vector<std::string>{"a", "b", ""}));
    EXPECT_TRUE(r.rows.empty());
}

TEST(TextFile, ErrorTexts) {
    std::string nul_utf16 = utf16("a;b\nc", false);
    nul_utf16 += std::string("\0\0", 2) + utf16("d", false).substr(2);
    ReadLimits small;
    // "abc" takes three bytes and "def" would make six, so the budget of 5 is passed at the second
    // cell, B1.
    small.sheet_text_bytes = 5;
    Progress cancelled;
    // Cancelled before the read starts, so the outcome does not depend on timing. ReadLimits holds
    // a pointer, so this object has to live until the loop has run.
    cancelled.cancel();
    ReadLimits cancelling;
    cancelling.progress = &cancelled;
    ReadLimits unknown_encoding, quote_delimiter;
    unknown_encoding.text.encoding = "EBCDIC";
    // The quote already encloses fields, so it cannot separate them as well. The message names it
    // by its byte value, 34.
    quote_delimiter.text.delimiter = '"';
    struct Case {
        std::string name;
        std::string bytes;
        ReadLimits limits;
        std::string error;
    } cases[] = {
        {"a zip archive", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "xl/workbook.xml", {},
         "not a text file (binary content)"},
        {"a NUL byte in UTF-8", std::string("a;b\n1;\0;2\n", 10), {}, "not a text file (binary content)"},
        {"mostly control bytes", "\x01\x02\x03\x04\x05\x06;abc\n", {}, "not a text file (binary content)"},
        {"control bytes that are no UTF-8", "\x01\x02\x03\x04\x05\x06;\xE4\xF6\xFC\n", {},
         "not a text file (binary content)"},
        {"NUL in UTF-16", nul_utf16, {}, "NUL character in text (at line 2)"},
        {"unterminated quote", "a;b\n\"x\ny\";1\n2;\"open\nrest", {},
         "unterminated quoted field at the end of the file (from line 4)"},
        {"line over 1 MiB", "a;b\n1;" + std::string((1 << 20) + 1, 'x') + "\n", {}, "line longer than 1 MiB (at line 2)"},
        {"text over the budget", "abc;def\n", small,
         "the sheet's texts are too large to load (more than 5 bytes of text at B1)"},
        {"cancelled", "a;b\n", cancelling, "cancelled"},
        {"UTF-32 LE with a mark", utf32("a;b\n1;2\n", false, true), {}, "UTF-32 text is not supported"},
        {"UTF-32 BE with a mark", utf32("Цена;Товар\n", true, true), {}, "UTF-32 text is not supported"},
        {"UTF-32 LE without a mark", utf32("Code;Name\n1;Bolt\n", false, false), {},
         "UTF-32 text is not supported"},
        {"UTF-32 BE without a mark", utf32("Code;Name\n1;Bolt\n", true, false), {},
         "UTF-32 text is not supported"},
        {"an unknown encoding chosen", "a;b\n", unknown_encoding, "unknown text encoding (EBCDIC)"},
        {"a quote chosen as the delimiter", "a;b\n", quote_delimiter,
         "this character cannot separate fields (byte 34)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the message is compared, so a case that reads without trouble fails here with an
        // empty error.
        EXPECT_EQ(read(c.bytes, false, true, c.limits).error, c.error);
    }
}

// Rows of spaces above the header are not held cell by cell while the header row is looked for:
// a cell that repeats the one before costs a byte, not its text, against the sheet's text budget.
TEST(TextFile, RowsOfSpacesAboveTheHeaderAreHeldAtAByteACell) {
    std::string text;
    for (int row = 0; row < 40; ++row) {
        for (int col = 0; col < 500; ++col) text += "    ;";
        text += "\r\n";
    }
    text += "Code;Name;Price\r\n1;Bolt;0,10\r\n";
    ReadLimits limits;
    // 40 rows of 500 cells are 20,000 cells, about 20,000 bytes at one each. That stays below
    // 30,000 with room for the real texts, while holding the spaces in full would not.
    limits.sheet_text_bytes = 30000;  // the spaces alone are 80,000 bytes
    Read r = read(text, false, true, limits);
    ASSERT_EQ(r.error, "");
    // Three headers, not 500: the rows of spaces above the header add no columns either.
    EXPECT_EQ(r.headers, (std::vector<std::string>{"Code", "Name", "Price"}));
    EXPECT_EQ(r.rows, (Rows{{"1", "Bolt", "0,10"}}));
}

TEST(TextFile, ALongFileReadsEveryRow) {
    std::string text = "Code;Name;Price\r\n";
    // Every name is quoted and holds doubled quotes, so unescaping is needed in each row and not
    // just in a few. The file is Windows-1251, so all the text has to be converted too.
    for (int i = 0; i < 20000; ++i)
        text += "0" + std::to_string(i) + ";\"Товар \"\"" + std::to_string(i) + "\"\"\";" + std::to_string(i % 97) + ",5\r\n";
    Read r = read(windows1251(text));
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.rows.size(), 20000u);
    // Row index and i agree, as the header is not counted. 12345 % 97 is 26, which gives the price
    // 26,5.
    EXPECT_EQ(r.rows[12345], (std::vector<std::string>{"012345", "Товар \"12345\"", "26,5"}));
}

TEST(TextFile, SheetNameAndTabHintFromTheFileName) {
    // The folder and the extension go, the space inside the name stays.
    EXPECT_EQ(text_sheet_name("/data/Preise 2024.csv"), "Preise 2024");
    EXPECT_TRUE(is_tab_separated_name("list.TSV"));
    EXPECT_TRUE(is_tab_separated_name("list.tsv"));
    EXPECT_FALSE(is_tab_separated_name("list.csv"));
    // The ending counts only after a dot and in any letter case, so a file named just tsv gives no
    // tab hint.
    EXPECT_FALSE(is_tab_separated_name("tsv"));
}

}  // namespace
}  // namespace korvalen
