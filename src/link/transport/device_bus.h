#pragma once

// The narrow device bus the spectrometer link runs over: the handful of D2XX-style calls the
// pulser and receiver links make (count, describe, open by description, write, read, queue
// status, baud rate), a clock the devices and their users share, and the choice of backend.
// The link code sees only these interfaces; which devices sit behind them is decided once, by
// the program that puts the link together.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace znmr::link {

// A D2XX status code; 0 is success. The numbering is D2XX's, so the status texts of the link
// layer apply to whichever backend produced the code.
using FTStatus = std::uint32_t;

namespace ft {
inline constexpr FTStatus OK = 0;
inline constexpr FTStatus INVALID_HANDLE = 1;
inline constexpr FTStatus DEVICE_NOT_FOUND = 2;
inline constexpr FTStatus DEVICE_NOT_OPENED = 3;
inline constexpr FTStatus IO_ERROR = 4;
inline constexpr FTStatus INSUFFICIENT_RESOURCES = 5;
inline constexpr FTStatus INVALID_PARAMETER = 6;
inline constexpr FTStatus INVALID_BAUD_RATE = 7;
inline constexpr FTStatus FAILED_TO_WRITE_DEVICE = 10;
inline constexpr FTStatus INVALID_ARGS = 16;
inline constexpr FTStatus OTHER_ERROR = 17;
} // namespace ft

// One opened device (one channel of the interface chip). Closing is destruction.
class Device {
public:
    virtual ~Device() = default;
    // Queues n bytes for the device; written tells how many were taken.
    virtual FTStatus write(const std::uint8_t* data, std::size_t n, std::size_t& written) = 0;
    // Takes up to n of the bytes already received; got tells how many. It does not wait:
    // callers ask only for what queueStatus reported.
    virtual FTStatus read(std::uint8_t* data, std::size_t n, std::size_t& got) = 0;
    // The number of received bytes waiting to be read; answers at once.
    virtual FTStatus queueStatus(std::uint32_t& count) = 0;
    virtual FTStatus setBaudRate(std::uint32_t baud) = 0;
};

// The devices attached, in the order D2XX lists them: index 0 is USB A (the pulser), index 1
// USB B (the receiver).
class DeviceBus {
public:
    virtual ~DeviceBus() = default;
    virtual FTStatus deviceCount(std::uint32_t& count) = 0;
    // The description of the device at index; DEVICE_NOT_FOUND past the last one.
    virtual FTStatus description(std::uint32_t index, std::string& text) = 0;
    // Opens the device with exactly this description: DEVICE_NOT_FOUND when none has it,
    // DEVICE_NOT_OPENED when it is there but cannot be opened (busy, no permission).
    virtual FTStatus openByDescription(const std::string& text,
                                       std::unique_ptr<Device>& device) = 0;
    // For the window's status line: "simulated spectrometer" or "FTDI (libftdi1)".
    virtual std::string backendName() const = 0;
};

namespace detail {
struct VirtualCore;
struct VirtualSeat;
} // namespace detail

// A thread's place on a clock (Clock::participate). On a virtual clock time moves only when
// every thread that holds a place waits on the clock; a real clock keeps no places. The place
// is taken by the thread that starts the worker, so that time holds from the start, and the
// worker enters it before it first waits. Leaving is destruction.
class ClockParticipation {
public:
    ClockParticipation() = default;
    ClockParticipation(ClockParticipation&& other) noexcept;
    ClockParticipation& operator=(ClockParticipation&& other) noexcept;
    ClockParticipation(const ClockParticipation&) = delete;
    ClockParticipation& operator=(const ClockParticipation&) = delete;
    ~ClockParticipation();
    // The calling thread is the one that runs on the clock from now on.
    void enter();

private:
    friend class VirtualClock;
    void leave();
    std::shared_ptr<detail::VirtualCore> core_;
    std::shared_ptr<detail::VirtualSeat> seat_;
};

// Monotonic time as nanoseconds since an arbitrary start, and sleeping. Everything that waits
// on a device (the polls, the 3 s block timeout, the simulated sequence timing) takes the time
// from here, so tests can run the whole link in virtual time.
class Clock {
public:
    using AlarmId = std::uint64_t;

    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
    // A pause of its own length: a settle time, the pacing of a line.
    virtual void sleepFor(std::chrono::nanoseconds d) = 0;
    // How many changes were told so far (notify). A thread takes it before it looks at what it
    // waits for, and hands it to awaitChange, so that a change told in between is not missed.
    virtual std::uint64_t changes() const { return 0; }
    // Nothing to do until a change is told after `seen` (a device's bytes, another thread's
    // news), and at `deadline` at the latest. A device on a real bus tells nobody when its
    // bytes come, so a real clock waits `poll` at most; a virtual one waits for the change.
    virtual void awaitChange(std::uint64_t seen, std::chrono::nanoseconds poll,
                             std::optional<std::chrono::nanoseconds> deadline = std::nullopt);
    // Something a thread in awaitChange may be waiting for has changed.
    virtual void notify() {}
    // A place on the clock for the thread that is about to start (see ClockParticipation).
    virtual ClockParticipation participate() { return {}; }
    // Devices that are brought up to the time only when called (the simulator) ask to be
    // called at their next event: a virtual clock runs `ring` once time reaches the alarm's
    // time, before any thread waiting for a later time wakes. A real clock needs no alarms:
    // its pollers call the devices every millisecond.
    virtual AlarmId addAlarm(std::function<void()> /*ring*/) { return 0; }
    virtual void setAlarm(AlarmId /*id*/, std::optional<std::chrono::nanoseconds> /*at*/) {}
    // Returns once the alarm's ring is not running.
    virtual void removeAlarm(AlarmId /*id*/) {}
};

// std::chrono::steady_clock and a real sleep; awaitChange ends early when notified.
class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override;
    void sleepFor(std::chrono::nanoseconds d) override;
    std::uint64_t changes() const override;
    void awaitChange(std::uint64_t seen, std::chrono::nanoseconds poll,
                     std::optional<std::chrono::nanoseconds> deadline = std::nullopt) override;
    void notify() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
};

// Time as a sequence of events: it moves only when every thread on it waits (the threads that
// took a place, and any other thread while it sleeps or awaits a change), and then straight to
// the earliest time one of them waits for, or to an alarm before it. Work between waits takes
// no time at all, so the same inputs give the same times however the threads are scheduled.
// Threads that wait for the same time wake one after the other, in the order they took their
// places. A thread awaiting a change with no deadline is woken by notify; only when nothing at
// all is due does time move for it, by its poll. advance moves time from outside (a test).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::chrono::nanoseconds start = std::chrono::nanoseconds{0});
    std::chrono::nanoseconds now() const override;
    void sleepFor(std::chrono::nanoseconds d) override;
    std::uint64_t changes() const override;
    void awaitChange(std::uint64_t seen, std::chrono::nanoseconds poll,
                     std::optional<std::chrono::nanoseconds> deadline = std::nullopt) override;
    void notify() override;
    ClockParticipation participate() override;
    AlarmId addAlarm(std::function<void()> ring) override;
    void setAlarm(AlarmId id, std::optional<std::chrono::nanoseconds> at) override;
    void removeAlarm(AlarmId id) override;
    void advance(std::chrono::nanoseconds d);

private:
    std::shared_ptr<detail::VirtualCore> core_;
};

} // namespace znmr::link
