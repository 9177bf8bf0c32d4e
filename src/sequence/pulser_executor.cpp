/*
 * Plays the channels' listings into timed segments and hands them out by start time, the lower
 * channel first on a tie. next() and nextStart() go through prepare(), which finds the channels
 * that could still make an earlier segment and moves them on with progress(); advance() then
 * interprets lines and playTimed() queues what takes time. Each channel has its own clock. The
 * channels meet at READY, and SYNC pulses of channel 1 bring channels 2 and 3 back from
 * asynchronous sequences, so those two sometimes cannot go on until channel 1 has played further.
 */
#include "sequence/pulser_executor.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <utility>

#include "common/saturating.h"
#include "sequence/phase_memory.h"
#include "sequence/shape_memory.h"

namespace znmr::sequence {
namespace {

// The frontier of a channel that can make no more segments; saturatingAdd keeps it at the maximum
// when counts are added.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// Channel 1's lines that bring channels 2 and 3 back from their asynchronous sequences.
constexpr int kSyncLineChannel2 = 62;
constexpr int kSyncLineChannel3 = 63;
// Far more than a compiled program nests (two loop units and the scan loop); a deeper stack is
// a jump loop that keeps entering a loop.
constexpr std::size_t kMaxLoopDepth = 256;
// Bounds the shape table that SHAPE_SELECT grows to fit its operand, so that one line cannot ask
// for an enormous allocation.
constexpr std::uint64_t kMaxShapeOrders = 4096;

bool isLoop(std::uint8_t opcode) {
    return opcode == opcode::LOOP0 || opcode == opcode::LOOP1 || opcode == opcode::LOOP2;
}
bool isLoopEnd(std::uint8_t opcode) {
    return opcode == opcode::END_LOOP0 || opcode == opcode::END_LOOP1 ||
           opcode == opcode::END_LOOP2;
}

std::string lineText(int line) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(line) & 0xFFFU);
    return buf;
}

// What a channel stands at. READY is left through releaseReady(), receiver once idleAt holds an
// answer, and standby through a SYNC; ended is final. While a hold lasts, pc stays on the line
// that caused it.
enum class Hold { none, ready, receiver, standby, ended };

struct LoopFrame {
    std::uint8_t unit = 0; // 0, 1, 2
    int begin = 0;
    // Passes left, the running one included; loops-once mode does not count it down.
    std::uint64_t remaining = 0;
    std::size_t mark = 0; // loops-once mode: its LoopMark
};

struct ShapeTable {
    std::uint32_t steps = 0;
    std::uint32_t start = 0;
};

struct Channel {
    int number = 1;
    std::vector<Instruction> code;
    std::vector<bool> malformed;
    std::vector<int> loopEnd; // a LOOP line's matching END_LOOP line, -1 when none
    PhaseMemory phases;

    int pc = 0;
    std::uint64_t time = 0; // where the generator stands
    Hold hold = Hold::none;
    // Instructions read since time last passed. playTimed() and a standby hold set it back to 0,
    // and advance() ends the channel when it exceeds the limit, which catches loops and jumps that
    // take no time.
    std::uint64_t zeroSteps = 0;
    std::vector<LoopFrame> loops;
    std::uint64_t scans = 0;

    bool async = false;
    int returnLine = 0;
    // A SYNC that ended at or before this time does not concern the sequence.
    std::uint64_t asyncSince = 0;
    std::optional<std::size_t> repeat; // loops-once mode: the RepeatMark of the held sequence
    std::optional<std::size_t> wait;   // loops-once mode: the WaitMark of the wait at pc
    std::deque<std::uint64_t> syncs;   // ends of SYNC pulses to this channel, in time order

    std::optional<std::uint64_t> idleAt; // the receiver's answer for the wait at pc
    std::optional<std::uint64_t> end;
    std::deque<Segment> queue; // made, not yet handed out

    std::vector<ShapeTable> shapes;
    std::size_t selectedShape = 0;
    std::vector<std::uint32_t> shapeMemory;
    // Set to the table's start by SHAPE_TABLE and moved on by each SHAPE_DATA line, so data lines
    // continue from one another.
    std::size_t writeCursor = 0;
    std::uint32_t updateCount = 0;
};

// What one call of the channel's generator did.
enum class Advance { produced, changed, nothing, needChannel1 };
// What the generator does after a line that takes time: hand on what it made, or wait for
// channel 1 (the line is read again then, so it does not count as a step), or go on (nullopt).
std::optional<Advance> afterTimed(Channel& k, Advance a) {
    if (a == Advance::needChannel1) {
        --k.zeroSteps;
        return a;
    }
    if (a == Advance::produced) {
        return a;
    }
    return std::nullopt;
}

// What an attempt to move a channel on did.
enum class Progress { moved, blocked, stuck };

} // namespace

// Everything the run changes. Channels are numbered from 1 and at() maps them to the array. The
// methods look across channels, since what one may play can depend on where the others stand.
struct PulserExecutor::State {
    std::array<Channel, kChannels> ch;
    ExecutorOptions options;
    ReceiverIdle receiverIdle;
    std::vector<LoopMark> marks;
    std::vector<WaitMark> waitMarks;
    std::vector<RepeatMark> repeatMarks;
    std::vector<std::string> faults;

    Channel& at(int c) { return ch[static_cast<std::size_t>(c - 1)]; }

    // Ends this channel alone; the others play on. pc is left at the faulty line, which the
    // message names, and segments already queued are still handed out.
    void fault(Channel& k, const std::string& what) {
        faults.push_back("channel " + std::to_string(k.number) + ", line " + lineText(k.pc) + ": " +
                         what);
        k.hold = Hold::ended;
        k.end = k.time;
        closeRepeat(k);
    }

    // The held sequence's repeats end where the channel comes back, or where it ends.
    void closeRepeat(Channel& k, bool synced = false) {
        if (!k.repeat) {
            return;
        }
        repeatMarks[*k.repeat].until = k.time;
        repeatMarks[*k.repeat].synced = synced;
        k.repeat.reset();
    }

    // The first SYNC that still concerns the channel's asynchronous sequence. A SYNC that ends
    // before the sequence was entered brought nothing back.
    std::optional<std::uint64_t> pendingSync(Channel& k) {
        // A channel outside a sequence drops only the SYNCs up to its own time. Channel 1 may be
        // ahead: with channel 2 at 100, a SYNC ending at 500 must be kept, because channel 2 may
        // enter a sequence at 200 that this SYNC ends.
        const std::uint64_t stale = k.async ? k.asyncSince : k.time;
        while (!k.syncs.empty() && k.syncs.front() <= stale) {
            k.syncs.pop_front();
        }
        if (!k.async || k.syncs.empty()) {
            return std::nullopt;
        }
        return k.syncs.front();
    }

    // Can never play again: ended, or holding where nothing will release it.
    bool finished(int c) {
        Channel& k = at(c);
        if (k.hold == Hold::ended) {
            return true;
        }
        if (k.hold != Hold::standby) {
            return false;
        }
        // Only an asynchronous sequence can be called back, so channel 1, or a channel that jumps
        // to itself outside a sequence, holds for good.
        if (c == 1 || !k.async) {
            return true;
        }
        // A held sequence is over once no SYNC is pending and channel 1 can send no more. The
        // recursion goes one level deep, as the call for channel 1 returns before this line.
        return !pendingSync(k) && finished(1);
    }

    // The earliest start of any segment the channel's generator can still make.
    std::uint64_t frontier(int c) {
        Channel& k = at(c);
        if (finished(c)) {
            return kNever;
        }
        if (k.hold == Hold::ready) {
            // Released no earlier than the last of the others that take part gets there.
            std::uint64_t release = k.time;
            for (int d = 1; d <= kChannels; ++d) {
                const Channel& o = at(d);
                if (d != c && o.hold != Hold::ready && !o.async && !finished(d)) {
                    release = std::max(release, o.time);
                }
            }
            return release;
        }
        if (k.hold != Hold::standby) {
            return k.time;
        }
        if (auto sync = pendingSync(k)) {
            return std::max(k.time, *sync);
        }
        // The next SYNC can come at the earliest from a pulse starting at channel 1's frontier,
        // and an OUT lasts at least kOutBaseCounts, so the channel cannot be back before that
        // pulse ends.
        return std::max(k.time, saturatingAdd(frontier(1), kOutBaseCounts));
    }

    // Whether a segment [s, e) of channel c plays in full (an empty inner value) or is ended by
    // a SYNC at the inner value; nullopt while channel 1 has not gone far enough to tell.
    std::optional<std::optional<std::uint64_t>> syncCut(int c, std::uint64_t e) {
        Channel& k = at(c);
        if (c == 1 || !k.async) {
            return std::optional<std::uint64_t>{};
        }
        // Take a segment that would end at 200. A SYNC ending at 150 cuts it there, but one ending
        // at exactly 200 does not, as the segment is then already complete.
        if (auto sync = pendingSync(k)) {
            return *sync < e ? sync : std::optional<std::uint64_t>{};
        }
        // With no SYNC pending, the segment is certain to play in full only when the earliest
        // pulse channel 1 can still make would end at or after e.
        if (finished(1) || saturatingAdd(frontier(1), kOutBaseCounts) >= e) {
            return std::optional<std::uint64_t>{};
        }
        return std::nullopt;
    }

    // Takes the channel to the line after its ASYNC. The time is set before closeRepeat(), which
    // records it as the end of the repeats. The SYNC that was used is removed so that it cannot
    // end a later sequence as well.
    void leaveAsync(Channel& k, std::uint64_t when) {
        k.async = false;
        k.pc = k.returnLine;
        k.time = std::max(k.time, when);
        closeRepeat(k, true);
        k.hold = Hold::none;
        k.idleAt.reset();
        if (!k.syncs.empty()) {
            k.syncs.pop_front();
        }
    }

    Advance playTimed(Channel& k, const Instruction& in, std::uint64_t counts);
    Advance advance(int c);
    void releaseReady();
    Progress progress(int c);
    PulserExecutor::Step prepare(int& which);
};

// Makes one segment from the line at pc. Whether a SYNC cuts it is settled before anything else
// changes, so on needChannel1 the channel is as it was and the same line can be read again later.
Advance PulserExecutor::State::playTimed(Channel& k, const Instruction& in, std::uint64_t counts) {
    const std::uint64_t s = k.time;
    const std::uint64_t e = saturatingAdd(s, counts);
    const auto cut = syncCut(k.number, e);
    if (!cut) {
        return Advance::needChannel1;
    }
    // A SYNC that ended exactly where the previous segment did left that segment whole. It takes
    // effect here, before this line plays at all.
    if (*cut && **cut <= s) {
        leaveAsync(k, **cut);
        return Advance::changed;
    }
    const bool isOut = in.opcode == opcode::OUT || in.opcode == opcode::OUT_SHAPED;
    Segment seg;
    seg.channel = k.number;
    seg.start = s;
    // A segment starting at 100 and cut at 150 keeps 50 counts, whatever its line asked for.
    seg.counts = *cut ? **cut - s : counts;
    seg.word = in.word;
    seg.line = k.pc;
    seg.opcode = in.opcode;
    seg.scan = k.scans;
    // A pulse that takes a list never steps it, so what it plays is what the list held before.
    seg.listPhaseDegrees = k.phases.listPhase(in.word);
    seg.acqPhase = k.phases.acqPhase();
    if (in.opcode == opcode::OUT_SHAPED) {
        // A shape order without a table gives no steps, and addresses past the written part of the
        // memory read as 0.
        const ShapeTable table =
            k.selectedShape < k.shapes.size() ? k.shapes[k.selectedShape] : ShapeTable{};
        seg.shape.reserve(table.steps);
        for (std::uint32_t i = 0; i < table.steps; ++i) {
            const std::size_t address = std::size_t{table.start} + i;
            seg.shape.push_back(
                shapePoint(address < k.shapeMemory.size() ? k.shapeMemory[address] : 0));
        }
        seg.updateCount = k.updateCount;
    }
    // The strobes act even when the pulse is cut short. Waits also come through here but carry no
    // strobes, hence the test.
    if (isOut) {
        k.phases.apply(in.word);
    }
    const std::uint64_t segEnd = s + seg.counts;
    // The SYNC is noted whether or not the other channel is in a sequence; pendingSync() drops it
    // later if it proves stale. Channel 1's clock never runs back, which keeps each queue in time
    // order.
    if (k.number == 1 && isOut) {
        if (((in.word >> kSyncLineChannel2) & 1U) != 0) {
            at(2).syncs.push_back(segEnd);
        }
        if (((in.word >> kSyncLineChannel3) & 1U) != 0) {
            at(3).syncs.push_back(segEnd);
        }
    }
    k.queue.push_back(std::move(seg));
    k.zeroSteps = 0;
    k.hold = Hold::none;
    k.idleAt.reset();
    // After a cut the channel goes on from its return line at the time of the SYNC, so neither e
    // nor the next line applies.
    if (*cut) {
        leaveAsync(k, **cut);
    } else {
        k.time = e;
        ++k.pc;
    }
    return Advance::produced;
}

// Runs the channel's lines until it has made one segment or has come to a hold.
Advance PulserExecutor::State::advance(int c) {
    Channel& k = at(c);
    bool changed = false;
    for (;;) {
        switch (k.hold) {
        case Hold::ended:
        case Hold::ready:
            return changed ? Advance::changed : Advance::nothing;
        case Hold::standby:
            if (auto sync = pendingSync(k)) {
                leaveAsync(k, *sync);
                changed = true;
                continue;
            }
            // Without a pending SYNC a held sequence can go on only if channel 1 plays further;
            // where that cannot help, the hold is reported as it stands.
            if (c == 1 || !k.async || finished(1)) {
                return changed ? Advance::changed : Advance::nothing;
            }
            return changed ? Advance::changed : Advance::needChannel1;
        case Hold::receiver:
            // progress() fills idleAt before it calls advance(). Without an answer there is
            // nothing to run.
            if (!k.idleAt) {
                return changed ? Advance::changed : Advance::nothing;
            }
            break;
        case Hold::none:
            break;
        }
        if (k.pc < 0 || static_cast<std::size_t>(k.pc) >= k.code.size()) {
            fault(k, "the channel ran past the end of its listing");
            return Advance::changed;
        }
        if (++k.zeroSteps > options.maxZeroTimeSteps) {
            fault(k, "stuck: " + std::to_string(options.maxZeroTimeSteps) +
                         " instructions without time passing");
            return Advance::changed;
        }
        const auto pc = static_cast<std::size_t>(k.pc);
        // Tested before the opcode, because decodeListing() puts END_PPG in place of a malformed
        // line and the channel would otherwise end without a fault.
        if (k.malformed[pc]) {
            fault(k, "not an instruction line");
            return Advance::changed;
        }
        const Instruction& in = k.code[pc];
        changed = true;
        switch (in.opcode) {
        case opcode::END_PPG:
            k.hold = Hold::ended;
            k.end = k.time;
            closeRepeat(k);
            return Advance::changed;
        case opcode::LOOP0:
        case opcode::LOOP1:
        case opcode::LOOP2: {
            const auto unit = static_cast<std::uint8_t>(in.opcode - opcode::LOOP0);
            if (k.loops.size() >= kMaxLoopDepth) {
                fault(k, "loops nested deeper than " + std::to_string(kMaxLoopDepth));
                return Advance::changed;
            }
            // The body is played once whatever the count, even for 0, and the mark keeps the count
            // from the listing. Its end time and end line are provisional until the END_LOOP line
            // is reached.
            if (options.loopsOnce) {
                LoopMark mark;
                mark.channel = c;
                mark.beginLine = k.pc;
                mark.endLine = k.loopEnd[pc];
                mark.count = in.operand;
                mark.start = k.time;
                mark.end = k.time;
                mark.depth = static_cast<int>(k.loops.size());
                mark.unit = unit;
                k.loops.push_back({unit, k.pc, 1, marks.size()});
                marks.push_back(mark);
                ++k.pc;
            } else if (in.operand == 0) {
                // No pass at all: straight past the loop's end.
                if (k.loopEnd[pc] < 0) {
                    fault(k, "a loop without its end");
                    return Advance::changed;
                }
                k.pc = k.loopEnd[pc] + 1;
            } else {
                k.loops.push_back({unit, k.pc, in.operand, 0});
                ++k.pc;
            }
            break;
        }
        case opcode::END_LOOP0:
        case opcode::END_LOOP1:
        case opcode::END_LOOP2: {
            const auto unit = static_cast<std::uint8_t>(in.opcode - opcode::END_LOOP0);
            const auto open = std::find_if(k.loops.rbegin(), k.loops.rend(),
                                           [unit](const LoopFrame& f) { return f.unit == unit; });
            if (open == k.loops.rend()) {
                fault(k, "END_LOOP" + std::to_string(unit) + " without an open loop");
                return Advance::changed;
            }
            // Loops must close innermost first: LOOP0, LOOP1, END_LOOP0 stops here, because unit 1
            // is still open inside unit 0.
            if (open != k.loops.rbegin()) {
                fault(k,
                      "END_LOOP" + std::to_string(unit) + " closes a loop that encloses another");
                return Advance::changed;
            }
            LoopFrame& frame = k.loops.back();
            // Each finished pass of a unit 0 loop counts as a scan, so segments made after this
            // line carry the higher number.
            if (unit == 0) {
                ++k.scans;
            }
            if (options.loopsOnce) {
                marks[frame.mark].end = k.time;
                marks[frame.mark].endLine = k.pc;
                marks[frame.mark].closed = true;
                k.loops.pop_back();
                ++k.pc;
            } else if (--frame.remaining > 0) {
                // Back to the first line of the body, not to the LOOP line, which would open a
                // second frame. A count of 3 goes back at 2 and 1 left and falls through at 0,
                // which makes three passes.
                k.pc = frame.begin + 1;
            } else {
                k.loops.pop_back();
                ++k.pc;
            }
            break;
        }
        case opcode::SHAPE_SELECT:
            if (in.operand >= kMaxShapeOrders) {
                fault(k, "shape order " + std::to_string(in.operand) + " out of range");
                return Advance::changed;
            }
            k.selectedShape = static_cast<std::size_t>(in.operand);
            if (k.shapes.size() <= k.selectedShape) {
                k.shapes.resize(k.selectedShape + 1);
            }
            ++k.pc;
            break;
        case opcode::SHAPE_TABLE: {
            // A table line with no SHAPE_SELECT before it fills entry 0.
            if (k.shapes.empty()) {
                k.shapes.resize(1);
            }
            ShapeTable& table = k.shapes[std::min(k.selectedShape, k.shapes.size() - 1)];
            // The step count lies in bits 16 to 31 and the start address in bits 0 to 15: the word
            // 0x00080010 means 8 steps from address 16.
            table.steps = static_cast<std::uint32_t>((in.word >> 16) & 0xFFFF);
            table.start = static_cast<std::uint32_t>(in.word & 0xFFFF);
            k.writeCursor = table.start;
            ++k.pc;
            break;
        }
        case opcode::SHAPE_DATA: {
            // The limit is checked for the whole line before anything is written. Below it the
            // memory grows only as far as the data reaches.
            if (k.writeCursor + kPointsPerDataLine > options.shapeMemoryPoints) {
                fault(k, "shape data beyond the shape memory");
                return Advance::changed;
            }
            if (k.shapeMemory.size() < k.writeCursor + kPointsPerDataLine) {
                k.shapeMemory.resize(k.writeCursor + kPointsPerDataLine);
            }
            for (const std::uint32_t point : dataPoints(in)) {
                k.shapeMemory[k.writeCursor++] = point;
            }
            ++k.pc;
            break;
        }
        case opcode::SHAPE_UPDATE:
            k.updateCount = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(in.operand, std::numeric_limits<std::uint32_t>::max()));
            ++k.pc;
            break;
        case opcode::OUT:
        case opcode::OUT_SHAPED: {
            // An operand of 0 still lasts kOutBaseCounts. If a SYNC took the channel out of its
            // sequence before the pulse began, nothing was produced and the loop goes on at the
            // return line.
            if (const auto done = afterTimed(k, playTimed(k, in, in.operand + kOutBaseCounts))) {
                return *done;
            }
            break;
        }
        case opcode::WAIT_HIGH:
        case opcode::WAIT_LOW: {
            // Only a low wait on the receiver's busy line can take time, and only when a callback
            // is there to ask; loops-once mode needs askReceiverOnce as well. Other waits are
            // passed at once, with just a mark in loops-once mode.
            const bool receiverWait = in.opcode == opcode::WAIT_LOW &&
                                      (in.operand & waitFlag::RECEIVER_BUSY) != 0 && receiverIdle &&
                                      (!options.loopsOnce || options.askReceiverOnce);
            // The line is read again after the receiver has answered, with the hold still set, so
            // the test keeps a visit to one mark.
            if (options.loopsOnce && k.hold != Hold::receiver) {
                k.wait = waitMarks.size();
                waitMarks.push_back({c, k.pc, in.opcode, in.operand, k.time, 0});
            }
            if (!receiverWait) {
                ++k.pc;
                break;
            }
            // On the first reading the channel only parks here, and progress() asks the receiver
            // on its next turn. The step is taken back because the second reading counts it again.
            if (k.hold != Hold::receiver) {
                k.hold = Hold::receiver;
                k.idleAt.reset();
                --k.zeroSteps;
                return Advance::changed;
            }
            // An answer that lies in the past counts as now. With the channel at 300, an answer of
            // 500 makes a wait of 200 counts, and an answer of 250 makes none.
            const std::uint64_t idle = std::max(*k.idleAt, k.time);
            if (k.wait) {
                waitMarks[*k.wait].counts = idle - k.time;
                k.wait.reset();
            }
            // A receiver that is already idle leaves no segment, so no segment of zero length is
            // queued.
            if (idle == k.time) {
                k.hold = Hold::none;
                k.idleAt.reset();
                ++k.pc;
                break;
            }
            if (const auto done = afterTimed(k, playTimed(k, in, idle - k.time))) {
                return *done;
            }
            break;
        }
        case opcode::ASYNC:
            if (in.operand >= k.code.size()) {
                fault(k, "ASYNC to line " + std::to_string(in.operand) + " beyond the listing");
                return Advance::changed;
            }
            // There is one return line per channel, so another ASYNC before the SYNC replaces it,
            // together with the time from which SYNCs count.
            k.async = true;
            k.returnLine = k.pc + 1;
            k.asyncSince = k.time;
            k.pc = static_cast<int>(in.operand);
            break;
        case opcode::JUMP:
            if (in.operand >= k.code.size()) {
                fault(k, "JUMP to line " + std::to_string(in.operand) + " beyond the listing");
                return Advance::changed;
            }
            // A jump to itself, and in loops-once mode a sequence's jump back, holds the channel
            // until a SYNC: no instruction runs meanwhile.
            if (static_cast<int>(in.operand) == k.pc ||
                (options.loopsOnce && k.async && static_cast<int>(in.operand) < k.pc)) {
                // Only the first hold of a sequence opens a repeat mark; closeRepeat() completes
                // it when the channel comes back or ends.
                if (options.loopsOnce && k.async && !k.repeat) {
                    k.repeat = repeatMarks.size();
                    repeatMarks.push_back({c, k.pc, k.asyncSince, k.time, k.time, false});
                }
                k.hold = Hold::standby;
                k.zeroSteps = 0;
            } else {
                k.pc = static_cast<int>(in.operand);
            }
            break;
        case opcode::READY:
            // pc stays on the READY line; releaseReady() steps past it once the others have
            // arrived.
            k.hold = Hold::ready;
            return Advance::changed;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02X", in.opcode);
            fault(k, std::string("unknown opcode ") + buf);
            return Advance::changed;
        }
        }
    }
}

// READY lets its channels go on together once every channel that takes part has arrived: all but
// the finished ones and those busy in an asynchronous sequence. A channel that ended, or went
// into its sequence, while the others waited counts as arriving then, so that no one is released
// into a past that has already been played.
void PulserExecutor::State::releaseReady() {
    // If two channels arrive at 100 and 250, both go on from 250. One channel that still runs
    // outside a sequence is enough to put the release off, which is why nothing is changed until
    // all have been looked at.
    std::uint64_t latest = 0;
    bool anyArrived = false;
    for (int c = 1; c <= kChannels; ++c) {
        Channel& k = at(c);
        if (finished(c)) {
            latest = std::max(latest, k.time);
        } else if (k.hold == Hold::ready) {
            anyArrived = true;
            latest = std::max(latest, k.time);
        } else if (k.async) {
            latest = std::max(latest, k.asyncSince);
        } else {
            return;
        }
    }
    if (!anyArrived) {
        return;
    }
    for (Channel& k : ch) {
        if (k.hold == Hold::ready) {
            k.hold = Hold::none;
            k.time = latest;
            ++k.pc;
        }
    }
}

// Lets one channel take a turn, asking the receiver first if the channel is parked at a wait. The
// answer is stored, so it is not asked for again if the line has to be read once more. A channel
// that depends on channel 1 moves that one instead; this recursion ends there, because channel 1
// never needs itself.
Progress PulserExecutor::State::progress(int c) {
    Channel& k = at(c);
    if (k.hold == Hold::receiver && !k.idleAt) {
        const auto idle = receiverIdle(k.time);
        if (!idle) {
            return Progress::blocked;
        }
        k.idleAt = idle;
    }
    switch (advance(c)) {
    case Advance::produced:
    case Advance::changed:
        return Progress::moved;
    case Advance::needChannel1:
        return progress(1);
    case Advance::nothing:
        break;
    }
    return Progress::stuck;
}

// A queued segment may go out only when no channel with an empty queue can still make one that
// comes before it. With channel 2's segment starting at 100 and channel 3's frontier at 80,
// channel 3 has to move first. Each round moves at most one of them and then looks at everything
// afresh, since a move can shift the others' frontiers or complete a READY.
PulserExecutor::Step PulserExecutor::State::prepare(int& which) {
    for (;;) {
        releaseReady();
        int best = 0;
        std::uint64_t bestStart = kNever;
        for (int c = 1; c <= kChannels; ++c) {
            const auto& q = at(c).queue;
            if (!q.empty() && (best == 0 || q.front().start < bestStart)) {
                best = c;
                bestStart = q.front().start;
            }
        }
        // Channels that might still make a segment that comes first, earliest first.
        std::array<std::pair<std::uint64_t, int>, kChannels> blocking{};
        std::size_t n = 0;
        for (int c = 1; c <= kChannels; ++c) {
            if (!at(c).queue.empty() || finished(c)) {
                continue;
            }
            const std::uint64_t key = frontier(c);
            // On equal times the lower channel goes first, so a channel numbered above the best
            // one does not hold it back.
            if (best == 0 || key < bestStart || (key == bestStart && c < best)) {
                blocking[n++] = {key, c};
            }
        }
        if (n == 0) {
            which = best;
            return best == 0 ? Step::ended : Step::segment;
        }
        // Three at most: an insertion sort (std::sort here trips GCC 12's bounds warning at -O3).
        for (std::size_t i = 1; i < n; ++i) {
            // Pairs compare by time and then by channel number, which gives the same order as the
            // segments have.
            for (std::size_t j = i; j > 0 && blocking[j] < blocking[j - 1]; --j) {
                std::swap(blocking[j], blocking[j - 1]);
            }
        }
        bool moved = false;
        for (std::size_t i = 0; i < n && !moved; ++i) {
            switch (progress(blocking[i].second)) {
            case Progress::moved:
                moved = true;
                break;
            // The receiver has no answer yet. Queues and holds stay as they are, so a later call
            // takes up the same wait.
            case Progress::blocked:
                return Step::blocked;
            case Progress::stuck:
                break;
            }
        }
        // Each fault ends its channel, so the next round finds them finished and either hands out
        // the queued segments or reports the end.
        if (!moved) {
            // Nothing can release the channels that hold: take them as stuck.
            for (std::size_t i = 0; i < n; ++i) {
                Channel& k = at(blocking[i].second);
                if (k.hold != Hold::ended) {
                    fault(k, "holds with nothing left to release it");
                }
            }
        }
    }
}

namespace {

// For each LOOP line, its END_LOOP of the same unit; -1 when there is none.
std::vector<int> matchLoops(const std::vector<Instruction>& code) {
    std::vector<int> match(code.size(), -1);
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (!isLoop(code[i].opcode)) {
            continue;
        }
        const auto unit = code[i].opcode - opcode::LOOP0;
        int depth = 0;
        for (std::size_t j = i + 1; j < code.size(); ++j) {
            if (code[j].opcode == code[i].opcode) {
                ++depth;
            } else if (isLoopEnd(code[j].opcode) && code[j].opcode - opcode::END_LOOP0 == unit) {
                if (depth == 0) {
                    match[i] = static_cast<int>(j);
                    break;
                }
                --depth;
            }
        }
    }
    return match;
}

} // namespace

PulserExecutor::PulserExecutor(const std::array<std::vector<std::string>, kChannels>& listings,
                               GateMap gates, ExecutorOptions options, ReceiverIdle receiverIdle)
    : state_(std::make_shared<State>()) {
    state_->options = options;
    state_->receiverIdle = std::move(receiverIdle);
    for (int c = 1; c <= kChannels; ++c) {
        Channel& k = state_->at(c);
        const auto& lines = listings[static_cast<std::size_t>(c - 1)];
        k.number = c;
        k.code = decodeListing(lines);
        k.malformed.resize(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto in = decodeInstruction(lines[i]);
            // The lines are decoded a second time because decodeListing() has already replaced
            // damaged ones by END_PPG, where they look like real ends. A line with the wrong
            // address counts as damaged too.
            k.malformed[i] = !in || in->address != static_cast<int>(i);
        }
        k.loopEnd = matchLoops(k.code);
        // Without a gate map the phase memory has no defined gates, so its lists stay empty and
        // segments carry no phases from them.
        k.phases = gates.empty() ? PhaseMemory{}
                                 : PhaseMemory(gates.phaseMachine(c), options.phaseListEntries);
    }
}

// `out` is written only when the step is a segment.
PulserExecutor::Step PulserExecutor::next(Segment& out) {
    int which = 0;
    const Step step = state_->prepare(which);
    if (step == Step::segment) {
        auto& q = state_->at(which).queue;
        out = std::move(q.front());
        q.pop_front();
    }
    return step;
}

// Looks at the next segment without taking it, though finding it may run channels on and ask the
// receiver. An empty result means either ended or blocked.
std::optional<std::uint64_t> PulserExecutor::nextStart() {
    int which = 0;
    if (state_->prepare(which) != Step::segment) {
        return std::nullopt;
    }
    return state_->at(which).queue.front().start;
}

// Replaces a line in a running program but never extends the listing. The change shows when the
// channel next reads that line: segments already queued keep the old values, and an open loop
// keeps the count it was entered with.
void PulserExecutor::replaceLine(int channel, const std::string& line) {
    if (channel < 1 || channel > kChannels) {
        return;
    }
    const std::optional<Instruction> in = decodeInstruction(line);
    Channel& k = state_->at(channel);
    if (!in || in->address < 0 || static_cast<std::size_t>(in->address) >= k.code.size()) {
        return;
    }
    const auto at = static_cast<std::size_t>(in->address);
    // A loop line may appear, vanish or change its unit, and any of these can shift the partners
    // of other loops, so all are matched again.
    const bool loopsChange = isLoop(k.code[at].opcode) || isLoopEnd(k.code[at].opcode) ||
                             isLoop(in->opcode) || isLoopEnd(in->opcode);
    k.code[at] = *in;
    k.malformed[at] = false;
    if (loopsChange) {
        k.loopEnd = matchLoops(k.code);
    }
}

// Set only by END_PPG or a fault. A channel that holds for good without either has no end here,
// even though it plays nothing more.
std::optional<std::uint64_t> PulserExecutor::endOf(int channel) const {
    if (channel < 1 || channel > kChannels) {
        return std::nullopt;
    }
    return state_->at(channel).end;
}

const std::vector<LoopMark>& PulserExecutor::loops() const {
    return state_->marks;
}

const std::vector<WaitMark>& PulserExecutor::waits() const {
    return state_->waitMarks;
}

const std::vector<RepeatMark>& PulserExecutor::repeats() const {
    return state_->repeatMarks;
}

const std::vector<std::string>& PulserExecutor::faults() const {
    return state_->faults;
}

} // namespace znmr::sequence
