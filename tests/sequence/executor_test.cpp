// The simulated pulser playing compiled programs and hand-made listings: timing, loops, READY,
// phase lists, shapes, asynchronous sequences, receiver waits, loops-once mode and faults.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

#include "compiler/instruction_line.h"
#include "ppg_fixture.h"
#include "sequence/phase_memory.h"
#include "sequence/pulser_executor.h"

namespace znmr::sequence {
namespace {

using Listings = std::array<std::vector<std::string>, kChannels>;
using test::lines;

// The example programs run at 160 counts a microsecond, so their 800 count T90 lasts 5 µs. The
// hand-made listings further down work in bare counts.
constexpr std::uint64_t kInitPulse = 160; // the inserted 1 us pointer reset at CLK 160
constexpr std::uint64_t kToggle = 160;    // RELAX's 1 us toggle pulse
// Follows the last scan. An OUT lasts its operand plus 4 counts, so 100004 belongs to an operand
// of 100000.
constexpr std::uint64_t kFinalOut = 100004;

struct Played {
    std::vector<Segment> segments;
    std::vector<std::string> faults;
    // Indexed from 0 for channel 1. An entry stays empty when its channel never reaches an end, as
    // one held in standby does.
    std::array<std::optional<std::uint64_t>, kChannels> end;
};

// Drains the executor before reading faults and ends, so both describe the finished run. With the
// default empty `idle`, a receiver wait passes without adding a segment.
Played playAll(const Listings& listings, const GateMap& gates, ExecutorOptions options = {},
               ReceiverIdle idle = {}) {
    PulserExecutor ex(listings, gates, options, std::move(idle));
    Played run;
    Segment seg;
    PulserExecutor::Step step;
    while ((step = ex.next(seg)) == PulserExecutor::Step::segment)
        run.segments.push_back(seg);
    // The loop also stops on `blocked`, so an `idle` that answers nothing fails here instead of
    // spinning for good.
    EXPECT_EQ(step, PulserExecutor::Step::ended);
    run.faults = ex.faults();
    for (int c = 1; c <= kChannels; ++c)
        run.end[static_cast<std::size_t>(c - 1)] = ex.endOf(c);
    return run;
}

// Copies one channel's segments in played order, so an index into the result is the position
// within that channel.
std::vector<Segment> ofChannel(const std::vector<Segment>& all, int channel) {
    std::vector<Segment> out;
    for (const auto& s : all)
        if (s.channel == channel)
            out.push_back(s);
    return out;
}

// The order is strict: starts rise, and equal starts go by channel number. Two segments of one
// channel with the same start fail as well. The ASSERT leaves only this helper, and the calling
// test runs on.
void expectTimeOrdered(const std::vector<Segment>& segs) {
    for (std::size_t i = 1; i < segs.size(); ++i) {
        const auto& a = segs[i - 1];
        const auto& b = segs[i];
        ASSERT_TRUE(a.start < b.start || (a.start == b.start && a.channel < b.channel))
            << "segment " << i;
    }
}

// A listing from (opcode, operand, word) rows, addresses counted from 0.
std::vector<std::string>
listing(const std::vector<std::tuple<const char*, std::uint64_t, std::uint64_t>>& rows) {
    std::vector<std::string> out;
    // The address written into a line is the number of rows already there, which is what JUMP and
    // ASYNC targets count in. Opcodes are hex text: "A1" becomes 0xA1.
    for (const auto& [opcode, operand, word] : rows)
        out.push_back(instructionLine(static_cast<int>(out.size()),
                                      static_cast<std::uint8_t>(std::stoul(opcode, nullptr, 16)),
                                      operand, word));
    return out;
}
// Opcode 00 at address 0 ends a channel at time 0 without a segment. It fills channels a test does
// not use, since an empty listing would raise a fault.
const std::vector<std::string> endOnly = {"000 = 00 0000000000 00000000 00000000"};

// Turns program text or a shipped example into the listings and gate map that `playAll` takes.
class PulserExecutorTest : public test::PpgFixture {
protected:
    struct Compiled {
        Listings listings;
        GateMap gates;
    };

    // A failed compile is reported with its diagnostics but does not stop the test, so later
    // expectations may fail in its wake.
    static Compiled take(const TnmrPPG& ppg) {
        EXPECT_TRUE(ppg.compiled) << diagnostics(ppg);
        Compiled out{{}, GateMap(ppg.gates)};
        // Bounded by both sizes: a channel the compiler gave no listing keeps an empty one.
        for (std::size_t c = 0; c < kChannels && c < ppg.compiledPPG.size(); ++c)
            out.listings[c] = ppg.compiledPPG[c];
        return out;
    }

    static Compiled example(const std::string& name) {
        const std::string file = std::string(ZNMR_SOURCE_DIR) + "/examples/" + name;
        TnmrPPG ppg(3, file);
        EXPECT_EQ(ppg.loadFromFile(file), 0);
        ppg.compile();
        return take(ppg);
    }

    // A program of its own, with the example spectrometer's gates as gates.ini.
    Compiled program(const std::string& text) {
        std::ifstream in(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates");
        std::stringstream gates;
        gates << in.rdbuf();
        // The program names gates.ini in its `uses` line, so the file has to be in place before
        // `compile` runs.
        dir.write("gates.ini", gates.str());
        return take(*compile(text));
    }
};

// Rebuilds the expected time of every segment from a table for one scan, so a drift of a single
// count in any scan shows up.
TEST_F(PulserExecutorTest, SinglePulsePlaysEveryScanWithExactTimes) {
    const auto prog = example("single-pulse.ppg");
    const Played run = playAll(prog.listings, prog.gates);
    EXPECT_TRUE(run.faults.empty());
    expectTimeOrdered(run.segments);

    // One scan: T90, DEAD, RX, PD, toggle, each at its offset in the scan.
    struct Part {
        int line;
        std::uint64_t offset, counts;
    };
    // Each offset is the sum of the counts before it: 800 + 3200 = 4000, then 4160, then
    // 320004160. The last 160 closes the scan at 320004320, which is `scanLength`.
    const std::vector<Part> scanParts = {
        {3, 0, 800}, {4, 800, 3200}, {5, 4000, 160}, {6, 4160, 320000000}, {7, 320004160, 160}};
    constexpr std::uint64_t scanLength = 320004320;
    constexpr std::uint64_t na = 8;
    for (int c = 1; c <= kChannels; ++c) {
        SCOPED_TRACE(c);
        const auto segs = ofChannel(run.segments, c);
        // The init pulse, 8 scans of 5 parts and the final OUT make 42. The receiver wait at the
        // end of a scan adds none here, as no `idle` is given.
        ASSERT_EQ(segs.size(), 1 + na * scanParts.size() + 1);
        EXPECT_EQ(segs[0].line, 1);
        EXPECT_EQ(segs[0].counts, kInitPulse);
        for (std::uint64_t scan = 0; scan < na; ++scan) {
            for (std::size_t p = 0; p < scanParts.size(); ++p) {
                // Skips the init pulse, then whole scans: part 3 of scan 2 is segment 1 + 2 * 5 +
                // 3 = 14.
                const Segment& s = segs[1 + scan * scanParts.size() + p];
                SCOPED_TRACE(testing::Message() << "scan " << scan << " line " << s.line);
                EXPECT_EQ(s.line, scanParts[p].line);
                EXPECT_EQ(s.start, kInitPulse + scan * scanLength + scanParts[p].offset);
                EXPECT_EQ(s.counts, scanParts[p].counts);
                EXPECT_EQ(s.scan, scan);
                EXPECT_EQ(s.opcode, opcode::OUT);
            }
        }
        // The final OUT comes after the scan loop has closed, when the scan number has reached NA
        // itself, one past the last scan.
        EXPECT_EQ(segs.back().scan, na);
        EXPECT_EQ(segs.back().counts, kFinalOut);
        EXPECT_EQ(run.end[static_cast<std::size_t>(c - 1)],
                  kInitPulse + na * scanLength + kFinalOut);
    }
    // The pulse carries TX on channel 1 only.
    EXPECT_EQ(ofChannel(run.segments, 1)[1].word & 1U, 1U);
    EXPECT_EQ(ofChannel(run.segments, 2)[1].word, 0U);
}

// The receiver answers 1000 counts after the time it is asked about, so each scan grows by exactly
// that much on all three channels.
TEST_F(PulserExecutorTest, ReceiverWaitOfEveryScanLastsUntilTheReceiverIsIdle) {
    const auto prog = example("single-pulse.ppg");
    std::vector<std::uint64_t> asked;
    const Played run = playAll(prog.listings, prog.gates, {}, [&asked](std::uint64_t since) {
        asked.push_back(since);
        return std::optional<std::uint64_t>{since + 1000};
    });
    EXPECT_TRUE(run.faults.empty());
    expectTimeOrdered(run.segments);
    // The wait is part of the scan, so its 1000 counts push back the start of each later scan too.
    constexpr std::uint64_t scanLength = 320004320 + 1000;
    // Each channel has its own wait line and asks for itself, 3 questions a scan. The three of one
    // scan come together, before the next scan's, which is what the index below relies on.
    ASSERT_EQ(asked.size(), 3U * 8);
    for (std::uint64_t scan = 0; scan < 8; ++scan)
        for (std::size_t c = 0; c < kChannels; ++c)
            EXPECT_EQ(asked[scan * kChannels + c], kInitPulse + scan * scanLength + 320004320);
    std::size_t waits = 0;
    for (const auto& s : ofChannel(run.segments, 1)) {
        if (s.opcode == opcode::WAIT_LOW) {
            EXPECT_EQ(s.counts, 1000U);
            EXPECT_EQ(s.line, 8);
            ++waits;
        }
    }
    EXPECT_EQ(waits, 8U);
    EXPECT_EQ(run.end[0], kInitPulse + 8 * scanLength + kFinalOut);
}

// At 160 counts a microsecond the 2 µs pulse is 320, the 3 µs delay 480 and the 1 ms PD 160000.
// One scan is 3 * 800 + 160000 + 160 = 162560 counts.
TEST_F(PulserExecutorTest, NestedLoopRepeatsInsideEveryScan) {
    const auto prog =
        program(lines({"uses = gates.ini;", "AUX PD = 1m;", "AUX NA = 2;", "start", "init",
                       "loop(1; 3)", "pulse(2u; TX)", "delay(3u)", "endlp(1)", "relax"}));
    const Played run = playAll(prog.listings, prog.gates);
    EXPECT_TRUE(run.faults.empty());
    const auto segs = ofChannel(run.segments, 1);
    // init pulse, then per scan 3 x (pulse, delay), PD, toggle; then the final OUT.
    ASSERT_EQ(segs.size(), 1U + 2 * (6 + 2) + 1);
    constexpr std::uint64_t pass = 320 + 480;
    constexpr std::uint64_t scanLength = 3 * pass + 160000 + kToggle;
    for (std::uint64_t scan = 0; scan < 2; ++scan) {
        for (std::uint64_t i = 0; i < 3; ++i) {
            // Within a scan, pulses sit at even places and delays at odd ones. Pass 2 of scan 1
            // has its pulse at 1 + 8 + 4 = 13 and its delay at 14.
            const Segment& pulse = segs[1 + scan * 8 + 2 * i];
            const Segment& delay = segs[2 + scan * 8 + 2 * i];
            EXPECT_EQ(pulse.start, kInitPulse + scan * scanLength + i * pass);
            EXPECT_EQ(pulse.counts, 320U);
            EXPECT_EQ(delay.start, pulse.start + 320);
            EXPECT_EQ(delay.counts, 480U);
            EXPECT_EQ(pulse.scan, scan);
        }
    }
    EXPECT_EQ(run.end[0], kInitPulse + 2 * scanLength + kFinalOut);
}

// Channel 1 reaches its READY (FF) at 100 and channel 2 at 500; only channel 3 varies. The release
// comes at the latest arrival, so the second pulses of channels 1 and 2 start together at 500, 700
// or 900.
TEST(PulserExecutor, ReadyHoldsEveryChannelUntilTheLastArrives) {
    struct Expect {
        int channel;
        std::uint64_t start, counts;
    };
    struct Case {
        const char* label;
        std::vector<std::string> ch3;
        std::vector<Expect> segments;
        std::array<std::uint64_t, kChannels> end;
    };
    const std::vector<Case> cases = {
        {"third channel ended at once",
         endOnly,
         {{1, 0, 100}, {2, 0, 500}, {1, 500, 10}, {2, 500, 20}},
         {510, 520, 0}},
        // Ending counts as arriving: the others go on when it ends.
        {"third channel ends while the others wait",
         listing({{"A1", 696, 4}, {"00", 0, 0}}),
         {{1, 0, 100}, {2, 0, 500}, {3, 0, 700}, {1, 700, 10}, {2, 700, 20}},
         {710, 720, 700}},
        {"third channel arrives last",
         listing({{"A1", 896, 4}, {"FF", 0, 0}, {"00", 0, 0}}),
         {{1, 0, 100}, {2, 0, 500}, {3, 0, 900}, {1, 900, 10}, {2, 900, 20}},
         {910, 920, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Listings l;
        // The READY line plays no segment and takes no time of its own: 96 + 4 = 100 counts before
        // it, 6 + 4 = 10 after the release.
        l[0] = listing({{"A1", 96, 1}, {"FF", 0, 0}, {"A1", 6, 2}, {"00", 0, 0}});
        l[1] = listing({{"A1", 496, 1}, {"FF", 0, 0}, {"A1", 16, 2}, {"00", 0, 0}});
        l[2] = c.ch3;
        const Played run = playAll(l, GateMap{});
        ASSERT_EQ(run.segments.size(), c.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(run.segments[i].channel, c.segments[i].channel);
            EXPECT_EQ(run.segments[i].start, c.segments[i].start);
            EXPECT_EQ(run.segments[i].counts, c.segments[i].counts);
        }
        for (std::size_t k = 0; k < kChannels; ++k)
            EXPECT_EQ(run.end[k], c.end[k]);
    }
}

// Feeds the setup words to a `PhaseMemory` directly, without the executor, to see the lists as the
// first scan finds them.
TEST_F(PulserExecutorTest, SetupLinesLoadThePhaseListsAndTheInitPulseRewindsThem) {
    const auto prog = example("phase-cycle.ppg");
    PhaseMemory mem(prog.gates.phaseMachine(1));
    for (const auto& text : prog.listings[0]) {
        const auto in = decodeInstruction(text);
        ASSERT_TRUE(in);
        // The scan loop begins here. Words of its body are left out, so the pointers checked below
        // are those before any scan has stepped them.
        if (in->opcode == opcode::LOOP0)
            break;
        if (in->opcode == opcode::OUT)
            mem.apply(in->word);
    }
    const auto& list = mem.list(1);
    ASSERT_EQ(list.length, 4U);
    EXPECT_EQ(list.pointer, 0U);
    const double expected[] = {0, 90, 180, 270};
    // A phase is a word from 0 to 1023 over 360 degrees, one step being about 0.352. No word gives
    // 90 exactly: 255 is 89.74 and 256 is 90.09, so the tolerance is one step.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(list.entries[i], expected[i], 360.0 / 1023); // a 10-bit phase word
    const auto& acq = mem.acqList();
    ASSERT_EQ(acq.length, 4U);
    EXPECT_EQ(acq.pointer, 0U);
    // Receiver phases are whole quarter-turn numbers 0 to 3, not degrees, and so compare exactly.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(acq.entries[i], static_cast<double>(i));
    EXPECT_EQ(mem.list(2).length, 0U);
}

TEST_F(PulserExecutorTest, PhaseCycleStepsPulseAndReceiverPhaseOncePerScan) {
    const auto prog = example("phase-cycle.ppg");
    const Played run = playAll(prog.listings, prog.gates);
    // The streamed `front()` is evaluated only when the expectation fails, that is when there is a
    // fault to show. It must not move out of the macro, where it would read an empty vector.
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    // The pointers refer into `run.segments`, which must not change while they are in use.
    std::vector<const Segment*> pulses, acquisitions;
    for (const auto& s : run.segments) {
        // Scan 4 is past the last one with NA = 4 and would bring in the final OUT.
        if (s.channel != 1 || s.scan >= 4)
            continue;
        // A list phase is present only on a pulse that takes one. The receiver gate is told by bit
        // 1 of the word, because length alone does not tell it from the init and toggle pulses,
        // also 160 counts long.
        if (s.listPhaseDegrees && s.counts == 800) // T90
            pulses.push_back(&s);
        else if (s.word & 2U && s.counts == 160) // RX
            acquisitions.push_back(&s);
    }
    ASSERT_EQ(pulses.size(), 4U);
    ASSERT_EQ(acquisitions.size(), 4U);
    const double phases[] = {0, 90, 180, 270};
    // Scan k must take entry k of both lists: a pointer stepped twice in a scan, or not at all,
    // breaks the match by scan 1.
    for (std::size_t scan = 0; scan < 4; ++scan) {
        SCOPED_TRACE(scan);
        EXPECT_EQ(pulses[scan]->scan, scan);
        EXPECT_EQ(pulses[scan]->counts, 800U);
        EXPECT_NEAR(*pulses[scan]->listPhaseDegrees, phases[scan], 360.0 / 1023);
        EXPECT_EQ(acquisitions[scan]->acqPhase, static_cast<int>(scan));
    }
    // Channel 2 has no lists of its own.
    for (const auto& s : ofChannel(run.segments, 2))
        EXPECT_FALSE(s.listPhaseDegrees);
}

// The 13 points at 1600 counts each fill the pulse: 13 * 1600 = 20800. The memory is written in
// lines of five points, yet the two places left over in the third line must not be played.
TEST_F(PulserExecutorTest, ShapedPulsePlaysTheDeclaredPoints) {
    const auto prog = example("shaped-pulse.ppg");
    const Played run = playAll(prog.listings, prog.gates);
    EXPECT_TRUE(run.faults.empty());
    const std::vector<int> amplitudes = {20,  60,  140, 250, 370, 460, 500,
                                         460, 370, 250, 140, 60,  20};
    std::size_t shaped = 0;
    for (const auto& s : ofChannel(run.segments, 1)) {
        // A segment that is not shaped has to come with an empty shape, even right after a shaped
        // one, since `playAll` reuses one `Segment` for each call.
        if (s.opcode != opcode::OUT_SHAPED) {
            EXPECT_TRUE(s.shape.empty());
            continue;
        }
        SCOPED_TRACE(s.scan);
        // Counts the shaped pulses and checks their scan numbers at once: exactly one a scan, in
        // order.
        EXPECT_EQ(s.scan, shaped++);
        EXPECT_EQ(s.counts, 20800U); // 130 us
        EXPECT_EQ(s.updateCount, 1600U);
        ASSERT_EQ(s.shape.size(), amplitudes.size());
        for (std::size_t i = 0; i < amplitudes.size(); ++i) {
            EXPECT_EQ(s.shape[i].amplitude, amplitudes[i]);
            EXPECT_EQ(s.shape[i].phaseDegrees, 0.0);
        }
    }
    EXPECT_EQ(shaped, 8U);
}

TEST(PulserExecutor, ShapeMemoryDecodesSignedAmplitudesAndPhases) {
    // Points 0..4 of one data line: (a 1, p 1023), (a -511), (a 511, p 512), (p 256), (a -1).
    const std::uint64_t points[] = {(1023ULL << 10) | 1, 0x201, (512ULL << 10) | 511, 256ULL << 10,
                                    0x3FF};
    // A point takes 20 bits, the amplitude in the low 10 as two's complement (0x201 = 513 - 1024 =
    // -511) and the phase in the high 10. Five points need 100 bits and run on from the 64-bit
    // word into the operand.
    std::uint64_t word = 0, operand = 0;
    // The word holds points 0 to 2 in 60 bits and the low 4 bits of point 3; the shift drops the
    // rest. The operand takes point 3's upper 16 bits, then point 4 from bit 16.
    word = points[0] | (points[1] << 20) | (points[2] << 40) | (points[3] << 60);
    operand = (points[3] >> 4) | (points[4] << 16);
    Listings l;
    // Only the AF line plays; the lines that fill and set up the shape memory give no segment. The
    // 5 in the 21 line is the number of points, the 7 in the 22 line the counts a point lasts, and
    // AF lasts 31 + 4 = 35 = 5 * 7.
    l[0] = listing({{"20", 0, 0},
                    {"21", 0, (5ULL << 16) | 0},
                    {"24", operand, word},
                    {"22", 7, 0},
                    {"AF", 31, 0},
                    {"00", 0, 0}});
    l[1] = l[2] = endOnly;
    const Played run = playAll(l, GateMap{});
    ASSERT_EQ(run.segments.size(), 1U);
    const Segment& s = run.segments[0];
    EXPECT_EQ(s.updateCount, 7U);
    EXPECT_EQ(s.counts, 35U);
    // The phase scales by 360 / 1023, so the top word 1023 reads as 360 and is not folded back to
    // 0.
    const std::vector<std::pair<int, double>> expected = {
        {1, 360.0}, {-511, 0.0}, {511, 512 * 360.0 / 1023}, {0, 256 * 360.0 / 1023}, {-1, 0.0}};
    ASSERT_EQ(s.shape.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.shape[i].amplitude, expected[i].first);
        EXPECT_DOUBLE_EQ(s.shape[i].phaseDegrees, expected[i].second);
    }
}

// Channel 2 loops on its own while channel 1 goes through the scan. Channel 1's SYNC cuts that
// loop wherever it happens to be, after which both channels must run in step again.
TEST_F(PulserExecutorTest, AsyncSequenceRunsUntilTheSyncCutsIt) {
    const auto prog = example("async-decoupling.ppg");
    const Played run = playAll(prog.listings, prog.gates);
    EXPECT_TRUE(run.faults.empty());
    expectTimeOrdered(run.segments);
    // Channel 1: T90 800, 20 us, RX 160, 10 ms, SYNC 4; the SYNC ends 1603364 counts after T90.
    constexpr std::uint64_t syncAfterPulse = 3200 + 160 + 1600000 + 4;
    constexpr std::uint64_t pd = 160000000;
    constexpr std::uint64_t scanLength = 800 + syncAfterPulse + pd + kToggle;
    constexpr std::uint64_t cycle = 1600 + 1600; // pulse(10u), delay(10u)
    // Whole passes before the SYNC ends: 1603364 / 3200 gives 501, which cover 1603200 counts and
    // leave 164 for the pulse that is cut.
    constexpr std::uint64_t fullCycles = syncAfterPulse / cycle;
    const auto ch2 = ofChannel(run.segments, 2);
    const auto ch1 = ofChannel(run.segments, 1);
    std::size_t i = 1; // past the init pulse
    for (std::uint64_t scan = 0; scan < 4; ++scan) {
        SCOPED_TRACE(scan);
        const std::uint64_t base = kInitPulse + scan * scanLength;
        // The highest index read in a scan: T90 at i, 2 * 501 loop segments, the cut pulse, PD,
        // and the toggle at i + 1005.
        ASSERT_LT(i + 2 * fullCycles + 3, ch2.size());
        EXPECT_EQ(ch2[i].start, base);
        EXPECT_EQ(ch2[i].counts, 800U);
        ++i;
        // Taken from the run itself, so the test does not depend on where the compiler puts the
        // sequence, only on its coming after the main program's PD line, as checked below.
        const int firstAsyncLine = ch2[i].line;
        for (std::uint64_t k = 0; k < 2 * fullCycles; ++k, ++i) {
            // ASSERT rather than EXPECT: one shifted segment would otherwise report up to 1002
            // failures a scan.
            ASSERT_EQ(ch2[i].start, base + 800 + k * 1600);
            ASSERT_EQ(ch2[i].counts, 1600U);
            ASSERT_EQ(ch2[i].word & 1U, k % 2 == 0 ? 1U : 0U); // DEC, then the delay
        }
        // The pulse that was playing when the SYNC came, cut at its end.
        EXPECT_EQ(ch2[i].line, firstAsyncLine);
        EXPECT_EQ(ch2[i].start, base + 800 + fullCycles * cycle);
        // 164 counts of a pulse that would have lasted 1600. The cut falls at the end of the SYNC
        // pulse, not at its start.
        EXPECT_EQ(ch2[i].counts, syncAfterPulse - fullCycles * cycle);
        ++i;
        // Back in the main sequence: PD begins with channel 1's.
        const std::uint64_t back = base + 800 + syncAfterPulse;
        EXPECT_EQ(ch2[i].start, back);
        EXPECT_EQ(ch2[i].counts, pd);
        EXPECT_LT(ch2[i].line, firstAsyncLine);
        ++i;
        EXPECT_EQ(ch2[i].counts, kToggle);
        ++i;
    }
    EXPECT_EQ(run.end[0], kInitPulse + 4 * scanLength + kFinalOut);
    EXPECT_EQ(run.end[1], run.end[0]);
    // The SYNC pulse on channel 1 is the 4-count one with line 62.
    std::size_t syncs = 0;
    for (const auto& s : ch1)
        syncs += (s.word >> 62 & 1U) && s.counts == 4;
    EXPECT_EQ(syncs, 4U);
}

// Bit 62 of channel 1's word brings back channel 2 and bit 63 channel 3. The channel goes on at
// the line after its ASYNC, from the moment the SYNC pulse ends.
TEST(PulserExecutor, SyncBringsTheChannelBackFromStandbyOrRepeat) {
    constexpr std::uint64_t line62 = 1ULL << 62, line63 = 1ULL << 63;
    struct Expect {
        int line;
        std::uint64_t start, counts;
    };
    struct Case {
        const char* label;
        int channel; // the asynchronous one
        std::vector<std::string> ch1;
        std::vector<std::string> async;
        std::vector<Expect> played; // by that channel
        // Empty when no SYNC releases the channel and it stays in its sequence.
        std::optional<std::uint64_t> end;
    };
    // 996 + 4 counts of silence, then a SYNC of 4 counts, so it runs from 1000 to 1004 and a
    // released channel goes on at 1004.
    const auto syncAt1000 = [](std::uint64_t line) {
        return listing({{"A1", 996, 0}, {"A1", 0, line}, {"A1", 6, 0}, {"00", 0, 0}});
    };
    // ASYNC to line 3, a 100-count pulse there, closed by a JUMP to itself (standby) or back
    // (repeat); line 1 follows the ASYNC line.
    const auto sequence = [](std::uint64_t jumpTarget) {
        // Target 4 is the JUMP's own line: one pulse, then standby. Target 3 is the pulse: it
        // repeats. The line after the ASYNC lasts 10 counts, so a channel released at 1004 ends at
        // 1014.
        return listing(
            {{"AA", 3, 0}, {"A1", 6, 0}, {"00", 0, 0}, {"A1", 96, 1}, {"B0", jumpTarget, 0}});
    };
    // Ten whole passes fill 0 to 1000; the eleventh has played 4 counts when the SYNC ends at
    // 1004.
    std::vector<Expect> repeated;
    for (std::uint64_t k = 0; k < 10; ++k)
        repeated.push_back({3, k * 100, 100});
    repeated.push_back({3, 1000, 4}); // cut by the SYNC
    repeated.push_back({1, 1004, 10});
    const std::vector<Case> cases = {
        {"standby", 2, syncAt1000(line62), sequence(4), {{3, 0, 100}, {1, 1004, 10}}, 1014},
        {"repeat", 2, syncAt1000(line62), sequence(3), repeated, 1014},
        {"channel 3", 3, syncAt1000(line63), sequence(4), {{3, 0, 100}, {1, 1004, 10}}, 1014},
        {"sync to the other channel",
         2,
         syncAt1000(line63),
         sequence(4),
         {{3, 0, 100}},
         std::nullopt},
        // The sequence is entered at 4, when the SYNC has just ended: it stays for good.
        {"sync before the sequence",
         2,
         listing({{"A1", 0, line62}, {"A1", 2000, 0}, {"00", 0, 0}}),
         listing(
             {{"A1", 0, 0}, {"AA", 4, 0}, {"A1", 6, 0}, {"00", 0, 0}, {"A1", 96, 1}, {"B0", 5, 0}}),
         {{0, 0, 4}, {4, 4, 100}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Listings l{c.ch1, endOnly, endOnly};
        l[static_cast<std::size_t>(c.channel - 1)] = c.async;
        const Played run = playAll(l, GateMap{});
        expectTimeOrdered(run.segments);
        const auto segs = ofChannel(run.segments, c.channel);
        ASSERT_EQ(segs.size(), c.played.size());
        for (std::size_t i = 0; i < c.played.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(segs[i].line, c.played[i].line);
            EXPECT_EQ(segs[i].start, c.played[i].start);
            EXPECT_EQ(segs[i].counts, c.played[i].counts);
        }
        EXPECT_EQ(run.end[static_cast<std::size_t>(c.channel - 1)], c.end);
        // Staying in standby for good is no fault. `playAll` also sees `ended` in that case,
        // although the channel itself has no end time.
        EXPECT_TRUE(run.faults.empty());
    }
}

// The executor is stepped by hand here, because `playAll` does not accept `blocked`.
TEST(PulserExecutor, ReceiverWaitHoldsUntilTheReceiverIsIdle) {
    Listings l;
    l[0] = listing({{"A1", 96, 2}, {"A3", 2, 0}, {"A1", 6, 0}, {"00", 0, 0}});
    l[1] = l[2] = endOnly;
    struct Case {
        const char* label;
        // One answer for each question, in order; an empty one means the receiver is still busy.
        std::vector<std::optional<std::uint64_t>> answers;
        std::vector<PulserExecutor::Step> steps;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> segments; // start, counts
    };
    using S = PulserExecutor::Step;
    // The wait begins at 100. Idle at 250 makes a wait segment of 150 counts. An answer of 100 or
    // earlier makes none, and the next pulse still starts at 100: time does not run back to 40.
    const std::vector<Case> cases = {
        {"idle later",
         {std::nullopt, std::nullopt, 250},
         {S::segment, S::blocked, S::blocked, S::segment, S::segment, S::ended},
         {{0, 100}, {100, 150}, {250, 10}}},
        {"idle already", {100}, {S::segment, S::segment, S::ended}, {{0, 100}, {100, 10}}},
        {"answer before the wait", {40}, {S::segment, S::segment, S::ended}, {{0, 100}, {100, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t asked = 0;
        std::vector<std::uint64_t> since;
        PulserExecutor ex(l, GateMap{}, {}, [&](std::uint64_t s) {
            since.push_back(s);
            // `at` throws when the executor asks more often than the case has answers, so surplus
            // questions fail the test.
            return c.answers.at(asked++);
        });
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const S expected : c.steps) {
            Segment seg;
            ASSERT_EQ(ex.next(seg), expected);
            if (expected == S::segment)
                got.emplace_back(seg.start, seg.counts);
        }
        EXPECT_EQ(got, c.segments);
        // Each retry after `blocked` asks about the same time, the start of the wait, not about a
        // later one.
        EXPECT_EQ(since, std::vector<std::uint64_t>(c.answers.size(), 100));
    }
    // In loops-once mode the receiver is not asked and the wait passes.
    ExecutorOptions once;
    once.loopsOnce = true;
    bool asked = false;
    // The callback would answer that the receiver is busy, so if it were asked, the run would
    // block and `playAll` would fail.
    const Played run = playAll(l, GateMap{}, once, [&](std::uint64_t) {
        asked = true;
        return std::optional<std::uint64_t>{};
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(run.segments.size(), 2U);
}

// In the expected marks `count` is the number the program asks for, while start and end span the
// single pass that is played. Marks come in the order the loops open, outer before inner, with
// depth 0 for the scan loop.
TEST_F(PulserExecutorTest, PlayOnceRecordsEveryLoopOnce) {
    const auto prog = program(
        lines({"uses = gates.ini;", "AUX PD = 1m;", "AUX NA = 5;", "start", "init", "loop(1; 3)",
               "pulse(2u; TX)", "loop(2; 4)", "delay(3u)", "endlp(2)", "endlp(1)", "relax"}));
    const ProgramShape shape = playOnce(prog.listings, prog.gates);
    EXPECT_TRUE(shape.faults.empty());
    // Channel 1: READY, init, LOOP0 (line 2), LOOP1 (3), pulse, LOOP2 (5), delay, END_LOOP2 (7),
    // END_LOOP1 (8), PD, toggle, wait, END_LOOP0 (12).
    const std::vector<LoopMark> expected = {
        {1, 2, 12, 5, kInitPulse, kInitPulse + 320 + 480 + 160000 + kToggle, 0},
        {1, 3, 8, 3, kInitPulse, kInitPulse + 320 + 480, 1},
        {1, 5, 7, 4, kInitPulse + 320, kInitPulse + 320 + 480, 2},
    };
    std::vector<LoopMark> ch1;
    for (const auto& m : shape.loops)
        if (m.channel == 1)
            ch1.push_back(m);
    ASSERT_EQ(ch1.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ch1[i].beginLine, expected[i].beginLine);
        EXPECT_EQ(ch1[i].endLine, expected[i].endLine);
        EXPECT_EQ(ch1[i].count, expected[i].count);
        EXPECT_EQ(ch1[i].start, expected[i].start);
        EXPECT_EQ(ch1[i].end, expected[i].end);
        EXPECT_EQ(ch1[i].depth, expected[i].depth);
    }
    // All three channels carry the same loop structure: 3 loops on each.
    EXPECT_EQ(shape.loops.size(), 9U);
    // The init pulse, one pulse and one delay, PD and toggle, and the final OUT: 6 segments, where
    // the full program would play far more.
    EXPECT_EQ(ofChannel(shape.segments, 1).size(), 1U + 2 + 2 + 1);
    EXPECT_EQ(shape.end[0], expected[0].end + kFinalOut);
}

// Played in full, this sequence runs 501 passes a scan. Here one pulse and one delay stand for it,
// and the channel is then silent until the SYNC, so PD still starts at its true time of 160 + 800
// + 1603364.
TEST_F(PulserExecutorTest, PlayOnceHoldsAContinueSequenceAfterOnePass) {
    const auto prog = example("async-decoupling.ppg");
    const ProgramShape shape = playOnce(prog.listings, prog.gates);
    EXPECT_TRUE(shape.faults.empty());
    const auto ch2 = ofChannel(shape.segments, 2);
    // init, T90, one pass of pulse and delay, then PD and toggle after the SYNC, final OUT.
    ASSERT_EQ(ch2.size(), 7U);
    EXPECT_EQ(ch2[2].start, kInitPulse + 800);
    EXPECT_EQ(ch2[3].start, kInitPulse + 800 + 1600);
    EXPECT_EQ(ch2[4].start, kInitPulse + 800 + 3200 + 160 + 1600000 + 4);
    EXPECT_EQ(shape.end[1], shape.end[0]);
}

// A fault ends its channel at the line where it is found. What was played before is kept, and
// nothing after that line is read: "garbage" reports its first line only.
TEST(PulserExecutor, FaultsEndTheChannelCleanly) {
    struct Case {
        const char* label;
        std::vector<std::string> ch1;
        std::size_t segments;
        std::vector<std::string> faults;
    };
    const std::vector<Case> cases = {
        {"jump loop without time",
         listing({{"A1", 0, 0}, {"B0", 2, 0}, {"B0", 1, 0}}),
         1,
         {"channel 1, line 001: stuck: 1000 instructions without time passing"}},
        {"garbage", {"hello", "world"}, 0, {"channel 1, line 000: not an instruction line"}},
        {"damaged line after a pulse",
         {instructionLine(0, opcode::OUT, 0, 0), "001 = A1 00000000"},
         1,
         {"channel 1, line 001: not an instruction line"}},
        {"loop end without loop",
         listing({{"19", 0, 0}}),
         0,
         {"channel 1, line 000: END_LOOP1 without an open loop"}},
        {"crossed loops",
         listing({{"11", 2, 0}, {"12", 2, 0}, {"19", 0, 0}}),
         0,
         {"channel 1, line 002: END_LOOP1 closes a loop that encloses another"}},
        {"jump beyond",
         listing({{"B0", 9, 0}}),
         0,
         {"channel 1, line 000: JUMP to line 9 beyond the listing"}},
        {"async beyond",
         listing({{"AA", 5, 0}}),
         0,
         {"channel 1, line 000: ASYNC to line 5 beyond the listing"}},
        {"unknown opcode", listing({{"77", 0, 0}}), 0, {"channel 1, line 000: unknown opcode 77"}},
        {"no END_PPG",
         listing({{"A1", 0, 0}}),
         1,
         {"channel 1, line 001: the channel ran past the end of its listing"}},
        {"empty listing",
         {},
         0,
         {"channel 1, line 000: the channel ran past the end of its listing"}},
    };
    ExecutorOptions options;
    // The fault text of the jump loop quotes this limit, so the two have to change together.
    options.maxZeroTimeSteps = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Listings l{c.ch1, endOnly, endOnly};
        const Played run = playAll(l, GateMap{}, options);
        EXPECT_EQ(run.segments.size(), c.segments);
        EXPECT_EQ(run.faults, c.faults);
        // A channel stopped by a fault does get an end time, unlike one in standby.
        EXPECT_TRUE(run.end[0].has_value());
    }
}

// The OUT with word 1 lies inside the skipped loop, so the word 2 of the single segment proves the
// skip. The JUMP to itself is taken as a hold and not as the stuck loop that two JUMPs to each
// other make.
TEST(PulserExecutor, ZeroCountLoopIsSkippedAndStandbyOutsideAsyncEnds) {
    Listings l;
    // LOOP1 0 skips its body; a jump to itself on channel 1 holds for good.
    l[0] = listing({{"11", 0, 0}, {"A1", 0, 1}, {"19", 0, 0}, {"A1", 6, 2}, {"B0", 4, 0}});
    l[1] = l[2] = endOnly;
    const Played run = playAll(l, GateMap{});
    ASSERT_EQ(run.segments.size(), 1U);
    EXPECT_EQ(run.segments[0].word, 2U);
    EXPECT_EQ(run.segments[0].counts, 10U);
    EXPECT_TRUE(run.faults.empty());
    EXPECT_FALSE(run.end[0]);
}

// Asking for the next start may make the executor work ahead, but the segment must still come from
// the following `next`, however often it was asked.
TEST(PulserExecutor, NextStartPeeksWithoutConsuming) {
    Listings l;
    l[0] = listing({{"A1", 6, 0}, {"A1", 6, 0}, {"00", 0, 0}});
    l[1] = l[2] = endOnly;
    PulserExecutor ex(l, GateMap{});
    EXPECT_EQ(ex.nextStart(), 0U);
    Segment seg;
    ASSERT_EQ(ex.next(seg), PulserExecutor::Step::segment);
    EXPECT_EQ(ex.nextStart(), 10U);
    EXPECT_EQ(ex.nextStart(), 10U);
    ASSERT_EQ(ex.next(seg), PulserExecutor::Step::segment);
    EXPECT_EQ(seg.start, 10U);
    // After the last segment there is no next start, even before `next` has reported the end.
    EXPECT_FALSE(ex.nextStart());
    EXPECT_EQ(ex.next(seg), PulserExecutor::Step::ended);
    EXPECT_EQ(ex.endOf(1), 20U);
    // A number beyond the last channel gives an empty result.
    EXPECT_FALSE(ex.endOf(4));
}

} // namespace
} // namespace znmr::sequence
