#include "simulator/program_play.h"

#include <algorithm>
#include <memory>

#include "common/saturating.h"

namespace znmr::sim {

namespace {

// Enough for a few scans of a long CPMG train or a decoupling sequence of short pulses; a
// program beyond it is checked over what was played.
constexpr std::size_t kMostSegments = 1000000;
constexpr std::size_t kScansPlayed = 3;
constexpr double kShapeFullScale = 511.0;

// A shaped pulse holds each point for its update count, then nothing.
double shapePower(const sequence::Segment& s) {
    if (s.shape.empty() || s.updateCount == 0 || s.counts == 0)
        return 1;
    double sum = 0;
    std::uint64_t t = 0;
    for (const sequence::ShapePoint& p : s.shape) {
        const std::uint64_t n = std::min<std::uint64_t>(s.updateCount, s.counts - t);
        const double f = p.amplitude / kShapeFullScale;
        sum += f * f * double(n);
        t += n;
        if (t >= s.counts)
            break;
    }
    return sum / double(s.counts);
}

} // namespace

std::optional<std::uint64_t> PlayedProgram::repetition() const {
    if (scanStarts.size() >= 2)
        return scanStarts[1] - scanStarts[0];
    if (scanStarts.size() == 1 && end && *end >= scanStarts[0])
        return *end - scanStarts[0];
    return std::nullopt;
}

PlayedProgram
playForChecks(const std::array<std::vector<std::string>, sequence::kChannels>& listings,
              const sequence::GateMap& gates, const sequence::GateField& receiver,
              std::uint64_t windowCounts, int scanLoopLine, std::uint64_t span) {
    PlayedProgram played;
    // The receiver is idle once the window of its last rising edge is over. Channel 1 asks only
    // once its own segments up to the wait are handed out, so every edge before it is known.
    auto lastEdge = std::make_shared<std::optional<std::uint64_t>>();
    sequence::ReceiverIdle idle = [lastEdge, windowCounts](std::uint64_t since) {
        if (!*lastEdge)
            return std::optional<std::uint64_t>(since);
        return std::optional<std::uint64_t>(
            std::max(since, saturatingAdd(**lastEdge, windowCounts)));
    };
    sequence::PulserExecutor executor(listings, gates, {}, idle);

    bool receiverOn = false;
    std::optional<std::uint64_t> horizon;
    sequence::Segment s;
    while (played.segments.size() < kMostSegments) {
        if (const auto end = executor.endOf(1)) {
            played.end = end;
            const std::optional<std::uint64_t> next = executor.nextStart();
            if (!next || *next >= *end) {
                played.complete = true;
                break;
            }
        }
        if (executor.next(s) != sequence::PulserExecutor::Step::segment)
            break;
        if (horizon && s.start > *horizon)
            break;
        if (s.channel == 1 && scanLoopLine >= 0 && s.line > scanLoopLine &&
            s.scan == played.scanStarts.size()) {
            played.scanStarts.push_back(s.start);
            if (played.scanStarts.size() == kScansPlayed)
                horizon = std::max(s.start, saturatingAdd(played.scanStarts[0], span));
        }
        if (s.channel == receiver.channel) {
            const bool on = receiver.on(s.word) && s.counts > 0;
            if (on && !receiverOn) {
                played.acquisitions.push_back({s.start, s.line});
                *lastEdge = s.start;
            }
            receiverOn = on;
        }
        played.segments.push_back(
            {s.channel, s.start, s.counts, s.word, s.line, s.opcode, shapePower(s)});
    }
    if (!played.end)
        played.end = executor.endOf(1);
    return played;
}

} // namespace znmr::sim
