#pragma once

// The pulser's side of one run of the virtual board, from its "G" to the end of channel 1's
// program: the executor plays the listings, the spins of the sample follow every transmitter
// segment exactly, and each rising edge of the receiver gate takes a snapshot of the transverse
// magnetisation for the receiver. The run is played lazily, up to the time it is asked about.

#include <array>
#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sequence/gate_map.h"
#include "sequence/pulser_executor.h"
#include "simulator/sample.h"
#include "simulator/spin_system.h"

namespace znmr::sim {

// One acquisition started by the receiver gate.
struct Acquisition {
    std::chrono::nanoseconds at{0};               // the trigger, on the spectrometer's clock
    std::vector<std::complex<double>> transverse; // per isochromat
    std::vector<Coherence> coherences;            // the same by pathway, for the receiver
    int acqPhase = 0;                             // 0 X, 1 Y, 2 -X, 3 -Y
};

// The gates of the sample file, found in the gate map.
struct ProbeGates {
    std::vector<sequence::GateField> transmitter; // all on: the transmitter is on
    sequence::GateField amplitude;                // undefined: full amplitude
    sequence::GateField phase;                    // undefined: phase 0
    sequence::GateField receiver;
    int transmitterChannel() const;
    // The names that the gate map does not know, for the fault list.
    std::vector<std::string> missing;

    static ProbeGates resolve(const SampleDescription& sample, const sequence::GateMap& gates);
    bool transmitterOn(std::uint64_t word) const;
    double amplitudeOf(std::uint64_t word) const; // fraction of full
    double phaseOf(std::uint64_t word) const;     // degrees
};

class BoardRun {
public:
    // The idle callback answers the pulser's waits for the receiver, in clock counts since the
    // run's start; `board` holds the memories of the board (device_description.h).
    BoardRun(const std::array<std::vector<std::string>, sequence::kChannels>& listings,
             const sequence::GateMap& gates, const ProbeGates& probe,
             const SampleDescription& sample, double clockMHz, std::chrono::nanoseconds start,
             sequence::ReceiverIdle idle, sequence::ExecutorOptions board = {});
    // The same on spins as they stand at `start` (a sample that keeps its state between runs).
    BoardRun(const std::array<std::vector<std::string>, sequence::kChannels>& listings,
             const sequence::GateMap& gates, const ProbeGates& probe, SpinSystem spins,
             double clockMHz, std::chrono::nanoseconds start, sequence::ReceiverIdle idle,
             sequence::ExecutorOptions board = {});

    // Plays every segment that began by `now`; each trigger goes to onTrigger. False when
    // nothing more could be played (all of it done, or the pulser waits for the receiver).
    bool advance(std::chrono::nanoseconds now, const std::function<void(Acquisition&&)>& onTrigger);
    // Channel 1 reached its END_PPG by `now`.
    bool endedBy(std::chrono::nanoseconds now) const;
    std::optional<std::chrono::nanoseconds> endTime() const;
    // When the next segment begins, if that is known (not while the pulser waits for the
    // receiver, nor after channel 1's end).
    std::optional<std::chrono::nanoseconds> nextStart();

    std::chrono::nanoseconds timeOf(std::uint64_t counts) const;
    // The count running at t (counts that began by then), saturating at 0.
    std::uint64_t countsAt(std::chrono::nanoseconds t) const;

    // A live-update line for a channel while the run plays.
    void replaceLine(int channel, const std::string& line) { executor_.replaceLine(channel, line); }

    const SpinSystem& spins() const { return spins_; }
    // When the spins stand where spins() has them, on the spectrometer's clock.
    std::chrono::nanoseconds spinsTime() const { return timeOf(spinTime_); }
    const std::vector<std::string>& faults() const { return executor_.faults(); }

private:
    void play(const sequence::Segment& s, const std::function<void(Acquisition&&)>& onTrigger);
    void precessTo(std::uint64_t counts);
    void transmit(const sequence::Segment& s);

    sequence::PulserExecutor executor_;
    ProbeGates probe_;
    SpinSystem spins_;
    double clockMHz_;
    std::chrono::nanoseconds start_;
    std::uint64_t spinTime_ = 0; // counts: where the spins stand
    bool receiverWasOn_ = false;
};

// What a receiver started without a running sequence sees on each scan: the sample at
// equilibrium after a 90° pulse.
Acquisition freeRunningAcquisition(const SampleDescription& sample, std::chrono::nanoseconds at);

} // namespace znmr::sim
