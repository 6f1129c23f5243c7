// Frame time of the main window with the mapping editor of a large source: 300 template columns
// against 1,000 source headers, headless (fonts built, no renderer), one thread.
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

// The draw log is on only to find items, not in the frames measured.
struct Window : testing::FrameDriver {
    // Settings and synonyms from files that do not exist: the defaults.
    Window()
        : FrameDriver(data_paths_in("/nonexistent"),
                      {.display = {1280.0f, 900.0f}, .keyboard = false, .record = false}) {}

    // The identity of the n-th combo box the next frame draws.
    std::string combo(int n) {
        look();
        for (const app::ui::DrawnItem& item : items())
            if (item.kind == app::ui::ItemKind::Combo && n-- == 0) return item.id;
        std::fprintf(stderr, "too few combo boxes\n");
        std::exit(2);
    }
};

struct Figures {
    double best, median;
};

Figures measure(Window& w, int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        auto start = std::chrono::steady_clock::now();
        w.frame();
        auto stop = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

}  // namespace

int main() {
    Window w;
    AppState& state = w.state;

    SourceWorkbook source;
    source.path = "lieferant.xlsx";
    for (int i = 0; i < 1000; ++i)
        source.layout().headers.push_back("Lieferantenspalte " + std::to_string(i));
    // Rows, so that every popup entry shows its letter and three sample values, as after a load.
    for (int r = 0; r < 20; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < 1000; ++c) row.push_back("Wert " + std::to_string(r * 1000 + c));
        source.sheet().rows.append_row(row);
    }
    source.sheet().samples = make_column_samples(source.layout().headers, source.sheet().rows);
    // A third equal in another case, a third contained in several headers, a third found by nothing.
    const char* prefixes[] = {"LIEFERANTENSPALTE ", "spalte ", "Zielspalte "};
    for (int i = 0; i < 300; ++i) state.template_.headers.push_back(prefixes[i % 3] + std::to_string(i * 3));
    set_mapping(source.layout(),
                auto_match(state.mapping_config.mappings, state.template_.headers, source.layout().headers));
    // Some merged columns, as after editing.
    for (std::size_t r = 0; r < source.layout().mapping.size(); r += 7) {
        source.layout().mapping[r].source_columns.push_back(r + 1);
        source.layout().match_reasons[r].push_back(slot_reason(SlotOrigin::ByHand));
    }
    state.sources.push_back(std::move(source));

    constexpr int kFrames = 600;
    w.frame();
    w.frame();
    const Figures empty = measure(w, kFrames);

    state.selected_source = 0;
    w.frame();
    w.frame();
    w.move_to("map_0_3_0");  // hovered: its reason line is drawn too
    const Figures top = measure(w, kFrames);

    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = -60.0f;  // to the middle of the rows
    w.frame();
    io.MouseWheel = 0.0f;
    const Figures middle = measure(w, kFrames);

    const std::string id = w.combo(6);
    w.click(id);
    w.frame();  // a new popup is measured before it is shown where it belongs
    // and then scrolled down by some 400 entries
    io.MousePos = ImVec2(io.MousePos.x, io.MousePos.y + 60.0f);
    io.MouseWheel = -100.0f;
    w.frame();
    io.MouseWheel = 0.0f;
    w.look();
    int entries = 0;
    std::string last;
    for (const app::ui::DrawnItem& item : w.items())
        if (item.kind == app::ui::ItemKind::Selectable) {
            ++entries;
            last = item.id;
        }
    if (entries == 0) {
        std::fprintf(stderr, "the popup did not open\n");
        return 2;
    }
    const Figures popup = measure(w, kFrames);

    // Typed into the popup: the entries of about 270 headers holding a 9 (or a sample that does) are left.
    io.AddInputCharactersUTF8("9");
    w.frame();
    w.look();
    int found = 0;
    for (const app::ui::DrawnItem& item : w.items()) found += item.kind == app::ui::ItemKind::Selectable;
    const Figures typed = measure(w, kFrames);

    std::printf("main window frame (NewFrame, frame, Render), headless, 300 template columns x 1,000 headers,\n"
                "%d frames each, best / median:\n", kFrames);
    std::printf("  no source selected (rest of the window)   %6.3f / %6.3f ms\n", empty.best, empty.median);
    std::printf("  editor at the top, one slot hovered       %6.3f / %6.3f ms\n", top.best, top.median);
    std::printf("  editor scrolled to the middle             %6.3f / %6.3f ms\n", middle.best, middle.median);
    std::printf("  editor with a popup of 1,000 entries open %6.3f / %6.3f ms (%d entries laid out, last %s)\n",
                popup.best, popup.median, entries, last.c_str());
    std::printf("  the same popup with \"9\" typed into it     %6.3f / %6.3f ms (%d entries laid out)\n",
                typed.best, typed.median, found);
    const double worst = std::max({top.median, middle.median, popup.median, typed.median});
    return worst < 4.0 ? 0 : 1;
}
