// Progress of long work, shared between threads.
#include "core/progress.hpp"

#include <algorithm>
#include <utility>

namespace korvalen {

// Keeps a step's label and range under a mutex and its counts in atomics, so advance can be called
// often without locking while another thread reads fraction. Each begin_step clears the counts, so
// set_total follows it.
Progress::~Progress() { wait_for_left_running(); }

void Progress::leave_running(std::thread thread) {
    std::lock_guard lock(mutex_);
    left_running_.push_back(std::move(thread));
}

std::vector<std::thread> Progress::take_left_running() {
    std::lock_guard lock(mutex_);
    return std::exchange(left_running_, {});
}

void Progress::wait_for_left_running() {
    // The list is emptied under the lock but joined outside it, so label and fraction stay usable
    // during the wait.
    for (std::thread& thread : take_left_running()) thread.join();
}

void Progress::begin_step(std::string label, double from, double to) {
    std::lock_guard lock(mutex_);
    label_ = std::move(label);
    from_ = from;
    to_ = to;
    total_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
}

void Progress::set_total(std::uint64_t units) {
    total_.store(units, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
}

bool Progress::advance(std::uint64_t units) {
    done_.fetch_add(units, std::memory_order_relaxed);
    const std::uint64_t n = reports_.fetch_add(1, std::memory_order_relaxed) + 1;
    // Reports count from 1, so the initial 0 in cancel_at_ means no planned stop.
    if (n == cancel_at_.load(std::memory_order_relaxed)) cancel();
    return !cancelled();
}

double Progress::fraction() const {
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    const std::uint64_t done = done_.load(std::memory_order_relaxed);
    // An unknown total counts as no progress, and overshoot stops at 1. With a range of 0.5 to
    // 0.9, 30 of 120 units give 0.6.
    const double step = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    std::lock_guard lock(mutex_);
    return from_ + (to_ - from_) * step;
}

std::string Progress::label() const {
    std::lock_guard lock(mutex_);
    return label_;
}

}  // namespace korvalen
