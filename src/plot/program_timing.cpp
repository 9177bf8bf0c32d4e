/*
 * Plays a program's listings once and builds the timing diagram from the result. Two callbacks
 * given to the player share state: one follows the receiver gate through the segments and keeps
 * its last rise, the other uses that rise to work out when a wait ends.
 */
#include "plot/program_timing.h"

#include <cmath>
#include <optional>

#include "sequence/gate_map.h"

namespace znmr::plot {

namespace {

// A variable's value as a live update leaves it, else the compiled acquisition parameter.
double valueOf(const TnmrPPG& program, const char* name, double compiled) {
    const int i = program.Variables.index(name);
    return i >= 0 ? program.Variables[i].Value : compiled;
}

} // namespace

ChannelListings compiledListings(const TnmrPPG& program) {
    ChannelListings listings;
    // Bounded by both sizes, so a channel without a compiled listing stays empty.
    for (std::size_t c = 0; c < listings.size() && c < program.compiledPPG.size(); ++c)
        listings[c] = program.compiledPPG[c];
    return listings;
}

TimingDiagram programTimingDiagram(const TnmrPPG& program) {
    return programTimingDiagram(program, compiledListings(program));
}

TimingDiagram programTimingDiagram(const TnmrPPG& program, const ChannelListings& listings) {
    const sequence::GateMap gates(program.gates);
    TimingOptions options;
    options.acquisitionUs = std::round(valueOf(program, "AL", program.auxParams.AL())) *
                            valueOf(program, "DW", program.auxParams.DW());
    const sequence::GateField receiver = gates.field(options.receiverGate);
    // CLK is in counts per microsecond: AL 1000 and DW 10 give 10000 us, which is 100000 counts at
    // a CLK of 10. A negative window counts as 0.
    const auto windowCounts = static_cast<std::uint64_t>(
        std::llround(std::max(0.0, options.acquisitionUs) * program.CLK));
    // The receiver stays busy for the window from the gate's last rising edge before the wait.
    std::optional<std::uint64_t> lastRise;
    std::optional<std::uint64_t> gateOnUntil;
    const auto seen = [&](const sequence::Segment& s) {
        if (!receiver.defined() || s.channel != receiver.channel || s.counts == 0)
            return;
        if (!receiver.on(s.word)) {
            gateOnUntil.reset();
            return;
        }
        // A segment starting exactly where the previous on segment ended continues it: after
        // 100..150, one at 150 leaves the rise at 100, while one at 300 moves it.
        if (gateOnUntil != s.start)
            lastRise = s.start;
        gateOnUntil = s.start + s.counts;
    };
    // With a rise at 100 and a window of 500, a wait from 250 ends at 600, and one from 700 ends
    // at once.
    const auto idle = [&](std::uint64_t since) -> std::optional<std::uint64_t> {
        return lastRise ? std::max(since, *lastRise + windowCounts) : since;
    };
    return buildTimingDiagram(sequence::playOnce(listings, gates, idle, seen), gates, program.CLK,
                              program.sourceLines, options);
}

} // namespace znmr::plot
