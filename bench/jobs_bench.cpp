// Frame times of the main window while long work runs on its worker: loading copies of a price
// list, exporting them, and how long Cancel takes to end a load and an export. Headless (fonts
// built, no renderer), frames paced at 60 per second as the window's loop would draw them.
// Usage: bench_jobs_bench PRICE_LIST.xlsx [COPIES] [FOLDER]
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ui.hpp"
#include "core/actions/template.hpp"
#include "core/data_paths.hpp"
#include "core/export/export.hpp"
#include "platform/fake_dialogs.hpp"
#include "support/frame_driver.hpp"

namespace {

using namespace korvalen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Frames go on while the work runs, each after waiting for the next sixtieth of a second and
// timed; the draw log is on in all of them, as the progress bar is read from it.
struct Window : testing::FrameDriver {
    Clock::time_point last = Clock::now(), start;
    std::vector<double> frame_ms;

    explicit Window(const fs::path& folder)
        : FrameDriver(data_paths_in(folder), {.display = {1280.0f, 900.0f}, .keyboard = false}) {
        finish_work = false;
        before_frame = [this] {
            std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
            start = Clock::now();
            ImGui::GetIO().DeltaTime = std::max(1e-4f, std::chrono::duration<float>(start - last).count());
            last = start;
        };
        after_frame = [this] { frame_ms.push_back(ms_since(start)); };
    }
    void until_idle() {
        while (services.jobs.busy()) frame();
        frame();
    }
};

struct Run {
    double total_ms = 0, longest_ms = 0, median_ms = 0;
    std::size_t frames = 0;
};

// Clicks `id`, then draws frames until the work it started has been applied.
Run timed(Window& w, const std::string& id) {
    w.frame_ms.clear();
    const auto start = Clock::now();
    w.click(id);
    w.until_idle();
    Run r;
    r.total_ms = ms_since(start);
    std::vector<double> ms = w.frame_ms;
    std::sort(ms.begin(), ms.end());
    r.frames = ms.size();
    r.longest_ms = ms.back();
    r.median_ms = ms[ms.size() / 2];
    return r;
}

// Starts the work with a click, waits until the bar says `when`, clicks Cancel and gives the time
// from that click until the window is idle again.
double cancel_latency(Window& w, const std::string& id, const std::string& when, double fraction = 0.0) {
    w.click(id);
    while (w.services.jobs.busy()) {
        w.frame();
        const app::ui::DrawnItem* bar = w.find("work_progress");
        if (bar && bar->text.starts_with(when) && w.services.jobs.progress().fraction() >= fraction) break;
    }
    w.frame();  // the row is centred by its width in the frame before, which the bar changed
    const auto start = Clock::now();
    // Checked here, not by the driver: a missing button means the work has ended.
    const bool shown = w.find("cancel_button") != nullptr;
    if (shown) w.click("cancel_button");
    if (!shown || !w.services.jobs.busy() || !w.services.jobs.progress().cancelled()) {
        std::fprintf(stderr, "the work ended before Cancel was clicked\n");
        std::exit(2);
    }
    w.until_idle();
    return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_jobs_bench PRICE_LIST.xlsx [COPIES] [FOLDER]\n");
        return 2;
    }
    const fs::path list = argv[1];
    const int copies = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "korvalen_jobs_bench";
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 1; i <= copies; ++i) {
        files.push_back(folder / ("price_list_" + std::to_string(i) + ".xlsx"));
        fs::copy_file(list, files.back(), fs::copy_options::overwrite_existing);
    }

    Window w(folder);
    AppState& state = w.state;
    state.language = Language::English;
    FakeFileDialogs& dialogs = w.dialogs;
    load_template(state, list);  // the list's own header row as the template
    w.frame();
    w.frame();

    dialogs.open_many_answers.push_back(files);
    const Run load = timed(w, "load_source_button");
    std::printf("%s\n", state.status_message.c_str());
    // The same again: the new sources replace the loaded ones, which are freed.
    dialogs.open_many_answers.push_back(files);
    const Run reload = timed(w, "load_source_button");
    // An xlsx sheet holds at most 1,048,576 rows: the export is of one list.
    dialogs.open_many_answers.push_back({files.front()});
    const Run one = timed(w, "load_source_button");
    std::printf("%s\n", state.status_message.c_str());
    w.frame();  // the mapping area takes its height

    const fs::path out = folder / "export.xlsx";
    fs::remove(out);
    dialogs.save_answers.push_back(out);
    const Run save = timed(w, "transform_button");
    std::printf("%s\n", state.status_message.c_str());

    dialogs.open_many_answers.push_back(files);
    const double load_cancel = cancel_latency(w, "load_source_button", "Reading price_list_2.xlsx");
    std::printf("%s\n", state.status_message.c_str());
    fs::remove(out);
    dialogs.save_answers.push_back(out);
    // Some way into the writing: the rows of a tenth of the sources.
    const double export_cancel = cancel_latency(w, "transform_button", "Writing");
    std::printf("%s; export.xlsx %s\n", state.status_message.c_str(), fs::exists(out) ? "EXISTS" : "absent");
    // Every row given to the library: it packs the workbook now, which a cancel leaves behind.
    dialogs.save_answers.push_back(out);
    const double packing_cancel = cancel_latency(w, "transform_button", "Writing", 0.98);
    std::printf("%s; export.xlsx %s\n", state.status_message.c_str(), fs::exists(out) ? "EXISTS" : "absent");
    // The packing goes on alone after the cancel; once it ends, nothing of it may be left.
    w.services.jobs.wait_for_left_running();
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(out.parent_path())) {
        const std::string name = entry.path().filename().string();
        left += std::find(files.begin(), files.end(), entry.path()) == files.end() && !name.starts_with("mapping_cache");
    }
    std::printf("files besides the lists and the remembered mappings once the packing ended: %zu\n", left);

    std::printf("main window frames (NewFrame, frame, Render), headless, paced at 60 per second:\n");
    std::printf("  load of %d x %s: %.0f ms, %zu frames, longest %.1f ms, median %.2f ms\n", copies,
                list.filename().string().c_str(), load.total_ms, load.frames, load.longest_ms, load.median_ms);
    std::printf("  the same load again:      %.0f ms, %zu frames, longest %.1f ms, median %.2f ms\n", reload.total_ms,
                reload.frames, reload.longest_ms, reload.median_ms);
    std::printf("  one list replacing them:  %.0f ms, %zu frames, longest %.1f ms, median %.2f ms\n", one.total_ms,
                one.frames, one.longest_ms, one.median_ms);
    std::printf("  xlsx export of its rows:  %.0f ms, %zu frames, longest %.1f ms, median %.2f ms\n", save.total_ms,
                save.frames, save.longest_ms, save.median_ms);
    std::printf("  Cancel during the load:   idle %.0f ms after the click (3 frames of the click included)\n",
                load_cancel);
    std::printf("  Cancel while writing:     idle %.0f ms after the click (3 frames of the click included)\n",
                export_cancel);
    std::printf("  Cancel while packing:     idle %.0f ms after the click (3 frames of the click included)\n",
                packing_cancel);
    for (const fs::path& f : files) fs::remove(f);
    return 0;
}
