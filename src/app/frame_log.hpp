#pragma once
// How long each frame of the real window took, for bench/window_frames.sh: with
// KORVALEN_FRAME_LOG=FILE set, every frame appends "<start, ms since 1970> <ms> <busy>" to FILE.
#include <chrono>
#include <cstdio>
#include <memory>

namespace korvalen::app {

class FrameLog {
public:
    static FrameLog from_environment();
    void begin();            // when the loop wakes, before the frame is built
    void end(bool busy);     // after the buffers are swapped; busy: work ran during the frame

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> file_;
    std::chrono::system_clock::time_point wall_start_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace korvalen::app
