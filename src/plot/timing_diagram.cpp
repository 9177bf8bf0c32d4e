/*
 * Turns the marks of an executed pulse program, whose times are clock counts, into a diagram in
 * microseconds with a time axis of its own. The segments fill the rows of bars first; loops,
 * waits, repeats and channel ends then add their marks, and each of these steps also adds its
 * times to one shared list of boundaries. The axis is cut from that list and so is built after
 * them, while the acquisition windows are read from the finished rows and stay off the list. A
 * drawing then asks the axis for positions and realUs for the times to write.
 */
#include "plot/timing_diagram.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "compiler/instruction_line.h"
#include "sequence/sequence_timing.h"

namespace znmr::plot {

namespace {

int sourceLineOf(const std::vector<std::vector<int>>& sourceLines, int channel, int line) {
    // Channel 0 wraps to a huge index here, but the test below turns it away before anything is
    // indexed.
    const auto c = static_cast<std::size_t>(channel - 1);
    if (channel < 1 || c >= sourceLines.size() || line < 0)
        return -1;
    const auto& lines = sourceLines[c];
    return static_cast<std::size_t>(line) < lines.size() ? lines[static_cast<std::size_t>(line)]
                                                         : -1;
}

// Gate-file order within a channel: every gate of the channel has a line set in a word of all
// ones, and gatesOn names them in file order.
int gateRank(const std::vector<std::string>& order, const std::string& gate) {
    // A gate missing from the list ranks as order.size(), behind every gate that has a place in
    // it.
    const auto it = std::find(order.begin(), order.end(), gate);
    return static_cast<int>(it - order.begin());
}

// The lower median of the distinct values: a burst of equal strobes (phase-list loading, pointer
// steps) counts once, so that it does not pull the scale down to its own length.
double distinctMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // unique drops only equal neighbours, hence the sort first. Of 5, 5, 5, 10 and 1000 there
    // remain 5, 10 and 1000 with the median 10; of 5 and 10 alone, index (2 - 1) / 2 = 0 takes the
    // 5.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

TimeAxis axisFor(std::vector<std::uint64_t> boundaries, double clockMHz) {
    // Sorted and distinct boundaries give pieces that follow each other without a gap and never
    // have zero length. Fewer than two of them leave the axis without pieces.
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    TimeAxis axis;
    std::vector<double> durations;
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        AxisPiece p;
        p.startUs = static_cast<double>(boundaries[i - 1]) / clockMHz;
        p.endUs = static_cast<double>(boundaries[i]) / clockMHz;
        durations.push_back(p.endUs - p.startUs);
        axis.pieces.push_back(p);
    }
    // Pieces of 0.025, 5, 10 and 1000 µs give m = 5 and a threshold of 10. The shortest is widened
    // to 5 / 8 = 0.625, 5 and 10 keep their lengths, and 1000, at 100 times the threshold, gets 10
    // · (1 + 0.5 · 2) = 20. That is just the cap, so anything still longer is drawn no wider.
    const double m = distinctMedian(durations);
    const double threshold = kBreakFactor * m;
    double offset = 0;
    for (AxisPiece& p : axis.pieces) {
        const double d = p.endUs - p.startUs;
        // At the threshold itself both formulas give the same width, since log10(1) is 0, so the
        // scale has no jump there.
        p.broken = d > threshold;
        p.width = p.broken
                      ? std::min(threshold * (1 + kBreakWidthPerDecade * std::log10(d / threshold)),
                                 kMaxBreakWidths * threshold)
                      : std::max(d, m / 8);
        p.offset = offset;
        offset += p.width;
    }
    return axis;
}

std::string upper(std::string s) {
    // toupper is undefined for a negative char, hence the step through unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The flags a wait's operand names, as the listing writes them.
struct WaitFlagName {
    std::uint64_t mask;
    const char* name;
};
constexpr WaitFlagName waitFlagNames[] = {{waitFlag::EXTERNAL, "TRIG_E"},
                                          {waitFlag::RECEIVER_BUSY, "RCVR_BUSY"},
                                          {0x04, "TRIG_0"},
                                          {0x08, "TRIG_1"},
                                          {0x10, "TRIG_2"},
                                          {0x20, "TRIG_3"}};

// Only the receiver's wait has a length to expect: it holds until the acquisition window ends.
// What the other flags wait for comes from outside.
std::string waitLabel(const sequence::WaitMark& w, double us, bool& lengthKnown) {
    // The flags must be exactly this one. Together with another flag the wait falls through to the
    // list of names, as in "waits for TRIG_E, RCVR_BUSY", and its length counts as unknown.
    lengthKnown = w.opcode == opcode::WAIT_LOW && w.flags == waitFlag::RECEIVER_BUSY;
    if (lengthKnown)
        return us > 0 ? "RCVR_BUSY " + formatDuration(us) : "RCVR_BUSY: idle";
    std::string names;
    for (const WaitFlagName& f : waitFlagNames)
        if ((w.flags & f.mask) != 0)
            names += (names.empty() ? "" : ", ") + std::string(f.name);
    return "waits for " + (names.empty() ? std::string("no flag") : names);
}

// The other passes of channel 1's loops, counted in from each loop's end on. Every channel plays
// the main sequence in step, and what an asynchronous sequence does ends at channel 1's SYNC, so
// channel 1's loops set the time of all.
std::vector<TimeShift> shiftsOf(const sequence::ProgramShape& shape, double clockMHz) {
    // One pass of a loop is already drawn, so its end adds count - 1 passes: 16 passes of 52 µs
    // add 15 · 52 = 780 µs, and a pulse drawn at 53 µs reads 833 µs.
    std::vector<std::pair<std::uint64_t, double>> steps;
    for (std::size_t i = 0; i < shape.loops.size(); ++i) {
        const sequence::LoopMark& m = shape.loops[i];
        if (m.channel != 1 || !m.closed)
            continue;
        const double pass = static_cast<double>(sequence::passCounts(shape, i));
        steps.emplace_back(m.end, (static_cast<double>(m.count) - 1) * pass / clockMHz);
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TimeShift> shifts;
    double total = 0;
    // The shifts are cumulative: loops that add 30 and then 780 µs leave entries of 30 and 810.
    // Loops that end at the same time share one entry with the sum of both.
    for (const auto& [at, extra] : steps) {
        total += extra;
        const double atUs = static_cast<double>(at) / clockMHz;
        if (!shifts.empty() && shifts.back().atUs == atUs)
            shifts.back().shiftUs = total;
        else
            shifts.push_back({atUs, total});
    }
    return shifts;
}

// The receiver gate's rising edges, each with its acquisition window.
std::vector<TimingWindow> windowsOf(const std::vector<TimingBar>& bars, int channel,
                                    const std::string& gate, double acquisitionUs) {
    std::vector<TimingWindow> windows;
    // Bars that touch belong to one stretch of the open gate: 10 to 12 and 12 to 15 µs start a
    // single window at 10. The exact comparison holds because both times are the same count
    // divided by the same clock. The bars have to come in time order.
    std::optional<double> lastEnd;
    for (const TimingBar& b : bars) {
        if (!lastEnd || *lastEnd != b.startUs)
            windows.push_back({channel, gate, b.startUs, b.startUs + acquisitionUs,
                               "AL × DW " + formatDuration(acquisitionUs), b.source});
        lastEnd = b.endUs;
    }
    return windows;
}

std::string repeatLabel(const sequence::RepeatMark& r) {
    // The passes are rounded up, as the last one may be cut short: a pass of 10 counts repeated
    // over 95 gives (95 + 9) / 10 = 10. A pass without length gets no count, which also avoids a
    // division by zero. The difference is unsigned, so end must not lie before start.
    const std::uint64_t pass = r.end - r.start;
    std::string text = "↻";
    if (pass > 0) {
        const std::uint64_t passes = (r.until - r.start + pass - 1) / pass;
        text += " ×" + std::to_string(std::max<std::uint64_t>(passes, 1));
    }
    return text + (r.synced ? " until SYNC" : " to the end");
}

} // namespace

double TimingDiagram::realUs(double us) const {
    // A time exactly at a loop's end already has the other passes counted in; times before the
    // first such end stay as drawn.
    auto it = std::upper_bound(shifts.begin(), shifts.end(), us,
                               [](double t, const TimeShift& s) { return t < s.atUs; });
    return it == shifts.begin() ? us : us + std::prev(it)->shiftUs;
}

double TimeAxis::position(double us) const {
    if (pieces.empty())
        return 0;
    // Finds the last piece that starts at or before the time; an earlier time falls back to the
    // first piece. Inside a piece the position runs linearly, so the middle of a 1000 µs piece
    // drawn 20 units wide lies 10 units in.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), us,
                               [](double t, const AxisPiece& p) { return t < p.startUs; });
    const AxisPiece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
    const double span = p.endUs - p.startUs;
    return p.offset + (span > 0 ? (us - p.startUs) / span * p.width : 0);
}

double TimeAxis::totalWidth() const {
    return pieces.empty() ? 0 : pieces.back().offset + pieces.back().width;
}

TimingDiagram buildTimingDiagram(const sequence::ProgramShape& shape, const GateNamer& gatesOn,
                                 double clockMHz, const std::vector<std::vector<int>>& sourceLines,
                                 const TimingOptions& options) {
    TimingDiagram d;
    d.faults = shape.faults;
    const auto us = [clockMHz](std::uint64_t counts) {
        return static_cast<double>(counts) / clockMHz;
    };
    // The 0 makes the axis begin at time zero even when the first event comes later.
    std::vector<std::uint64_t> boundaries{0};
    std::map<std::pair<int, std::string>, TimingRow> rows;
    for (const sequence::Segment& s : shape.segments) {
        // A segment without length would only add an empty bar.
        if (s.counts == 0)
            continue;
        const TimingBar bar{us(s.start),
                            us(s.start + s.counts),
                            {s.channel, s.line, sourceLineOf(sourceLines, s.channel, s.line)}};
        d.segments.push_back(bar);
        boundaries.push_back(s.start);
        boundaries.push_back(s.start + s.counts);
        for (const std::string& gate : gatesOn(s.channel, s.word)) {
            // The row is made by the first segment that has the gate on.
            TimingRow& row = rows[{s.channel, gate}];
            row.channel = s.channel;
            row.gate = gate;
            row.bars.push_back(bar);
        }
    }
    const auto sourceOf = [&sourceLines](int channel, int line) {
        return TimingSource{channel, line, sourceLineOf(sourceLines, channel, line)};
    };
    for (std::size_t i = 0; i < shape.loops.size(); ++i) {
        const sequence::LoopMark& m = shape.loops[i];
        const double pass = us(sequence::passCounts(shape, i));
        d.loops.push_back({m.channel, us(m.start), us(m.end), "×" + std::to_string(m.count),
                           m.depth, sourceOf(m.channel, m.beginLine), pass,
                           formatDuration(pass) + " each"});
        boundaries.push_back(m.start);
        boundaries.push_back(m.end);
    }
    for (const sequence::WaitMark& w : shape.waits) {
        TimingWait wait{w.channel, us(w.start), us(w.start + w.counts),
                        true,      "",          sourceOf(w.channel, w.line)};
        // waitLabel sets lengthKnown through its reference along with the label.
        wait.label = waitLabel(w, wait.endUs - wait.startUs, wait.lengthKnown);
        d.waits.push_back(std::move(wait));
        boundaries.push_back(w.start);
        boundaries.push_back(w.start + w.counts);
    }
    for (const sequence::RepeatMark& r : shape.repeats) {
        d.repeats.push_back({r.channel, us(r.start), us(r.end), us(r.until), repeatLabel(r),
                             sourceOf(r.channel, r.jumpLine)});
        boundaries.push_back(r.start);
        boundaries.push_back(r.until);
    }
    for (const std::uint64_t end : shape.end) {
        d.channelEndUs.push_back(us(end));
        boundaries.push_back(end);
    }

    // The full gate order is asked for once per channel. Each channel with a row gets its entry
    // here, so the order[...] lookups of the sort below find one and never insert into the map.
    std::map<int, std::vector<std::string>> order;
    for (auto& [key, row] : rows) {
        if (!order.contains(key.first))
            order[key.first] = gatesOn(key.first, ~std::uint64_t{0});
        d.rows.push_back(std::move(row));
    }
    std::stable_sort(
        d.rows.begin(), d.rows.end(), [&order](const TimingRow& a, const TimingRow& b) {
            if (a.channel != b.channel)
                return a.channel < b.channel;
            return gateRank(order[a.channel], a.gate) < gateRank(order[b.channel], b.gate);
        });
    // Needs the finished rows. Gate names are compared without regard to case, and a channel
    // without a gate of that name gets no window.
    if (options.acquisitionUs > 0) {
        const std::string gate = upper(options.receiverGate);
        for (const TimingRow& row : d.rows)
            if (upper(row.gate) == gate) {
                // Not a boundary: a window's end cuts no gate, and it would only split the
                // delay it ends in into two broken pieces.
                auto windows = windowsOf(row.bars, row.channel, row.gate, options.acquisitionUs);
                d.windows.insert(d.windows.end(), windows.begin(), windows.end());
            }
    }
    d.shifts = shiftsOf(shape, clockMHz);
    // Comes after the loops above because they still add boundaries; the list is moved away here.
    d.axis = axisFor(std::move(boundaries), clockMHz);
    return d;
}

std::string formatDuration(double us) {
    struct Unit {
        double scale; // µs per unit
        const char* name;
    };
    static constexpr Unit units[] = {{1e6, "s"}, {1e3, "ms"}, {1, "µs"}, {1e-3, "ns"}};
    // Without this case zero would come out as "0 ns".
    if (us == 0)
        return "0";
    // Values below a nanosecond match no unit in the loop and stay in ns: 0.0001 µs is "0.1 ns".
    const Unit* unit = &units[3];
    // A value that rounds up to the next unit is written in it: 999.9999 ms is "1 s".
    for (const Unit& u : units)
        if (std::fabs(us) >= u.scale * (1 - 5e-7)) {
            unit = &u;
            break;
        }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", us / unit->scale);
    return std::string(buffer) + ' ' + unit->name;
}

} // namespace znmr::plot
