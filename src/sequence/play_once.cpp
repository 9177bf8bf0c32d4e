// The whole of a program in one loops-once pass (playOnce of pulser_executor.h), for the timing
// diagram, the device checks and the sequence timing.

#include <algorithm>
#include <utility>

#include "sequence/pulser_executor.h"

namespace znmr::sequence {

namespace {

// A program that makes more segments than this in one pass is taken as running away.
constexpr std::size_t kPlayOnceSegmentLimit = 1000000;

} // namespace

ProgramShape playOnce(const std::array<std::vector<std::string>, kChannels>& listings,
                      const GateMap& gates) {
    return playOnce(listings, gates, {}, {});
}

ProgramShape playOnce(const std::array<std::vector<std::string>, kChannels>& listings,
                      const GateMap& gates, ReceiverIdle receiverIdle,
                      const std::function<void(const Segment&)>& seen) {
    ExecutorOptions options;
    options.loopsOnce = true;
    options.askReceiverOnce = static_cast<bool>(receiverIdle);
    PulserExecutor executor(listings, gates, options, std::move(receiverIdle));
    ProgramShape shape;
    std::array<std::uint64_t, kChannels> lastEnd{};
    Segment seg;
    while (executor.next(seg) == PulserExecutor::Step::segment) {
        auto& last = lastEnd[static_cast<std::size_t>(seg.channel - 1)];
        last = std::max(last, seg.start + seg.counts);
        if (seen) {
            seen(seg);
        }
        shape.segments.push_back(std::move(seg));
        if (shape.segments.size() >= kPlayOnceSegmentLimit) {
            shape.faults.push_back("stopped after " + std::to_string(kPlayOnceSegmentLimit) +
                                   " segments");
            break;
        }
    }
    for (int c = 1; c <= kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        shape.end[i] = executor.endOf(c).value_or(lastEnd[i]);
    }
    shape.loops = executor.loops();
    shape.waits = executor.waits();
    shape.repeats = executor.repeats();
    // A sequence still held when the program ended repeats to the end of its channel.
    for (RepeatMark& r : shape.repeats) {
        if (r.until == r.end && !r.synced) {
            r.until = std::max(r.end, shape.end[static_cast<std::size_t>(r.channel - 1)]);
        }
    }
    shape.faults.insert(shape.faults.begin(), executor.faults().begin(), executor.faults().end());
    return shape;
}

} // namespace znmr::sequence
