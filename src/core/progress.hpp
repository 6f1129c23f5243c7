// How far long work has come, and the user's wish to stop it: written by the worker (and the
// reader's own read-ahead thread), read and cancelled from the window's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvalen {

class Progress {
public:
    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Waits for the work left running.
    ~Progress();

    // A new step: its label and the part of the whole bar it fills, from..to (0..1).
    void begin_step(std::string label, double from, double to);
    // How many units the current step has in all (bytes to read, rows to write); starts it at 0 done.
    void set_total(std::uint64_t units);
    // Adds units done; false once the work is cancelled, which the caller then ends cleanly.
    bool advance(std::uint64_t units);

    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // 0..1 over the whole work.
    double fraction() const;
    std::string label() const;

    // Work a cancel cannot stop at once (the packing of an xlsx file) ends on a thread of its own,
    // which the owner of the progress waits for before it looks at the files or the program ends.
    void leave_running(std::thread thread);
    // Hands those threads to an owner that outlives this progress.
    std::vector<std::thread> take_left_running();
    void wait_for_left_running();

    // Cancels at the n-th report (advance), so a test can stop the work at a chosen point.
    void cancel_at_report(std::uint64_t n) { cancel_at_.store(n, std::memory_order_relaxed); }
    std::uint64_t reports() const { return reports_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    std::string label_;
    double from_ = 0.0, to_ = 0.0;
    std::atomic<std::uint64_t> total_{0}, done_{0}, reports_{0}, cancel_at_{0};
    std::atomic<bool> cancelled_{false};
    std::vector<std::thread> left_running_;  // under mutex_
};

// The error text of work that was cancelled; callers ask Progress::cancelled() rather than compare it.
inline constexpr const char* kCancelledText = "cancelled";

}  // namespace korvalen
