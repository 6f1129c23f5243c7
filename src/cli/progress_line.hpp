// The progress of a long read or export as one line on standard error, redrawn in place while
// standard error is a terminal; nothing at all otherwise, so scripts and logs see no change.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/progress.hpp"

namespace korvalen::cli {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();  // clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // What the work reports to: null when standard error is no terminal.
    Progress* progress() { return progress_.get(); }

private:
    void draw();

    std::unique_ptr<Progress> progress_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::size_t drawn_ = 0;  // columns of the last line drawn
    std::thread thread_;
};

}  // namespace korvalen::cli
