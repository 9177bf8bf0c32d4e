#pragma once

// How long a program plays, worked out from one pass of it in loops-once mode: each loop's single
// pass is counted its number of times, loops inside loops multiply. This is the run length the
// simulated pulser reports and the scan period the device checks hold a program to.

#include <cstdint>
#include <string>
#include <vector>

#include "sequence/pulser_executor.h"

namespace znmr::sequence {

struct SequenceTiming {
    std::uint64_t preLoopCounts = 0; // from the start to the scan loop (the first LOOP0)
    std::uint64_t scanCounts = 0;    // one pass of the LOOP0 body
    std::uint64_t loopCount = 0;     // the LOOP0 operand; 0 when there is no LOOP0
    std::uint64_t totalCounts = 0;   // the whole sequence
};

// One real pass of the body of shape.loops[loop] in counts: the pass played once, with each loop
// directly inside it repeated its count of times. A loop its channel ended inside lasts until
// the channel's end. Sums that do not fit stop at the largest count.
std::uint64_t passCounts(const ProgramShape& shape, std::size_t loop);

// Channel 1's listing as the pulser plays it: its scan loop and its length, from the start to
// END_PPG (or to where the channel stops).
SequenceTiming sequenceTiming(const std::vector<std::string>& listing);

} // namespace znmr::sequence
