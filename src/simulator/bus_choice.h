#pragma once

// The bus the program runs on, chosen once at start-up from its "USB" setting.

#include <memory>
#include <string_view>

#include "link/transport/device_bus.h"
#include "simulator/spectrometer.h"

namespace znmr::sim {

// "simulator", "usb" or "auto" (any case). Auto takes the FTDI bus when it lists at least the
// two devices the link opens, else the simulator; an unknown setting counts as auto. The clock
// drives the simulator's timing.
std::unique_ptr<link::DeviceBus> chooseBus(std::string_view setting,
                                           std::shared_ptr<link::Clock> clock,
                                           const SimulatedSpectrometerOptions& simulation = {});

} // namespace znmr::sim
