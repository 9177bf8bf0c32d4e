// The hand-off of work from worker threads to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "common/dispatcher.h"

namespace znmr {
namespace {

using namespace std::chrono_literals;

// The worker is joined before the queue is run, so post() has to return without waiting for its
// work.
TEST(QueueDispatcher, WorkPostedByAWorkerRunsOnTheMainThread) {
    QueueDispatcher dispatcher;
    const auto mainThread = std::this_thread::get_id();
    // Atomic because one thread writes it and another reads it.
    std::atomic<bool> ranOnMain{false};
    std::thread worker(
        [&] { dispatcher.post([&] { ranOnMain = std::this_thread::get_id() == mainThread; }); });
    worker.join();
    EXPECT_EQ(dispatcher.runPending(), 1u);
    EXPECT_TRUE(ranOnMain);
}

// The main thread must run the queue before it joins: the worker stays in invokeSync until its
// work is done, and joining first would block both for good.
TEST(QueueDispatcher, InvokeSyncWaitsForTheMainThread) {
    QueueDispatcher dispatcher;
    int value = 0;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        dispatcher.invokeSync([&] { value = 42; });
        returned = true;
    });
    EXPECT_TRUE(dispatcher.runUntil([&] { return returned.load(); }, 5s));
    worker.join();
    EXPECT_EQ(value, 42);
    // On the main thread itself it runs at once.
    dispatcher.invokeSync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

// The exception is thrown while runUntil runs the work, yet it must not escape there; invokeSync
// rethrows it in the worker that asked.
TEST(QueueDispatcher, AFaultOnTheMainThreadReachesTheWorker) {
    QueueDispatcher dispatcher;
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            dispatcher.invokeSync([] { throw std::runtime_error("window closed"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_TRUE(dispatcher.runUntil([&] { return caught.load(); }, 5s));
    worker.join();
}

TEST(QueueDispatcher, AFullQueueHoldsTheWorkerBack) {
    // Room for two pieces of work, so the worker's third post() has to wait.
    QueueDispatcher dispatcher(2);
    std::atomic<int> posted{0};
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            dispatcher.post([] {});
            ++posted;
        }
    });
    // The worker cannot get past the capacity until the main thread runs the queue.
    while (posted.load() < 2)
        std::this_thread::yield();
    // posted rises only after post() returns. The pause gives the worker time to go on if nothing
    // held it, so a count still at 2 shows that it is blocked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(posted.load(), 2);
    std::size_t ran = 0;
    // One run may find only part of the five, as the worker refills the queue while it is being
    // emptied. All must have run before the join, or the worker could still be waiting for room.
    while (ran < 5)
        ran += dispatcher.runPending();
    worker.join();
    EXPECT_EQ(posted.load(), 5);
}

} // namespace
} // namespace znmr
