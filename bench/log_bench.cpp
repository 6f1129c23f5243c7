// Frame time of the main window, drawn headless, with a log of 200,000 lines open:
// the log draws only its visible lines, so the frame should cost about what it costs
// with the log closed. For comparison, the same lines drawn one label each.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_paths.hpp"
#include "core/texts.hpp"
#include "support/frame_driver.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace korvalen;

constexpr int kLines = 200'000;

struct Stats {
    double median_ms, p99_ms, max_ms;
    double cpu_median_ms, cpu_p99_ms;  // this thread's CPU time: what other jobs on the machine cannot inflate
};

double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The data files are looked for where nothing is: the defaults, as on a first start. The draw
// log is on only to find items, not in the frames measured.
class Window : public testing::FrameDriver {
public:
    Window()
        : FrameDriver(data_paths_in(std::filesystem::temp_directory_path() / "korvalen_log_bench_no_files"),
                      {.keyboard = false, .record = false}) {
        fail = [](const std::string& what) {
            std::fprintf(stderr, "%s\n", what.c_str());
            std::exit(1);
        };
        frames(2);
    }

    // Whether the next frame draws this text.
    bool draws(const std::string& text) {
        look();
        return drew_text(text);
    }

    Stats measure(int n) {
        std::vector<double> ms, cpu;
        for (int i = 0; i < n; ++i) {
            const auto start = Clock::now();
            const double cpu_start = cpu_ms();
            frame();
            cpu.push_back(cpu_ms() - cpu_start);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::sort(cpu.begin(), cpu.end());
        const std::size_t p99 = ms.size() * 99 / 100;
        return {ms[ms.size() / 2], ms[p99], ms.back(), cpu[cpu.size() / 2], cpu[p99]};
    }
};

// Every line its own label, in a window of the same size as the log's area.
void draw_every_line(const std::vector<std::string>& lines) {
    ImGui::SetNextWindowSize(ImVec2(860.0f, 200.0f));
    ImGui::Begin("every_line");
    for (const std::string& line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::End();
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "not as expected: %s\n", what);
    std::exit(1);
}

void report(const char* what, Stats s, double baseline) {
    std::printf("%-36s wall median %8.3f  p99 %8.3f  max %8.3f | CPU median %8.3f  p99 %8.3f ms | median/closed %8.1f\n",
                what, s.median_ms, s.p99_ms, s.max_ms, s.cpu_median_ms, s.cpu_p99_ms, s.median_ms / baseline);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    Window window;
    AppState& state = window.state;
    state.language = Language::English;
    const Texts& t = texts_for(state.language);
    state.log_lines.reserve(kLines + 2);
    state.log_lines.push_back(std::string(t.processing_file) + " lieferant.xlsx");
    for (int i = 0; i < kLines; ++i)
        state.log_lines.push_back(fill(t.row_skipped, {std::to_string(i + 2), "Artikelnr",
                                                       "[\"Schraube M6 x 40 verzinkt\", \"12,50\"]"}));
    state.status_message = fill(t.export_ok, {"0", std::to_string(kLines)});
    window.frames(2);

    const Stats closed = window.measure(n);
    report("log closed", closed, closed.median_ms);

    window.click("log_section");
    window.frame();
    check(window.draws(state.log_lines[1]), "the open log shows its first lines");
    const Stats top = window.measure(n);
    report("log open, at the top", top, closed.median_ms);

    // Wheel far down over the log's area: to its last line.
    window.move_to("log_section");
    ImGui::GetIO().MousePos.y += 60.0f;
    ImGui::GetIO().MouseWheel = -1e6f;
    window.frames(3);
    check(window.draws(state.log_lines.back()) && !window.draws(state.log_lines[1]), "the log shows its end");
    const Stats bottom = window.measure(n);
    report("log open, at the end", bottom, closed.median_ms);

    window.extra = [&] { draw_every_line(state.log_lines); };
    const Stats every = window.measure(std::max(1, n / 30));
    report("for comparison: every line a label", every, closed.median_ms);
    return 0;
}
