#pragma once

// The timing diagram of a compiled program: its listings played once by the pulser executor,
// decoded through the program's own gate table, with the acquisition window of its AL and DW.

#include <array>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "plot/timing_diagram.h"
#include "sequence/pulser_executor.h"

namespace znmr::plot {

using ChannelListings = std::array<std::vector<std::string>, sequence::kChannels>;

// The program's compiled listings.
ChannelListings compiledListings(const TnmrPPG& program);

// `program` must be compiled.
TimingDiagram programTimingDiagram(const TnmrPPG& program);
// The same for the listings the pulser holds now (the compiled ones after live updates and array
// steps), read with the program's gates, clock, source lines and current AL and DW.
TimingDiagram programTimingDiagram(const TnmrPPG& program, const ChannelListings& listings);

} // namespace znmr::plot
