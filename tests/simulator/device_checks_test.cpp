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

// Program names are appended straight onto this, so the closing slash is needed. A name may also
// climb out: ../../../examples/spin-echo.ppg goes up through programs, simulator and tests to the
// source root.
const std::string programs = std::string(ZNMR_SOURCE_DIR) + "/tests/simulator/programs/";
const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

// A failed load or compile is reported but does not stop the calling test, because EXPECT is used
// and the program is returned in whatever state it reached. The first message is read only if
// there is one, since front() of an empty list is undefined.
TnmrPPG compiled(const std::string& file) {
    TnmrPPG ppg(3, file);
    EXPECT_EQ(ppg.loadFromFile(file), 0) << file;
    ppg.compile();
    EXPECT_TRUE(ppg.compiled) << (ppg.Messages.empty() ? "" : ppg.Messages.front());
    return ppg;
}

// Sets just the three memory sizes; the other limits, such as the link's data rate, keep their
// defaults, so a case that shrinks one memory does not disturb the remaining checks.
DeviceLimits limits(int sequenceLines, int shapePoints, int phaseListEntries) {
    DeviceLimits l;
    l.sequenceLines = sequenceLines;
    l.shapePoints = shapePoints;
    l.phaseListEntries = phaseListEntries;
    return l;
}

// The step goes to checkProgram next to the limits and spreads one receiver block over that many
// scans. In fast-scans.ppg 65536 bytes every 10.027 ms need 6535953 bytes/s; step 4 brings this to
// 1633988, still over 1000000, and step 7 to about 933708, which passes.
struct Case {
    const char* program; // under tests/simulator/programs
    DeviceLimits limits;
    int step;
    const char* sample; // under tests/simulator/programs; nullptr: none
    std::vector<Finding> expected;
};

const DeviceLimits device{};

// The findings of a case are compared whole and in order, so a changed line number, check name or
// wording breaks it. An empty list demands that nothing at all is found.
std::vector<Case> cases() {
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
        {"short-relaxation.ppg",
         device,
         1,
         nullptr,
         {{12, "acquisition-window",
           "acquisition of 10.24 ms from line 12 runs into the pulse at line 10 of the next "
           "scan, 5.002 ms later"}}},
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
    };
}

TEST(DeviceChecks, EachProgramTripsItsCheck) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.program) + " step " + std::to_string(c.step) +
                     (c.sample ? std::string(" with ") + c.sample : std::string()));
        const TnmrPPG ppg = compiled(programs + c.program);
        // Stays empty when the case names no sample file, which is different from a sample with
        // default values: the PD findings in the table come only from cases that read one.
        std::optional<SampleDescription> sample;
        if (c.sample != nullptr)
            sample = readSample(programs + c.sample);
        EXPECT_THAT(checkProgram(ppg, sample, {c.limits, c.step}), ElementsAreArray(c.expected));
    }
}

// Uses the default limits, a default step and no sample. Without a sample there is no T1 to hold
// PD against, which is why spin-echo.ppg passes here although it has a finding with
// slow-relaxing.ini above.
TEST(DeviceChecks, ExamplesHaveNoFindings) {
    for (const char* name :
         {"single-pulse.ppg", "spin-echo.ppg", "inversion-recovery.ppg", "loop-trigger.ppg",
          "ad9858-frequency.ppg", "phase-cycle.ppg", "shaped-pulse.ppg", "async-decoupling.ppg"}) {
        SCOPED_TRACE(name);
        const TnmrPPG ppg = compiled(examples + name);
        EXPECT_THAT(checkProgram(ppg, std::nullopt), IsEmpty());
    }
}

class DeviceLimitsByDefault : public test::PpgFixture {};

// The default shape memory, reached by two long shapes: the second one overflows it.
TEST_F(DeviceLimitsByDefault, ShapeMemoryHolds4096Points) {
    // Writes a declaration with the given number of equal points. The first value follows a
    // semicolon and the others a comma, so three points give "AMPSHAPE FIRST = (CH1; 100, 100,
    // 100);".
    auto shape = [](const std::string& name, int points) {
        std::string s = "AMPSHAPE " + name + " = (CH1";
        for (int i = 0; i < points; ++i)
            s += i == 0 ? "; 100" : ", 100";
        return s + ");";
    };
    auto program = [&](int secondPoints) {
        return test::lines({"uses = gates.ini;", shape("FIRST", 2048),
                            shape("SECOND", secondPoints), "start", "init",
                            "pulse(100u; TX, FIRST)", "pulse(100u; TX, SECOND)", "pulse(1u; RX)",
                            "relax"});
    };
    // 2048 + 2048 = 4096 points fill the memory exactly and must pass.
    const auto full = compile(program(2048));
    ASSERT_TRUE(full->compiled) << diagnostics(*full);
    EXPECT_THAT(checkProgram(*full, std::nullopt), IsEmpty());

    // One point more makes 4097. The program must still compile, because the limit is enforced by
    // checkProgram and not by the compiler.
    const auto over = compile(program(2049), "over.ppg");
    ASSERT_TRUE(over->compiled) << diagnostics(*over);
    EXPECT_THAT(checkProgram(*over, std::nullopt),
                ElementsAreArray(
                    std::vector<Finding>{{3, "shape-memory",
                                          "channel 1 shapes hold 4097 of 4096 points; SECOND does "
                                          "not fit"}}));
}

// The sample decides which gates open the receiver and fire the transmitter.
TEST(DeviceChecks, SampleNamesTheGates) {
    // With no sample this program has one acquisition-window finding, as the table above shows.
    // Each step below changes only the gate names, so a vanished finding can come from nothing
    // else.
    const TnmrPPG ppg = compiled(programs + "acquisition-into-pulse.ppg");
    SampleDescription sample;
    sample.receiverGate = "TRIG"; // never raised: nothing is acquired
    EXPECT_THAT(checkProgram(ppg, sample), IsEmpty());
    sample.receiverGate = "RX";
    sample.transmitterGates = {"TX3"}; // the second pulse is not a transmitter's
    EXPECT_THAT(checkProgram(ppg, sample), IsEmpty());
    // One matching gate in the list is enough: TX3 alone found no pulse, and adding BLANK brings
    // the finding back.
    sample.transmitterGates = {"TX3", "BLANK"};
    EXPECT_EQ(checkProgram(ppg, sample).size(), 1u);
}

} // namespace
} // namespace znmr::sim
