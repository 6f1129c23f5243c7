// Writes a deterministic supplier price list: bench_gen_pricelist OUT.xlsx ROWS
// Twenty columns: article numbers and descriptions as shared strings, EAN codes and prices as
// numbers, dates with a date format, a boolean column and some empty cells.
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Fills one worksheet row by row with pseudo-random but repeatable values and saves it as an xlsx
// file. A single generator with a fixed seed feeds the rows, so each value depends on the draws
// before it, and a second generator, reseeded for each row, picks the words of the description.
// The state wraps modulo 2^64, and the shift by 33 leaves the upper 31 bits, so draws stay below
// 2^31. A bound must not be zero, as it is the divisor of a remainder.
struct Lcg {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(s >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// The row loop draws indexes into these tables with literal bounds (32, 8, 5 and 7), which must
// change along with the number of entries.
const char* kWords[] = {"Schraube", "Mutter", "Dübel", "Winkel", "Scharnier", "Kabel", "Stecker", "Rohr",
                        "Schelle", "Dichtung", "Ventil", "Filter", "Lager", "Feder", "Bolzen", "Scheibe",
                        "Klemme", "Halter", "Profil", "Platte", "verzinkt", "Edelstahl", "schwarz", "weiß",
                        "DIN 933", "M8", "M10", "40 mm", "120 mm", "Set", "Packung", "robust"};
const char* kMakers[] = {"Würth", "Fischer", "Bosch", "Hilti", "Makita", "Knipex", "Wera", "Gedore"};
const char* kUnits[] = {"Stück", "Packung", "Meter", "Karton", "Rolle"};
const char* kColours[] = {"rot", "grün", "blau", "schwarz", "weiß", "grau", "gelb"};
const char* kHeaders[] = {"Artikelnummer", "Bezeichnung", "EAN", "Preis", "Gültig ab", "Verfügbar",
                          "Hersteller", "Kategorie", "Menge", "Gewicht kg", "Listenpreis", "Rabatt %",
                          "Lieferanten-Nr", "Einheit", "Lieferzeit Tage", "Farbe", "Größe", "Aktualisiert",
                          "Bemerkung", "MwSt %"};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_gen_pricelist OUT.xlsx ROWS\n", stderr);
        return 2;
    }
    // Text that is not a number gives 0, which leaves a sheet with headers only.
    long rows = std::atol(argv[2]);
    lxw_workbook* wb = workbook_new(argv[1]);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Preisliste");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    for (int c = 0; c < 20; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kHeaders[c], nullptr);

    // Adding, removing or reordering a draw changes the values that follow it, in later rows too.
    Lcg rng;
    std::string text;
    for (long r = 1; r <= rows; ++r) {
        auto row = static_cast<lxw_row_t>(r);
        // Takes one draw whether or not the cell stays empty: empty(3) is true for 0, 1 and 2 out
        // of 0 to 99.
        auto empty = [&](int percent) { return static_cast<int>(rng.below(100)) < percent; };
        char buf[64];
        std::snprintf(buf, sizeof buf, "ART-%07ld-%c", r, static_cast<char>('A' + rng.below(26)));
        worksheet_write_string(ws, row, 0, buf, nullptr);
        // Descriptions repeat across articles, as in real catalogues.
        text.clear();
        // The seed alone decides the text, so there are at most 60,000 different descriptions,
        // each of three to six words.
        Lcg pick{0x1234567ull + rng.below(60000)};
        int words = 3 + static_cast<int>(pick.below(4));
        for (int w = 0; w < words; ++w) {
            if (w) text += ' ';
            text += kWords[pick.below(32)];
        }
        worksheet_write_string(ws, row, 1, text.c_str(), nullptr);
        // Thirteen digits, still below 2^53, so a double holds the number exactly.
        if (!empty(3)) worksheet_write_number(ws, row, 2, 4000000000000.0 + rng.below(1000000000), nullptr);
        // Drawn in cents: 100 to 99,999 becomes 1.00 to 999.99.
        worksheet_write_number(ws, row, 3, (100 + rng.below(99900)) / 100.0, money);
        worksheet_write_number(ws, row, 4, 43831 + rng.below(1500), date);
        worksheet_write_boolean(ws, row, 5, rng.below(2), nullptr);
        worksheet_write_string(ws, row, 6, kMakers[rng.below(8)], nullptr);
        std::snprintf(buf, sizeof buf, "Kategorie %u", rng.below(200));
        worksheet_write_string(ws, row, 7, buf, nullptr);
        worksheet_write_number(ws, row, 8, 1 + rng.below(500), nullptr);
        if (!empty(5)) worksheet_write_number(ws, row, 9, rng.below(100000) / 1000.0, nullptr);
        worksheet_write_number(ws, row, 10, (200 + rng.below(199800)) / 100.0, money);
        worksheet_write_number(ws, row, 11, rng.below(41) / 2.0, nullptr);
        std::snprintf(buf, sizeof buf, "L-%06u", rng.below(60000));
        worksheet_write_string(ws, row, 12, buf, nullptr);
        worksheet_write_string(ws, row, 13, kUnits[rng.below(5)], nullptr);
        worksheet_write_number(ws, row, 14, 1 + rng.below(60), nullptr);
        if (!empty(20)) worksheet_write_string(ws, row, 15, kColours[rng.below(7)], nullptr);
        if (!empty(10)) {
            std::snprintf(buf, sizeof buf, "%ux%u mm", 10 * (1 + rng.below(40)), 10 * (1 + rng.below(40)));
            worksheet_write_string(ws, row, 16, buf, nullptr);
        }
        // The whole part is the day and the fraction the time: 43,200 of 86,400 seconds adds 0.5,
        // noon. The format shows only the day.
        worksheet_write_number(ws, row, 17, 44927 + rng.below(700) + rng.below(86400) / 86400.0, date);
        if (!empty(70)) {
            std::snprintf(buf, sizeof buf, "Hinweis %u: %s", rng.below(5000), kWords[rng.below(32)]);
            worksheet_write_string(ws, row, 18, buf, nullptr);
        }
        // Draws 1 and 2 give 19 and draw 0 gives 7, so about two rows in three hold 19.
        worksheet_write_number(ws, row, 19, rng.below(3) ? 19 : 7, nullptr);
    }
    // The library writes the file only here and frees the workbook with its sheet and formats, so
    // none of these pointers may be used afterwards.
    lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        std::fprintf(stderr, "writing failed: %s\n", lxw_strerror(err));
        return 1;
    }
    return 0;
}
