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

// The loops of `channel` at `depth` among the marks [from, before), up to where the channel
// leaves that depth. The marks of a channel come in the order it reached them, so the loops one
// level inside a loop follow its mark until the channel comes back out.
std::vector<std::size_t> loopsAtDepth(const ProgramShape& shape, int channel, int depth,
                                      std::size_t from, std::size_t before) {
    std::vector<std::size_t> found;
    for (std::size_t i = from; i < before; ++i) {
        const LoopMark& m = shape.loops[i];
        if (m.channel != channel)
            continue;
        if (m.depth < depth)
            break;
        if (m.depth == depth)
            found.push_back(i);
    }
    return found;
}

std::vector<std::size_t> innerLoops(const ProgramShape& shape, std::size_t loop,
                                    std::size_t before) {
    const LoopMark& mark = shape.loops[loop];
    return loopsAtDepth(shape, mark.channel, mark.depth + 1, loop + 1, before);
}

} // namespace

std::uint64_t passCounts(const ProgramShape& shape, std::size_t loop) {
    const LoopMark& mark = shape.loops[loop];
    return withLoopsRepeated(shape, onceCounts(shape, mark),
                             innerLoops(shape, loop, shape.loops.size()));
}

SequenceTiming sequenceTiming(const std::vector<std::string>& listing) {
    constexpr int channel = 1;
    const ProgramShape shape = playOnce({listing, {}, {}}, GateMap{});
    SequenceTiming timing;
    timing.totalCounts = withLoopsRepeated(shape, shape.end[0],
                                           loopsAtDepth(shape, channel, 0, 0, shape.loops.size()));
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
    std::vector<std::size_t> before = loopsAtDepth(shape, channel, 0, 0, chain.front());
    for (std::size_t d = 1; d < chain.size(); ++d) {
        const std::vector<std::size_t> level = innerLoops(shape, chain[d - 1], chain[d]);
        before.insert(before.end(), level.begin(), level.end());
    }
    timing.preLoopCounts = withLoopsRepeated(shape, loop.start, before);
    return timing;
}

} // namespace znmr::sequence
