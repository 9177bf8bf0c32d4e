#include "simulator/bus_choice.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "link/transport/ftdi_bus.h"
#include "simulator/spectrometer.h"

namespace znmr::sim {

using link::ft::OK;

std::unique_ptr<link::DeviceBus> chooseBus(std::string_view setting,
                                           std::shared_ptr<link::Clock> clock,
                                           const SimulatedSpectrometerOptions& simulation) {
    std::string lower(setting);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "simulator") {
        return makeSimulatedBus(
            std::make_shared<SimulatedSpectrometer>(std::move(clock), simulation));
    }
    auto ftdi = link::makeFtdiBus();
    if (lower == "usb") {
        return ftdi;
    }
    // The link opens two devices; with fewer the real bus could only fail, so the program
    // comes up on the simulator instead.
    std::uint32_t count = 0;
    if (ftdi->deviceCount(count) == OK && count >= 2) {
        return ftdi;
    }
    return makeSimulatedBus(std::make_shared<SimulatedSpectrometer>(std::move(clock), simulation));
}

} // namespace znmr::sim
