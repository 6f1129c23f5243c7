// What sample values cost for a large source: making them once from 200,000 rows of 300 columns
// (as the load does on its worker), and the main window's frame with the editor and a slot's
// popup of that source, against the same headers without rows. Headless, one thread.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ui.hpp"
#include "core/column_samples.hpp"
#include "core/data_paths.hpp"
#include "core/matching/matching.hpp"
#include "core/state.hpp"
#include "support/frame_driver.hpp"

namespace {

using namespace korvalen;
using Clock = std::chrono::steady_clock;

// 60 million cells in all.
constexpr std::size_t kRows = 200000, kColumns = 300;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Values from a small pool, as the readers share repeated texts. Every 30th column is blank
// throughout and every 7th blank in its first 50,000 rows: the scan has to read those to the end.
TextTable make_rows() {
    TextTable rows;
    std::vector<TextTable::TextRef> pool;
    // 7919 shares no factor with 100,000, so the 997 texts are all different; i = 13 gives 102,947
    // and thus "Wert 2947".
    for (int i = 0; i < 997; ++i)
        pool.push_back(rows.store_text("Wert " + std::to_string(i * 7919 % 100000)));
    const TextTable::TextRef blank = rows.store_text("");
    for (std::size_t r = 0; r < kRows; ++r) {
        for (std::size_t c = 0; c < kColumns; ++c) {
            // Ten columns are blank throughout. Column 7 gets its first value in row 50,000, from
            // pool place (50,000 * 31 + 7) % 997 = 669, which is "Wert 97811".
            const bool empty = c % 30 == 0 || (c % 7 == 0 && r < 50000);
            // One row down moves 31 places on in the pool. As 997 is prime, the index takes in the
            // whole pool before it repeats within a column.
            rows.append_cell(empty ? blank : pool[(r * 31 + c) % pool.size()]);
        }
        rows.end_row();
    }
    return rows;
}

struct Window : testing::FrameDriver {
    Window()
        : FrameDriver(data_paths_in("/nonexistent"),
                      {.display = {1280.0f, 900.0f}, .keyboard = false, .record = false}) {}
};

// The median keeps a few slow frames from shifting the figure. With 600 frames it is the 301st in
// order; frames must be at least 1.
double median_frame(Window& w, int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        w.frame();
        ms.push_back(ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

struct Frames {
    double editor, popup;
};

// Builds a window of its own for each source, so the second measurement inherits nothing from the
// first.
Frames measure(SourceWorkbook source, const std::vector<std::string>& tmpl, int frames) {
    Window w;
    w.state.template_.headers = tmpl;
    // Has to come before the source is moved into the state, since it reads the headers and stores
    // the mapping in it.
    set_mapping(source.layout(), auto_match(w.state.mapping_config.mappings, tmpl, source.layout().headers));
    w.state.sources.push_back(std::move(source));
    w.state.selected_source = 0;
    // Untimed frames first, so that one-off setup work stays out of the median.
    w.frames(3);
    Frames out{};
    out.editor = median_frame(w, frames);
    w.click("map_0_5_0");
    w.frame();
    w.look();
    // Without this check a popup that stayed shut would pass unnoticed, and the editor alone would
    // be timed twice.
    if (w.find("map_entry_none") == nullptr) {
        std::fprintf(stderr, "the popup did not open\n");
        std::exit(2);
    }
    out.popup = median_frame(w, frames);
    return out;
}

}  // namespace

int main() {
    std::vector<std::string> headers;
    for (std::size_t c = 0; c < kColumns; ++c) headers.push_back("Lieferantenspalte " + std::to_string(c));
    std::vector<std::string> tmpl;
    // Every fifth source header word for word, from 0 to 295, so each template column has an exact
    // counterpart.
    for (int i = 0; i < 60; ++i) tmpl.push_back("Lieferantenspalte " + std::to_string(i * 5));

    const auto built = Clock::now();
    TextTable rows = make_rows();
    const double build_ms = ms_since(built);

    double best = 1e300;
    ColumnSamples samples;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        // The assignment also releases the samples of the run before, inside the timed step.
        samples = make_column_samples(headers, rows);
        best = std::min(best, ms_since(start));
    }

    SourceWorkbook big;
    big.path = "gross.xlsx";
    big.layout().headers = headers;
    // The table is moved, not copied, so the samples must have been made by now.
    big.sheet().rows = std::move(rows);
    big.sheet().samples = samples;
    // Same path and headers but an empty table, which leaves the row data as the difference
    // between the two measurements.
    SourceWorkbook bare;
    bare.path = "gross.xlsx";
    bare.layout().headers = headers;
    bare.sheet().samples = make_column_samples(headers, bare.sheet().rows);

    constexpr int kFrames = 600;
    const Frames with = measure(std::move(big), tmpl, kFrames);
    const Frames without = measure(std::move(bare), tmpl, kFrames);

    std::printf("source of %zu rows x %zu columns (table built in %.0f ms)\n", kRows, kColumns, build_ms);
    std::printf("  samples made from the rows (best of 5, on the load's worker)  %8.3f ms\n", best);
    // Column 0 is blank throughout, so index 1 is the first one with values to show.
    std::printf("  first column's samples: %s\n", samples.shown[1].c_str());
    std::printf("main window frame, median of %d, headless:    with rows / without rows\n", kFrames);
    std::printf("  editor, 60 template columns                 %8.3f / %8.3f ms\n", with.editor,
                without.editor);
    std::printf("  editor with a slot's popup of 300 entries   %8.3f / %8.3f ms\n", with.popup,
                without.popup);
    return 0;
}
