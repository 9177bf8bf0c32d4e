/*
 * Picks the FTDI bus or, when none is kept, builds a simulated one.
 */
#include "cli/link_setup.h"

#include "link/transport/ftdi_bus.h"

namespace znmr::cli {

ChosenBus chooseLinkBus(LinkBackend backend, std::shared_ptr<link::Clock> clock,
                        const sim::SimulatedSpectrometerOptions& simulation) {
    ChosenBus chosen;
    if (backend != LinkBackend::simulator) {
        chosen.bus = link::makeFtdiBus();
        std::uint32_t count = 0;
        // Automatic drops the FTDI bus on a nonzero result or fewer than two devices; usb skips
        // the count and keeps the bus regardless.
        if (backend == LinkBackend::automatic && (chosen.bus->deviceCount(count) != 0 || count < 2))
            chosen.bus.reset();
    }
    if (!chosen.bus) {
        chosen.simulated = std::make_shared<sim::SimulatedSpectrometer>(clock, simulation);
        chosen.bus = sim::makeSimulatedBus(chosen.simulated);
    }
    return chosen;
}

} // namespace znmr::cli
