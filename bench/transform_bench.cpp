// Transformation and export of a 200,000 x 20 price list, side by side with a plain
// buffered write of the same CSV bytes and libxlsxwriter's default mode on the same cells.
// Usage: bench_transform_bench [OUTPUT_FOLDER] [ROWS]
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "core/export/export.hpp"

using namespace korvalen;
namespace fs = std::filesystem;

namespace {

// The lengths of these three lists, 14, 7 and 6, are repeated as plain moduli in make_source.
// Shortening a list without changing them would read past its end.
const char* const kWords[] = {"Schraube", "Mutter", "Dübel", "Winkel", "Scharnier", "Kabel",  "Rohr",
                              "Schelle",  "Klemme", "Nagel", "Haken",  "Platte",    "Leiste", "Stecker"};
const char* const kColours[] = {"rot", "blau", "grün", "schwarz", "weiß", "verzinkt", ""};
const char* const kMakers[] = {"Würth", "Fischer", "Hettich", "Bosch", "Häfele", "Hager"};

// A deterministic source sheet shaped like a supplier price list: article numbers, texts,
// EANs, prices with decimal commas, dates, booleans, and some empty cells.
TextTable make_source(std::size_t rows) {
    TextTable t;
    // The state must not start at 0: shifts and exclusive ors would then give 0 for ever.
    std::uint64_t x = 88172645463325252ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    char buf[128];
    // Appends the first n bytes of buf, where n is what snprintf returned, or 0 for an empty cell.
    // A negative n, an snprintf error, also gives an empty cell. snprintf returns the full length
    // even when it cuts the text, so every format here has to stay below the 128 bytes of buf.
    auto cell = [&](int n) {
        t.append_cell(std::string_view(buf, static_cast<std::size_t>(std::max(n, 0))));
    };
    for (std::size_t r = 0; r < rows; ++r) {
        // Two draws feed all 20 cells of a row, so cells in a row depend on each other, and a
        // larger row count leaves the earlier rows as they were.
        std::uint64_t a = next(), b = next();
        // 1% of rows lack the article number and are skipped
        cell(a % 100 == 0 ? 0 : std::snprintf(buf, sizeof buf, "ART-%07zu", r));
        // The last colour is empty, which leaves two spaces in the text: a = 1 and b = 6 give
        // "Mutter  6 mm".
        cell(std::snprintf(buf, sizeof buf, "%s %s %u mm", kWords[a % 14], kColours[b % 7],
                           unsigned(b % 200)));
        // The prefix and eleven zero-padded digits make 13 in all.
        cell(std::snprintf(buf, sizeof buf, "40%011llu",
                           static_cast<unsigned long long>(a % 100000000000ull)));
        // The two prices differ in form on purpose of the data: a = 1234 and b = 7 give "1234,07"
        // here and "€ 7.34" in the next cell.
        cell(std::snprintf(buf, sizeof buf, "%u,%02u", unsigned(a % 2000), unsigned(b % 100)));    // VK
        cell(std::snprintf(buf, sizeof buf, "€ %u.%02u", unsigned(b % 1500), unsigned(a % 100)));  // EK
        cell(std::snprintf(buf, sizeof buf, "%u", unsigned(a % 500)));
        // Days stop at 28, so the date exists in every month. a = 30 and b = 14 give "03.03.2020".
        cell(std::snprintf(buf, sizeof buf, "%02u.%02u.20%02u", unsigned(1 + a % 28), unsigned(1 + b % 12),
                           unsigned(20 + a % 6)));
        cell(std::snprintf(buf, sizeof buf, "%s", b % 3 ? "WAHR" : "FALSCH"));
        cell(std::snprintf(buf, sizeof buf, "%s", kMakers[b % 6]));
        cell(std::snprintf(buf, sizeof buf, "%s", kColours[a % 7]));
        cell(std::snprintf(buf, sizeof buf, "%u,%u kg", unsigned(a % 50), unsigned(b % 10)));
        cell(std::snprintf(buf, sizeof buf, "Kategorie %u", unsigned(b % 40)));
        cell(b % 5 == 0 ? 0 : std::snprintf(buf, sizeof buf, "L-%05u", unsigned(a % 90000)));
        // This text holds a semicolon, the delimiter of the CSV export in main, so the export has
        // fields to quote.
        cell(b % 4 == 0 ? 0
                        : std::snprintf(buf, sizeof buf, "%s aus %s, %s; Packung zu %u Stück", kWords[b % 14],
                                        kColours[a % 7], kMakers[a % 6], unsigned(1 + b % 100)));
        cell(std::snprintf(buf, sizeof buf, "%s", a % 2 ? "Stk" : "VE"));
        cell(std::snprintf(buf, sizeof buf, "R%02u-F%02u", unsigned(a % 60), unsigned(b % 40)));
        // "0%" cannot occur, because a multiple of 30 is also a multiple of 3 and gives an empty
        // cell.
        cell(a % 3 == 0 ? 0 : std::snprintf(buf, sizeof buf, "%u%%", unsigned(a % 30)));
        cell(std::snprintf(buf, sizeof buf, "%s", a % 10 ? "19" : "7"));
        // Filled in one row of seven, with quotation marks inside the text for the writers to
        // escape.
        cell(a % 7 ? 0 : std::snprintf(buf, sizeof buf, "Notiz \"%u\"", unsigned(b % 1000)));
        cell(std::snprintf(buf, sizeof buf, "%u", unsigned(b % 10000)));
        t.end_row();
    }
    return t;
}

// Template columns in another order: one required, three price columns, one merge, one unmapped.
ColumnMapping make_mapping() {
    // The numbers are source columns in the order of the cell calls in make_source, counted from
    // 0. {1, 9} joins the description and the colour; std::nullopt leaves the target without a
    // source. Moving a cell call means changing the numbers here.
    return {
        {"Artikelnr", {0}},  {"Bezeichnung", {1, 9}}, {"EAN", {2}},         {"VK-Preis", {3}},
        {"EK-Preis", {4}},   {"Menge", {5}},          {"Datum", {6}},       {"Aktiv", {7}},
        {"Hersteller", {8}}, {"Gewicht", {10}},       {"Gruppe", {11}},     {"Lieferant", {12}},
        {"Langtext", {13}},  {"Einheit", {14}},       {"Lagerplatz", {15}}, {"Rabatt", {16}},
        {"MwSt", {17}},      {"Bemerkung", {18}},     {"Bestand", {19}},    {"Zolltarif", {std::nullopt}}};
}

double seconds(const std::function<void()>& step) {
    auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// prepare runs before each step and outside its timing, so clean-up between runs does not count.
double best_of(int runs, const std::function<void()>& prepare, const std::function<void()>& step) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        prepare();
        best = std::min(best, seconds(step));
    }
    return best;
}

// Two steps run in turn, so a busy moment of the machine hits both alike; best of each.
// Each output file is removed before its step, as a fresh export would find it.
std::pair<double, double> side_by_side(int runs, const fs::path& a_file, const std::function<void()>& a,
                                       const fs::path& b_file, const std::function<void()>& b) {
    std::pair<double, double> best{1e9, 1e9};
    for (int i = 0; i < runs; ++i) {
        // Removing happens outside the timing, and a file that is not there yet is no error.
        fs::remove(a_file);
        best.first = std::min(best.first, seconds(a));
        fs::remove(b_file);
        best.second = std::min(best.second, seconds(b));
    }
    return best;
}

// Reads the peak resident size of this process from a line like "VmHWM:   1234 kB". The 6 skips
// the label; atol passes over the blanks and stops before the unit. Gives -1 if there is no such
// line.
long vm_hwm_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return -1;
}

// Peak resident memory a step adds, measured in a child so each step starts from the same state.
double peak_mib(const std::function<void()>& step) {
    // The child has its own copy of the memory, so its result can come back only through a pipe.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // Hands free heap pages back to the system first. Otherwise the step could reuse pages
        // that are already resident, and its peak would look too small.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
        // The temporary stream above is closed at the end of its statement, so the reset has been
        // written before this reading.
        long before = vm_hwm_kib();
        step();
        long delta = vm_hwm_kib() - before;
        (void)!write(pipe_fds[1], &delta, sizeof delta);
        // Leaves without flushing stdio. The child inherited whatever text the parent had
        // buffered, and a normal exit could print it a second time.
        _exit(0);
    }
    long delta = -1;
    (void)!read(pipe_fds[0], &delta, sizeof delta);
    waitpid(child, nullptr, 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The peaks are in KiB: a delta of 2048 comes out as 2.0.
    return static_cast<double>(delta) / 1024.0;
}

// The exact lines the CSV writer produces, for the plain write loop.
std::vector<std::string> csv_lines(const std::vector<std::string>& headers, const TextTable& rows, char d) {
    std::vector<std::string> lines;
    // Two more than the rows, for the byte order mark and the header line.
    lines.reserve(rows.row_count() + 2);
    // An entry of its own without a line break, since plain_write puts the entries directly one
    // after another.
    lines.push_back("\xEF\xBB\xBF");
    // The parameter is generic because the header vector and a table row are different types; both
    // can be indexed.
    auto line = [&](auto row, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i) s += d;
            s += quote_field(row[i], d);
        }
        // A bare line feed, which plain_write keeps by opening its file in binary mode.
        s += '\n';
        lines.push_back(std::move(s));
    };
    line(headers, headers.size());
    for (std::size_t r = 0; r < rows.row_count(); ++r) line(rows[r], rows[r].size());
    return lines;
}

void plain_write(const fs::path& file, const std::vector<std::string>& lines) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    for (const std::string& l : lines) std::fwrite(l.data(), 1, l.size(), f);
    std::fclose(f);
}

// Default mode holds the cells in memory until the workbook is closed, which shows in the peak
// measured in main.
void xlsxwriter_default(const fs::path& file, const std::vector<std::string>& headers,
                        const TextTable& rows) {
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    std::string cell;
    for (std::size_t c = 0; c < headers.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headers[c].c_str(), nullptr);
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        auto row = rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Empty texts get no cell at all.
            if (row[c].empty()) continue;
            // The library expects a terminated string and a cell is only a view, hence the copy;
            // reusing one string saves an allocation for most cells.
            cell.assign(row[c]);
            // Row 0 holds the headers, so table row r goes to sheet row r + 1.
            worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), cell.c_str(),
                                   nullptr);
        }
    }
    // Writes the file, so it has to be inside the timed step.
    workbook_close(wb);
}

// Exits at once, so output files written up to then stay in the folder.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = argc > 1 ? argv[1] : "bench/data";
    // Text that does not start with a number gives 0 rows.
    std::size_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200000;
    fs::create_directories(folder);

    TextTable source = make_source(n);
    ColumnMapping mapping = make_mapping();
    std::vector<std::string> headers;
    // The mapping's targets serve as output headers, in the same order, for all the writers below.
    for (const auto& e : mapping) headers.push_back(e.target);
    const std::vector<ColumnRole> roles = column_roles(headers);
    std::printf("source: %zu rows x 20 columns, %.1f MB of cell text\n", source.row_count(),
                static_cast<double>(source.byte_count()) / 1e6);

    // Stays filled after the timing: the rows of the last run are what the exports below write.
    TransformOutput out;
    // Emptying out beforehand gives each run a fresh output and keeps the release of the old rows
    // out of the time.
    double t_transform = best_of(
        5, [&] { out = TransformOutput{}; }, [&] { transform_source(source, mapping, roles, 2, out); });
    std::printf("output: %zu rows, %zu skipped, %.1f MB of cell text\n\n", out.rows.row_count(),
                out.skipped.size(), static_cast<double>(out.rows.byte_count()) / 1e6);
    std::printf("%-44s %9.3f s\n", "transform_source", t_transform);

    const fs::path csv = folder / "bench_export.csv";
    const fs::path plain = folder / "bench_plain.csv";
    // Made before the timing, so the baseline pays for writing alone and not for quoting.
    auto lines = csv_lines(headers, out.rows, ';');
    auto [t_csv, t_plain] = side_by_side(
        9, csv, [&] { check(bool(write_delimited(csv, headers, out.rows, ';')), "csv"); },  //
        plain, [&] { plain_write(plain, lines); });
    // Both files are left over from the last round. The four-iterator form of std::equal also
    // reports files of different length, so one being the start of the other does not pass.
    std::ifstream a(csv, std::ios::binary), b(plain, std::ios::binary);
    check(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}),
          "the CSV export and the plain write differ");
    std::printf("%-44s %9.3f s   (%.1f MB)\n", "write_delimited (;)", t_csv,
                static_cast<double>(fs::file_size(csv)) / 1e6);
    std::printf("%-44s %9.3f s   ratio %.2fx\n", "plain buffered fwrite of the same bytes", t_plain,
                t_csv / t_plain);
    // Gives up the text of the lines, which the spreadsheet measurements do not need.
    lines = {};

    const fs::path ours = folder / "bench_export.xlsx";
    const fs::path lib = folder / "bench_lxw_default.xlsx";
    auto [t_xlsx, t_lib] = side_by_side(
        3, ours, [&] { check(bool(write_xlsx(ours, headers, out.rows)), "xlsx"); },  //
        lib, [&] { xlsxwriter_default(lib, headers, out.rows); });
    std::printf("%-44s %9.3f s   (%.1f MB)\n", "write_xlsx", t_xlsx,
                static_cast<double>(fs::file_size(ours)) / 1e6);
    std::printf("%-44s %9.3f s   ratio %.2fx\n", "libxlsxwriter default mode, same cells", t_lib,
                t_xlsx / t_lib);

    std::printf("\npeak memory added by the step (MiB, rows already in memory):\n");
    // Works on an output of its own in the child; the rows in out remain for the measurements that
    // follow.
    std::printf("  %-42s %8.1f\n", "transform_source", peak_mib([&] {
                    TransformOutput o;
                    transform_source(source, mapping, roles, 2, o);
                }));
    // The result is dropped because the same export was already checked in the timed runs.
    std::printf("  %-42s %8.1f\n", "write_delimited",
                peak_mib([&] { (void)write_delimited(csv, headers, out.rows, ';'); }));
    std::printf("  %-42s %8.1f\n", "write_xlsx",
                peak_mib([&] { (void)write_xlsx(ours, headers, out.rows); }));
    std::printf("  %-42s %8.1f\n", "libxlsxwriter default mode",
                peak_mib([&] { xlsxwriter_default(lib, headers, out.rows); }));
    // Deletes the files but leaves the folder, which may have been there before.
    for (const fs::path& f : {csv, plain, ours, lib}) fs::remove(f);
    return 0;
}
