// Preamble statements: what each declaration puts into the variable table.
#include <gmock/gmock.h>

#include <sstream>

#include "ppg_fixture.h"

namespace znmr::test {
namespace {

// Compiles small programs whose preamble is the part under test, then reads back the variable
// table, the acquisition parameters and the messages of the compiled result.
class Declarations : public PpgFixture {
protected:
    // Puts the declarations between the uses line and a minimal init/relax sequence. Positions
    // count from 0 at the uses line, so the first line of the argument is position 1. A non-empty
    // argument must end with a newline, or start would be glued to the last declaration.
    std::unique_ptr<TnmrPPG> withPreamble(const std::string& declarations) {
        return compile("uses = gates.ini;\n" + declarations + "start\ninit\nrelax\n");
    }
};

TEST_F(Declarations, AcceptedValues) {
    struct Case {
        const char* declaration;
        const char* name;
        TType type;
        // Durations are held in microseconds whatever unit was written: 25n gives 0.025 and 1.5m
        // gives 1500. Numeric keeps the number as typed and unit its letter.
        double value;
        double numeric;
        const char* unit;
    };
    // Names are looked up in capitals even when declared in small letters, as t1 is. The last row
    // copies T0, so Value is 3 x 1000 = 3000 while Numeric stays 0 and the unit "n", because no
    // number was typed for T1 itself.
    const Case cases[] = {
        {"time t1 = 10u;", "T1", TType::TimeVariable, 10, 10, "u"},
        {"TIME T1 = 25n;", "T1", TType::TimeVariable, 0.025, 25, "n"},
        {"TIME T1 = 1.5m;", "T1", TType::TimeVariable, 1500, 1.5, "m"},
        {"TIME T1 = 10000s;", "T1", TType::TimeVariable, 1e10, 10000, "s"},
        {"LOOP N = 65535;", "N", TType::LoopVariable, 65535, 65535, ""},
        {"AMP A = 0;", "A", TType::ampVariable, 0, 0, ""},
        {"INT I = -2147483647;", "I", TType::intVariable, -2147483647, -2147483647, ""},
        {"PHASE P = -90.5;", "P", TType::phaseVariable, -90.5, -90.5, ""},
        {"FREQ F = 1E2;", "F", TType::freqVariable, 100, 100, ""},
        {"AUX DW = 2m;", "DW", TType::TimeVariable, 2000, 2, "m"},
        {"AUX PD = 1u;", "PD", TType::TimeVariable, 1, 1, "u"},
        {"AUX AL = 32768;", "AL", TType::intVariable, 32768, 32768, ""},
        {"AUX NA = 4294967295;", "NA", TType::NAVariable, 4294967295.0, 4294967295.0, ""},
        // A duration given by name takes the other variable's microseconds.
        {"TIME T0 = 3m; TIME T1 = T0;", "T1", TType::TimeVariable, 3000, 0, "n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        auto ppg = withPreamble(std::string(c.declaration) + "\n");
        // ASSERT leaves the whole test, so a row that does not compile also stops the rows after
        // it; the table is not searched after a failed compile.
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        const TVariable& v = ppg->Variables.byName(c.name);
        EXPECT_EQ(v.typeOfVar, c.type);
        EXPECT_DOUBLE_EQ(v.Value, c.value);
        EXPECT_DOUBLE_EQ(v.Numeric, c.numeric);
        EXPECT_EQ(v.unitOfTimeString, c.unit);
        // This holds for the row with two declarations as well, since both stand on the same line.
        EXPECT_EQ(v.declarationPosition, 1);
        EXPECT_FALSE(v.addedByDefault);
    }
}

TEST_F(Declarations, AcquisitionParameters) {
    auto ppg = withPreamble("AUX PD = 2s (ignored caption);\nAUX NA = 16;\nAUX AL = 2048;\n"
                            "AUX DW = 5u;\n");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_DOUBLE_EQ(ppg->auxParams.PD, 2000000);
    EXPECT_EQ(ppg->auxParams.NA, 16u);
    EXPECT_EQ(ppg->auxParams.AL(), 2048u);
    EXPECT_DOUBLE_EQ(ppg->auxParams.DW(), 5);
    // Derived from the two declared values: 5 us per point x 2048 points = 10240 us.
    EXPECT_DOUBLE_EQ(ppg->auxParams.ACQTIME(), 10240);
    // These captions are fixed for the parameter names; the text in parentheses after PD does not
    // replace "Pulse Delay".
    EXPECT_EQ(ppg->Variables.byName("PD").Caption, "Pulse Delay");
    EXPECT_EQ(ppg->Variables.byName("NA").Caption, "Number of Accum");
    EXPECT_EQ(ppg->Variables.byName("AL").Caption, "Acquisition Length");
    EXPECT_EQ(ppg->Variables.byName("DW").Caption, "Dwell time");
    EXPECT_EQ(ppg->Warnings.size(), 1u) << "only the acquisition phase is left to its default";
    // The check takes the last info line, so a message appended after this one would make it fail.
    EXPECT_EQ(ppg->info.back(),
              " [Info] : ACQTIME has automatically been set to 10240 us (DW x AL)");
    // INIT carries NA, RELAX carries PD.
    EXPECT_EQ(ppg->compiledPPG[0][2], "002 = 10 0000000010 00000000 00000000");
    EXPECT_EQ(ppg->compiledPPG[0][3], "003 = A1 001312CFFC 00000000 00000000");
    EXPECT_EQ(ppg->mnemonic[0][3], "OUT (0xA1) for a time interval set by PD=2 s.");
}

// Declaring PD twice is accepted: the later value wins and the position moves from 1 to 3. DW,
// declared between the two, must keep its value and its position 2.
TEST_F(Declarations, SecondAuxUpdatesOnlyItsOwnParameter) {
    auto ppg = withPreamble("AUX PD = 2s;\nAUX DW = 4u;\nAUX PD = 3s;\n");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_DOUBLE_EQ(ppg->auxParams.PD, 3000000);
    EXPECT_DOUBLE_EQ(ppg->Variables.byName("PD").Value, 3000000);
    EXPECT_EQ(ppg->Variables.byName("PD").declarationPosition, 3);
    EXPECT_DOUBLE_EQ(ppg->Variables.byName("DW").Value, 4);
    EXPECT_EQ(ppg->Variables.byName("DW").declarationPosition, 2);
}

TEST_F(Declarations, CaptionsAndDeclarationLines) {
    auto ppg = withPreamble("TIME T1 = 5u (Pulse Length, 90 deg);\n"
                            "TIME T2 = 6u;\n"
                            "AMP A = 5\n"
                            "  (spread over lines)\n"
                            "  ;   \n"
                            "AUX DW = 20u;    \n"
                            "LOOP N = 3; { a comment }\n");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    struct Case {
        const char* name;
        const char* caption;
        int line;
    };
    for (const Case& c :
         {Case{"T1", "Pulse Length, 90 deg", 1}, Case{"T2", "No caption", 2},
          Case{"A", "spread over lines", 5}, Case{"DW", "Dwell time", 6}, Case{"N", "", 7}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ppg->Variables.byName(c.name).Caption, c.caption);
        EXPECT_EQ(ppg->Variables.byName(c.name).declarationPosition, c.line);
    }
}

// The start line may be indented, in any of these letter cases, and followed by a brace comment
// that is not closed on that line. The preamble then has two lines, uses and start.
TEST_F(Declarations, StartLineForms) {
    for (const char* start : {"Start", "START", "  start   { comment", "start"}) {
        SCOPED_TRACE(start);
        auto ppg = compile(std::string("uses = gates.ini;\n") + start + "\ninit\nrelax\n");
        EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
        EXPECT_EQ(ppg->preamble.size(), 2u);
    }
}

TEST_F(Declarations, GateInformationLines) {
    auto ppg = withPreamble("");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_EQ(ppg->info.size(), static_cast<std::size_t>(ppg->gates.Count()) + 1);
    // Contains compares whole strings, so the double space before "gate" has to match too.
    EXPECT_THAT(ppg->info, ::testing::Contains(" [Info] : DDS (no caption) has been defined as an "
                                               "AD9858 (Offset: 0 MHz)  gate having 16 bit "
                                               "length."));
    EXPECT_EQ(ppg->gateDefFileName, "GATES.INI");
    EXPECT_EQ(ppg->gateDefFileDir, folder());
}

TEST_F(Declarations, GateFileInAnotherFolder) {
    // The file is written as Other.Gates but requested as other.gates, so it must be found
    // regardless of letter case. The name and the subfolder are reported in capitals.
    dir.write("sub/Other.Gates", minimalGates);
    auto ppg = compile("uses = sub/other.gates;\nstart\ninit\nrelax\n");
    EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_EQ(ppg->gateDefFileName, "OTHER.GATES");
    EXPECT_EQ(ppg->gateDefFileDir, folder() + "SUB/");
}

} // namespace
} // namespace znmr::test

namespace znmr::test {
namespace {

// Values typed in the window and on the command line go through toMicroseconds; a number with
// a unit must come out as the same microseconds a declaration of it gives (26 x 0.001 is not
// 26 / 1000 in binary).
TEST_F(Declarations, UnitConversionAgreesWithDeclarations) {
    struct Case {
        double number;
        const char* letter;
        TUnitOfTime unit;
    };
    const Case cases[] = {
        {26, "n", TUnitOfTime::nanoSeconds},   {43, "n", TUnitOfTime::nanoSeconds},
        {999, "n", TUnitOfTime::nanoSeconds},  {2.5, "u", TUnitOfTime::microSeconds},
        {1.7, "m", TUnitOfTime::milliSeconds}, {0.3, "s", TUnitOfTime::Seconds}};
    for (const Case& c : cases) {
        // The stream prints six significant digits by default. The numbers here are shorter, so
        // the compiled text carries the same number; a longer one would be rounded and the exact
        // comparison below could fail.
        std::ostringstream number;
        number << c.number;
        auto ppg = compile(lines({"uses = gates.ini;", "TIME T = " + number.str() + c.letter + ";",
                                  "start", "init", "relax"}));
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        // EXPECT_EQ demands the identical double here, as both paths must round alike. The way
        // back is allowed the few units in the last place that EXPECT_DOUBLE_EQ tolerates.
        EXPECT_EQ(toMicroseconds(c.number, c.unit), ppg->Variables.byName("T").Value)
            << number.str() << c.letter;
        EXPECT_DOUBLE_EQ(fromMicroseconds(ppg->Variables.byName("T").Value, c.unit), c.number);
    }
}

} // namespace
} // namespace znmr::test
