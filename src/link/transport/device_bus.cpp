/*
 * Implements the two clocks: one reads and sleeps on the real steady clock, the other keeps an
 * atomic nanosecond count.
 */
#include "link/transport/device_bus.h"

#include <thread>


namespace znmr::link {

std::chrono::nanoseconds SteadyClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleepFor(std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(d);
}

std::chrono::nanoseconds VirtualClock::now() const {
    return std::chrono::nanoseconds{now_.load()};
}

void VirtualClock::advance(std::chrono::nanoseconds d) {
    // Zero or negative steps are ignored, so sleepFor cannot turn time back.
    if (d.count() > 0) {
        now_.fetch_add(d.count());
    }
}

} // namespace znmr::link
