// Live update of a compiled program: the lines sent to the pulser, the patched listing, the new
// variable values and the refusals that leave everything as it was.
//
// The expected lines were worked out by hand from the instruction-line format and the gate
// encodings (a small Python computation for the tuning words), not by the code under test.
#include <gmock/gmock.h>

#include <optional>
#include <sstream>

#include "common/number_format.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

// Every kind of variable at work, at CLK 160. The lines that matter:
//   all channels  002 INIT (NA), 004 LOOP1 (N), 003 and 005 (T1), 00A on channels 1 and 3 and
//                 012 on channel 2 (PD, the relax delay), 009 / 011 (ACQTIME);
//   channel 1     003 = A1 000000063C 00000003 340FFC01: TX, AMP(A), PH(P), INTG(K) and IV(K);
//                 007 (T1, a single line: the frequency gate is channel 2's);
//   channel 2     007..00B a frequency group timed by T1, DDS(1; F) with TX2 on line 0;
//                 00C..010 a frequency group of 5 us, DDS(F).
const std::string everyKind =
    lines({"uses = gates.ini;", "TIME T1 = 10u;", "LOOP N = 5;", "AMP A = 100;", "PHASE P = 90;",
           "INT K = 3;", "FREQ F = 10;", "AUX AL = 512;", "AUX DW = 10u;", "start", "init",
           "pulse(T1; TX, AMP(A), PH(P), INTG(K), IV(K))", "loop(1; N)", "delay(T1)", "endlp(1)",
           "pulse(T1; DDS(1; F), TX2)", "pulse(5u; RX, DDS(F))", "delay(ACQTIME)", "relax"});

// The same T1 lines on every channel: duration field `single` on plain lines, `group` on the
// last word of channel 2's frequency group.
std::vector<std::string> t1Lines(const std::string& single, const std::string& group) {
    return {"CH1",
            "003 = A1 " + single + " 00000003 340FFC01",
            "005 = A1 " + single + " 00000000 00000000",
            "007 = A1 " + single + " 00000000 00000000",
            "CH2",
            "003 = A1 " + single + " 00000000 00000000",
            "005 = A1 " + single + " 00000000 00000000",
            "00B = A1 " + group + " 00000000 80000001",
            "CH3",
            "003 = A1 " + single + " 00000000 00000000",
            "005 = A1 " + single + " 00000000 00000000",
            "007 = A1 " + single + " 00000000 00000000",
            "CH1"};
}

// The ACQTIME delay of everyKind on every channel with a new duration field.
std::vector<std::string> acqTimeLines(const std::string& field) {
    const std::string rest = " 00000000 00000000";
    return {"CH1", "009 = A1 " + field + rest, "CH2", "011 = A1 " + field + rest,
            "CH3", "009 = A1 " + field + rest, "CH1"};
}

struct Call {
    std::string name;
    double value;
    std::optional<TUnitOfTime> unit; // set: the form for time variables
};

Call timeForm(const std::string& name, double value, TUnitOfTime unit) {
    return {name, value, unit};
}
Call anyForm(const std::string& name, double value) {
    return {name, value, std::nullopt};
}

bool apply(TnmrPPG& ppg, const Call& c) {
    return c.unit ? ppg.updateVariable(c.name, c.value, *c.unit)
                  : ppg.updateVariable(c.name, c.value);
}

std::string describe(const Call& c) {
    return c.name + " := " + formatGeneral(c.value) + (c.unit ? " (time form)" : "");
}

// Everything an update may change, as text, so that a difference shows where it is.
std::string state(const TnmrPPG& ppg) {
    std::ostringstream s;
    s.precision(17);
    for (std::size_t c = 0; c < ppg.compiledPPG.size(); ++c) {
        s << "CH" << c + 1 << "\n";
        for (const auto& l : ppg.compiledPPG[c])
            s << l << "\n";
    }
    for (const TVariable& v : ppg.Variables.Variable)
        s << v.Name << " Value=" << v.Value << " Numeric=" << v.Numeric
          << " unit=" << static_cast<int>(v.unitOfTime) << " '" << v.unitOfTimeString
          << "' updated=" << v.updated << "\n";
    s << "AL=" << ppg.auxParams.AL() << " DW=" << ppg.auxParams.DW()
      << " ACQTIME=" << ppg.auxParams.ACQTIME() << "\n";
    return s.str();
}

// The listing after `command` was applied: every line at its address in the channel of the
// header above it.
std::vector<TStrings> withLines(std::vector<TStrings> listing, const TStrings& command) {
    std::size_t channel = 0;
    for (const auto& l : command) {
        if (l.rfind("CH", 0) == 0)
            channel = std::stoul(l.substr(2)) - 1;
        else if (!l.empty())
            listing.at(channel).at(std::stoul(l.substr(0, 3), nullptr, 16)) = l;
    }
    return listing;
}

class LiveUpdate : public PpgFixture {
protected:
    std::unique_ptr<TnmrPPG> compiled(const std::string& program) {
        auto ppg = compile(program);
        EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
        return ppg;
    }

    // The update is refused with exactly `message` and changes nothing.
    static void expectRefused(TnmrPPG& ppg, const Call& call, const std::string& message) {
        SCOPED_TRACE(describe(call));
        const std::string before = state(ppg);
        EXPECT_FALSE(apply(ppg, call));
        EXPECT_TRUE(ppg.erra);
        EXPECT_THAT(ppg.Messages, ::testing::ElementsAre(message));
        EXPECT_THAT(ppg.updateCommand, ::testing::IsEmpty());
        EXPECT_EQ(state(ppg), before);
    }

    // The update succeeds with exactly `message`.
    static void expectAccepted(TnmrPPG& ppg, const Call& call, const std::string& message) {
        SCOPED_TRACE(describe(call));
        EXPECT_TRUE(apply(ppg, call)) << (ppg.Messages.empty() ? "" : ppg.Messages.front());
        EXPECT_FALSE(ppg.erra);
        EXPECT_THAT(ppg.Messages, ::testing::ElementsAre(message));
    }
};

TEST_F(LiveUpdate, RefusedUntilCompiled) {
    const std::string message = "Pulse program has not been compiled yet.";
    TnmrPPG never(3);
    expectRefused(never, anyForm("T1", 5), message);
    expectRefused(never, timeForm("T1", 5, TUnitOfTime::microSeconds), message);

    auto failed = compile(lines(
        {"uses = gates.ini;", "TIME T1 = 10u;", "start", "init", "pulse(T1; NOPE)", "relax"}));
    ASSERT_FALSE(failed->compiled);
    expectRefused(*failed, anyForm("T1", 5), message);
    expectRefused(*failed, timeForm("T1", 5, TUnitOfTime::microSeconds), message);
}

TEST_F(LiveUpdate, CommonChecks) {
    auto ppg = compiled(everyKind);
    const std::string timeOnly = "updateVariable(variableName:string; num:double; "
                                 "uni:TUnitOfTime) is valid only for time variables.";
    struct Case {
        Call call;
        std::string message;
    };
    const Case cases[] = {
        {anyForm("T9", 5), "Cannot find the variable T9."},
        {timeForm("T9", 5, TUnitOfTime::microSeconds), "Cannot find the variable T9."},
        // Names are matched exactly, as the table holds them (upper case).
        {anyForm("t1", 5), "Cannot find the variable t1."},
        {timeForm("N", 5, TUnitOfTime::microSeconds), timeOnly},
        {timeForm("NA", 5, TUnitOfTime::noUnit), timeOnly},
        {timeForm("A", 5, TUnitOfTime::microSeconds), timeOnly},
        {timeForm("P", 5, TUnitOfTime::microSeconds), timeOnly},
        {timeForm("K", 5, TUnitOfTime::microSeconds), timeOnly},
        {timeForm("F", 5, TUnitOfTime::microSeconds), timeOnly},
        {timeForm("AL", 1024, TUnitOfTime::noUnit), timeOnly},
    };
    for (const Case& c : cases)
        expectRefused(*ppg, c.call, c.message);
}

TEST_F(LiveUpdate, LinesSentForEveryKind) {
    struct Case {
        const char* label;
        Call call;
        std::vector<std::string> command;
        std::string message;
        double value;
        double numeric;
        const char* unit;    // unitOfTimeString afterwards
        bool patchesListing; // false: the lines go to the pulser only
    };
    // Duration fields: 10.5 us = 1680 counts -> 0x68C, the group's last word 1680 - 44 -> 0x664;
    // 2.5 us = 400 counts -> 0x18C and 0x164; PD 0.5 s = 80000000 counts -> 0x4C4B3FC.
    const std::string pd = "0004C4B3FC 00000000 00000000";
    const std::vector<std::string> pdLines = {"CH1", "00A = A1 " + pd, "CH2", "012 = A1 " + pd,
                                              "CH3", "00A = A1 " + pd, "CH1"};
    const Case cases[] = {
        {"time in us", timeForm("T1", 10.5, TUnitOfTime::microSeconds),
         t1Lines("000000068C", "0000000664"), "T1 has been modified to 10.5u.", 10.5, 10.5, "u",
         true},
        {"time in ns", timeForm("T1", 2500, TUnitOfTime::nanoSeconds),
         t1Lines("000000018C", "0000000164"), "T1 has been modified to 2500n.", 2.5, 2500, "n",
         true},
        {"time, any form: microseconds", anyForm("T1", 2.5), t1Lines("000000018C", "0000000164"),
         "T1 has been modified to 2.5u.", 2.5, 2.5, "u", true},
        {"PD in seconds becomes microseconds without a unit",
         timeForm("PD", 500000, TUnitOfTime::noUnit), pdLines, "PD has been modified to 500000u.",
         500000, 500000, "u", true},
        {"PD, any form", anyForm("PD", 500000), pdLines, "PD has been modified to 500000u.", 500000,
         500000, "u", true},
        // 3 ms = 480000 counts -> 0x752FC.
        {"ACQTIME directly", timeForm("ACQTIME", 3, TUnitOfTime::milliSeconds),
         acqTimeLines("00000752FC"), "ACQTIME has been modified to 3m.", 3000, 3, "m", true},
        {"loop count, rounded",
         anyForm("N", 6.6),
         {"CH1", "004 = 11 0000000007 00000000 00000000", "CH2",
          "004 = 11 0000000007 00000000 00000000", "CH3", "004 = 11 0000000007 00000000 00000000",
          "CH1", ""},
         "N has been modified to 7.",
         7,
         7,
         "",
         false},
        {"NA",
         anyForm("NA", 1000),
         {"CH1", "002 = 10 00000003E8 00000000 00000000", "CH2",
          "002 = 10 00000003E8 00000000 00000000", "CH3", "002 = 10 00000003E8 00000000 00000000",
          "CH1", ""},
         "NA has been modified to 1000.",
         1000,
         1000,
         "",
         false},
        // K = 10 = 0b1010: INTG lines 33 and 35 instead of 32 and 33, then IV lines 29 and 31
        // instead of 28 and 29, both places on line 003, the second built on the first.
        {"integer on two gates of one line",
         anyForm("K", 9.6),
         {"CH1", "003 = A1 000000063C 0000000A 340FFC01", "003 = A1 000000063C 0000000A A40FFC01",
          ""},
         "K has been modified to 10.",
         10,
         10,
         "",
         true},
        // 25 % of 1023 = 255.75 -> 256: AMP line 18 only instead of lines 10..19.
        {"amplitude",
         anyForm("A", 25),
         {"CH1", "003 = A1 000000063C 00000003 34040001", ""},
         "A has been modified to 25.",
         25,
         25,
         "",
         true},
        // 270 degrees of 255 = 191.25 -> 191 = 0b10111111: PH lines 20..25 and 27.
        {"phase",
         anyForm("P", 270),
         {"CH1", "003 = A1 000000063C 00000003 3BFFFC01", ""},
         "P has been modified to 270.",
         270,
         270,
         "",
         true},
        {"phase has no range: -90 is 270",
         anyForm("P", -90),
         {"CH1", "003 = A1 000000063C 00000003 3BFFFC01", ""},
         "P has been modified to -90.",
         -90,
         -90,
         "",
         true},
        // 20 MHz: tuning word 0x051EB852, bytes 52 B8 1E 05 on DDS lines 16..23, the register
        // address on lines 24..29 (profile 1: 0x10..0x13, profile 0: 0x0A..0x0D), the strobe on
        // line 30, the fifth word only the update line 31. TX2 (line 0) stays.
        {"frequency",
         anyForm("F", 20),
         {"CH2", "007 = A1 0000000006 00000000 50520001", "008 = A1 0000000006 00000000 51B80001",
          "009 = A1 0000000006 00000000 521E0001", "00A = A1 0000000006 00000000 53050001",
          "00B = A1 0000000614 00000000 80000001", "00C = A1 0000000006 00000000 4A520000",
          "00D = A1 0000000006 00000000 4BB80000", "00E = A1 0000000006 00000000 4C1E0000",
          "00F = A1 0000000006 00000000 4D050000", "010 = A1 00000002F4 00000000 80000000", ""},
         "F has been modified to 20.",
         20,
         20,
         "",
         true},
        // ACQTIME = 512 x 0.1 us = 51.2 us = 8192 counts -> 0x1FFC.
        {"DW", timeForm("DW", 0.1, TUnitOfTime::microSeconds), acqTimeLines("0000001FFC"),
         "DW has been modified to 0.1u.", 0.1, 0.1, "u", true},
        {"DW in ns", timeForm("DW", 100, TUnitOfTime::nanoSeconds), acqTimeLines("0000001FFC"),
         "DW has been modified to 100n.", 0.1, 100, "n", true},
        // ACQTIME = 1024 x 10 us = 10240 us = 1638400 counts -> 0x18FFFC.
        {"AL (declared, an integer variable)", anyForm("AL", 1024), acqTimeLines("000018FFFC"),
         "AL has been modified to 1024.", 1024, 1024, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto ppg = compiled(everyKind);
        const auto listing = ppg->compiledPPG;
        ASSERT_FALSE(ppg->Variables.byName(c.call.name).updated);
        expectAccepted(*ppg, c.call, c.message);
        EXPECT_EQ(ppg->updateCommand, c.command);
        EXPECT_EQ(ppg->compiledPPG, c.patchesListing ? withLines(listing, c.command) : listing);
        const TVariable& v = ppg->Variables.byName(c.call.name);
        EXPECT_DOUBLE_EQ(v.Value, c.value);
        EXPECT_DOUBLE_EQ(v.Numeric, c.numeric);
        EXPECT_EQ(v.unitOfTimeString, c.unit);
        EXPECT_TRUE(v.updated);
    }
}

TEST_F(LiveUpdate, RangeRefusalsChangeNothing) {
    auto ppg = compiled(everyKind);
    using U = TUnitOfTime;
    struct Case {
        Call call;
        std::string message;
    };
    const std::string frequencyLine = "Out of range (this line uses frequency setting, and at "
                                      "least 44 clock counts are required).";
    const Case cases[] = {
        {timeForm("T1", 0.02, U::microSeconds), "Out of range for variable T1."},
        {timeForm("T1", 20000, U::Seconds), "Out of range for variable T1."},
        {anyForm("T1", -1), "Out of range for variable T1."},
        // 7000 s at 160 MHz are 1.12E12 counts, more than the 40-bit field is allowed to hold.
        {timeForm("T1", 7000, U::Seconds), "Out of Range."},
        // 40 counts are enough for a plain line but not for channel 2's frequency group, and
        // the lines of channel 1 already worked out must not be kept.
        {timeForm("T1", 250, U::nanoSeconds), frequencyLine},
        {anyForm("N", 0), "Out of Range for loop variable."},
        {anyForm("N", 65536), "Out of Range for loop variable."},
        {anyForm("NA", 0.4), "Out of Range for loop variable."},
        {anyForm("NA", 4294967296.0), "Out of Range for loop variable."},
        {anyForm("K", 2147483648.0), "Out of Range."},
        {anyForm("K", -2147483648.0), "Out of Range."},
        {anyForm("A", 100.5), "Out of Range."},
        {anyForm("A", -1), "Out of Range."},
        {anyForm("DW", 2000), "Out of range for DW (25ns to 1 ms)."},
        {timeForm("DW", 2, U::milliSeconds), "Out of range for DW (25ns to 1 ms)."},
        {timeForm("DW", 10, U::nanoSeconds), "Out of range for variable DW."},
        {anyForm("AL", 0), "Out of Range. AL should be an integer from 1 to 16384."},
        {anyForm("AL", 16385), "Out of Range. AL should be an integer from 1 to 16384."},
    };
    for (const Case& c : cases)
        expectRefused(*ppg, c.call, c.message);
}

TEST_F(LiveUpdate, OneMicrosecondIs156CountsAtClk160) {
    auto ppg = compiled(everyKind);
    expectAccepted(*ppg, timeForm("T1", 1, TUnitOfTime::microSeconds),
                   "T1 has been modified to 1u.");
    const std::string& line = ppg->compiledPPG[0][3];
    EXPECT_EQ(line.substr(9, 2), "00");
    EXPECT_EQ(line.substr(11, 8), "0000009C");
    EXPECT_EQ(line, "003 = A1 000000009C 00000003 340FFC01");
}

TEST_F(LiveUpdate, DurationsRoundToWholeCountsOfAtLeastFour) {
    // At 100 MHz, 30 ns are 3 counts: below the pulser's minimum of 4.
    auto ppg = compiled(lines({"uses = gates.ini;", "CLK = 100;", "TIME T1 = 1u;", "start", "init",
                               "delay(T1)", "relax"}));
    expectRefused(*ppg, timeForm("T1", 30, TUnitOfTime::nanoSeconds), "Out of Range.");
    EXPECT_EQ(ppg->compiledPPG[0][3], "003 = A1 0000000060 00000000 00000000");

    // 41 ns are 4.1 counts, rounded to 4 (operand 0); the variable holds the time it lasts.
    expectAccepted(*ppg, timeForm("T1", 41, TUnitOfTime::nanoSeconds),
                   "T1 has been modified to 40n.");
    EXPECT_EQ(ppg->compiledPPG[0][3], "003 = A1 0000000000 00000000 00000000");
    EXPECT_DOUBLE_EQ(ppg->Variables.byName("T1").Value, 0.04);

    // 1.237 us are 123.7 counts, rounded up to 124 (operand 0x78).
    expectAccepted(*ppg, timeForm("T1", 1.237, TUnitOfTime::microSeconds),
                   "T1 has been modified to 1.24u.");
    EXPECT_EQ(ppg->compiledPPG[0][3], "003 = A1 0000000078 00000000 00000000");
}

TEST_F(LiveUpdate, FrequencyGroupNeedsFortyFourCounts) {
    auto ppg = compiled(everyKind);
    // 0.25 us = 40 counts: refused (RangeRefusalsChangeNothing); 0.275 us = 44 counts leave the
    // group's last word its minimum of 4 counts (operand 0), plain lines 44 - 4 = 0x28.
    expectAccepted(*ppg, timeForm("T1", 0.275, TUnitOfTime::microSeconds),
                   "T1 has been modified to 0.275u.");
    EXPECT_EQ(ppg->updateCommand, t1Lines("0000000028", "0000000000"));
    EXPECT_EQ(ppg->compiledPPG[1][0xB], "00B = A1 0000000000 00000000 80000001");
}

TEST_F(LiveUpdate, DwIsKeptOnA25NanosecondGridAndMovesAcqTime) {
    auto ppg = compiled(everyKind);
    // 37.5 ns is halfway between two grid points and goes to the upper, 50 ns.
    expectAccepted(*ppg, timeForm("DW", 0.0375, TUnitOfTime::microSeconds),
                   "DW has been modified to 0.05u.");
    const TVariable& dw = ppg->Variables.byName("DW");
    EXPECT_DOUBLE_EQ(dw.Value, 0.05);
    EXPECT_DOUBLE_EQ(ppg->auxParams.DW(), 0.05);
    // ACQTIME = 512 x 0.05 us = 25.6 us = 4096 counts -> 0xFFC.
    EXPECT_EQ(ppg->updateCommand, acqTimeLines("0000000FFC"));
    const TVariable& acq = ppg->Variables.byName("ACQTIME");
    EXPECT_DOUBLE_EQ(ppg->auxParams.ACQTIME(), 25.6);
    EXPECT_DOUBLE_EQ(acq.Value, 25.6);
    EXPECT_DOUBLE_EQ(acq.Numeric, 0.0256);
    EXPECT_EQ(acq.unitOfTime, TUnitOfTime::milliSeconds);
    EXPECT_EQ(acq.unitOfTimeString, "m");
    // The listing keeps what was sent.
    EXPECT_EQ(ppg->compiledPPG[0][9], "009 = A1 0000000FFC 00000000 00000000");
}

TEST_F(LiveUpdate, AlUpdatesAcqTimeWhetherDeclaredOrDefault) {
    // The default AL (1024) is a loop variable, whose own range would allow 16385.
    auto ppg = compiled(lines({"uses = gates.ini;", "start", "init", "delay(ACQTIME)", "relax"}));
    ASSERT_EQ(ppg->Variables.byName("AL").typeOfVar, TType::LoopVariable);
    expectRefused(*ppg, anyForm("AL", 16385),
                  "Out of Range. AL should be an integer from 1 to 16384.");
    // AL 2048 x DW 10 us = 20480 us = 3276800 counts -> 0x31FFFC; a loop update would have
    // sent the line's text with the count 2048 instead.
    expectAccepted(*ppg, anyForm("AL", 2048), "AL has been modified to 2048.");
    const std::string line = "003 = A1 000031FFFC 00000000 00000000";
    EXPECT_EQ(ppg->updateCommand,
              (std::vector<std::string>{"CH1", line, "CH2", line, "CH3", line, "CH1"}));
    EXPECT_EQ(ppg->compiledPPG[2][3], line);
    EXPECT_EQ(ppg->auxParams.AL(), 2048u);
    EXPECT_DOUBLE_EQ(ppg->Variables.byName("ACQTIME").Value, 20480);
    EXPECT_DOUBLE_EQ(ppg->Variables.byName("ACQTIME").Numeric, 20.48);

    // A declared AL is an integer variable: still the acquisition length, not a gate value.
    auto declared = compiled(everyKind);
    ASSERT_EQ(declared->Variables.byName("AL").typeOfVar, TType::intVariable);
    expectAccepted(*declared, anyForm("AL", 16384), "AL has been modified to 16384.");
    // 16384 x 10 us = 163840 us = 26214400 counts -> 0x18FFFFC.
    EXPECT_EQ(declared->updateCommand, acqTimeLines("00018FFFFC"));
    EXPECT_EQ(declared->auxParams.AL(), 16384u);
}

TEST_F(LiveUpdate, AcqTimeThatDoesNotFitRefusesDwAndAl) {
    // At 50 MHz, AL 2 x DW 25 ns = 50 ns are 2.5 counts, rounded to 3: too short.
    auto slow = compiled(lines({"uses = gates.ini;", "CLK = 50;", "AUX AL = 2;", "AUX DW = 1u;",
                                "start", "init", "delay(ACQTIME)", "relax"}));
    expectRefused(*slow, timeForm("DW", 25, TUnitOfTime::nanoSeconds), "Out of Range.");
    // The same for a shorter AL: AL 1 x DW 25 ns (AL 1024, ACQTIME 25.6 us, at compile).
    auto fine = compiled(lines({"uses = gates.ini;", "CLK = 50;", "AUX DW = 25n;", "start", "init",
                                "delay(ACQTIME)", "relax"}));
    expectRefused(*fine, anyForm("AL", 1), "Out of Range.");

    // ACQTIME timing a frequency group: AL 2 x DW 0.1 us = 32 counts, fewer than 44.
    auto group =
        compiled(lines({"uses = gates.ini;", "FREQ F = 10;", "AUX AL = 2;", "AUX DW = 10u;",
                        "start", "init", "pulse(ACQTIME; DDS(F))", "relax"}));
    expectRefused(*group, anyForm("DW", 0.1),
                  "Out of range (this line uses frequency setting, and at least 44 clock counts "
                  "are required).");
    // DW 0.3 us: ACQTIME 0.6 us = 96 counts (operand 0x5C), the group's last word 56 (0x34).
    expectAccepted(*group, anyForm("DW", 0.3), "DW has been modified to 0.3u.");
    const std::string plain = "003 = A1 000000005C 00000000 00000000";
    EXPECT_EQ(
        group->updateCommand,
        (std::vector<std::string>{"CH1", plain, "CH2", "007 = A1 0000000034 00000000 80000000",
                                  "CH3", plain, "CH1"}));
}

TEST_F(LiveUpdate, RefusalAfterSuccessKeepsThePatchedProgram) {
    auto ppg = compiled(everyKind);
    expectAccepted(*ppg, timeForm("T1", 10.5, TUnitOfTime::microSeconds),
                   "T1 has been modified to 10.5u.");
    const std::string patched = state(*ppg);
    // Refused at channel 2's frequency group, after channel 1's lines had been worked out.
    EXPECT_FALSE(ppg->updateVariable("T1", 250, TUnitOfTime::nanoSeconds));
    EXPECT_THAT(ppg->Messages, ::testing::ElementsAre("Out of range (this line uses frequency "
                                                      "setting, and at least 44 clock counts "
                                                      "are required)."));
    EXPECT_EQ(state(*ppg), patched);
    // Nothing left over from the earlier update to send again.
    EXPECT_THAT(ppg->updateCommand, ::testing::IsEmpty());
    // The next update starts afresh.
    EXPECT_TRUE(ppg->updateVariable("A", 25));
    EXPECT_FALSE(ppg->erra);
}

TEST_F(LiveUpdate, GateWordsKeepOtherGatesAcrossUpdates) {
    auto ppg = compiled(everyKind);
    expectAccepted(*ppg, anyForm("A", 25), "A has been modified to 25.");
    expectAccepted(*ppg, anyForm("K", 10), "K has been modified to 10.");
    // AMP line 18 from the first update, INTG 33 and 35 and IV 29 and 31 from the second, TX
    // line 0 and PH line 26 from the compile.
    EXPECT_EQ(ppg->compiledPPG[0][3], "003 = A1 000000063C 0000000A A4040001");
    EXPECT_EQ(ppg->updateCommand.back(), "");
}

// A frequency offset of 5 MHz and an amplitude gate on the DDS channel (lines 40..43).
TEST_F(LiveUpdate, FrequencyOffsetAndWholeFrequencyGroups) {
    std::string gates = minimalGates;
    gates += "[DDS]\nKind=AD9858\nBitLength=16\nChannel=2\nOffset=5\n";
    for (int i = 0; i < 16; ++i)
        gates += "DDS_" + std::to_string(i) + "=" + std::to_string(16 + i) + "\n";
    gates += "[AMP2]\nKind=AMPLITUDE\nBitLength=4\nChannel=2\n";
    for (int i = 0; i < 4; ++i)
        gates += "AMP2_" + std::to_string(i) + "=" + std::to_string(40 + i) + "\n";
    dir.write("gates.ini", gates);
    auto ppg = compiled(lines({"uses = gates.ini;", "FREQ F = 10;", "AMP A = 100;", "start", "init",
                               "pulse(1u; DDS(-1; F), AMP2(A))", "pulse(1u; DDS(2; F))", "relax"}));
    // Compiled: the delta word (profile -1, addresses 4..7) at 10 MHz with AMP2 at full scale,
    // profile 2 (addresses 0x16..0x19) at 10 + 5 MHz.
    ASSERT_THAT(
        std::vector<std::string>(ppg->compiledPPG[1].begin() + 3, ppg->compiledPPG[1].begin() + 13),
        ::testing::ElementsAre(
            "003 = A1 0000000006 00000F00 44290000", "004 = A1 0000000006 00000F00 455C0000",
            "005 = A1 0000000006 00000F00 468F0000", "006 = A1 0000000006 00000F00 47020000",
            "007 = A1 0000000074 00000F00 80000000", "008 = A1 0000000006 00000000 563D0000",
            "009 = A1 0000000006 00000000 570A0000", "00A = A1 0000000006 00000000 58D70000",
            "00B = A1 0000000006 00000000 59030000", "00C = A1 0000000074 00000000 80000000"));

    // 20 MHz: the delta word without the offset (0x051EB852), profile 2 with it (25 MHz,
    // 0x06666666).
    expectAccepted(*ppg, anyForm("F", 20), "F has been modified to 20.");
    EXPECT_EQ(
        ppg->updateCommand,
        (std::vector<std::string>{
            "CH2", "003 = A1 0000000006 00000F00 44520000", "004 = A1 0000000006 00000F00 45B80000",
            "005 = A1 0000000006 00000F00 461E0000", "006 = A1 0000000006 00000F00 47050000",
            "007 = A1 0000000074 00000F00 80000000", "008 = A1 0000000006 00000000 56660000",
            "009 = A1 0000000006 00000000 57660000", "00A = A1 0000000006 00000000 58660000",
            "00B = A1 0000000006 00000000 59060000", "00C = A1 0000000074 00000000 80000000", ""}));

    // An amplitude on a frequency group is on all five of its words: 20 % of 15 = 3, lines 40
    // and 41.
    expectAccepted(*ppg, anyForm("A", 20), "A has been modified to 20.");
    EXPECT_EQ(ppg->updateCommand,
              (std::vector<std::string>{"CH2", "003 = A1 0000000006 00000300 44520000",
                                        "004 = A1 0000000006 00000300 45B80000",
                                        "005 = A1 0000000006 00000300 461E0000",
                                        "006 = A1 0000000006 00000300 47050000",
                                        "007 = A1 0000000074 00000300 80000000", ""}));
}

} // namespace
} // namespace znmr::test
