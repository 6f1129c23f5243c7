// Long work off the window's thread: one piece of work at a time runs on a worker thread, and
// what it found is applied on the window's thread, which alone changes AppState.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/progress.hpp"

namespace korvalen {

class Jobs {
public:
    Jobs() = default;
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;
    // Cancels the work under way and waits for its thread and for what it left running; its
    // result is dropped.
    ~Jobs();

    // Runs `work` on a new thread; the next poll() after it ended runs `then` on the caller's
    // thread. `work` must touch only what it owns or what nothing changes meanwhile.
    // Only while idle.
    void start(std::function<void(Progress&)> work, std::function<void()> then);
    // On the window's thread: when the work has ended, joins its thread and runs its `then`
    // (which may start the next work). True when it ran one.
    bool poll();
    // Work is running, or has ended and waits for its `then`.
    bool busy() const { return static_cast<bool>(then_); }
    // Blocks until the running work has ended (its `then` still waits for poll()).
    void wait();
    // Asks the running work to stop; its `then` still runs, and finds it cancelled.
    void cancel();
    // Cancels, joins and drops the result, and waits for what cancelled work left running (a
    // cancelled export's packing, which then removes its staged file): the window is closing.
    void stop();

    // Waits until what cancelled work left running has ended (not the running work itself).
    void wait_for_left_running();

    // The running work's progress; valid while busy().
    Progress& progress() { return *progress_; }

    // For tests: work waits at this point until released, so frames can be drawn with it at
    // a known place: before it begins, or done but not yet handed over.
    enum class Hold { none, before_work, after_work };
    void hold(Hold where);
    // Blocks until the running work waits at the point it is held at.
    void wait_until_held();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        Hold held = Hold::none;
        Hold parked = Hold::none;  // where the worker waits now
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::unique_ptr<Progress> progress_ = std::make_unique<Progress>();
    std::function<void()> then_;
    std::thread thread_;
    // Frees a `then` that has run, and the record it holds (loaded sheets a load replaced), off
    // the window's thread: a gigabyte of rows takes a tenth of a second to free.
    std::thread disposer_;
    // Threads that cancelled work left running, gathered from each work's progress.
    std::vector<std::thread> left_running_;
};

}  // namespace korvalen
