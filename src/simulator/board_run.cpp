/*
 * Plays a pulser run against the simulated spins, one segment at a time, as far as the caller's
 * time allows. advance() pulls segments from the executor and gives each to play(), which takes a
 * snapshot when the receiver gate rises and passes transmitter segments to transmit(). The spins
 * only move forward: spinTime_ holds, in clock counts, how far they have come, and both precession
 * and pulses start from there. Callers speak in nanoseconds, so timeOf() and countsAt() convert at
 * the boundary.
 */
#include "simulator/board_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace znmr::sim {
namespace {

constexpr double kShapeFullScale = 511.0;

// Adds up the coherences of each isochromat, starting from zero, so both views in the snapshot
// describe the same instant.
Acquisition acquisitionOf(const SpinSystem& spins, std::chrono::nanoseconds at, int acqPhase) {
    Acquisition a{at, std::vector<std::complex<double>>(spins.size()), spins.allCoherences(),
                  acqPhase};
    for (const Coherence& c : a.coherences)
        a.transverse[c.isochromat] += c.transverse;
    return a;
}

} // namespace

ProbeGates ProbeGates::resolve(const SampleDescription& sample, const sequence::GateMap& gates) {
    ProbeGates p;
    // An unknown name is noted in missing and its undefined field still returned, so one resolve
    // collects all the missing names. Empty amplitude and phase names are skipped and do not count
    // as missing.
    auto find = [&](const std::string& name) {
        sequence::GateField f = gates.field(name);
        if (!f.defined()) {
            p.missing.push_back(name);
        }
        return f;
    };
    for (const std::string& name : sample.transmitterGates) {
        p.transmitter.push_back(find(name));
    }
    if (!sample.amplitudeGate.empty()) {
        p.amplitude = find(sample.amplitudeGate);
    }
    if (!sample.phaseGate.empty()) {
        p.phase = find(sample.phaseGate);
    }
    p.receiver = find(sample.receiverGate);
    return p;
}

// The first gate's channel decides which segments play() tests for transmission; 0 stands for no
// transmitter.
int ProbeGates::transmitterChannel() const {
    return transmitter.empty() ? 0 : transmitter.front().channel;
}

bool ProbeGates::transmitterOn(std::uint64_t word) const {
    // all_of is true for an empty list, which would leave a sample without transmitter gates
    // transmitting all the time.
    if (transmitter.empty()) {
        return false;
    }
    return std::all_of(transmitter.begin(), transmitter.end(),
                       [word](const sequence::GateField& f) { return f.on(word); });
}

double ProbeGates::amplitudeOf(std::uint64_t word) const {
    if (!amplitude.defined() || amplitude.fullScale() == 0) {
        return 1.0;
    }
    return static_cast<double>(amplitude.value(word)) / static_cast<double>(amplitude.fullScale());
}

double ProbeGates::phaseOf(std::uint64_t word) const {
    if (!phase.defined() || phase.fullScale() == 0) {
        return 0.0;
    }
    // Full scale is a whole turn: a value of 51 with full scale 255 gives 72 degrees.
    return static_cast<double>(phase.value(word)) * 360.0 / static_cast<double>(phase.fullScale());
}

BoardRun::BoardRun(const std::array<std::vector<std::string>, sequence::kChannels>& listings,
                   const sequence::GateMap& gates, const ProbeGates& probe,
                   const SampleDescription& sample, double clockMHz, std::chrono::nanoseconds start,
                   sequence::ReceiverIdle idle, sequence::ExecutorOptions board)
    : BoardRun(listings, gates, probe, SpinSystem(sample), clockMHz, start, std::move(idle),
               board) {}

BoardRun::BoardRun(const std::array<std::vector<std::string>, sequence::kChannels>& listings,
                   const sequence::GateMap& gates, const ProbeGates& probe, SpinSystem spins,
                   double clockMHz, std::chrono::nanoseconds start, sequence::ReceiverIdle idle,
                   sequence::ExecutorOptions board)
    : executor_(listings, gates, board, std::move(idle)), probe_(probe), spins_(std::move(spins)),
      clockMHz_(clockMHz), start_(start) {}

// Rounds up where countsAt() rounds down, so a segment is due at the time nextStart() gives for
// it. At 300 MHz count 1 is 3.33 ns: 4 ns converts back to count 1, while 3 ns would give 0.
std::chrono::nanoseconds BoardRun::timeOf(std::uint64_t counts) const {
    const long double ns = std::ceil(static_cast<long double>(counts) * 1000.0L / clockMHz_);
    // Capped before the cast, which is undefined for values out of range; a quarter of the range
    // also leaves room for adding start_.
    constexpr long double limit =
        static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 4);
    return start_ + std::chrono::nanoseconds{static_cast<std::int64_t>(std::min(ns, limit))};
}

std::uint64_t BoardRun::countsAt(std::chrono::nanoseconds t) const {
    if (t <= start_) {
        return 0;
    }
    const long double counts =
        std::floor(static_cast<long double>((t - start_).count()) * clockMHz_ / 1000.0L);
    constexpr long double limit =
        static_cast<long double>(std::numeric_limits<std::uint64_t>::max() / 4);
    return static_cast<std::uint64_t>(std::min(counts, limit));
}

bool BoardRun::advance(std::chrono::nanoseconds now,
                       const std::function<void(Acquisition&&)>& onTrigger) {
    const std::uint64_t limit = countsAt(now);
    bool played = false;
    // Channels 2 and 3 may go on for ever in a CONTINUE sequence; the board's run is channel
    // 1's program, so nothing after its end is played.
    while (!executor_.endOf(1)) {
        const std::optional<std::uint64_t> next = executor_.nextStart();
        // An unknown start does not stop the loop: next() is still asked, and anything but a
        // segment ends the playing.
        if (next && *next > limit) {
            break;
        }
        sequence::Segment s;
        const sequence::PulserExecutor::Step step = executor_.next(s);
        if (step != sequence::PulserExecutor::Step::segment) {
            break;
        }
        play(s, onTrigger);
        played = true;
    }
    return played;
}

bool BoardRun::endedBy(std::chrono::nanoseconds now) const {
    const std::optional<std::uint64_t> end = executor_.endOf(1);
    return end && timeOf(*end) <= now;
}

std::optional<std::chrono::nanoseconds> BoardRun::endTime() const {
    const std::optional<std::uint64_t> end = executor_.endOf(1);
    if (!end) {
        return std::nullopt;
    }
    return timeOf(*end);
}

std::optional<std::chrono::nanoseconds> BoardRun::nextStart() {
    if (executor_.endOf(1))
        return std::nullopt;
    const std::optional<std::uint64_t> next = executor_.nextStart();
    if (!next)
        return std::nullopt;
    return timeOf(*next);
}

void BoardRun::precessTo(std::uint64_t counts) {
    if (counts > spinTime_) {
        // Counts divided by MHz are microseconds, hence the 1e-6: 100 counts at 100 MHz are 1e-6
        // s.
        spins_.precess(static_cast<double>(counts - spinTime_) / clockMHz_ * 1e-6);
        spinTime_ = counts;
    }
}

void BoardRun::transmit(const sequence::Segment& s) {
    precessTo(s.start);
    // Time the spins have already passed (a pulse on another channel's trigger) is not played
    // twice.
    const std::uint64_t from = std::max(s.start, spinTime_);
    const std::uint64_t end = s.start + s.counts;
    // Returning here leaves spinTime_ alone; setting it to this earlier end would make later calls
    // precess the same time again.
    if (end <= from) {
        return;
    }
    const double amplitude = probe_.amplitudeOf(s.word);
    const double phase = probe_.phaseOf(s.word) + s.listPhaseDegrees.value_or(0.0);
    auto seconds = [this](std::uint64_t counts) {
        return static_cast<double>(counts) / clockMHz_ * 1e-6;
    };
    // With an update count of 0 no point would last any time, so such a segment plays as a plain
    // pulse.
    if (s.shape.empty() || s.updateCount == 0) {
        spins_.pulse(seconds(end - from), amplitude, phase);
    } else {
        // The shape modulates the transmitter: each point for its update count, a negative
        // point as the opposite phase; after the last point the transmitter holds nothing.
        std::uint64_t t = s.start;
        // The walk begins at the segment's start even if the spins are further on, so points keep
        // their places. With start 0, update count 10 and spins at 15, point 0 is skipped and
        // point 1 plays for 5 counts.
        for (const sequence::ShapePoint& p : s.shape) {
            const std::uint64_t pointEnd = std::min(end, t + s.updateCount);
            if (pointEnd > from) {
                const std::uint64_t a = std::max(t, from);
                const double fraction = amplitude * std::abs(p.amplitude) / kShapeFullScale;
                spins_.pulse(seconds(pointEnd - a), fraction,
                             phase + p.phaseDegrees + (p.amplitude < 0 ? 180.0 : 0.0));
            }
            t = pointEnd;
            if (t >= end) {
                break;
            }
        }
        if (t < end) {
            spins_.precess(seconds(end - std::max(t, from)));
        }
    }
    spinTime_ = end;
}

void BoardRun::play(const sequence::Segment& s,
                    const std::function<void(Acquisition&&)>& onTrigger) {
    if (s.channel == probe_.receiver.channel) {
        const bool on = probe_.receiver.on(s.word);
        // Only the change from off to on triggers, so consecutive segments with the gate up give
        // one acquisition. The snapshot comes before transmit(), so it does not contain this
        // segment's own pulse.
        if (on && !receiverWasOn_) {
            precessTo(s.start);
            // A pulse on another channel may have carried the spins past this start; the trigger
            // then gets the time the spins really stand at.
            onTrigger(acquisitionOf(spins_, timeOf(std::max(s.start, spinTime_)),
                                    s.acqPhase.value_or(0)));
        }
        receiverWasOn_ = on;
    }
    if (s.channel == probe_.transmitterChannel() && probe_.transmitterOn(s.word)) {
        transmit(s);
    }
}

Acquisition freeRunningAcquisition(const SampleDescription& sample, std::chrono::nanoseconds at) {
    SpinSystem spins(sample);
    spins.reset();
    // A quarter of a nutation period at full amplitude turns the spins by 90°: 5 µs at 50 kHz.
    spins.pulse(0.25 / sample.nutationHz, 1.0, 0.0);
    return acquisitionOf(spins, at, 0);
}

} // namespace znmr::sim
