// The device-model checks: a program built to trip each check, with the exact finding, and the
// examples clean.
#include <gmock/gmock.h>
#include <optional>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "ppg_fixture.h"
#include "simulator/device_checks.h"
#include "simulator/sample.h"

namespace znmr::sim {

// Failure output names the finding rather than its bytes.
void PrintTo(const Finding& f, std::ostream* os) {
    *os << "{" << f.line << ", " << f.check << ", \"" << f.message << "\"}";
}

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Both folder strings end in a slash because the tests append bare file names. A row of the table
// reaches an example through ../../../examples/, three levels up from tests/simulator/programs.
const std::string programs = std::string(ZNMR_SOURCE_DIR) + "/tests/simulator/programs/";
const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

// A failed load or compile is recorded with EXPECT and the program is returned all the same, since
// the ASSERT macros cannot be used in a function that returns a value. The caller's findings are
// then those of a broken program, so read the first failure first.
TnmrPPG compiled(const std::string& file) {
    TnmrPPG ppg(3, file);
    EXPECT_EQ(ppg.loadFromFile(file), 0) << file;
    ppg.compile();
    // Messages may be empty even on failure, and front() of an empty vector is undefined, hence
    // the test before it.
    EXPECT_TRUE(ppg.compiled) << (ppg.Messages.empty() ? "" : ppg.Messages.front());
    return ppg;
}

// The three arguments are plain ints, so two of them swapped still compile. All other limits keep
// their defaults, and the remaining checks run against those.
DeviceDescription limits(int sequenceLines, int shapePoints, int phaseListEntries) {
    DeviceDescription l;
    l.sequenceLines = sequenceLines;
    l.shapePoints = shapePoints;
    l.phaseListEntries = phaseListEntries;
    return l;
}

// One row of the table. The expected findings are the complete list, so an empty one demands that
// no check at all reports anything, not just the one the row is about.
struct Case {
    const char* program; // under tests/simulator/programs
    DeviceDescription limits;
    // The number of scans between two receiver blocks in the data-rate check. For fast-scans.ppg,
    // 65536 bytes every 4 x 10.027 ms are 1633988 bytes/s, above the link's 1000000. Step 6 would
    // still need about 1089000, and step 7 comes to about 934000, so 7 is the smallest step that
    // passes.
    int step;
    const char* sample; // under tests/simulator/programs; nullptr: none
    std::vector<Finding> expected;
    // The acquisitions expected in each scan. It stands last with a default so that most rows can
    // leave it out; two-acquisitions.ppg is reported with 1 and clean with 2.
    int nst = 1;
};

const DeviceDescription device{};

// The dwell range alone is changed. al-largest.ppg has a DW of 10 us, so the range 20 to 100 trips
// the lower bound and 0.025 to 5 the upper one.
DeviceDescription withDwell(double minUs, double maxUs) {
    DeviceDescription d;
    d.minDWUs = minUs;
    d.maxDWUs = maxUs;
    return d;
}

// Many rows come in pairs, one just past a limit and one within it. Limits are inclusive: 14
// sequence lines fit a memory of 14, and 18 shape points a memory of 18. A shape finding gives the
// total of all the shapes but names the first that does not fit: with 16 points RAMP still fits
// and BELL does not, with 9 RAMP is already too long, and BELL after it gets no finding of its
// own.
std::vector<Case> cases() {
    // Where a row expects several findings, they are in the order checkProgram returns them, which
    // is not sorted by check name: gate-on-time comes before duty-cycle on the same line. The
    // trailing true on the stretched-repetition findings is a field that PrintTo does not print.
    return {
        {"long-listing.ppg",
         limits(5, 4096, 32),
         1,
         nullptr,
         {{12, "sequence-memory", "channel 1 uses 14 of 5 sequence lines"},
          {12, "sequence-memory", "channel 2 uses 14 of 5 sequence lines"},
          {12, "sequence-memory", "channel 3 uses 14 of 5 sequence lines"}}},
        // Only the ending the relax line appends after the scan loop is left out.
        {"long-listing.ppg",
         limits(12, 4096, 32),
         1,
         nullptr,
         {{15, "sequence-memory", "channel 1 uses 14 of 12 sequence lines"},
          {15, "sequence-memory", "channel 2 uses 14 of 12 sequence lines"},
          {15, "sequence-memory", "channel 3 uses 14 of 12 sequence lines"}}},
        {"long-listing.ppg", limits(14, 4096, 32), 1, nullptr, {}},
        {"two-shapes.ppg",
         limits(2048, 16, 32),
         1,
         nullptr,
         {{4, "shape-memory", "channel 1 shapes hold 18 of 16 points; BELL does not fit"}}},
        {"two-shapes.ppg",
         limits(2048, 9, 32),
         1,
         nullptr,
         {{3, "shape-memory", "channel 1 shapes hold 18 of 9 points; RAMP does not fit"}}},
        {"two-shapes.ppg", limits(2048, 18, 32), 1, nullptr, {}},
        {"eight-step-cycle.ppg",
         limits(2048, 4096, 6),
         1,
         nullptr,
         {{4, "phase-list-memory", "phase list PH0 has 8 of 6 entries"}}},
        {"eight-step-cycle.ppg",
         limits(2048, 4096, 3),
         1,
         nullptr,
         {{4, "phase-list-memory", "phase list PH0 has 8 of 3 entries"},
          {5, "phase-list-memory", "acquisition phase list has 4 of 3 entries"}}},
        {"fast-scans.ppg",
         device,
         1,
         nullptr,
         {{13, "data-rate",
           "receiver blocks of 65536 bytes every scan of 10.027 ms need 6535953 bytes/s, more "
           "than the link's 1000000 bytes/s"}}},
        {"fast-scans.ppg",
         device,
         4,
         nullptr,
         {{13, "data-rate",
           "receiver blocks of 65536 bytes every 4 scans of 10.027 ms need 1633988 bytes/s, "
           "more than the link's 1000000 bytes/s"}}},
        {"fast-scans.ppg", device, 7, nullptr, {}},
        // The inner loop's 100 passes make the scan ten times longer than one pass shows.
        {"looped-scans.ppg", device, 1, nullptr, {}},
        {"acquisition-into-pulse.ppg",
         device,
         1,
         nullptr,
         {{12, "acquisition-window",
           "acquisition of 10.24 ms from line 12 runs into the pulse at line 14, 1.001 ms "
           "later"}}},
        // RCVR_BUSY holds each scan until the window is over: nothing runs into the next
        // pulse, and the data rate is the stretched repetition's.
        {"short-relaxation.ppg",
         device,
         1,
         nullptr,
         {{13, "stretched-repetition",
           "the acquisition of 10.24 ms from line 12 outlasts the scan of 5.027 ms: the wait for "
           "the receiver stretches each scan to 10.265 ms",
           true}}},
        // The scan is T90 + 20 us + the 16.384 ms window = 16.409 ms, not the 1.027 ms of its
        // text: 8192 points of 8 bytes in 16.409 ms are 65536 / 0.016409 = 3993906 bytes/s.
        {"stretched-scans.ppg",
         device,
         1,
         nullptr,
         {{13, "data-rate",
           "receiver blocks of 65536 bytes every scan of 16.409 ms need 3993906 bytes/s, more "
           "than the link's 1000000 bytes/s"},
          {13, "stretched-repetition",
           "the acquisition of 16.384 ms from line 12 outlasts the scan of 1.027 ms: the wait "
           "for the receiver stretches each scan to 16.409 ms",
           true}}},
        {"../../../examples/spin-echo.ppg",
         device,
         1,
         "slow-relaxing.ini",
         {{8, "relaxation-delay",
           "PD of 1 s is shorter than 5 times the longest T1 of the sample, 5 x 500 ms = 2.5 "
           "s"}}},
        // Without a declaration the default PD is the relax line's.
        {"no-pd.ppg",
         device,
         1,
         "slow-relaxing.ini",
         {{12, "relaxation-delay",
           "PD of 1 s is shorter than 5 times the longest T1 of the sample, 5 x 500 ms = 2.5 "
           "s"}}},
        {"../../../examples/inversion-recovery.ppg", device, 1, "slow-relaxing.ini", {}},
        // Each finding of the device description, beside a sound program that does not trip it.
        {"no-receiver.ppg",
         device,
         1,
         nullptr,
         {{12, "no-acquisition",
           "the program never raises the receiver gate RX: no scan is acquired"}}},
        {"../../../examples/single-pulse.ppg", device, 1, nullptr, {}},
        {"al-too-large.ppg",
         device,
         1,
         nullptr,
         {{6, "receiver-setting", "AL of 32768 points is more than the receiver's 16384 points"}}},
        {"al-largest.ppg", device, 1, nullptr, {}},
        {"al-largest.ppg",
         withDwell(20, 100),
         1,
         nullptr,
         {{7, "receiver-setting", "DW of 10 us is shorter than the receiver's 20 us"}}},
        {"al-largest.ppg",
         withDwell(0.025, 5),
         1,
         nullptr,
         {{7, "receiver-setting", "DW of 10 us is longer than the receiver's 5 us"}}},
        {"amplifier-duty.ppg",
         device,
         1,
         nullptr,
         {{10, "duty-cycle",
           "TX is on 50 % of the 100 ms from line 10 (by the square of AMP1), more than the 10 % "
           "its hardware bears"}}},
        {"amplifier-duty-low.ppg", device, 1, nullptr, {}},
        {"long-decoupling.ppg",
         device,
         1,
         nullptr,
         {{13, "gate-on-time",
           "DEC is on for 20 ms without a break from line 13, longer than the 10 ms its hardware "
           "bears"},
          {13, "duty-cycle",
           "DEC is on 18 % of the 1 s from line 13 (by the square of AMP2), more than the 10 % "
           "its hardware bears"}}},
        {"short-decoupling.ppg", device, 1, nullptr, {}},
        {"tx-without-blank.ppg",
         device,
         1,
         nullptr,
         {{10, "required-gate", "TX at line 10 is on without BLANK"}}},
        {"../../../examples/spin-echo.ppg", device, 1, nullptr, {}},
        {"two-acquisitions.ppg",
         device,
         1,
         nullptr,
         {{16, "acquisitions-per-scan",
           "2 acquisitions in each scan, from lines 12 and 16, with NST 1: the receiver takes "
           "each for a scan of its own (--nst 2 keeps them apart)"}}},
        {"two-acquisitions.ppg", device, 1, nullptr, {}, 2},
        // One pass of the loop shows nothing after the window; the second pass's refocusing
        // pulse comes 501 us into it.
        {"echo-train.ppg",
         device,
         1,
         nullptr,
         {{18, "acquisition-window",
           "acquisition of 2.56 ms from line 18 runs into the pulse at line 16, 501 us later"}},
         8},
        {"echo-train-short.ppg", device, 1, nullptr, {}, 8},
        {"echo-train-short.ppg",
         device,
         1,
         nullptr,
         {{18, "acquisitions-per-scan",
           "8 acquisitions in each scan, from line 18, with NST 1: the receiver takes each for a "
           "scan of its own (--nst 8 keeps them apart)"}}},
        {"standby-cut.ppg",
         device,
         1,
         nullptr,
         {{20, "standby-cut",
           "the standby sequence of channel 2 is cut short at line 20 by the SYNC at line 15, "
           "4.96398 ms before that line is done"}}},
        {"standby-done.ppg", device, 1, nullptr, {}},
        {"short-dead-time.ppg",
         device,
         1,
         nullptr,
         {{12, "dead-time",
           "the receiver opens at line 12 0.0375 us after the pulse at line 10 ends, less than "
           "the 1 us the receiver needs"}}},
    };
}

TEST(DeviceChecks, EachProgramTripsItsCheck) {
    for (const Case& c : cases()) {
        // The same program stands in several rows, so the step and the sample are added to its
        // name. The null test matters, because a std::string cannot be built from a null pointer.
        SCOPED_TRACE(std::string(c.program) + " step " + std::to_string(c.step) +
                     (c.sample ? std::string(" with ") + c.sample : std::string()));
        const TnmrPPG ppg = compiled(programs + c.program);
        std::optional<SampleDescription> sample;
        // Without a sample the optional stays empty and no T1 is known. That is why spin-echo.ppg
        // is clean in one row and has a relaxation-delay finding in another: only the second has
        // slow-relaxing.ini, whose longest T1 of 500 ms asks for 2.5 s against a PD of 1 s.
        if (c.sample != nullptr)
            sample = readSample(programs + c.sample);
        // The braces fill the options by position as limits, step and nst. The last two are both
        // ints, so swapping them would compile and test something else. The match is ordered and
        // complete: a missing, extra or moved finding fails the row.
        EXPECT_THAT(checkProgram(ppg, sample, {c.limits, c.step, c.nst}),
                    ElementsAreArray(c.expected));
    }
}

TEST(DeviceChecks, ExamplesHaveNoFindings) {
    // The names are listed by hand, so a new example is covered only once it is added here. No
    // sample and no options are given, which leaves checkProgram to its defaults.
    for (const char* name :
         {"single-pulse.ppg", "spin-echo.ppg", "inversion-recovery.ppg", "loop-trigger.ppg",
          "ad9858-frequency.ppg", "phase-cycle.ppg", "shaped-pulse.ppg", "async-decoupling.ppg"}) {
        SCOPED_TRACE(name);
        const TnmrPPG ppg = compiled(examples + name);
        EXPECT_THAT(checkProgram(ppg, std::nullopt), IsEmpty());
    }
}

class DeviceLimitsOfAFile : public test::PpgFixture {};

// A shape memory of 4096 points, reached by two long shapes: the second one overflows it. The
// pulses go straight into the receiver, so no dead time is asked for.
TEST_F(DeviceLimitsOfAFile, ShapeMemoryHolds4096Points) {
    DeviceDescription small;
    small.shapePoints = 4096;
    small.deadTimeUs = 0;
    const CheckOptions options{small};
    // Writes one shape definition. The semicolon parts the channel from the first value and commas
    // part the rest, so three points of a shape A give AMPSHAPE A = (CH1; 100, 100, 100);
    auto shape = [](const std::string& name, int points) {
        std::string s = "AMPSHAPE " + name + " = (CH1";
        for (int i = 0; i < points; ++i)
            s += i == 0 ? "; 100" : ", 100";
        return s + ");";
    };
    // Only the length of the second shape varies. SECOND is defined on the third line of the text,
    // which is the line the finding below expects; a line added above it moves that number.
    auto program = [&](int secondPoints) {
        return test::lines({"uses = gates.ini;", shape("FIRST", 2048),
                            shape("SECOND", secondPoints), "start", "init",
                            "pulse(100u; TX, FIRST)", "pulse(100u; TX, SECOND)", "pulse(1u; RX)",
                            "relax"});
    };
    // 2048 + 2048 points fill the memory of 4096 exactly, which must still be accepted.
    const auto full = compile(program(2048));
    ASSERT_TRUE(full->compiled) << diagnostics(*full);
    EXPECT_THAT(checkProgram(*full, std::nullopt, options), IsEmpty());

    // One point more, 2048 + 2049 = 4097, is the smallest overflow.
    const auto over = compile(program(2049), "over.ppg");
    ASSERT_TRUE(over->compiled) << diagnostics(*over);
    EXPECT_THAT(checkProgram(*over, std::nullopt, options),
                ElementsAreArray(
                    std::vector<Finding>{{3, "shape-memory",
                                          "channel 1 shapes hold 4097 of 4096 points; SECOND does "
                                          "not fit"}}));
}

// The sample decides which gates open the receiver and fire the transmitter.
TEST(DeviceChecks, SampleNamesTheGates) {
    // The program is compiled once and checked three times, with only the sample's gate names
    // changing in between.
    const TnmrPPG ppg = compiled(programs + "acquisition-into-pulse.ppg");
    SampleDescription sample;
    sample.receiverGate = "TRIG"; // never raised: nothing is acquired
    EXPECT_THAT(checkProgram(ppg, sample),
                ElementsAreArray(std::vector<Finding>{
                    {15, "no-acquisition",
                     "the program never raises the receiver gate TRIG: no scan is acquired"}}));
    // With RX back as the receiver gate the scan is acquired again, so the clean result below is
    // due to the transmitter list alone.
    sample.receiverGate = "RX";
    sample.transmitterGates = {"TX3"}; // the second pulse is not a transmitter's
    EXPECT_THAT(checkProgram(ppg, sample), IsEmpty());
    // TX3 alone gave no finding and TX3 with BLANK gives one, so a pulse counts as a transmitter's
    // when it raises any gate of the list, not all of them.
    sample.transmitterGates = {"TX3", "BLANK"};
    EXPECT_EQ(checkProgram(ppg, sample).size(), 1u);
}

} // namespace
} // namespace znmr::sim
