// The font atlas taking in the letters of another script: a source whose 500 headers hold 2,000
// CJK characters the atlas does not have, headless (fonts built, no renderer), one thread. Times
// the frame that notes them together with the rebuild between frames, then the frames after.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/fonts.hpp"
#include "core/data_paths.hpp"
#include "core/unicode.hpp"
#include "support/frame_driver.hpp"

namespace {

using namespace korvalen;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    if (app::default_font_files().script_fonts.empty()) {
        std::fprintf(stderr, "no script fonts installed (fonts-noto-cjk)\n");
        return 2;
    }
    testing::FrameDriver w(data_paths_in("/nonexistent"),
                           {.display = {1280.0f, 900.0f}, .keyboard = false, .record = false});
    w.frames(2);
    const int before_height = ImGui::GetIO().Fonts->TexHeight;

    SourceWorkbook source;
    source.path = "供应商.xlsx";
    constexpr char32_t kFirst = 0x4E00;  // the start of the CJK Unified Ideographs
    for (int h = 0; h < 500; ++h) {
        std::string header;
        for (int c = 0; c < 4; ++c) append_utf8(header, kFirst + static_cast<char32_t>(h * 4 + c));
        source.layout().headers.push_back(header);
        w.state.template_.headers.push_back(header);
        source.layout().mapping.push_back({header, {static_cast<std::size_t>(h)}});
    }
    w.state.sources.push_back(std::move(source));
    w.state.selected_source = 0;

    const auto start = Clock::now();
    w.frame();  // notes the characters and, between the frames, builds the atlas again
    const double rebuild = ms_since(start);
    const std::size_t left = app::wanted_glyph_count();

    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
        const auto t = Clock::now();
        w.frame();
        ms.push_back(ms_since(t));
    }
    std::sort(ms.begin(), ms.end());
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    std::printf("2,000 new CJK characters in 500 headers, headless:\n");
    std::printf("  frame that notes them + atlas rebuild  %8.1f ms (atlas %dx%d, was %dx%d; %zu left)\n", rebuild,
                atlas->TexWidth, atlas->TexHeight, atlas->TexWidth, before_height, left);
    std::printf("  frames after, best / median / worst    %6.3f / %6.3f / %6.3f ms (300 frames)\n", ms.front(),
                ms[ms.size() / 2], ms.back());
    return ms[ms.size() / 2] < 4.0 && left == 0 ? 0 : 1;
}
