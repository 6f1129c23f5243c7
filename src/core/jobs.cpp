// The worker thread of long work and the hand-over of its result.
#include "core/jobs.hpp"

#include <utility>

namespace korvalen {

// Runs one piece of work on a worker thread and calls its follow-up on the thread that polls. The
// worker sets `ended` under the shared mutex; poll() sees it, joins the thread and runs the
// follow-up. hold() can park the worker before or after the work. Destruction cancels, releases
// and joins it.
Jobs::~Jobs() { stop(); }

void Jobs::start(std::function<void(Progress&)> work, std::function<void()> then) {
    if (busy()) return;
    // The last work's progress goes; what it left running stays ours to wait for.
    for (std::thread& left : progress_->take_left_running()) left_running_.push_back(std::move(left));
    progress_ = std::make_unique<Progress>();
    {
        std::lock_guard lock(shared_->mutex);
        // Reset before the thread starts, or poll() could take the last work's end for this one's.
        shared_->ended = false;
    }
    then_ = std::move(then);
    // The worker keeps a plain pointer to the progress, so progress_ must stay in place until it
    // has ended.
    thread_ = std::thread([shared = shared_, progress = progress_.get(), work = std::move(work)] {
        auto pass = [&](Hold point) {
            std::unique_lock lock(shared->mutex);
            shared->parked = point;
            shared->changed.notify_all();
            // Returns at once unless this very point is held.
            shared->changed.wait(lock, [&] { return shared->held != point; });
            shared->parked = Hold::none;
        };
        pass(Hold::before_work);
        work(*progress);
        pass(Hold::after_work);
        std::lock_guard lock(shared->mutex);
        // Set only after the second hold point, so work parked there does not yet count as ended.
        shared->ended = true;
        shared->changed.notify_all();
    });
}

bool Jobs::poll() {
    if (!busy()) return false;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->ended) return false;
    }
    thread_.join();
    // Moved out first: `then` may start the next work.
    std::function<void()> then = std::exchange(then_, nullptr);
    then();
    // Assigning to a thread that is still joinable would terminate the program.
    if (disposer_.joinable()) disposer_.join();
    // What `then` captured is destroyed on this thread, so freeing it does not delay the caller.
    disposer_ = std::thread([done = std::move(then)]() mutable { done = nullptr; });
    return true;
}

void Jobs::wait() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(shared_->mutex);
    // Neither joins nor runs the follow-up; that remains for poll().
    shared_->changed.wait(lock, [&] { return shared_->ended; });
}

void Jobs::cancel() {
    if (busy()) progress_->cancel();
}

void Jobs::stop() {
    cancel();
    // A parked worker would never end, and the join below would hang.
    hold(Hold::none);
    if (thread_.joinable()) thread_.join();
    then_ = nullptr;
    if (disposer_.joinable()) disposer_.join();
    wait_for_left_running();
}

void Jobs::wait_for_left_running() {
    progress_->wait_for_left_running();
    for (std::thread& left : std::exchange(left_running_, {})) left.join();
}

void Jobs::wait_until_held() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->held != Hold::none && shared_->parked == shared_->held; });
}

void Jobs::hold(Hold where) {
    std::lock_guard lock(shared_->mutex);
    shared_->held = where;
    shared_->changed.notify_all();
}

}  // namespace korvalen
