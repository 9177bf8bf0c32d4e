#include "simulator/backends.h"

#include <array>

#include "common/ascii.h"
#include "link/transport/ftdi_bus.h"

namespace znmr::sim {

namespace {

OpenedBackend openFtdi(const Backend& self, const BackendSettings&) {
    OpenedBackend opened;
    opened.backend = &self;
    opened.bus = link::makeFtdiBus();
    opened.gpib = std::make_shared<link::LinuxGpibBus>();
    return opened;
}

OpenedBackend openSimulator(const Backend& self, const BackendSettings& settings) {
    OpenedBackend opened;
    opened.backend = &self;
    opened.simulator.spectrometer =
        std::make_shared<SimulatedSpectrometer>(settings.clock, settings.simulation);
    opened.simulator.magnet = std::make_shared<SimulatedMagnetSupply>();
    opened.bus = makeSimulatedBus(opened.simulator.spectrometer);
    opened.gpib = opened.simulator.magnet;
    return opened;
}

// The hardware first: the automatic choice takes it when it is attached.
constexpr std::array table = {
    Backend{"usb",
            "the FTDI devices (fails without them)",
            {.simulated = false, .hasGpib = true},
            openFtdi},
    Backend{"simulator",
            "the built-in simulated spectrometer",
            {.simulated = true, .hasGpib = true},
            openSimulator},
};

// The link opens the pulser's and the receiver's device.
constexpr std::uint32_t devicesTheLinkOpens = 2;

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

} // namespace

std::span<const Backend> backends() {
    return table;
}

const Backend* findBackend(std::string_view name) {
    for (const Backend& b : table)
        if (sameName(b.name, name))
            return &b;
    return nullptr;
}

OpenedBackend openBackend(std::string_view choice, const BackendSettings& settings,
                          bool simulatedOnly) {
    if (const Backend* named = findBackend(choice);
        named && (named->capabilities.simulated || !simulatedOnly))
        return named->open(*named, settings);
    OpenedBackend opened;
    for (const Backend& b : table) {
        if (simulatedOnly && !b.capabilities.simulated)
            continue;
        opened = b.open(b, settings);
        // A simulated bus always lists its devices; a real one only what is plugged in.
        std::uint32_t count = 0;
        if (b.capabilities.simulated ||
            (opened.bus->deviceCount(count) == link::ft::OK && count >= devicesTheLinkOpens))
            return opened;
    }
    // The table ends with the simulator, so only a table without one comes here.
    return opened;
}

} // namespace znmr::sim
