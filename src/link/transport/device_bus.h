#pragma once

// The narrow device bus the spectrometer link runs over: the handful of D2XX-style calls the
// pulser and receiver links make (count, describe, open by description, write, read, queue
// status, baud rate), a clock the devices and their users share, and the choice of backend.
// The link code sees only these interfaces; which devices sit behind them is decided once, by
// the program that puts the link together.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Monotonic time as nanoseconds since an arbitrary start, and sleeping. Everything that waits
// on a device (the 1 ms polls, the 3 s block timeout, the simulated sequence timing) takes the
// time from here, so tests can run the whole link in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
    virtual void sleepFor(std::chrono::nanoseconds d) = 0;
};

// std::chrono::steady_clock and a real sleep.
class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override;
    void sleepFor(std::chrono::nanoseconds d) override;
};

// Time that moves only when told. sleepFor advances it by the time slept, so a loop that polls
// and sleeps makes progress without waiting; advance moves it from outside (a test). Safe to
// use from several threads.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::chrono::nanoseconds start = std::chrono::nanoseconds{0})
        : now_(start.count()) {}
    std::chrono::nanoseconds now() const override;
    void sleepFor(std::chrono::nanoseconds d) override { advance(d); }
    void advance(std::chrono::nanoseconds d);

private:
    std::atomic<std::int64_t> now_;
};

} // namespace znmr::link
