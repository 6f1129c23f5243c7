/*
 * Times frames and writes one line per frame to the file an environment variable names; when that
 * is unset, empty or cannot be opened, begin() and end() return at once.
 */
#include "app/frame_log.hpp"

#include <cstdlib>

namespace korvalen::app {

FrameLog FrameLog::from_environment() {
    FrameLog log;
    if (const char* path = std::getenv("KORVALEN_FRAME_LOG"); path && *path) log.file_.reset(std::fopen(path, "w"));
    return log;
}

void FrameLog::begin() {
    if (!file_) return;
    wall_start_ = std::chrono::system_clock::now();
    start_ = std::chrono::steady_clock::now();
}

void FrameLog::end(bool busy) {
    if (!file_) return;
    using Ms = std::chrono::duration<double, std::milli>;
    // The steady clock gives the duration, since wall clock adjustments would distort it.
    const double took = Ms(std::chrono::steady_clock::now() - start_).count();
    const double at = Ms(wall_start_.time_since_epoch()).count();
    std::fprintf(file_.get(), "%.1f %.2f %d\n", at, took, busy ? 1 : 0);
    std::fflush(file_.get());  // read while the window still runs
}

}  // namespace korvalen::app
