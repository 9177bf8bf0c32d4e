#pragma once

// A compiled program played as the board plays it, loops repeated and every RCVR_BUSY wait held
// until the acquisition before it is over, for its first scans: what the loops-once shape of a
// program cannot show (a window that outlasts the spacing of a loop's passes, a duty cycle over
// many pulses, a repetition the receiver stretches) shows here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence/gate_map.h"
#include "sequence/pulser_executor.h"

namespace znmr::sim {

struct PlayedAcquisition {
    std::uint64_t start = 0; // counts since "G"
    int line = 0;            // listing line of the rising edge
};

// A segment as the checks need it: no shape points, only what they weigh.
struct PlayedSegment {
    int channel = 1;
    std::uint64_t start = 0;
    std::uint64_t counts = 0;
    std::uint64_t word = 0;
    int line = 0; // listing line
    std::uint8_t opcode = 0;
    // A shaped pulse: the mean square of its points' amplitude (full scale 1) over its length;
    // 1 for any other segment.
    double shapePower = 1;
};

struct PlayedProgram {
    std::vector<PlayedSegment> segments; // every channel, in time order
    std::vector<PlayedAcquisition> acquisitions;
    // Where each scan's body began on channel 1 (the first segment after its LOOP0 line).
    std::vector<std::uint64_t> scanStarts;
    std::optional<std::uint64_t> end; // channel 1's END_PPG, when it was reached
    bool complete = false;            // all of channel 1's program was played

    // One real repetition: from the first scan's body to the second's, or to the end when the
    // program has one scan; nullopt without a scan.
    std::optional<std::uint64_t> repetition() const;
};

// Plays the listings until channel 1 has ended or its third scan has begun and `span` counts
// have passed since the first scan, whichever is first (and never more than a bounded number of
// segments). The receiver, raised by `receiver`, is busy for `windowCounts` from each rising
// edge; `scanLoopLine` is channel 1's LOOP0 line (-1: none).
PlayedProgram
playForChecks(const std::array<std::vector<std::string>, sequence::kChannels>& listings,
              const sequence::GateMap& gates, const sequence::GateField& receiver,
              std::uint64_t windowCounts, int scanLoopLine, std::uint64_t span);

} // namespace znmr::sim
