// The gates against what their hardware bears: the gates one needs on with it (an amplifier
// unblanked while it transmits), continuous on-time and duty cycle (an amplifier's heat), the
// receiver's dead time after a pulse, and a standby sequence its SYNC cuts short.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "common/number_format.h"
#include "sequence/listing.h"
#include "simulator/check_context.h"

namespace znmr::sim::checks {

namespace {

// Bit positions in channel 1's word, as checkStandby reads them.
constexpr int kSyncLineChannel2 = 62;
constexpr int kSyncLineChannel3 = 63;

// One stretch of a gate on: where it began, how long, how hard (the square of its amplitude's
// fraction) and from which program line.
struct OnTime {
    std::uint64_t start = 0;
    std::uint64_t counts = 0;
    double weight = 1;
    int line = 0;
};

// The amplitude is read only when its field sits on the segment's own channel; otherwise the
// stretch counts at full amplitude. Half of full scale weighs 0.25, and a shapePower of 0.5 brings
// that down to 0.125.
double amplitudeWeight(const PlayedSegment& s, const sequence::GateField& amplitude) {
    double a = 1;
    if (amplitude.defined() && amplitude.channel == s.channel && amplitude.fullScale() > 0)
        a = double(amplitude.value(s.word)) / double(amplitude.fullScale());
    return a * a * s.shapePower;
}

// Gives one entry per played segment, without joining neighbours, since their weights and lines
// may differ. The two checks that take the list walk it forward and need it in order of start,
// which comes from the order of the played segments.
std::vector<OnTime> onTimes(const Context& c, const sequence::GateField& gate,
                            const sequence::GateField& amplitude) {
    std::vector<OnTime> on;
    for (const PlayedSegment& s : c.played.segments)
        if (s.channel == gate.channel && s.counts > 0 && gate.on(s.word))
            on.push_back({s.start, s.counts, amplitudeWeight(s, amplitude), c.line(s)});
    return on;
}

// Joins stretches that touch before comparing, because one pulse may span several listing lines:
// 12000 us followed at once by 9000 us is 21000 us and breaks a limit of 20000. Amplitude plays no
// part here.
void checkLongestOn(const Context& c, const GateLimit& limit, const std::vector<OnTime>& on,
                    std::vector<Finding>& out) {
    if (limit.longestOnUs <= 0)
        return;
    for (std::size_t i = 0; i < on.size();) {
        std::uint64_t end = on[i].start + on[i].counts;
        std::size_t j = i + 1;
        // Times are whole counts, so exact equality is enough to tell that the gate did not go
        // off; a gap of one count ends the run.
        while (j < on.size() && on[j].start == end) {
            end += on[j].counts;
            ++j;
        }
        const double lengthUs = c.us(end - on[i].start);
        if (lengthUs > limit.longestOnUs) {
            out.push_back({on[i].line, "gate-on-time",
                           limit.gate + " is on for " + duration(lengthUs) +
                               " without a break from line " + std::to_string(on[i].line) +
                               ", longer than the " + duration(limit.longestOnUs) +
                               " its hardware bears"});
            // One finding per gate is enough: the first run that is too long ends the check.
            return;
        }
        i = j;
    }
}

// Tries a window from the start of each stretch and keeps the one with the largest weighted
// on-time. With a window of 100 counts and full-weight stretches of 10 at 0, 60 and 95, the first
// window holds 10 + 10 + 5 = 25 %, the second 20 %.
void checkDutyCycle(const Context& c, const GateLimit& limit, const std::vector<OnTime>& on,
                    std::vector<Finding>& out) {
    if (limit.dutyCyclePercent <= 0 || on.empty())
        return;
    const std::uint64_t window = c.counts(limit.dutyWindowUs);
    // A window of no counts would make the percentage below a division by zero.
    if (window == 0)
        return;
    // The heaviest window begins where some stretch begins: slide over them.
    double worst = 0;
    std::size_t worstAt = 0;
    double inside = 0; // weighted counts of on[i..j) wholly inside
    std::size_t j = 0;
    for (std::size_t i = 0; i < on.size(); ++i) {
        const std::uint64_t end = on[i].start + window;
        // Happens when the previous stretch did not fit in its own window, so j never moved past
        // it. The sum restarts empty at i.
        if (j < i) {
            j = i;
            inside = 0;
        }
        while (j < on.size() && on[j].start + on[j].counts <= end) {
            inside += on[j].weight * double(on[j].counts);
            ++j;
        }
        double total = inside;
        // The stretch at j reaches past the end of the window, so only its part up to the end
        // counts. It is kept out of the running sum, because a later window may hold it whole.
        if (j < on.size() && on[j].start < end)
            total += on[j].weight * double(end - on[j].start);
        if (total > worst) {
            worst = total;
            worstAt = i;
        }
        // Takes stretch i out before the window moves on, but only if it had been added; a stretch
        // longer than the window was not.
        if (j > i)
            inside -= on[i].weight * double(on[i].counts);
    }
    const double percent = 100.0 * worst / double(window);
    if (percent <= limit.dutyCyclePercent)
        return;
    const std::string by =
        limit.amplitudeGate.empty() ? "" : " (by the square of " + limit.amplitudeGate + ")";
    out.push_back({on[worstAt].line, "duty-cycle",
                   limit.gate + " is on " + number(percent) + " % of the " +
                       duration(limit.dutyWindowUs) + " from line " +
                       std::to_string(on[worstAt].line) + by + ", more than the " +
                       number(limit.dutyCyclePercent) + " % its hardware bears"});
}

// Walks the segments of all channels together and remembers the latest word of each, so that a
// needed gate may sit on a different channel from the limited one. Required names that the gate
// map does not define are dropped without a finding.
void checkRequired(const Context& c, const GateLimit& limit, const sequence::GateField& gate,
                   std::vector<Finding>& out) {
    std::vector<std::pair<std::string, sequence::GateField>> needed;
    for (const std::string& name : limit.required)
        if (sequence::GateField f = c.gates.field(name); f.defined())
            needed.emplace_back(name, f);
    if (needed.empty())
        return;
    // Indexed by the 1-based channel, hence one element more than there are channels.
    std::array<std::uint64_t, sequence::kChannels + 1> word{};
    std::set<std::pair<int, std::string>> reported;
    for (const PlayedSegment& s : c.played.segments) {
        // Stored before the skip below, so segments of other channels and those of no length still
        // update the state.
        word[static_cast<std::size_t>(s.channel)] = s.word;
        if (s.channel != gate.channel || s.counts == 0 || !gate.on(s.word))
            continue;
        for (const auto& [name, f] : needed) {
            if (f.on(word[static_cast<std::size_t>(f.channel)]))
                continue;
            const int line = c.line(s);
            // Loops play the same line many times; the set lets each pair of line and missing gate
            // through once.
            if (reported.insert({line, name}).second)
                out.push_back(
                    {line, "required-gate",
                     limit.gate + " at line " + std::to_string(line) + " is on without " + name});
        }
    }
}

// From the end of the last transmitter pulse to each rising edge of the receiver gate.
void checkDeadTime(const Context& c, std::vector<Finding>& out) {
    const double least = c.device().deadTimeUs;
    if (least <= 0)
        return;
    std::vector<OnTime> pulses; // in order of start
    for (const PlayedSegment& s : c.played.segments)
        if (c.transmitterOn(s))
            pulses.push_back({s.start, s.counts, 1, c.line(s)});
    std::set<std::pair<int, int>> reported;
    for (const PlayedAcquisition& a : c.played.acquisitions) {
        const auto after =
            std::upper_bound(pulses.begin(), pulses.end(), a.start,
                             [](std::uint64_t t, const OnTime& p) { return t < p.start; });
        if (after == pulses.begin())
            continue;
        const OnTime& pulse = *(after - 1);
        const std::uint64_t end = pulse.start + pulse.counts;
        // A pulse still on when the receiver opens gives a gap of 0; the unsigned difference would
        // wrap. At 40 counts per microsecond, a pulse ending at count 1400 and an opening at 1420
        // leave 0.5 us.
        const double gapUs = a.start >= end ? c.us(a.start - end) : 0;
        const int line = c.line(c.receiver.channel, a.line);
        // The gap is tested first, so only pairs that fail it enter the set.
        if (gapUs >= least || !reported.insert({line, pulse.line}).second)
            continue;
        out.push_back({line, "dead-time",
                       "the receiver opens at line " + std::to_string(line) + " " +
                           duration(gapUs) + " after the pulse at line " +
                           std::to_string(pulse.line) + " ends, less than the " + duration(least) +
                           " the receiver needs"});
    }
}

// A STANDBY sequence ends with a jump to itself; a SYNC that comes while an earlier line still
// plays cuts the sequence short.
void checkStandby(const Context& c, std::vector<Finding>& out) {
    // Keyed by the end of the SYNC pulse, because a line that was cut is recognised below by
    // ending at that very count.
    std::map<std::uint64_t, int> syncEnds[2]; // channel 2, 3: end of a SYNC pulse -> line
    for (const PlayedSegment& s : c.played.segments) {
        if (s.channel != 1)
            continue;
        if (((s.word >> kSyncLineChannel2) & 1U) != 0)
            syncEnds[0].emplace(s.start + s.counts, c.line(s));
        if (((s.word >> kSyncLineChannel3) & 1U) != 0)
            syncEnds[1].emplace(s.start + s.counts, c.line(s));
    }
    std::set<int> reported;
    for (int channel = 2; channel <= sequence::kChannels; ++channel) {
        const std::vector<Instruction> code =
            sequence::decodeListing(c.listings[static_cast<std::size_t>(channel - 1)]);
        // The first JUMP at or after the line decides: one that targets itself marks a standby
        // sequence, one that leads elsewhere does not, and neither does a listing that runs out
        // without a JUMP.
        auto isStandbyLine = [&](int line) {
            for (std::size_t i = static_cast<std::size_t>(line); i < code.size(); ++i)
                if (code[i].opcode == opcode::JUMP)
                    return code[i].operand == i;
            return false;
        };
        const auto& ends = syncEnds[channel - 2];
        for (const PlayedSegment& s : c.played.segments) {
            if (s.channel != channel ||
                (s.opcode != opcode::OUT && s.opcode != opcode::OUT_SHAPED) || s.line < 0 ||
                static_cast<std::size_t>(s.line) >= code.size())
                continue;
            const Instruction& in = code[static_cast<std::size_t>(s.line)];
            const auto sync = ends.find(s.start + s.counts);
            // Three things make a cut: the line played for less than its listing asks, it ended
            // exactly with a SYNC pulse, and it belongs to a standby sequence. The first test also
            // keeps the subtraction in the message from wrapping: 400 counts asked and 150 played
            // leave 250.
            if (s.counts >= in.operand + kOutBaseCounts || sync == ends.end() ||
                !isStandbyLine(s.line))
                continue;
            const int line = c.line(s);
            if (!reported.insert(line).second)
                continue;
            out.push_back({line, "standby-cut",
                           "the standby sequence of channel " + std::to_string(channel) +
                               " is cut short at line " + std::to_string(line) +
                               " by the SYNC at line " + std::to_string(sync->second) + ", " +
                               duration(c.us(in.operand + kOutBaseCounts - s.counts)) +
                               " before that line is done"});
        }
    }
}

} // namespace

// Dead time and standby do not depend on the gate limits, so they run once, around the loop.
// Limits for gates the map does not define are skipped. The list of on-times is built once per
// gate and serves both the on-time and the duty check.
void checkGates(const Context& c, std::vector<Finding>& out) {
    checkDeadTime(c, out);
    for (const GateLimit& limit : c.device().gates) {
        const sequence::GateField gate = c.gates.field(limit.gate);
        if (!gate.defined())
            continue;
        checkRequired(c, limit, gate, out);
        const std::vector<OnTime> on = onTimes(c, gate, c.gates.field(limit.amplitudeGate));
        checkLongestOn(c, limit, on, out);
        checkDutyCycle(c, limit, on, out);
    }
    checkStandby(c, out);
}

} // namespace znmr::sim::checks
