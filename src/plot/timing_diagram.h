#pragma once

// The timing diagram of a compiled pulse program: per channel, one row for each gate the program
// ever switches on, its bars against time, each bar tied to the listing line that produced it
// and the program line that line came from. Loops are shown with one pass of their body and a
// bracket over it labelled with the count ("×8") and the length of one real pass, as the
// executor plays them in loops-once mode. The times written on the axis are the real ones: after
// a loop, its other passes are counted in (the loop-trigger example's receiver pulse, drawn after
// one 52 µs pass of its 16, is written at 833 µs).
//
// Waits are marked where the pulser holds: a receiver wait (RCVR_BUSY) with the length it is
// expected to hold, up to the end of the acquisition window (AL × DW from the receiver gate's
// rising edge, also drawn on the receiver row); a wait for an outside trigger with its mark only,
// as nothing says when the trigger comes. An asynchronous sequence that repeats (CONTINUE) is
// drawn once, with a repeat mark up to the SYNC that brings it back.
//
// The time axis is broken where a linear one would be useless: a 1 s relaxation delay beside
// 5 µs pulses would leave the pulses a fraction of a pixel. The axis is cut at every start and
// end of a segment or loop of any channel (the boundaries), and the pieces between consecutive
// boundaries are drawn as follows, with m the median of the distinct durations of the pieces
// (the lower one of an even count; distinct, so that a burst of equal strobes counts once) and
// T = kBreakFactor · m:
//   - a piece no longer than T keeps its width in proportion to its duration, but is at least
//     m / 8 wide, so that a 25 ns strobe among microsecond pulses can still be seen and clicked;
//   - a longer piece is broken: it is drawn T wide plus kBreakWidthPerDecade · T for each
//     factor of ten it is longer than T, at most kMaxBreakWidths · T, shaded, with a break mark
//     across the axis and its true duration written under it.
// So the pulses and short delays stay in proportion to each other, and a longer delay never
// looks shorter than a shorter one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sequence/gate_map.h"
#include "sequence/pulser_executor.h"

namespace znmr::plot {

inline constexpr double kBreakFactor = 2;
inline constexpr double kBreakWidthPerDecade = 0.5;
inline constexpr double kMaxBreakWidths = 2;

// Where an event of the diagram came from: its channel (1..3), its listing line (address) and
// the program line (0-based index into the program's lines; -1 for a line the compiler made).
struct TimingSource {
    int channel = 1;
    int listingLine = 0;
    int sourceLine = -1;
    bool operator==(const TimingSource&) const = default;
};

struct TimingBar {
    double startUs = 0;
    double endUs = 0;
    TimingSource source;
};

// One gate of one channel.
struct TimingRow {
    int channel = 1;
    std::string gate;
    std::vector<TimingBar> bars;
};

// The single pass of a loop, with its count.
struct TimingLoop {
    int channel = 1;
    double startUs = 0;
    double endUs = 0;
    std::string label;     // "×8"
    int depth = 0;         // 0 for the outermost
    TimingSource source;   // its LOOP line
    double passUs = 0;     // one real pass, the loops inside it counted in full
    std::string passLabel; // "52 µs each"
};

// A wait of the pulser.
struct TimingWait {
    int channel = 1;
    double startUs = 0;
    double endUs = 0;        // its expected end; startUs when it passes at once or is unknown
    bool lengthKnown = true; // false for a trigger from outside
    std::string label;       // "RCVR_BUSY 1.023 ms", "waits for TRIG_E"
    TimingSource source;     // its WAIT line
};

// The acquisition window the receiver gate's rising edge starts.
struct TimingWindow {
    int channel = 1;
    std::string gate;
    double startUs = 0;
    double endUs = 0;
    std::string label;   // "AL × DW 1.024 ms"
    TimingSource source; // the line that raised the gate
};

// An asynchronous sequence drawn once that repeats until a SYNC (or its channel's end).
struct TimingRepeat {
    int channel = 2;
    double startUs = 0;
    double passEndUs = 0; // its single pass drawn
    double untilUs = 0;   // it goes on repeating up to here
    std::string label;    // "↻ ×500 until SYNC"
    TimingSource source;  // its jump back
};

// From atUs on (in the drawing's time), the real time is shiftUs later: the other passes of the
// loops that ended by then.
struct TimeShift {
    double atUs = 0;
    double shiftUs = 0;
};

// A piece of the time axis between two consecutive boundaries.
struct AxisPiece {
    double startUs = 0;
    double endUs = 0;
    double width = 0;  // in axis units (µs for a piece that is not broken)
    double offset = 0; // the axis units of the pieces before it
    bool broken = false;
};

struct TimeAxis {
    std::vector<AxisPiece> pieces; // in time order, end to end from 0
    // The position of a time in axis units (0 .. totalWidth()); times past the end keep the
    // last piece's scale.
    double position(double us) const;
    double totalWidth() const;
};

struct TimingDiagram {
    std::vector<TimingRow> rows; // by channel, then in gate-file order
    std::vector<TimingLoop> loops;
    std::vector<TimingWait> waits;
    std::vector<TimingWindow> windows;
    std::vector<TimingRepeat> repeats;
    std::vector<TimeShift> shifts; // by atUs, cumulative
    // Every segment of every channel, gates on or not, for the clicks between the bars.
    std::vector<TimingBar> segments;
    std::vector<double> channelEndUs; // per channel (index 0 for channel 1)
    TimeAxis axis;
    std::vector<std::string> faults;
    // The real time of a time of the drawing (which plays each loop once).
    double realUs(double us) const;
};

// What the diagram shows beside the listing: the acquisition window.
struct TimingOptions {
    double acquisitionUs = 0; // AL × DW; 0: no window
    std::string receiverGate = "RX";
};

// The gates on in a word of a channel, in gate-file order (GateMap::gatesOn).
using GateNamer = std::function<std::vector<std::string>(int channel, std::uint64_t word)>;

// sourceLines[c][i]: the program line listing line i of channel c+1 came from (-1 when the
// compiler made it); a line past the table's end counts as made by the compiler.
TimingDiagram buildTimingDiagram(const sequence::ProgramShape& shape, const GateNamer& gatesOn,
                                 double clockMHz, const std::vector<std::vector<int>>& sourceLines,
                                 const TimingOptions& options = {});

inline TimingDiagram buildTimingDiagram(const sequence::ProgramShape& shape,
                                        const sequence::GateMap& gates, double clockMHz,
                                        const std::vector<std::vector<int>>& sourceLines,
                                        const TimingOptions& options = {}) {
    return buildTimingDiagram(
        shape, [&gates](int channel, std::uint64_t word) { return gates.gatesOn(channel, word); },
        clockMHz, sourceLines, options);
}

// A duration for a label: "0", "25 ns", "5 µs", "1.5 ms", "1 s" (up to six significant digits).
std::string formatDuration(double us);

} // namespace znmr::plot
