// The smallest complete program, checked line by line on every channel.
#include <gmock/gmock.h>

#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::ElementsAre;

// Compiles the same six-line program before every test. GoogleTest makes a new fixture object for
// each test, so nothing carries over.
class MinimalProgram : public PpgFixture {
protected:
    // The gate file has to exist before compile runs, because the program names it in its uses
    // line. A failed ASSERT_TRUE here keeps the test body from running on a broken compilation.
    void SetUp() override {
        dir.write("gates.ini", minimalGates);
        ppg = compile(lines(
            {"uses = gates.ini;", "TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "relax"}));
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    }
    std::unique_ptr<TnmrPPG> ppg;
};

TEST_F(MinimalProgram, ListingOfEveryChannel) {
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c + 1));
        const std::string txLine = c == 0 ? "00000001" : "00000000";
        EXPECT_THAT(
            ppg->compiledPPG[static_cast<std::size_t>(c)],
            ElementsAre(
                "000 = FF 0000000000 00000000 00000000", "001 = A1 000000009C 00000000 00000020",
                "002 = 10 0000000001 00000000 00000000", "003 = A1 000000031C 00000000 " + txLine,
                "004 = A1 00098967FC 00000000 00000000", "005 = A1 000000009C 00000000 00000040",
                "006 = A3 0000000002 00000000 00000000", "007 = 18 0000000000 00000000 00000000",
                "008 = A1 00000186A0 00000000 00000000", "009 = 00 0000000000 00000000 00000000"));
        EXPECT_EQ(ppg->NOfLinesPerCommand[static_cast<std::size_t>(c)],
                  std::vector<std::string>(10, "1"));
    }
}

TEST_F(MinimalProgram, Descriptions) {
    // The descriptions follow the listing of channel 1 index for index. The last delay is given in
    // plain counts: 0x186A0 is 100000 itself, without the 4 added in the 1 us and 5 us lines.
    EXPECT_THAT(
        ppg->mnemonic[0],
        ElementsAre(
            "READY (0xFF): Standby until all other rf channels have been ready for the next "
            "operation.",
            "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 5",
            "LOOP0 (0x10) with number of iterations set by %NA=1 (0x0000000001)",
            "OUT (0xA1) for 5 us (800=0x000000031C+4 counts) with an active gate 0",
            "OUT (0xA1) for a time interval set by PD=1 s.",
            "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 6",
            "WAIT_LOW (0xA3) for the RCVR_BUSY flag", "END_LOOP0 (0x18)",
            "OUT (0xA1) for 100000=0x186A0 counts", "END_PPG (0x00)"));
    EXPECT_EQ(ppg->mnemonic[1][3], "OUT (0xA1) for 5 us (800=0x000000031C+4 counts) with no "
                                   "active gates");
}

TEST_F(MinimalProgram, WhereUsedRecords) {
    struct Case {
        const char* name;
        int line;
    };
    for (const Case& c : {Case{"T90", 3}, Case{"NA", 2}, Case{"PD", 4}}) {
        SCOPED_TRACE(c.name);
        const TVariable& v = ppg->Variables.byName(c.name);
        // Each variable is used once on each of the three channels, at the same line. Entry 1 lies
        // past that single use and reads -1.
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(v.Count(k), 1);
            EXPECT_EQ(v.whereIs(k, 0), c.line);
            EXPECT_EQ(v.gateIndex(k, 0), -1);
            EXPECT_EQ(v.whereIs(k, 1), -1);
        }
    }
    // AL gets a default value, but no line of this program uses it.
    EXPECT_EQ(ppg->Variables.byName("AL").Count(0), 0);
}

TEST_F(MinimalProgram, DefaultsAndDiagnostics) {
    EXPECT_TRUE(ppg->Messages.empty());
    EXPECT_FALSE(ppg->erra);
    EXPECT_THAT(
        ppg->Warnings,
        ElementsAre(" [Warning] : Acquisition phase is not explicitly specified in the current "
                    "pulse program, and accordingly it has been fixed to +x.",
                    " [Warning] : Pulse delay (PD) is not explicitly specified, and accrodingly "
                    "PD has been set to the default value of 1 s.",
                    " [Warning] : Number of acquisition (NA) is not explicitly specified, and "
                    "accrodingly NA has been set to the default value of 1.",
                    " [Warning] : Acquisition length (AL) is not explicitly specified, and "
                    "accordingly AL has been set to the default value of 1024.",
                    " [Warning] : Dwell time (DW) is not explicitly specified, and accordingly "
                    "DW has been set to the default value of 10 us."));
    ASSERT_FALSE(ppg->info.empty());
    EXPECT_EQ(ppg->info.back(),
              " [Info] : ACQTIME has automatically been set to 10240 us (DW x AL)");
    EXPECT_EQ(ppg->info.front(), " [Info] : TX (no caption) has been defined as a logic gate "
                                 "having 1 bit length.");

    // The value is in microseconds and numeric is in the unit beside it: PD is 1000000 and 1 s,
    // ACQTIME is 1024 x 10 = 10240 and 10.24 m. NA and AL have no unit and hold the same number
    // twice.
    struct Expected {
        const char* name;
        TType type;
        double value;
        double numeric;
        const char* unit;
        const char* caption;
    };
    const Expected expected[] = {
        {"T90", TType::TimeVariable, 5, 5, "u", "No caption"},
        {"PD", TType::TimeVariable, 1000000, 1, "s", "Pulse Delay"},
        {"NA", TType::NAVariable, 1, 1, "", "Number of Accum"},
        {"AL", TType::LoopVariable, 1024, 1024, "", "Acquisition Length"},
        {"DW", TType::TimeVariable, 10, 10, "u", "Dwell time"},
        {"ACQTIME", TType::TimeVariable, 10240, 10.24, "m", "DW x AL"},
    };
    ASSERT_EQ(ppg->Variables.count(), 6);
    for (int i = 0; i < 6; ++i) {
        const TVariable& v = ppg->Variables[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(v.Name, e.name);
        EXPECT_EQ(v.typeOfVar, e.type);
        EXPECT_DOUBLE_EQ(v.Value, e.value);
        EXPECT_DOUBLE_EQ(v.Numeric, e.numeric);
        EXPECT_EQ(v.unitOfTimeString, e.unit);
        EXPECT_EQ(v.Caption, e.caption);
        // Only T90, at index 0, is declared by the program; the other five variables come from the
        // compiler.
        EXPECT_EQ(v.addedByDefault, i > 0);
    }
    EXPECT_EQ(ppg->Variables.byName("T90").declarationPosition, 1);
    EXPECT_EQ(ppg->auxParams.AL(), 1024u);
    EXPECT_DOUBLE_EQ(ppg->auxParams.ACQTIME(), 10240);
}

} // namespace
} // namespace znmr::test
