#include "plot/program_timing.h"

#include "sequence/gate_map.h"
#include "sequence/pulser_executor.h"

namespace znmr::plot {

TimingDiagram programTimingDiagram(const TnmrPPG& program) {
    std::array<std::vector<std::string>, sequence::kChannels> listings;
    for (std::size_t c = 0; c < listings.size() && c < program.compiledPPG.size(); ++c)
        listings[c] = program.compiledPPG[c];
    const sequence::GateMap gates(program.gates);
    return buildTimingDiagram(sequence::playOnce(listings, gates), gates, program.CLK,
                              program.sourceLines);
}

} // namespace znmr::plot
