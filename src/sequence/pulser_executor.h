#pragma once

// The pulse programmer playing its listings, channel by channel, as the FPGA does: OUT lines
// hold their word for operand + 4 clock counts, loops repeat their bodies (LOOP0 with the NA of
// its operand), READY holds every channel until all have reached it, ASYNC sends channel 2 or 3
// into its own sequence until channel 1's SYNC pulse (output line 62 for channel 2, 63 for
// channel 3) brings it back to the line after its ASYNC, JUMP moves within a sequence (a jump
// to itself waits for the SYNC), waits hold their word until their flag allows, END_PPG ends
// the channel. Shape memory is loaded by the 20/21/24 lines and played by 22/AF; the phase-list
// memory is loaded by the setup pulses and stepped by the pointer and toggle lines, decoded
// through the gate map.
//
// The result is a stream of segments in time order: what each channel's output lines were, from
// when, for how long, because of which listing line. The same stream drives the spin physics and
// the timing diagram. It is produced lazily, so a run of millions of scans costs only as much as
// is asked of it, and a wait for the receiver can hold the stream until the receiver is idle.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sequence/gate_map.h"
#include "sequence/listing.h"

namespace znmr::sequence {

inline constexpr int kChannels = 3;

// One point of a shaped pulse as stored in shape memory.
struct ShapePoint {
    int amplitude = 0;         // -511..511
    double phaseDegrees = 0.0; // 0..360 (code · 360 / 1023)
};

struct Segment {
    int channel = 1;          // 1..3
    std::uint64_t start = 0;  // clock counts since "G"
    std::uint64_t counts = 0; // how long the word was held
    std::uint64_t word = 0;   // output lines 63..0
    int line = 0;             // the listing line (address) that produced it
    std::uint8_t opcode = 0;  // A1, AF, A2 or A3
    std::uint64_t scan = 0;   // LOOP0 passes completed on this channel before it began
    // The entry, at its pointer, of the phase list the word's F{c}PHASELIST field selects;
    // nullopt when the field is 0 or the list is empty.
    std::optional<double> listPhaseDegrees;
    // The acquisition-phase list's entry at its pointer (0 X, 1 Y, 2 -X, 3 -Y): what the receiver
    // applies to an acquisition it starts now. nullopt when the list is empty.
    std::optional<int> acqPhase;
    // An AF segment: the selected shape's points, each played for updateCount counts.
    std::vector<ShapePoint> shape;
    std::uint32_t updateCount = 0;
};

// A loop as run in loops-once mode: its lines, its count and where its single pass lay.
struct LoopMark {
    int channel = 1;
    int beginLine = 0; // the LOOP line
    int endLine = 0;   // its END_LOOP line
    std::uint64_t count = 0;
    std::uint64_t start = 0; // counts: the body's first segment
    std::uint64_t end = 0;   // counts: the end of the body's pass
    int depth = 0;           // 0 for the outermost
    int unit = 0;            // 0 for LOOP0 (the scan loop, counted by NA), 1, 2
    bool closed = false;     // its END_LOOP was reached (a channel may end inside a loop)
};

// A wait as met in loops-once mode, where it passes at once (or, for a receiver wait with
// askReceiverOnce, lasts until the receiver's answer).
struct WaitMark {
    int channel = 1;
    int line = 0;
    std::uint8_t opcode = 0;  // WAIT_HIGH or WAIT_LOW
    std::uint64_t flags = 0;  // the operand: waitFlag bits
    std::uint64_t start = 0;  // counts: where the channel reached it
    std::uint64_t counts = 0; // how long it held (0: passed at once)
};

// An asynchronous sequence that, in loops-once mode, played once and then held at its jump back
// (a CONTINUE train): its pass and how long it would have gone on repeating.
struct RepeatMark {
    int channel = 2;
    int jumpLine = 0;        // the JUMP back
    std::uint64_t start = 0; // counts: the sequence was entered (its ASYNC)
    std::uint64_t end = 0;   // counts: its single pass ended at the jump
    std::uint64_t until = 0; // counts: the SYNC that brought it back, or the channel's end
    bool synced = false;     // a SYNC ended it (else the channel's end or the program's)
};

struct ExecutorOptions {
    // Each loop body runs once (its count is recorded in a LoopMark), waits pass at once and an
    // asynchronous CONTINUE sequence plays once and then holds: the shape of a program, for the
    // timing diagram, the device checks and the sequence timing (sequence_timing.h).
    bool loopsOnce = false;
    // In loops-once mode, a receiver wait asks the ReceiverIdle all the same and holds until its
    // answer: the timing diagram's expected acquisition window.
    bool askReceiverOnce = false;
    // A channel that runs this many instructions in a row without time passing (a jump loop of
    // zero-length lines) is taken as stuck and ended.
    std::uint64_t maxZeroTimeSteps = 100000;
    // The board's memories: shape points per channel (16-bit addresses plus the last data line
    // written at the top; a data line beyond them stops the channel) and entries per phase list
    // (at most 128; the length of a longer list is taken as this, so its pointer wraps round
    // while the list is written and its last entries overwrite the first).
    std::size_t shapeMemoryPoints = 65536 + 5;
    std::size_t phaseListEntries = 128;
};

// The receiver's side of WAIT_LOW(RCVR_BUSY), asked when a channel reaches that wait at `since`
// (counts since "G"): the count at which the receiver is idle (at least since), or nullopt when
// that is not known yet. Not asked in loops-once mode unless askReceiverOnce.
using ReceiverIdle = std::function<std::optional<std::uint64_t>(std::uint64_t since)>;

class PulserExecutor {
public:
    // listings[c] is channel c+1's listing as transferred; the gate map decodes the phase-list
    // machinery (an empty map: no phase lists).
    PulserExecutor(const std::array<std::vector<std::string>, kChannels>& listings, GateMap gates,
                   ExecutorOptions options = {}, ReceiverIdle receiverIdle = {});

    enum class Step { segment, blocked, ended };
    // The next segment of any channel in order of start (then channel). blocked: a receiver wait
    // is not decided yet; ask again later. ended: every channel reached its end.
    Step next(Segment& out);
    // The start of the segment next() would return, if it is known.
    std::optional<std::uint64_t> nextStart();

    // A live update while the program plays: the line replaces the one at its address (a line
    // for an address beyond the listing, or malformed, is ignored). It takes effect when the
    // channel next reads that address; what the channel already read stays as it was.
    void replaceLine(int channel, const std::string& line);

    // When channel c's END_PPG was reached; nullopt while it runs.
    std::optional<std::uint64_t> endOf(int channel) const;
    // Loops, waits and held asynchronous sequences seen so far (loops-once mode only).
    const std::vector<LoopMark>& loops() const;
    const std::vector<WaitMark>& waits() const;
    const std::vector<RepeatMark>& repeats() const;
    // Faults met while playing (a malformed line, a loop end without a loop, a stuck channel),
    // as text lines naming channel and line.
    const std::vector<std::string>& faults() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The whole of a program in loops-once mode: every segment of every channel, the loops, the
// waits and the held asynchronous sequences.
struct ProgramShape {
    std::vector<Segment> segments;
    std::vector<LoopMark> loops;
    std::vector<WaitMark> waits;
    std::vector<RepeatMark> repeats;
    std::array<std::uint64_t, kChannels> end{}; // counts at each channel's END_PPG
    std::vector<std::string> faults;
};
ProgramShape playOnce(const std::array<std::vector<std::string>, kChannels>& listings,
                      const GateMap& gates);
// The same with receiver waits held until `receiverIdle` answers (askReceiverOnce); it is asked
// only after every segment of channel 1 before the wait has been handed to `seen`.
ProgramShape playOnce(const std::array<std::vector<std::string>, kChannels>& listings,
                      const GateMap& gates, ReceiverIdle receiverIdle,
                      const std::function<void(const Segment&)>& seen);

} // namespace znmr::sequence
