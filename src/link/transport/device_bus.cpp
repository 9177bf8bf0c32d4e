#include "link/transport/device_bus.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

#include "link/transport/ftdi_bus.h"
#include "link/transport/simulated_spectrometer.h"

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
    if (d.count() > 0) {
        now_.fetch_add(d.count());
    }
}

std::unique_ptr<DeviceBus> chooseBus(std::string_view setting, std::shared_ptr<Clock> clock) {
    std::string lower(setting);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "simulator") {
        return makeSimulatedBus(std::move(clock));
    }
    auto ftdi = makeFtdiBus();
    if (lower == "usb") {
        return ftdi;
    }
    // The link opens two devices; with fewer the real bus could only fail, so the program
    // comes up on the simulator instead.
    std::uint32_t count = 0;
    if (ftdi->deviceCount(count) == ft::OK && count >= 2) {
        return ftdi;
    }
    return makeSimulatedBus(std::move(clock));
}

} // namespace znmr::link
