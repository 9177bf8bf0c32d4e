#include "common/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

namespace znmr {

namespace {
constexpr auto recheck = std::chrono::milliseconds(1);
} // namespace

QueueDispatcher::QueueDispatcher(std::size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity), mainThread_(std::this_thread::get_id()) {}

void QueueDispatcher::push(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < capacity_; });
    queue_.push_back(std::move(fn));
    changed_.notify_all();
}

void QueueDispatcher::post(std::function<void()> fn) {
    if (std::this_thread::get_id() == mainThread_) {
        // The main thread never waits for room in its own queue: it would wait for itself.
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        changed_.notify_all();
        return;
    }
    push(std::move(fn));
}

void Dispatcher::postAndWait(const std::function<void()>& fn) {
    std::promise<void> done;
    auto finished = done.get_future();
    post([&fn, &done] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool invokeUnlessStopped(Dispatcher& d, const std::stop_token& stop, std::function<void()> fn) {
    struct Handoff {
        std::mutex mutex;
        std::condition_variable_any done;
        bool ran = false;
        bool cancelled = false;
    };
    auto handoff = std::make_shared<Handoff>();
    // The work holds the hand-off, not the caller's stack: it may run after the caller gave
    // up waiting, and then it must do nothing.
    d.post([handoff, fn = std::move(fn)] {
        std::lock_guard lock(handoff->mutex);
        if (handoff->cancelled)
            return;
        fn();
        handoff->ran = true;
        handoff->done.notify_all();
    });
    std::unique_lock lock(handoff->mutex);
    if (!handoff->done.wait(lock, stop, [&] { return handoff->ran; }))
        handoff->cancelled = true;
    return handoff->ran;
}

void QueueDispatcher::invokeSync(std::function<void()> fn) {
    if (std::this_thread::get_id() == mainThread_) {
        fn();
        return;
    }
    postAndWait(fn);
}

std::size_t QueueDispatcher::runPending() {
    std::size_t ran = 0;
    while (true) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return ran;
            fn = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        fn();
        ++ran;
    }
}

bool QueueDispatcher::runUntil(const std::function<bool()>& pred,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        runPending();
        if (pred())
            return true;
        // pred may turn true without anything being posted (a worker setting a flag), so the
        // wait is a short one and pred is asked again after it.
        std::unique_lock lock(mutex_);
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + recheck);
        changed_.wait_until(lock, until, [this] { return !queue_.empty(); });
        if (std::chrono::steady_clock::now() >= deadline && queue_.empty()) {
            lock.unlock();
            return pred();
        }
    }
}

} // namespace znmr
