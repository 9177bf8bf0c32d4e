#pragma once

// The backends the link can run over, in one table as an instrument program registers its
// drivers: each with its name (what the window's --backend and the command line's flags say),
// a description for the help, what it can do, and the factory that makes its buses. The
// front ends choose from here and ask the capabilities, never the names; the link and the
// run see only the buses.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/gpib.h"
#include "link/transport/device_bus.h"
#include "simulator/magnet_supply.h"
#include "simulator/spectrometer.h"

namespace znmr::sim {

struct BackendCapabilities {
    // A spectrometer in memory: it runs in virtual time as fast as the machine goes, and its
    // handle shows what it stored and injects faults.
    bool simulated = false;
    // A GPIB bus for the magnet supply comes with it.
    bool hasGpib = false;
};

// What a factory is given.
struct BackendSettings {
    std::shared_ptr<link::Clock> clock;
    // For a simulated backend: its sample, seed and faults.
    SimulatedSpectrometerOptions simulation;
};

// The simulated instrument behind the buses, for inspection and fault injection.
struct SimulatorHandle {
    std::shared_ptr<SimulatedSpectrometer> spectrometer;
    std::shared_ptr<SimulatedMagnetSupply> magnet;
};

struct Backend;

struct OpenedBackend {
    const Backend* backend = nullptr; // the table's entry it came from
    std::unique_ptr<link::DeviceBus> bus;
    // The magnet supply's bus, not prepared yet; nullptr for a backend without one.
    std::shared_ptr<link::GpibBus> gpib;
    // Empty but for a simulated backend.
    SimulatorHandle simulator;
};

struct Backend {
    std::string_view name;
    std::string_view description;
    BackendCapabilities capabilities;
    OpenedBackend (*open)(const Backend& self, const BackendSettings& settings);
};

// The table, in the order the automatic choice tries it.
std::span<const Backend> backends();

// The entry of this name (any case); nullptr for none.
const Backend* findBackend(std::string_view name);

// What the automatic choice is called; an empty or unknown choice counts as it too.
inline constexpr std::string_view automaticBackend = "auto";

// Opens the backend `choice` names. The automatic choice takes the first entry whose bus lists
// at least the two devices the link opens (a real bus with fewer could only fail, so the
// program comes up on the simulator instead), and with simulatedOnly the first simulated one.
OpenedBackend openBackend(std::string_view choice, const BackendSettings& settings,
                          bool simulatedOnly = false);

} // namespace znmr::sim
