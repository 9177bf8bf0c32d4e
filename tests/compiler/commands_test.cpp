// The instruction lines that each command of the main part emits.
#include <gmock/gmock.h>

#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::ElementsAre;

// Program lines between init and relax, after a preamble that may add declarations.
std::string program(const std::string& body, const std::string& declarations = "") {
    return "uses = gates.ini;\n" + declarations + "start\ninit\n" + body + "\nrelax\n";
}

// The helpers cut three lines before the body and six after it, so these offsets must change
// together if init or relax ever emits a different number of lines. Descriptions are stored at the
// same index as the lines they describe, which is why both helpers cut alike.
class Commands : public PpgFixture {
protected:
    // The lines a body adds on a channel, between INIT and the relax lines.
    std::vector<std::string> bodyLines(const TnmrPPG& ppg, int channel = 1) {
        // Channels are numbered from one here but stored from zero, so the argument must be at
        // least 1; a 0 would become a huge index after the cast.
        const auto& list = ppg.compiledPPG[static_cast<std::size_t>(channel - 1)];
        // Nine is three leading plus six trailing lines. With fewer, the two iterators would
        // cross, so an empty result is returned and the matcher fails with a readable message.
        // Exactly nine lines also give an empty body.
        if (list.size() < 9)
            return {};
        return {list.begin() + 3, list.end() - 6};
    }
    std::vector<std::string> bodyDescriptions(const TnmrPPG& ppg, int channel = 1) {
        const auto& list = ppg.mnemonic[static_cast<std::size_t>(channel - 1)];
        if (list.size() < 9)
            return {};
        return {list.begin() + 3, list.end() - 6};
    }
};

// A duration is stored as its clock counts less 4, in ten hex digits. At the 160 MHz in force
// without a CLK line, 1 us is 160 counts, stored as 156 = 0x9C, and 25 ns is exactly 4 counts,
// stored as 0. With CLK = 100 the same 1 us becomes 100 - 4 = 96 = 0x60.
TEST_F(Commands, DurationsInClockCounts) {
    struct Case {
        const char* body;
        const char* declarations;
        // The full listing line: hex address, command code, count, then two gate words, with gate
        // 32 and higher in the first one.
        const char* line;
    };
    const Case cases[] = {
        {"pulse(1u)", "", "003 = A1 000000009C 00000000 00000000"},
        {"pulse(25n)", "", "003 = A1 0000000000 00000000 00000000"},
        {"pulse(3.7u)", "", "003 = A1 000000024C 00000000 00000000"},
        {"delay(2m)", "", "003 = A1 000004E1FC 00000000 00000000"},
        {"pulse(1s)", "", "003 = A1 00098967FC 00000000 00000000"},
        {"pulse(1u)", "CLK = 100;\n", "003 = A1 0000000060 00000000 00000000"},
        {"pulse(T)", "TIME T = 2u;\n", "003 = A1 000000013C 00000000 00000000"},
        {"delay( T )", "TIME T = 2u;\n", "003 = A1 000000013C 00000000 00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto ppg = compile(program(c.body, c.declarations));
        // A failed ASSERT leaves the test function, so later cases are not run; a failed EXPECT
        // lets the loop go on.
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        EXPECT_THAT(bodyLines(*ppg), ElementsAre(c.line));
        // Five warnings come with these programs even when the duration is exact, so a sixth would
        // mean that a duration was not a whole number of counts. 3.7 us, for example, is exactly
        // 592 counts.
        EXPECT_EQ(ppg->Warnings.size(), 5u) << "no truncation warning expected";
    }
}

// 1.001 us is 160.16 counts at 160 MHz. The fraction is dropped, which leaves the same line as
// pulse(1u), and the warning states the result converted back to time.
TEST_F(Commands, TruncatedDurationIsWarnedOnEveryChannel) {
    auto ppg = compile(program("pulse(1.001u)"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_THAT(bodyLines(*ppg), ElementsAre("003 = A1 000000009C 00000000 00000000"));
    // The first five warnings belong to the program frame, so what remains comes from the pulse:
    // one copy for each of the three channels.
    const std::vector<std::string> truncation(ppg->Warnings.begin() + 5, ppg->Warnings.end());
    EXPECT_EQ(truncation,
              std::vector<std::string>(3, "Time duration (1.001 us) was truncated to 1 us"));
}

// Gate values are packed into bit fields of the two words. AMP(100) fills the ten bits 10 to 19
// (0x000FFC00), IV(-1) sets the four bits 28 to 31, and G40 is bit 8 of the first word, since 40 -
// 32 = 8. A variable must give the same word as the literal it stands for.
TEST_F(Commands, GateWords) {
    struct Case {
        const char* body;
        const char* declarations;
        const char* line;
        // Null where the description is not compared.
        const char* description;
    };
    // TX2 belongs to channel 2, so channel 1 shows zero words but still emits the line, because
    // the time has to pass there too. The case with a line break shows that a gate list may
    // continue on the next source line.
    const Case cases[] = {
        {"pulse(10u; G40)", "", "003 = A1 000000063C 00000100 00000000",
         "OUT (0xA1) for 10 us (1600=0x000000063C+4 counts) with an active gate 40"},
        {"pulse(10u; TX,\n   RX)", "", "003 = A1 000000063C 00000000 00000003",
         "OUT (0xA1) for 10 us (1600=0x000000063C+4 counts) with active gates 0,1"},
        {"pulse(10u; AMP(100))", "", "003 = A1 000000063C 00000000 000FFC00", nullptr},
        {"pulse(10u; PH(90))", "", "003 = A1 000000063C 00000000 04000000", nullptr},
        {"pulse(10u; PH(P))", "PHASE P = 90;\n", "003 = A1 000000063C 00000000 04000000", nullptr},
        {"pulse(10u; INTG(5))", "", "003 = A1 000000063C 00000005 00000000", nullptr},
        {"pulse(10u; INTG(K))", "INT K = 5;\n", "003 = A1 000000063C 00000005 00000000", nullptr},
        {"pulse(10u; IV(-1))", "", "003 = A1 000000063C 00000000 F0000000", nullptr},
        {"pulse(10u; TX2)", "", "003 = A1 000000063C 00000000 00000000",
         "OUT (0xA1) for 10 us (1600=0x000000063C+4 counts) with no active gates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto ppg = compile(program(c.body, c.declarations));
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        EXPECT_THAT(bodyLines(*ppg), ElementsAre(c.line));
        if (c.description != nullptr) {
            EXPECT_THAT(bodyDescriptions(*ppg), ElementsAre(c.description));
        }
    }
}

// TX and TX2 are both bit 0, each within its own channel, so the gate words alone do not tell them
// apart. Channel 3 has neither and gets a line of equal length with no gates, which keeps the
// channels in step.
TEST_F(Commands, OtherChannelsSeeOnlyTheirOwnGates) {
    auto ppg = compile(program("pulse(10u; TX, TX2)"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_THAT(bodyLines(*ppg, 1), ElementsAre("003 = A1 000000063C 00000000 00000001"));
    EXPECT_THAT(bodyLines(*ppg, 2), ElementsAre("003 = A1 000000063C 00000000 00000001"));
    EXPECT_THAT(bodyLines(*ppg, 3), ElementsAre("003 = A1 000000063C 00000000 00000000"));
}

TEST_F(Commands, AD9858FrequencyWriteIsFiveLines) {
    // 100 MHz from a 1 GHz reference: tuning word 0x1999999A, written least significant byte
    // first into profile 0 (registers 0x0A..0x0D), then the update line. DDS is on lines 16..31.
    auto ppg = compile(program("pulse(0.5u; DDS(100))\npulse(1u)", "CLK = 100;\n"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    // The 50 counts of 0.5 us at 100 MHz are split into five lines of 10, each stored as 10 - 4 =
    // 6. In the gate word, bit 30 accompanies a register write, the rest of the top byte is the
    // register and the next byte is the data: 4A9A is register 0x0A with 0x9A. Bit 31 alone is the
    // update.
    EXPECT_THAT(bodyLines(*ppg, 2), ElementsAre("003 = A1 0000000006 00000000 4A9A0000",
                                                "004 = A1 0000000006 00000000 4B990000",
                                                "005 = A1 0000000006 00000000 4C990000",
                                                "006 = A1 0000000006 00000000 4D190000",
                                                "007 = A1 0000000006 00000000 80000000",
                                                "008 = A1 0000000060 00000000 00000000"));
    // The first line of a command carries the number of lines it took and the continuation lines
    // carry 0, so the entries still add up to the listing length.
    const auto& counts = ppg->NOfLinesPerCommand[1];
    EXPECT_EQ(std::vector<std::string>(counts.begin() + 3, counts.begin() + 9),
              (std::vector<std::string>{"5", "0", "0", "0", "0", "1"}));
    EXPECT_EQ(ppg->mnemonic[1][3], "OUT (0xA1) for 0.1 us (10=0x0000000006+4 counts) with "
                                   "active gates 17,19,20,23,25,27,30");
    // The channel without the synthesizer keeps one line for the pulse.
    EXPECT_THAT(bodyLines(*ppg, 1), ElementsAre("003 = A1 000000002E 00000000 00000000",
                                                "004 = A1 0000000060 00000000 00000000"));
}

TEST_F(Commands, AD9858ProfileAndVariable) {
    auto ppg = compile(program("pulse(1u; DDS(-1; F))", "FREQ F = 100;\n"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    // Profile -1 writes the delta-frequency word at registers 4..7.
    const auto body = bodyLines(*ppg, 2);
    // The size is asserted first because the elements are indexed below.
    ASSERT_EQ(body.size(), 5u);
    // Column 29 is where the second gate word starts. Its top byte 0x44 is bit 30 plus register 4,
    // and body[3] holds the last data byte, 0x19, for register 7.
    EXPECT_EQ(body[0].substr(29), "449A0000");
    EXPECT_EQ(body[3].substr(29), "47190000");
    const TVariable& f = ppg->Variables.byName("F");
    // Channel arguments of a variable count from zero, unlike those of bodyLines. The five lines
    // count as one use, recorded at the first of them.
    ASSERT_EQ(f.Count(1), 1);
    EXPECT_EQ(f.whereIs(1, 0), 3);
    EXPECT_EQ(f.gateIndex(1, 0), ppg->gates.index("DDS"));
    EXPECT_EQ(f.psAD9858(1, 0), -1);
    EXPECT_EQ(f.Count(0), 0);
}

// Loop counts are stored as they are, without the 4 taken off durations. A loop start is 0x10 plus
// its unit and its end 0x18 plus its unit. For waits the count field holds a mask of the trigger,
// such as 0x20 for TRIG_3. The accum command emits no line, so ready follows exttrig directly.
TEST_F(Commands, LoopsWaitsAndFixedCommands) {
    auto ppg = compile(program("loop(1; N)\n  loop(2; 3)\n    pulse(1u; TX)\n  endlp(2)\n"
                               "endlp(1)\nwait_l(TRIG_R; RX)\nwait_h(TRIG_3)\nexttrig\naccum\n"
                               "ready",
                               "LOOP N = 5 (outer loop);\n"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_THAT(
        bodyLines(*ppg),
        ElementsAre(
            "003 = 11 0000000005 00000000 00000000", "004 = 12 0000000003 00000000 00000000",
            "005 = A1 000000009C 00000000 00000001", "006 = 1A 0000000000 00000000 00000000",
            "007 = 19 0000000000 00000000 00000000", "008 = A3 0000000002 00000000 00000002",
            "009 = A2 0000000020 00000000 00000000", "00A = A2 0000000001 00000000 00000000",
            "00B = FF 0000000000 00000000 00000000"));
    EXPECT_THAT(bodyDescriptions(*ppg),
                ElementsAre("LOOP1 (0x11) with number of iterations 5 (0x0000000005)",
                            "LOOP2 (0x12) with number of iterations 3 (0x0000000003)",
                            "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 0",
                            "END_LOOP2 (0x1A)", "END_LOOP1 (0x19)",
                            "WAIT_LOW (0xA3) for the RCVR_BUSY flag with an active gate 1",
                            "WAIT_HIGH (0xA2) for the TRIG_3 flag with no active gates",
                            "WAIT_HIGH (0xA2): Standby until the external triger has been "
                            "detected.",
                            "READY (0xFF): Standby until all other rf channels have been ready "
                            "for the next operation."));
    const TVariable& n = ppg->Variables.byName("N");
    EXPECT_EQ(n.Caption, "outer loop");
    // Loop lines go to all three channels, so the variable is recorded on each.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(n.whereIs(k, 0), 3);
}

TEST_F(Commands, GateParametersAreRecorded) {
    auto ppg = compile(program("pulse(10u; AMP(A))\ndelay(T)\npulse(T; AMP(A), PH(P))",
                               "AMP A = 100;\nTIME T = 3u;\nPHASE P = 0;\n"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const TVariable& a = ppg->Variables.byName("A");
    ASSERT_EQ(a.Count(0), 2);
    EXPECT_EQ(a.whereIs(0, 0), 3);
    EXPECT_EQ(a.whereIs(0, 1), 5);
    EXPECT_EQ(a.gateIndex(0, 0), ppg->gates.index("AMP"));
    EXPECT_EQ(a.Count(1), 0) << "AMP is a gate of channel 1 only";
    const TVariable& t = ppg->Variables.byName("T");
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(t.Count(k), 2);
        EXPECT_EQ(t.whereIs(k, 0), 4);
        EXPECT_EQ(t.whereIs(k, 1), 5);
    }
    EXPECT_EQ(ppg->Variables.byName("P").gateIndex(0, 0), ppg->gates.index("PH"));
}

TEST_F(Commands, ImportedLinesCompileInPlace) {
    dir.write("Inc.ppg", "pulse(2u; TX)\n{ a comment }\npulse(3u)\n");
    auto ppg = compile(program("import(inc.ppg) delay(1u)\npulse(4u)"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    // The rest of the import line comes first, then the file, then the next line.
    EXPECT_THAT(bodyLines(*ppg), ElementsAre("003 = A1 000000009C 00000000 00000000",
                                             "004 = A1 000000013C 00000000 00000001",
                                             "005 = A1 00000001DC 00000000 00000000",
                                             "006 = A1 000000027C 00000000 00000000"));
    EXPECT_THAT(ppg->importFileNames, ElementsAre(folder() + "INC.PPG"));
}

TEST_F(Commands, DescriptionsFollowEachLinesDurationAndGates) {
    // More durations than a listing keeps formatted at hand, then the first ones again with
    // other gates: every line still describes its own pulse.
    struct Case {
        const char* body;
        const char* description;
    };
    const Case cases[] = {
        {"pulse(1u; TX)", "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 0"},
        {"pulse(2u)", "OUT (0xA1) for 2 us (320=0x000000013C+4 counts) with no active gates"},
        {"pulse(3u; TX, RX, G40)",
         "OUT (0xA1) for 3 us (480=0x00000001DC+4 counts) with active gates 0,1,40"},
        {"pulse(4u; G40)",
         "OUT (0xA1) for 4 us (640=0x000000027C+4 counts) with an active gate 40"},
        {"pulse(5u; TX)", "OUT (0xA1) for 5 us (800=0x000000031C+4 counts) with an active gate 0"},
        {"pulse(6u)", "OUT (0xA1) for 6 us (960=0x00000003BC+4 counts) with no active gates"},
        {"pulse(7u; TX, RX, G40)",
         "OUT (0xA1) for 7 us (1120=0x000000045C+4 counts) with active gates 0,1,40"},
        {"pulse(8u; G40)",
         "OUT (0xA1) for 8 us (1280=0x00000004FC+4 counts) with an active gate 40"},
        {"pulse(9u; TX)", "OUT (0xA1) for 9 us (1440=0x000000059C+4 counts) with an active gate 0"},
        {"pulse(10u)", "OUT (0xA1) for 10 us (1600=0x000000063C+4 counts) with no active gates"},
        {"pulse(1u; G40)",
         "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 40"},
        {"pulse(2u; TX)", "OUT (0xA1) for 2 us (320=0x000000013C+4 counts) with an active gate 0"},
        {"delay(0.5u)", "OUT (0xA1) for 0.5 us (80=0x000000004C+4 counts) with no active gates"},
    };
    // All cases go into a single program, because reuse of formatted text between lines could not
    // show up if each pulse were compiled alone.
    std::string body;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        body += std::string(c.body) + "\n";
        expected.emplace_back(c.description);
    }
    auto ppg = compile(program(body));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_EQ(bodyDescriptions(*ppg), expected);
}

TEST_F(Commands, ListingLimitOf2048Lines) {
    // READY, the phase-pointer pulse, INIT and six relax lines come with every program.
    auto withPulses = [](int n) {
        std::string body;
        for (int i = 0; i < n; ++i)
            body += "pulse(1u)\n";
        return program(body);
    };
    // 2039 pulses and the 9 fixed lines make exactly 2048, so the last address is 2047 = 0x7FF.
    auto fits = compile(withPulses(2048 - 9));
    EXPECT_TRUE(fits->compiled) << diagnostics(*fits);
    EXPECT_EQ(fits->compiledPPG[2].size(), 2048u);
    EXPECT_EQ(fits->compiledPPG[2].back().substr(0, 3), "7FF");

    auto tooLong = compile(withPulses(2048 - 8));
    EXPECT_FALSE(tooLong->compiled);
    ASSERT_EQ(tooLong->Messages.size(), 1u);
    // The end of the message is compared, which leaves its code and line number open.
    EXPECT_THAT(tooLong->Messages[0],
                ::testing::EndsWith("] : Compiled ppg has 2049 lines, which exceeds the maximum "
                                    "available (2048) lines."));
}

} // namespace
} // namespace znmr::test
