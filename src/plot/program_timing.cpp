/*
 * Plays a compiled program's channel listings once and builds the diagram from the result, with
 * one gate map serving both steps.
 */
#include "plot/program_timing.h"

#include "simulator/gate_map.h"
#include "simulator/pulser_executor.h"

namespace znmr::plot {

TimingDiagram programTimingDiagram(const TnmrPPG& program) {
    std::array<std::vector<std::string>, sim::kChannels> listings;
    // Stops at the shorter of the two lists; channels without a listing stay empty.
    for (std::size_t c = 0; c < listings.size() && c < program.compiledPPG.size(); ++c)
        listings[c] = program.compiledPPG[c];
    const sim::GateMap gates(program.gates);
    return buildTimingDiagram(sim::playOnce(listings, gates), gates, program.CLK,
                              program.sourceLines);
}

} // namespace znmr::plot
