#include "sequence/sequence_timing.h"

#include <optional>

#include "common/saturating.h"

namespace znmr::sequence {

namespace {

std::uint64_t endOf(const ProgramShape& shape, const LoopMark& mark) {
    return mark.closed ? mark.end : shape.end[static_cast<std::size_t>(mark.channel - 1)];
}

std::uint64_t onceCounts(const ProgramShape& shape, const LoopMark& mark) {
    return endOf(shape, mark) - mark.start;
}

// `counts` of the single pass with the loops `inner` (played once within it) counted in full.
std::uint64_t withLoopsRepeated(const ProgramShape& shape, std::uint64_t counts,
                                const std::vector<std::size_t>& inner) {
    for (const std::size_t i : inner)
        counts -= onceCounts(shape, shape.loops[i]);
    for (const std::size_t i : inner)
        counts = saturatingAdd(counts, saturatingMul(shape.loops[i].count, passCounts(shape, i)));
    return counts;
}

// The loops of `channel` one level inside `parent` (nullopt: at the top level) that began
// before mark `before` (the marks' size: all). The marks of a channel come in the order it
// reached them, so a loop's children follow it until the channel leaves its depth.
std::vector<std::size_t> innerLoops(const ProgramShape& shape, int channel,
                                    std::optional<std::size_t> parent, std::size_t before) {
    const int depth = parent ? shape.loops[*parent].depth + 1 : 0;
    std::vector<std::size_t> inner;
    for (std::size_t i = parent ? *parent + 1 : 0; i < before; ++i) {
        const LoopMark& m = shape.loops[i];
        if (m.channel != channel)
            continue;
        if (m.depth < depth)
            break;
        if (m.depth == depth)
            inner.push_back(i);
    }
    return inner;
}

} // namespace

std::uint64_t passCounts(const ProgramShape& shape, std::size_t loop) {
    const LoopMark& mark = shape.loops[loop];
    return withLoopsRepeated(shape, onceCounts(shape, mark),
                             innerLoops(shape, mark.channel, loop, shape.loops.size()));
}

SequenceTiming sequenceTiming(const std::vector<std::string>& listing) {
    constexpr int channel = 1;
    const ProgramShape shape = playOnce({listing, {}, {}}, GateMap{});
    SequenceTiming timing;
    timing.totalCounts = withLoopsRepeated(
        shape, shape.end[0], innerLoops(shape, channel, std::nullopt, shape.loops.size()));
    std::optional<std::size_t> scan;
    for (std::size_t i = 0; i < shape.loops.size() && !scan; ++i)
        if (shape.loops[i].channel == channel && shape.loops[i].unit == 0)
            scan = i;
    if (!scan)
        return timing;
    const LoopMark& loop = shape.loops[*scan];
    timing.loopCount = loop.count;
    timing.scanCounts = passCounts(shape, *scan);
    // The loops around the scan loop on their first pass: at each depth, what ran before the
    // next one in.
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i <= *scan; ++i)
        if (shape.loops[i].channel == channel) {
            chain.resize(static_cast<std::size_t>(shape.loops[i].depth));
            chain.push_back(i);
        }
    std::vector<std::size_t> before;
    for (std::size_t d = 0; d < chain.size(); ++d) {
        const std::optional<std::size_t> parent =
            d == 0 ? std::nullopt : std::optional<std::size_t>{chain[d - 1]};
        const std::vector<std::size_t> level = innerLoops(shape, channel, parent, chain[d]);
        before.insert(before.end(), level.begin(), level.end());
    }
    timing.preLoopCounts = withLoopsRepeated(shape, loop.start, before);
    return timing;
}

} // namespace znmr::sequence
