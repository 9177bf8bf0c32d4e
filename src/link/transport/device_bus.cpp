/*
 * Supplies two clocks: a steady one that really sleeps, and a virtual one whose time jumps ahead
 * once every thread taking part is waiting. Virtual sleeps and waits for a change meet in
 * VirtualCore::wait, which marks the thread's seat as waiting and calls settle to pick the next
 * alarm, sleeper or poller. One mutex guards seats and alarms. A caller of awaitChange reads
 * changes() before it looks at its state, so that a notify in between ends the wait.
 */
#include "link/transport/device_bus.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace znmr::link {

using std::chrono::nanoseconds;

std::chrono::nanoseconds SteadyClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleepFor(std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(d);
}

std::uint64_t SteadyClock::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

void SteadyClock::awaitChange(std::uint64_t seen, nanoseconds poll,
                              std::optional<nanoseconds> deadline) {
    nanoseconds wait = poll;
    // With a 10 ms poll and a deadline 3 ms away the wait is 3 ms; a deadline already past returns
    // at once.
    if (deadline)
        wait = std::min(wait, *deadline - now());
    if (wait.count() <= 0)
        return;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return changes_ != seen; });
}

void SteadyClock::notify() {
    {
        std::lock_guard lock(mutex_);
        ++changes_;
    }
    changed_.notify_all();
}

// With no notification to wait on, this sleeps the whole step, and a change is seen after it.
void Clock::awaitChange(std::uint64_t /*seen*/, nanoseconds poll,
                        std::optional<nanoseconds> deadline) {
    nanoseconds wait = poll;
    if (deadline)
        wait = std::min(wait, *deadline - now());
    if (wait.count() > 0)
        sleepFor(wait);
}

namespace detail {

struct VirtualSeat {
    std::uint64_t order = 0;
    std::thread::id thread; // none until entered
    bool waiting = false;
    std::optional<nanoseconds> wake; // a waiting seat's time
    bool onNotify = false;           // a waiting seat that notify wakes
    nanoseconds poll{0};             // its step when nothing else is due
    bool woken = false;
    bool duty = false; // asked to ring an alarm from its wait
    std::condition_variable cv;
};

struct VirtualCore {
    struct Alarm {
        std::optional<nanoseconds> at;
        std::function<void()> ring;
    };

    std::mutex mutex;
    std::atomic<std::int64_t> now{0};
    std::atomic<std::uint64_t> changes{0};
    std::vector<VirtualSeat*> seats;
    std::uint64_t nextOrder = 0;
    std::map<Clock::AlarmId, Alarm> alarms;
    Clock::AlarmId nextAlarm = 1;
    Clock::AlarmId ringing = 0;
    std::condition_variable ringDone;

    nanoseconds time() const { return nanoseconds{now.load()}; }
    // Time never runs backwards: with the clock at 100, an alarm set for 70 rings at 100.
    void moveTo(nanoseconds t) {
        if (t > time())
            now.store(t.count());
    }

    void add(VirtualSeat* seat) {
        seat->order = nextOrder++;
        seats.push_back(seat);
    }
    // The seat that goes may have been the only one not waiting, so time may have to move now.
    void remove(std::unique_lock<std::mutex>& lock, VirtualSeat* seat) {
        seats.erase(std::remove(seats.begin(), seats.end(), seat), seats.end());
        settle(lock, nullptr);
    }
    VirtualSeat* seatOf(std::thread::id thread) const {
        for (VirtualSeat* s : seats)
            if (s->thread == thread)
                return s;
        return nullptr;
    }

    // Clearing `waiting` here, not when the thread resumes, keeps settle from moving time before
    // the woken thread has run. The mutex must be held: a passing seat lives on its thread's stack
    // and could otherwise be gone before notify_all.
    static void wakeSeat(VirtualSeat* s) {
        s->waiting = false;
        s->woken = true;
        s->cv.notify_all();
    }

    // Moves time when every seat waits: to the earliest alarm, which `self` (a seat waiting in
    // wait) rings at once or hands to a waiting seat, or to the earliest sleeper, which wakes.
    void settle(std::unique_lock<std::mutex>& lock, VirtualSeat* self) {
        while (true) {
            if (ringing != 0 || seats.empty())
                return;
            if (std::any_of(seats.begin(), seats.end(), [](VirtualSeat* s) { return !s->waiting; }))
                return;
            VirtualSeat* sleeper = nullptr;
            for (VirtualSeat* s : seats)
                if (s->wake && (!sleeper || *s->wake < *sleeper->wake ||
                                (*s->wake == *sleeper->wake && s->order < sleeper->order)))
                    sleeper = s;
            Alarm* alarm = nullptr;
            Clock::AlarmId alarmId = 0;
            for (auto& [id, a] : alarms)
                if (a.at && (!alarm || *a.at < *alarm->at)) {
                    alarm = &a;
                    alarmId = id;
                }
            // The devices act at a time before the hosts that look at them then.
            if (alarm && (!sleeper || *alarm->at <= *sleeper->wake)) {
                // A caller without a waiting seat does not ring. It marks the first seat, whose
                // thread leaves cv.wait and calls settle again with itself as `self`.
                if (self == nullptr) {
                    VirtualSeat* deputy = seats.front();
                    deputy->duty = true;
                    deputy->cv.notify_all();
                    return;
                }
                moveTo(*alarm->at);
                // Cleared before the ring, so that a new time set by the ring itself survives.
                alarm->at.reset();
                ringing = alarmId;
                std::function<void()> ring = alarm->ring;
                // The ring may call setAlarm or notify, which take this mutex. Meanwhile `ringing`
                // makes any other settle return, and the loop looks at everything afresh
                // afterwards.
                lock.unlock();
                ring();
                lock.lock();
                ringing = 0;
                ringDone.notify_all();
                continue;
            }
            if (sleeper) {
                moveTo(*sleeper->wake);
                // One seat per step: of two sleepers due at 50, the one that joined first runs,
                // and the other's turn comes when the first waits again or leaves.
                wakeSeat(sleeper);
                return;
            }
            // Nothing is due at all: those awaiting a change look again after their poll.
            VirtualSeat* poller = nullptr;
            // Reached only when no alarm is set and no seat has a wake time. With polls of 5 and
            // 20 ms, time moves 5 ms and only the first looks again.
            for (VirtualSeat* s : seats)
                if (s->onNotify && (!poller || s->poll < poller->poll ||
                                    (s->poll == poller->poll && s->order < poller->order)))
                    poller = s;
            if (poller) {
                moveTo(time() + poller->poll);
                wakeSeat(poller);
            }
            return;
        }
    }

    void wait(std::optional<nanoseconds> wake, bool onNotify, nanoseconds poll,
              std::uint64_t seen = 0) {
        std::unique_lock lock(mutex);
        if ((wake && *wake <= time()) || (onNotify && changes.load() != seen))
            return;
        // A thread that never entered gets a seat for this wait only; once it returns, time no
        // longer depends on it.
        VirtualSeat passing;
        VirtualSeat* seat = seatOf(std::this_thread::get_id());
        const bool temporary = seat == nullptr;
        if (temporary) {
            seat = &passing;
            seat->thread = std::this_thread::get_id();
            add(seat);
        }
        seat->waiting = true;
        seat->wake = wake;
        seat->onNotify = onNotify;
        // With a poll of zero, time would stand still while the same seat was woken over and over.
        seat->poll = std::max(poll, nanoseconds{1});
        seat->woken = false;
        settle(lock, seat);
        while (!seat->woken) {
            seat->cv.wait(lock, [&] { return seat->woken || seat->duty; });
            if (!seat->woken && std::exchange(seat->duty, false))
                settle(lock, seat);
        }
        seat->woken = false;
        seat->waiting = false;
        seat->wake.reset();
        seat->onNotify = false;
        if (std::exchange(seat->duty, false))
            settle(lock, nullptr);
        if (temporary)
            remove(lock, seat);
    }

    void notify() {
        std::lock_guard lock(mutex);
        ++changes;
        for (VirtualSeat* s : seats)
            if (s->waiting && s->onNotify)
                wakeSeat(s);
    }
};

} // namespace detail

ClockParticipation::ClockParticipation(ClockParticipation&& other) noexcept
    : core_(std::move(other.core_)), seat_(std::move(other.seat_)) {}

ClockParticipation& ClockParticipation::operator=(ClockParticipation&& other) noexcept {
    if (this != &other) {
        // The old seat must leave the core first, because `seats` holds a bare pointer to it.
        leave();
        core_ = std::move(other.core_);
        seat_ = std::move(other.seat_);
    }
    return *this;
}

ClockParticipation::~ClockParticipation() {
    leave();
}

// Call this on the thread that will wait, since wait finds the seat by thread id.
void ClockParticipation::enter() {
    if (!core_)
        return;
    std::lock_guard lock(core_->mutex);
    seat_->thread = std::this_thread::get_id();
}

void ClockParticipation::leave() {
    if (!core_)
        return;
    std::unique_lock lock(core_->mutex);
    core_->remove(lock, seat_.get());
    // Unlocked before the reset, which may destroy the core and the mutex with it.
    lock.unlock();
    core_.reset();
    seat_.reset();
}

VirtualClock::VirtualClock(nanoseconds start) : core_(std::make_shared<detail::VirtualCore>()) {
    core_->now = start.count();
}

std::chrono::nanoseconds VirtualClock::now() const {
    return core_->time();
}

void VirtualClock::sleepFor(nanoseconds d) {
    if (d.count() <= 0)
        return;
    core_->wait(core_->time() + d, false, d);
}

std::uint64_t VirtualClock::changes() const {
    return core_->changes.load();
}

void VirtualClock::awaitChange(std::uint64_t seen, nanoseconds poll,
                               std::optional<nanoseconds> deadline) {
    core_->wait(deadline, true, poll, seen);
}

void VirtualClock::notify() {
    core_->notify();
}

ClockParticipation VirtualClock::participate() {
    ClockParticipation p;
    p.core_ = core_;
    p.seat_ = std::make_shared<detail::VirtualSeat>();
    std::lock_guard lock(core_->mutex);
    // From here on the seat counts as not waiting, so settle holds time still even before its
    // thread has started.
    core_->add(p.seat_.get());
    return p;
}

Clock::AlarmId VirtualClock::addAlarm(std::function<void()> ring) {
    std::lock_guard lock(core_->mutex);
    const AlarmId id = core_->nextAlarm++;
    core_->alarms[id].ring = std::move(ring);
    return id;
}

void VirtualClock::setAlarm(AlarmId id, std::optional<nanoseconds> at) {
    std::unique_lock lock(core_->mutex);
    const auto it = core_->alarms.find(id);
    if (it == core_->alarms.end() || it->second.at == at)
        return;
    it->second.at = at;
    // All seats may be waiting already, and then the new time has to be taken up from here.
    core_->settle(lock, nullptr);
}

void VirtualClock::removeAlarm(AlarmId id) {
    std::unique_lock lock(core_->mutex);
    // Once this returns the ring is not running, so the caller may free what it uses. A ring must
    // not remove its own alarm, as it would wait for itself.
    core_->ringDone.wait(lock, [&] { return core_->ringing != id; });
    core_->alarms.erase(id);
}

void VirtualClock::advance(nanoseconds d) {
    if (d.count() <= 0)
        return;
    std::unique_lock lock(core_->mutex);
    core_->moveTo(core_->time() + d);
    // Advancing by 100 from 0 past a sleeper due at 30 wakes it at 100, not at 30, and only if
    // every seat is waiting.
    core_->settle(lock, nullptr);
}

} // namespace znmr::link
