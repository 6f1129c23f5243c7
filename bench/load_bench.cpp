// Times what the "Load source" button does with one file (sheet list, whole sheet read, blank
// headers named, automatic matching against a template) beside the bare sheet read it is built on.
// bench_load_bench FILE.xlsx [RUNS]: best of RUNS (default 7) for each, alternating.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "core/actions/sources.hpp"
#include "core/matching/matching.hpp"
#include "core/workbook/workbook.hpp"

namespace {

using namespace korvalen;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_load_bench FILE.xlsx [RUNS]\n", stderr);
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    AppState state;
    state.mapping_config.mappings = builtin_synonyms();
    // A template as a user would load one: a few columns the price list has, some it lacks.
    state.template_.headers = {"Nr.", "Beschreibung", "EAN", "Netto VK", "Menge", "Hersteller", "Lagerort"};

    double best_read = std::numeric_limits<double>::max(), best_load = best_read;
    std::size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        auto book = Workbook::open(file);
        auto data = book ? book->read_sheet(std::nullopt) : ReadResult<SheetData>(fail(book.error()));
        best_read = std::min(best_read, ms_since(t0));
        if (!data) {
            std::fprintf(stderr, "%s\n", describe(data.error()).c_str());
            return 1;
        }

        t0 = Clock::now();
        const auto failures = load_sources(state, std::span(&file, 1));
        best_load = std::min(best_load, ms_since(t0));
        if (!failures.empty()) {
            std::fprintf(stderr, "%s\n", failures.front().c_str());
            return 1;
        }
        rows = state.sources.front().sheet().rows.row_count();
    }
    std::printf("%zu rows, best of %d: load_sources %.1f ms, read_source_sheet %.1f ms, ratio %.2f\n", rows, runs,
                best_load, best_read, best_load / best_read);
    return 0;
}
