#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace znmr {

// Hands work from worker threads to the main thread, which alone touches the window and the
// data sets shown in it.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Runs fn on the main thread and returns when it has run (the synchronous hand-off). Called
    // on the main thread itself, it runs fn at once.
    virtual void invokeSync(std::function<void()> fn) = 0;
    // Queues fn for the main thread and returns at once.
    virtual void post(std::function<void()> fn) = 0;

protected:
    // invokeSync for a dispatcher called off the main thread: posts fn and waits until it has
    // run; an exception it throws comes back to the caller.
    void postAndWait(const std::function<void()>& fn);
};

// Runs fn on the main thread through d and waits for it, unless a stop is asked for first:
// then the caller stops waiting, and fn, should it still come to run, does nothing. A worker
// that the main thread may join uses this instead of invokeSync, which would wait for ever.
// True when fn ran.
bool invokeUnlessStopped(Dispatcher& d, const std::stop_token& stop, std::function<void()> fn);

// A dispatcher whose main thread is the thread that made it and calls runPending: znmr and the
// tests. Its queue holds at most `capacity` items; a worker that posts to a full queue waits.
class QueueDispatcher : public Dispatcher {
public:
    explicit QueueDispatcher(std::size_t capacity = 256);

    void invokeSync(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;

    // Runs what is queued (main thread only); returns how many ran.
    std::size_t runPending();
    // Runs queued work until pred() holds or the timeout passes (main thread only).
    bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

private:
    void push(std::function<void()> fn);

    std::size_t capacity_;
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
};

} // namespace znmr
