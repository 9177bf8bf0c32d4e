// Phase lists, the acquisition phase list and shaped pulses as the compiler places them into
// the listings.
#include <gmock/gmock.h>

#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::ElementsAre;

// Compiles small programs and checks the listings line by line. compiledPPG holds one listing per
// channel, channel 1 at index 0, and an entry's index equals its address. The FF line divides the
// setup lines of lists and shapes from the main part, so each setup line moves the later addresses
// up by one; the first pulse starts three lines after FF.
class ListCompile : public PpgFixture {
protected:
    void SetUp() override {
        // The example gate file has every gate the phase-list machinery needs.
        dir.write("gates.ini",
                  readFileBytes(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates"));
    }
    std::unique_ptr<TnmrPPG> withLists(const std::string& declarations, const std::string& body) {
        return compile("uses = gates.ini;\n" + declarations + "start\ninit\n" + body + "\nrelax\n");
    }
    // Copies at most n lines beginning at from. The end is capped at the size, so a listing that
    // is too short fails the comparison instead of being read past its end; from itself must not
    // exceed the size.
    static std::vector<std::string> slice(const std::vector<std::string>& v, std::size_t from,
                                          std::size_t n) {
        return {v.begin() + static_cast<std::ptrdiff_t>(from),
                v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), from + n))};
    }
};

TEST_F(ListCompile, PhaseListSetupLinesAndUse) {
    auto ppg = withLists("PHASELIST PL1 = (CH1; X, -X, Y, -Y);\n", "pulse(5u; TX, PL1)");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    // Reset, length written and strobed, first entry written and strobed, then each further
    // entry written and strobed (F1Phase is 10 bits on lines 21..30).
    EXPECT_THAT(
        slice(ppg->compiledPPG[0], 0, 12),
        ElementsAre(
            "000 = A1 000000009C 00000000 00000080", "001 = A1 000000009C 00000000 00012200",
            "002 = A1 000000009C 00000000 00012300", "003 = A1 000000009C 00000000 00001220",
            "004 = A1 000000009C 00000000 00001300", "005 = A1 000000009C 00000000 40001240",
            "006 = A1 000000009C 00000000 40001300", "007 = A1 000000009C 00000000 20001240",
            "008 = A1 000000009C 00000000 20001300", "009 = A1 000000009C 00000000 5FE01240",
            "00A = A1 000000009C 00000000 5FE01300", "00B = FF 0000000000 00000000 00000000"));
    // The pulse selects list 1 through F1PHASELIST (lines 9..11).
    EXPECT_EQ(ppg->compiledPPG[0][14], "00E = A1 000000031C 00000000 00000201");
    // Channel 2 has no list: its main part starts at once.
    EXPECT_EQ(ppg->compiledPPG[1][0], "000 = FF 0000000000 00000000 00000000");
    const int placeholder = ppg->gates.index("PL1");
    ASSERT_GE(placeholder, 0);
    EXPECT_EQ(ppg->gates[placeholder].Kind(), TKindOfGate::phaselist);
    EXPECT_EQ(static_cast<const TphaseListWord&>(ppg->gates[placeholder]).order, 1);
}

TEST_F(ListCompile, AcquisitionPhaseOnChannelOneOnly) {
    auto ppg = withLists("ACQPHASE = X, Y;\n", "pulse(1u)");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_THAT(ppg->acqPhaseList.Phase, ElementsAre(0, 1));
    EXPECT_EQ(ppg->compiledPPG[0][6], "006 = FF 0000000000 00000000 00000000");
    EXPECT_EQ(ppg->compiledPPG[1][0], "000 = FF 0000000000 00000000 00000000");
    // ACQ_PHASE_CS is line 54 (upper field 00400000); mode 2 and length 2 are lines 13 and 15.
    EXPECT_EQ(ppg->compiledPPG[0][0].substr(20), "00400000 0000A000");
    EXPECT_EQ(ppg->Warnings.size(), 4u) << "no warning for the acquisition phase";
}

TEST_F(ListCompile, MessagesStillNameFileLines) {
    // The pulse is the sixth line of the program, number 5 when counting from 0. The valid list
    // and acquisition setup before it must not shift that number.
    auto ppg = withLists("PHASELIST PL1 = (CH1; X, Y);\nACQPHASE = X;\n", "pulse(1u; NOPE)");
    EXPECT_THAT(ppg->Messages,
                ElementsAre("[ERROR (103) AT LINE 5] : Gate identifier \"NOPE\" is not defined."));
}

TEST_F(ListCompile, ShapeLoadLinesAndShapedPulse) {
    auto ppg = withLists("AMPSHAPE S1 = (CH1; 0, 100, 200, 100, 0, -50);\nTIME TP = 1m;\n",
                         "pulse(TP; TX, S1)");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const auto& list = ppg->compiledPPG[0];
    EXPECT_THAT(slice(list, 0, 3), ElementsAre("000 = 20 0000000000 00000000 00000000",
                                               "001 = 21 0000000000 00000000 00060000",
                                               "002 = 20 0000000000 00000000 00000000"));
    EXPECT_EQ(list[3].substr(0, 9), "003 = 24 ");
    EXPECT_EQ(list[4].substr(0, 9), "004 = 24 ");
    EXPECT_THAT(slice(ppg->mnemonic[0], 0, 5),
                ElementsAre("S1: 0th shaped pulse in channel 1",
                            "S1: starting address is 0, number of steps is 6",
                            "S1: 0th shaped pulse in channel 1",
                            "S1: 0th line of the shaped pulse (5th down to 0th data )",
                            "S1: 1th line of the shaped pulse (6th down to 5th data )"));
    // 1 ms at 160 MHz over 6 points: 26666 counts a point.
    EXPECT_THAT(slice(list, 8, 3), ElementsAre("008 = 20 0000000000 00000000 00000000",
                                               "009 = 22 000000682A 00000000 00000000",
                                               "00A = AF 00000270FC 00000000 00000001"));
    EXPECT_EQ(ppg->mnemonic[0][9], "S1: update count is 26666");
    EXPECT_EQ(ppg->mnemonic[0][10], "OUT (0xAF) for 1000 us (160000=0x00000270FC+4 counts) with "
                                    "an active gate 0");
    // The duration is carried by the AF line.
    const TVariable& tp = ppg->Variables.byName("TP");
    // Address 10 is 00A, not 008 or 009, which come before it for the same pulse. On channel 2
    // that pulse is one plain line, three after FF.
    EXPECT_EQ(tp.whereIs(0, 0), 10);
    EXPECT_EQ(tp.whereIs(1, 0), 3) << "channel 2 plays no shape";
    EXPECT_EQ(ppg->shapedPulseArray.Shape[0].updateCount, 26666);
}

// 1 ms is 160000 counts; over 100 points that is 1600, or 640 in hex.
TEST_F(ListCompile, UpdateCountOfAHundredPointShape) {
    std::string points;
    for (int i = 0; i < 100; ++i)
        points += (i ? ", " : "") + std::to_string(i);
    auto ppg = withLists("AMPSHAPE S = (CH1; " + points + ");\n", "pulse(1m; S)");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const auto& list = ppg->compiledPPG[0];
    // The line is looked up by its opcode at columns 6 and 7, as its address depends on how many
    // load lines the points take. The address is left out of the comparison for the same reason.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const std::string& l) { return l.substr(6, 2) == "22"; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->substr(6), "22 0000000640 00000000 00000000");
}

TEST_F(ListCompile, ShapesOfTwoChannels) {
    auto ppg =
        withLists("AMPSHAPE A = (CH1; 1, 2);\nPHASESHAPE B = (CH2; 90, 180);\n", "pulse(10u; B)");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    // Both shapes have order 0 on their own channel; the pulse plays channel 2's.
    EXPECT_EQ(ppg->compiledPPG[1][0], "000 = 20 0000000000 00000000 00000000");
    EXPECT_EQ(ppg->mnemonic[1][0], "B: 0th shaped pulse in channel 2");
    EXPECT_EQ(ppg->mnemonic[0][0], "A: 0th shaped pulse in channel 1");
    const auto& ch2 = ppg->compiledPPG[1];
    // Opcode AF marks the line that plays a shape. Channel 1 has loaded A but must have no such
    // line, since the pulse names B alone.
    EXPECT_NE(std::find_if(ch2.begin(), ch2.end(),
                           [](const std::string& l) { return l.substr(6, 2) == "AF"; }),
              ch2.end());
    const auto& ch1 = ppg->compiledPPG[0];
    EXPECT_EQ(std::find_if(ch1.begin(), ch1.end(),
                           [](const std::string& l) { return l.substr(6, 2) == "AF"; }),
              ch1.end());
}

// One faulty program and the single message it must produce. gateFile comes last so that its
// default lets rows leave it out.
struct ListFault {
    const char* label;
    std::string declarations;
    std::string body;
    const char* message;
    const char* gateFile = "gates.ini";
};

TEST_F(ListCompile, Faults) {
    // This file lacks the F1PHASELIST and ACQ_PHASE gates, which the two rows naming it depend on.
    dir.write("minimal.ini", minimalGates);
    std::string eightLists;
    for (int i = 1; i <= 8; ++i)
        eightLists += "PHASELIST P" + std::to_string(i) + " = (CH1; X);\n";
    // At 1 us there are 160 counts for 200 points, less than one each, so the update count becomes
    // 0 and is refused. The opposite fault, 1 s over two points, gives 80000000.
    std::string manyPoints;
    for (int i = 0; i < 200; ++i)
        manyPoints += (i ? "," : "") + std::to_string(i % 50);
    const ListFault cases[] = {
        {"duplicate list", "PHASELIST P = (CH1; X);\nPHASELIST P = (CH1; Y);\n", "",
         "[ERROR (35) AT LINE 2] : Phase-list definition error: Duplicate identifier (P)."},
        {"eighth list", eightLists, "",
         "[ERROR (35) AT LINE 8] : Phase-list definition error: Channel 1 has already had the "
         "maximum definabe phase lists."},
        {"channel 4", "PHASELIST P = (CH4; X);\n", "",
         "[ERROR (35) AT LINE 1] : Phase-list definition error: The specified channel no. 4 "
         "exceeds the number of available channels."},
        {"list named like a gate", "PHASELIST TX = (CH1; X);\n", "",
         "[ERROR (35) AT LINE 1] : Phase-list definition error: The name TX is already used by a "
         "gate."},
        {"list without )", "PHASELIST P = (CH1; X;\n", "",
         "[ERROR (0) AT LINE 3] : Cannot find )."},
        {"list without ;", "PHASELIST P = (CH1; X)\n", "",
         "[ERROR (0) AT LINE 2] : Cannot find ;."},
        {"no list-select gate", "PHASELIST P = (CH1; X);\n", "",
         "[ERROR (36) AT LINE 1] : A mandatory phaselist gate \"F1PHASELIST\" is not defined in "
         "the current gate definition file \"MINIMAL.INI\".",
         "minimal.ini"},
        {"two lists in one pulse", "PHASELIST P = (CH1; X);\nPHASELIST Q = (CH1; Y);\n",
         "pulse(1u; P, Q)",
         "[ERROR (37) AT LINE 5] : Multiple use of F1PHASELIST within the same line."},
        {"list with argument", "PHASELIST P = (CH1; X);\n", "pulse(1u; P(1))",
         "[ERROR (114) AT LINE 4] : The gate P is defined as a phaselist gate and should not be "
         "followed by a parenthesis."},
        {"acquisition phase Z", "ACQPHASE = Z;\n", "",
         "[ERROR (38) AT LINE 1] : Error in acquisition-phase setting: Invalid acquisition phase "
         "value (should be either X,Y,-X, or -Y)."},
        {"acquisition phase without =", "ACQPHASE X;\n", "",
         "[ERROR (39) AT LINE 1] : \"=\" expected after \"ACQPHASE\""},
        {"acquisition phase without ;", "ACQPHASE = X\n", "",
         "[ERROR (40) AT LINE 3] : \";\" expected at the end of ACQPHASE setting."},
        {"no acquisition-phase gate", "ACQPHASE = X;\n", "",
         "[ERROR (44) AT LINE 1] : A mandatory gate \"ACQ_PHASE\" is not defined in the current "
         "gate definition file \"MINIMAL.INI\".",
         "minimal.ini"},
        {"empty amplitude", "AMPSHAPE S = (CH1; 1,,2);\n", "",
         "[ERROR (80) AT LINE 1] : Shaped pulse definition error: amplitude value expected before "
         ",."},
        {"odd amplitude-phase pairs", "APSHAPE S = (CH1; 1, 2, 3);\n", "",
         "[ERROR (80) AT LINE 1] : Shaped pulse definition error: phase value expected before ) ."},
        {"shape named like a gate", "AMPSHAPE TX = (CH1; 1);\n", "",
         "[ERROR (80) AT LINE 1] : Shaped pulse definition error: The name TX is already used by "
         "a gate."},
        {"shape in a wait", "AMPSHAPE S = (CH1; 1, 2);\n", "wait_h(TRIG_E; S)",
         "[ERROR (252) AT LINE 4] : Shaped pulse cannot be used in the wait_H/wait_L commands."},
        {"update count too large", "AMPSHAPE S = (CH1; 1, 2);\n", "pulse(1s; S)",
         "[ERROR (5) AT LINE 4] : Out of range!"},
        {"update count zero", "AMPSHAPE S = (CH1; " + manyPoints + ");\n", "pulse(1u; S)",
         "[ERROR (5) AT LINE 4] : Out of range!"},
    };
    for (const ListFault& c : cases) {
        SCOPED_TRACE(c.label);
        auto ppg = compile(std::string("uses = ") + c.gateFile + ";\n" + c.declarations +
                           "start\ninit\n" + c.body + "\nrelax\n");
        EXPECT_THAT(ppg->Messages, ElementsAre(c.message)) << diagnostics(*ppg);
    }
}

// A shape takes its name in the same table as the gates, so a clash with TX could replace or
// remove the existing entry. The name must still find the logic gate, and no shape may be
// recorded.
TEST_F(ListCompile, RefusedPlaceholderLeavesTheGateAlone) {
    auto ppg = withLists("AMPSHAPE TX = (CH1; 1);\n", "");
    ASSERT_FALSE(ppg->compiled);
    const int tx = ppg->gates.index("TX");
    ASSERT_GE(tx, 0);
    EXPECT_EQ(ppg->gates[tx].Kind(), TKindOfGate::logic);
    EXPECT_EQ(ppg->shapedPulseArray.count(), 0);
}

} // namespace
} // namespace znmr::test
