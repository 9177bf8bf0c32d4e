// Virtual time as discrete events: threads that take a place on the clock see the same times
// in the same order however they are scheduled; time moves only when all of them wait, an
// alarm rings before a thread that waits for the same time, a change wakes a waiting thread at
// the time it is told, and a thread without a place is one only while it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/transport/device_bus.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using link::ClockParticipation;
using link::VirtualClock;
using std::chrono::nanoseconds;

struct Event {
    std::string who;
    std::int64_t atMs;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.who << "@" << e.atMs;
}

// What each thread saw, in the order it happened.
class Journal {
public:
    void add(const std::string& who, nanoseconds at) {
        std::lock_guard lock(mutex_);
        events_.push_back({who, std::chrono::duration_cast<std::chrono::milliseconds>(at).count()});
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// Threads that sleep steps of their own: each wake comes at the sum of its steps, in time
// order, and threads due at once wake in the order they took their places. A thread with a
// place that has not waited yet holds time at 0 for all.
TEST(VirtualClock, SleepersWakeInTimeOrderAndTiesInTheOrderOfTheirPlaces) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> steps; // ms, per thread, in the order of their places
        std::vector<Event> expected;
    };
    const std::vector<Case> cases = {
        {"interleaved",
         {{3, 3, 3}, {2, 2, 2, 2}},
         {{"start", 0}, {"1", 2}, {"0", 3}, {"1", 4}, {"0", 6}, {"1", 6}, {"1", 8}, {"0", 9}}},
        {"ties follow the places",
         {{5, 5}, {5, 5}, {10}},
         {{"start", 0}, {"0", 5}, {"1", 5}, {"0", 10}, {"1", 10}, {"2", 10}}},
        {"a long sleep does not hold the short ones",
         {{100}, {1, 1, 1}},
         {{"start", 0}, {"1", 1}, {"1", 2}, {"1", 3}, {"0", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        Journal journal;
        journal.add("start", 0ns);
        // Every place is taken before a thread starts, so that none runs on alone.
        std::vector<ClockParticipation> seats;
        for (std::size_t k = 0; k < c.steps.size(); ++k)
            seats.push_back(clock.participate());
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < c.steps.size(); ++k)
            threads.emplace_back([&, k, seat = std::move(seats[k])]() mutable {
                ClockParticipation place = std::move(seat);
                place.enter();
                for (const int ms : c.steps[k]) {
                    clock.sleepFor(std::chrono::milliseconds(ms));
                    journal.add(std::to_string(k), clock.now());
                }
            });
        threads.clear();
        EXPECT_EQ(journal.events(), c.expected);
    }
}

// A thread that awaits a change wakes when another thread tells one, at the time it is told;
// one with a deadline and no news wakes at the deadline; an alarm rings before the thread that
// waits for its very time, and what it tells wakes the awaiting thread then.
TEST(VirtualClock, ChangesAndAlarmsWakeAwaitingThreadsAtTheirTime) {
    VirtualClock clock;
    Journal journal;
    const VirtualClock::AlarmId alarm = clock.addAlarm([&] {
        journal.add("alarm", clock.now());
        clock.notify();
    });
    clock.setAlarm(alarm, 30ms);
    {
        // Both places are taken before either thread starts: a thread that waited before the
        // other had its place would let time run to the alarm.
        ClockParticipation awaitingSeat = clock.participate();
        ClockParticipation tellerSeat = clock.participate();
        std::jthread awaiting([&, seat = std::move(awaitingSeat)]() mutable {
            ClockParticipation place = std::move(seat);
            place.enter();
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t seen = clock.changes();
                clock.awaitChange(seen, 1ms, 50ms);
                journal.add("awaiting", clock.now());
            }
        });
        std::jthread teller([&, seat = std::move(tellerSeat)]() mutable {
            ClockParticipation place = std::move(seat);
            place.enter();
            clock.sleepFor(10ms);
            clock.notify();
            journal.add("teller", clock.now());
            clock.sleepFor(20ms); // to 30 ms, where the alarm rings first
            journal.add("teller", clock.now());
        });
    }
    clock.removeAlarm(alarm);
    const std::vector<Event> events = journal.events();
    // The teller and the awaiting thread both run at 10 ms; their order between them is free.
    ASSERT_EQ(events.size(), 6u);
    std::vector<Event> at10 = {events[0], events[1]};
    std::sort(at10.begin(), at10.end(),
              [](const Event& a, const Event& b) { return a.who < b.who; });
    EXPECT_EQ(at10, (std::vector<Event>{{"awaiting", 10}, {"teller", 10}}));
    EXPECT_EQ(events[2], (Event{"alarm", 30}));
    std::vector<Event> at30 = {events[3], events[4]};
    std::sort(at30.begin(), at30.end(),
              [](const Event& a, const Event& b) { return a.who < b.who; });
    EXPECT_EQ(at30, (std::vector<Event>{{"awaiting", 30}, {"teller", 30}}));
    EXPECT_EQ(events[5], (Event{"awaiting", 50}));
}

// A thread without a place counts only while it sleeps: alone, its sleep passes at once and
// moves time by its length, as a test's own sleep did before.
TEST(VirtualClock, AThreadWithoutAPlaceSleepsAtOnceWhenAlone) {
    VirtualClock clock(7s);
    for (const nanoseconds d : {1ms, 0ms, 250ms, -5ms}) {
        const nanoseconds before = clock.now();
        clock.sleepFor(d);
        EXPECT_EQ(clock.now() - before, std::max(d, 0ns));
    }
    clock.advance(1s);
    EXPECT_EQ(clock.now(), 7s + 1251ms);
}

} // namespace
} // namespace znmr::test
