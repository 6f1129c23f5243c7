// A line of progress on a terminal, redrawn ten times a second by a thread of its own.
#include "cli/progress_line.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/os/os.hpp"
#include "core/unicode.hpp"

namespace korvalen::cli {

namespace {

// Columns a text takes: its code points (the labels hold no wide characters).
std::size_t columns(const std::string& text) { return code_points(text); }

}  // namespace

ProgressLine::ProgressLine() {
    if (!os::stderr_is_terminal()) return;
    progress_ = std::make_unique<Progress>();
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) draw();
    });
}

ProgressLine::~ProgressLine() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
    // The last state once more, so even quick work shows what it did, then the line is wiped.
    draw();
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
    std::fflush(stderr);
}

void ProgressLine::draw() {
    const std::string label = progress_->label();
    if (label.empty()) return;
    const int percent = static_cast<int>(progress_->fraction() * 100.0 + 0.5);
    std::string line = label + " " + std::to_string(percent) + " %";
    const std::size_t width = columns(line);
    // Spaces over what a longer line before left behind.
    if (width < drawn_) line.append(drawn_ - width, ' ');
    drawn_ = std::max(drawn_, width);
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
}

}  // namespace korvalen::cli
