// The phase-list tables: reading PHASELIST and ACQPHASE declarations and the setup lines that
// load the lists into the pulser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "comma_locale.h"

#include <clocale>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "compiler/phase_lists.h"

namespace znmr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A list of n entries of `phase` on channel 1, as the compiler collects it.
std::string declarationOfLength(const std::string& name, int n, const std::string& phase = "X") {
    std::string s = name + "=(CH1;";
    for (int i = 0; i < n; ++i)
        s += (i == 0 ? "" : ",") + phase;
    return s + ")";
}

// acqEntries(3) gives Y,Y,Y; with the closing semicolon that ReadFromString requires.
std::string acqEntries(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += i == 0 ? "Y" : ",Y";
    return s + ";";
}

// The count comes from one line that starts the channel's setup, two that set the length of the
// list and two for each entry: 1 + 2 + 2 x 4 = 11. The first entry uses F1PhasePointer_Init, the
// later ones F1TogglePhase, and each setting is repeated with F1PhaseCommand added.
TEST(PhaseListArray, FourEntryListLoadsWithElevenSetupLines) {
    TPhaseListArray lists(3);
    ASSERT_EQ(lists.Add("PH1=(CH1;X,-X,Y,-Y)"), 0) << lists.msg;
    ASSERT_EQ(lists.count(), 1);
    const TPhaseList& l = lists.phaseList[0];
    EXPECT_EQ(l.Name(), "PH1");
    EXPECT_EQ(l.Channel(), 1);
    EXPECT_EQ(l.Order(), 1);
    // The axis names become degrees: X is 0, Y is 90, -X is 180 and -Y is 270.
    EXPECT_THAT(l.Phase, ElementsAre(0.0f, 180.0f, 90.0f, 270.0f));

    lists.gen(1);
    EXPECT_THAT(
        lists.source,
        ElementsAre(
            "pulse(1u; F1PhaseCycle_Init)",
            "pulse(1u; F1PhaseList(1), F1PhaseMode(2), F1PhaseListLength(4))",
            "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(2), F1PhaseListLength(4))",
            "pulse(1u; F1PhasePointer_Init, F1PhaseList(1), F1PhaseMode(1), F1Phase(0))",
            "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(0))",
            "pulse(1u; F1TogglePhase, F1PhaseList(1), F1PhaseMode(1), F1Phase(180))",
            "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(180))",
            "pulse(1u; F1TogglePhase, F1PhaseList(1), F1PhaseMode(1), F1Phase(90))",
            "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(90))",
            "pulse(1u; F1TogglePhase, F1PhaseList(1), F1PhaseMode(1), F1Phase(270))",
            "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(270))"));

    // A channel without lists gets no lines at all, not even F2PhaseCycle_Init, and the lines of
    // channel 1 must be gone from source.
    lists.gen(2);
    EXPECT_THAT(lists.source, IsEmpty());
}

// Blanks and tabs do not count, even inside a name, so A B becomes AB, and letters are read
// without regard to case. Numbers are kept as written rather than folded into one turn: -45 stays
// -45 and 720 stays 720.
TEST(PhaseListArray, AcceptedSpellings) {
    struct Case {
        const char* declaration;
        const char* name;
        int channel;
        std::vector<float> phases;
    };
    const Case cases[] = {
        {"PH1 = ( CH 1 ; X , -X , Y , -Y ) ", "PH1", 1, {0, 180, 90, 270}},
        {"P\t=\t(CH1;\tX)\t", "P", 1, {0}},
        {"p=(ch2;x,-y,+x,+y)", "P", 2, {0, 270, 0, 90}},
        {"P=(CH1;45.5)", "P", 1, {45.5f}},
        {"P=(CH1;-45,+30,1E2,0.25,720)", "P", 1, {-45, 30, 100, 0.25f, 720}},
        {"P=(CH003;X)", "P", 3, {0}},
        {"A B=(CH1;X)", "AB", 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        // Each case needs a new table, since several reuse the name P and a second P would be
        // refused as a duplicate.
        TPhaseListArray lists(3);
        ASSERT_EQ(lists.Add(c.declaration), 0) << lists.msg;
        ASSERT_EQ(lists.count(), 1);
        EXPECT_EQ(lists.phaseList[0].Name(), c.name);
        EXPECT_EQ(lists.phaseList[0].Channel(), c.channel);
        EXPECT_THAT(lists.phaseList[0].Phase, ElementsAreArray(c.phases));
    }
}

// Every refused declaration leaves the table as it was: the list already there keeps its
// entries, and the next list of its channel still gets order 2.
TEST(PhaseListArray, RefusedDeclarations) {
    struct Case {
        const char* declaration;
        const char* msg;
    };
    // The messages also fix which problem is reported first. When the text ends inside the channel
    // part, the missing semicolon is named, even for P=(CH with no number; a wrong character there
    // gives the channel message instead, as in P=(CH1,X). Channel numbers are quoted without
    // leading zeros, and twenty nines, too many for 64 bits, must still be printed in full. 1E400
    // is too large for a double, and 1E39 for a float, whose limit is about 3.4E38.
    const Case cases[] = {
        {"", "\"=\" expected"},
        {"P(CH1;X)", "\"=\" expected"},
        {"=(CH1;X)", "Phase-list identifier must not be empty."},
        {" \t=(CH1;X)", "Phase-list identifier must not be empty."},
        {"PH1=(CH1;Y)", "Duplicate identifier (PH1)."},
        {"p h1=(CH2;Y)", "Duplicate identifier (PH1)."},
        {"1P=(CH1;X)", "Phase-list identifier must not start with a number."},
        {"P=", "\"(\" expected"},
        {"P=  ", "\"(\" expected"},
        {"P=(", "\"(\" expected"},
        {"P=CH1;X)", "\"(\" expected"},
        {"P=X(CH1;X)", "\"(\" expected"},
        {"P=(C", "\"CH\" expected"},
        {"P=(1;X)", "\"CH\" expected"},
        {"P=(XCH1;X)", "\"CH\" expected"},
        {"P=(CH;X)", "Channel No. expected."},
        {"P=(CH0;X)", "Channel No. expected."},
        {"P=(CH00;X)", "Channel No. expected."},
        {"P=(CHX;X)", "Channel No. expected."},
        {"P=(CH-1;X)", "Channel No. expected."},
        {"P=(CH1,X)", "Channel No. expected."},
        {"P=(CH1X;X)", "Channel No. expected."},
        {"P=(CH", "\";\" expected after channel identifier."},
        {"P=(CH1", "\";\" expected after channel identifier."},
        {"P=(CH1  ", "\";\" expected after channel identifier."},
        {"P=(CH4;X)", "The specified channel no. 4 exceeds the number of available channels."},
        {"P=(CH0004;X)", "The specified channel no. 4 exceeds the number of available channels."},
        {"P=(CH99999999999999999999;X)",
         "The specified channel no. 99999999999999999999 exceeds the number of available "
         "channels."},
        {"P=(CH1;X,,Y)", "Phase value expected before ,."},
        {"P=(CH1;,X)", "Phase value expected before ,."},
        {"P=(CH1;)", "Phase value expected before )."},
        {"P=(CH1;X,Y,)", "Phase value expected before )."},
        {"P=(CH1;Z)", "Invalid phase value."},
        {"P=(CH1;X,XY)", "Invalid phase value."},
        {"P=(CH1;--X)", "Invalid phase value."},
        {"P=(CH1;45,5.5.5)", "Invalid phase value."},
        {"P=(CH1;INF)", "Invalid phase value."},
        {"P=(CH1;NAN)", "Invalid phase value."},
        {"P=(CH1;1E400)", "Invalid phase value."},
        {"P=(CH1;1E39)", "Invalid phase value."}, // beyond single precision
        {"P=(CH1;X", "\")\" expected"},
        {"P=(CH1;X,", "\")\" expected"},
        {"P=(CH1;X)Y", "Invalid expression: Y."},
        {"P=(CH1;X) ;", "Invalid expression: ;."},
        {"P=(CH1;X))", "Invalid expression: )."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        TPhaseListArray lists(3);
        ASSERT_EQ(lists.Add("PH1=(CH1;X,Y)"), 0) << lists.msg;
        EXPECT_EQ(lists.Add(c.declaration), -1);
        EXPECT_EQ(lists.msg, c.msg);
        ASSERT_EQ(lists.count(), 1);
        EXPECT_EQ(lists.phaseList[0].Name(), "PH1");
        EXPECT_THAT(lists.phaseList[0].Phase, ElementsAre(0.0f, 90.0f));
        // None of the cases uses the name Q, so this Add can fail only if the refusal disturbed
        // the table. Its order must be 2, directly after PH1.
        ASSERT_EQ(lists.Add("Q=(CH1;X)"), 0) << lists.msg;
        EXPECT_EQ(lists.phaseList[1].Order(), 2);
    }
}

// Order is a list's rank among the lists of its own channel, counted from 1, and not its place in
// the table: C is third in the table but has order 2, because B belongs to channel 2.
TEST(PhaseListArray, OrdersCountPerChannelUpToSeven) {
    TPhaseListArray lists(3);
    const struct {
        const char* declaration;
        int channel;
        int order;
    } added[] = {
        {"A=(CH1;X)", 1, 1}, {"B=(CH2;X)", 2, 1}, {"C=(CH1;Y)", 1, 2}, {"D=(CH3;X)", 3, 1},
        {"E=(CH1;X)", 1, 3}, {"F=(CH2;X)", 2, 2}, {"G=(CH1;X)", 1, 4}, {"H=(CH1;X)", 1, 5},
        {"I=(CH1;X)", 1, 6}, {"J=(CH1;X)", 1, 7},
    };
    for (const auto& a : added) {
        SCOPED_TRACE(a.declaration);
        ASSERT_EQ(lists.Add(a.declaration), 0) << lists.msg;
        EXPECT_EQ(lists.phaseList.back().Channel(), a.channel);
        EXPECT_EQ(lists.phaseList.back().Order(), a.order);
    }
    EXPECT_EQ(lists.NOfLists(1), 7);
    EXPECT_EQ(lists.NOfLists(2), 2);
    EXPECT_EQ(lists.NOfLists(3), 1);
    EXPECT_EQ(lists.NOfLists(4), 0);

    EXPECT_EQ(lists.Add("K=(CH1;X)"), -1);
    EXPECT_EQ(lists.msg, "Channel 1 has already had the maximum definabe phase lists.");
    EXPECT_EQ(lists.count(), 10);
    EXPECT_EQ(lists.index("K"), -1);
    // The limit is per channel.
    EXPECT_EQ(lists.Add("K=(CH2;X)"), 0) << lists.msg;
    EXPECT_EQ(lists.phaseList.back().Order(), 3);
}

TEST(PhaseListArray, IndexByNameAndByChannelAndOrder) {
    TPhaseListArray lists(3);
    for (const char* s : {"A=(CH1;X)", "B=(CH2;X)", "C=(CH1;X)"})
        ASSERT_EQ(lists.Add(s), 0) << lists.msg;
    // Positions count from 0 in the order of declaration, names match in either case, and -1
    // stands for no match, also for an empty name.
    EXPECT_EQ(lists.index("A"), 0);
    EXPECT_EQ(lists.index("B"), 1);
    EXPECT_EQ(lists.index("C"), 2);
    EXPECT_EQ(lists.index("c"), 2);
    EXPECT_EQ(lists.index("D"), -1);
    EXPECT_EQ(lists.index(""), -1);

    // This overload takes channel and order, the latter counted from 1, and returns the same kind
    // of table position: index(1, 2) finds C at 2. Order 0 matches nothing.
    EXPECT_EQ(lists.index(1, 1), 0);
    EXPECT_EQ(lists.index(2, 1), 1);
    EXPECT_EQ(lists.index(1, 2), 2);
    EXPECT_EQ(lists.index(2, 2), -1);
    EXPECT_EQ(lists.index(3, 1), -1);
    EXPECT_EQ(lists.index(1, 0), -1);
}

TEST(PhaseListArray, ThirtyTwoEntriesAtMost) {
    TPhaseListArray lists(3);
    // A declaration may hold 32 entries, fewer than the 128 a TPhaseList itself can store. One
    // entry more refuses the whole list; it is not cut to 32.
    ASSERT_EQ(lists.Add(declarationOfLength("P", 32, "Y")), 0) << lists.msg;
    EXPECT_EQ(lists.phaseList[0].Count(), 32);

    EXPECT_EQ(lists.Add(declarationOfLength("Q", 33)), -1);
    EXPECT_EQ(lists.msg, "Phase-list length exceeds the maximum value of 32.");
    EXPECT_EQ(lists.count(), 1);
    EXPECT_EQ(lists.NOfLists(1), 1);
    // The name was not taken by the refused list.
    EXPECT_EQ(lists.Add("Q=(CH1;X)"), 0) << lists.msg;
    EXPECT_EQ(lists.phaseList[1].Order(), 2);
}

// The channel's remaining lists close up, so the next list gets an order no other list has
// and every list is still loaded.
TEST(PhaseListArray, DeletingAListRenumbersItsChannel) {
    TPhaseListArray lists(3);
    // Before the deletion channel 1 has A, B and C with orders 1, 2 and 3; D sits between them on
    // channel 2 and must keep its own order 1.
    for (const char* s : {"A=(CH1;X)", "B=(CH1;Y)", "D=(CH2;X)", "C=(CH1;-X)"})
        ASSERT_EQ(lists.Add(s), 0) << lists.msg;
    lists.deleteList(lists.index("A"));
    // Positions outside the table are ignored. After A is gone count() is 3, one past the last
    // valid position 2.
    lists.deleteList(-1);
    lists.deleteList(lists.count());
    ASSERT_EQ(lists.count(), 3);
    EXPECT_EQ(lists.phaseList[lists.index("B")].Order(), 1);
    EXPECT_EQ(lists.phaseList[lists.index("C")].Order(), 2);
    EXPECT_THAT(lists.phaseList[lists.index("C")].Phase, ElementsAre(180.0f));
    EXPECT_EQ(lists.phaseList[lists.index("D")].Order(), 1);

    ASSERT_EQ(lists.Add("E=(CH1;-Y)"), 0) << lists.msg;
    EXPECT_EQ(lists.index(1, 3), lists.index("E"));

    lists.gen(1);
    // Each list has one entry and so takes 2 + 2 lines after the shared first line, 13 in all. The
    // line that first sets the phase is the third of its block, at 3, 7 and 11, and it carries the
    // orders 1, 2 and 3 of B, C and E.
    ASSERT_EQ(lists.source.size(), 1u + 3 * 4);
    EXPECT_EQ(lists.source[3], "pulse(1u; F1PhasePointer_Init, F1PhaseList(1), F1PhaseMode(1), "
                               "F1Phase(90))");
    EXPECT_EQ(lists.source[7], "pulse(1u; F1PhasePointer_Init, F1PhaseList(2), F1PhaseMode(1), "
                               "F1Phase(180))");
    EXPECT_EQ(lists.source[11], "pulse(1u; F1PhasePointer_Init, F1PhaseList(3), F1PhaseMode(1), "
                                "F1Phase(270))");

    // Clearing restarts the orders: the next list of channel 1 gets 1 and not 4.
    lists.clear();
    EXPECT_EQ(lists.count(), 0);
    EXPECT_EQ(lists.Add("A=(CH1;X)"), 0) << lists.msg;
    EXPECT_EQ(lists.phaseList[0].Order(), 1);
}

TEST(PhaseListArray, GenWritesEveryChannelInTurn) {
    TPhaseListArray lists(3);
    for (const char* s : {"A=(CH3;45.5)", "P=(CH1;Y)", "B=(CH3;0.25,-90)"})
        ASSERT_EQ(lists.Add(s), 0) << lists.msg;

    lists.gen(3);
    // The first line comes once per channel, then 2 + 2 lines for the single entry of A and 2 + 4
    // for the two of B, 11 in all. Negative angles are written as given, -90 and not 270.
    const std::vector<std::string> channel3 = {
        "pulse(1u; F3PhaseCycle_Init)",
        "pulse(1u; F3PhaseList(1), F3PhaseMode(2), F3PhaseListLength(1))",
        "pulse(1u; F3PhaseCommand, F3PhaseList(1), F3PhaseMode(2), F3PhaseListLength(1))",
        "pulse(1u; F3PhasePointer_Init, F3PhaseList(1), F3PhaseMode(1), F3Phase(45.5))",
        "pulse(1u; F3PhaseCommand, F3PhaseList(1), F3PhaseMode(1), F3Phase(45.5))",
        "pulse(1u; F3PhaseList(2), F3PhaseMode(2), F3PhaseListLength(2))",
        "pulse(1u; F3PhaseCommand, F3PhaseList(2), F3PhaseMode(2), F3PhaseListLength(2))",
        "pulse(1u; F3PhasePointer_Init, F3PhaseList(2), F3PhaseMode(1), F3Phase(0.25))",
        "pulse(1u; F3PhaseCommand, F3PhaseList(2), F3PhaseMode(1), F3Phase(0.25))",
        "pulse(1u; F3TogglePhase, F3PhaseList(2), F3PhaseMode(1), F3Phase(-90))",
        "pulse(1u; F3PhaseCommand, F3PhaseList(2), F3PhaseMode(1), F3Phase(-90))",
    };
    EXPECT_EQ(lists.source, channel3);

    lists.gen(1);
    const std::vector<std::string> channel1 = lists.source;
    ASSERT_EQ(channel1.size(), 5u);

    // gen() replaces what an earlier gen left, and takes the channels in order, not in the
    // order the lists were declared.
    lists.gen();
    // Channel 2 has no lists and adds nothing between the two blocks.
    std::vector<std::string> all = channel1;
    all.insert(all.end(), channel3.begin(), channel3.end());
    EXPECT_EQ(lists.source, all);

    lists.gen();
    EXPECT_EQ(lists.source, all);
}

// Changes LC_NUMERIC to a locale with a decimal comma for one test, and always back to "C".
class PhaseListsUnderCommaLocale : public znmr::test::CommaLocaleTest {};

// The setup lines are compiled again, and the scanner reads only '.'.
TEST_F(PhaseListsUnderCommaLocale, PhasesKeepTheDecimalPoint) {
    // The value 45.5 is both read and written while the comma locale is in force. A comma in
    // F1Phase(45,5) would also look like a separator between arguments.
    TPhaseListArray lists(1);
    ASSERT_EQ(lists.Add("P=(CH1;45.5)"), 0) << lists.msg;
    lists.gen(1);
    ASSERT_EQ(lists.source.size(), 5u);
    EXPECT_EQ(lists.source[3],
              "pulse(1u; F1PhasePointer_Init, F1PhaseList(1), F1PhaseMode(1), F1Phase(45.5))");
}

TEST(PhaseList, CapacityAndDelete) {
    TPhaseList l("P", 2, 3);
    // Fills the list with 0 to 127, so each value equals its position and a shift shows after a
    // deletion.
    for (int i = 0; i < TPhaseList::FMaxLength; ++i)
        ASSERT_EQ(l.Add(static_cast<float>(i)), 0) << i;
    EXPECT_EQ(l.Add(1000), -1);
    EXPECT_EQ(l.Count(), 128);
    EXPECT_EQ(l.Phase.back(), 127.0f);

    EXPECT_EQ(l.Delete(128), -1);
    EXPECT_EQ(l.Delete(-1), -1);
    EXPECT_EQ(l.Count(), 128);
    // Removing position 1 closes the gap: the value 2 moves from position 2 to 1, and the freed
    // place takes a new entry.
    EXPECT_EQ(l.Delete(1), 0);
    EXPECT_EQ(l.Count(), 127);
    EXPECT_EQ(l.Phase[0], 0.0f);
    EXPECT_EQ(l.Phase[1], 2.0f);
    EXPECT_EQ(l.Add(1000), 0);

    // Without an argument Delete empties the phases but keeps name, channel and order.
    l.Delete();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Name(), "P");
    EXPECT_EQ(l.Channel(), 2);
    EXPECT_EQ(l.Order(), 3);
}

// Acquisition phases are stored as codes, not degrees: X is 0 and Y is 1. This setup has no line
// of its own to start the channel, so it takes 2 lines for the length and 2 for each entry, 2 + 2
// x 2 = 6. The blanks in the first line are part of the compared text.
TEST(AcqPhaseList, TwoEntriesLoadWithSixSetupLines) {
    TAcqPhaseList acq;
    ASSERT_EQ(acq.ReadFromString("X,Y;"), 0) << acq.msg;
    EXPECT_THAT(acq.Phase, ElementsAre(0, 1));
    acq.gen();
    EXPECT_THAT(
        acq.source,
        ElementsAre("pulse(1u;                 ACQ_PHASE_CS, F1PhaseMode(2), F1PhaseListLength(2))",
                    "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(2), F1PhaseListLength(2))",
                    "pulse(1u; F1PhasePointer_Init, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(0))",
                    "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(0))",
                    "pulse(1u; F1TogglePhase, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(1))",
                    "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(1))"));
    // A second gen replaces the six lines instead of adding to them.
    acq.gen();
    EXPECT_EQ(acq.source.size(), 6u);

    acq.clear();
    acq.gen();
    EXPECT_THAT(acq.source, IsEmpty());
}

TEST(AcqPhaseList, AcceptedSpellings) {
    struct Case {
        const char* text;
        std::vector<int> codes;
    };
    // The codes run from 0 to 3 for X, Y, -X and -Y, that is, in quarter turns, and the plus sign
    // is optional.
    const Case cases[] = {
        {"X,Y,-X,-Y;", {0, 1, 2, 3}},
        {"+X,+Y;", {0, 1}},
        {" x , -y\t;", {0, 3}},
        {"-Y;", {3}},
        // The compiler collects up to the ';', so anything after it is not this list's.
        {"X;Y", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TAcqPhaseList acq;
        ASSERT_EQ(acq.ReadFromString(c.text), 0) << acq.msg;
        EXPECT_EQ(acq.Phase, c.codes);
    }
}

// Entries gather over several statements: 0 from the first, then 3 and 1. The gen call treats them
// as one list of length 3 and writes 2 + 2 x 3 = 8 lines.
TEST(AcqPhaseList, SecondStatementAppends) {
    TAcqPhaseList acq;
    ASSERT_EQ(acq.ReadFromString("X;"), 0) << acq.msg;
    ASSERT_EQ(acq.ReadFromString("-Y,Y;"), 0) << acq.msg;
    EXPECT_THAT(acq.Phase, ElementsAre(0, 3, 1));
    acq.gen();
    EXPECT_EQ(acq.source.size(), 8u);
    EXPECT_EQ(acq.source[0],
              "pulse(1u;                 ACQ_PHASE_CS, F1PhaseMode(2), F1PhaseListLength(3))");
}

// A refused statement keeps the entries of earlier ones and adds none of its own.
TEST(AcqPhaseList, RefusedSettings) {
    struct Case {
        const char* text;
        const char* msg;
    };
    const char* invalid = "Invalid acquisition phase value (should be either X,Y,-X, or -Y).";
    // Unlike in PHASELIST, a number such as 90 is refused. In "Y,Z;" and in "Y,X" without its
    // semicolon the Y is valid, yet it must not be stored: a statement counts only as a whole.
    const Case cases[] = {
        {"Z;", invalid},
        {"Y,Z;", invalid},
        {"XY;", invalid},
        {"90;", invalid},
        {"--X;", invalid},
        {";", "Acq Phase value expected before ;."},
        {"Y,;", "Acq Phase value expected before ;."},
        {"Y,,X;", "Acq Phase value expected before ,."},
        {",Y;", "Acq Phase value expected before ,."},
        {"", "\";\" expected at the end of ACQPHASE setting."},
        {"Y,X", "\";\" expected at the end of ACQPHASE setting."},
        {"Y,", "\";\" expected at the end of ACQPHASE setting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TAcqPhaseList acq;
        ASSERT_EQ(acq.ReadFromString("-X;"), 0) << acq.msg;
        EXPECT_EQ(acq.ReadFromString(c.text), -1);
        EXPECT_EQ(acq.msg, c.msg);
        EXPECT_THAT(acq.Phase, ElementsAre(2));
    }
}

// The 32 entries are a sum over all statements since the last clear. A statement that would pass
// the limit adds none of its entries: at 20, thirteen more would make 33 and leave the count at
// 20, while twelve more reach exactly 32.
TEST(AcqPhaseList, ThirtyTwoEntriesAtMostOverAllStatements) {
    TAcqPhaseList acq;
    ASSERT_EQ(acq.ReadFromString(acqEntries(32)), 0) << acq.msg;
    EXPECT_EQ(acq.count(), 32);
    EXPECT_EQ(acq.ReadFromString("X;"), -1);
    EXPECT_EQ(acq.msg, "Phase-list length exceeds the maximum value of 32.");
    EXPECT_EQ(acq.count(), 32);

    acq.clear();
    EXPECT_EQ(acq.ReadFromString(acqEntries(33)), -1);
    EXPECT_EQ(acq.msg, "Phase-list length exceeds the maximum value of 32.");
    EXPECT_EQ(acq.count(), 0);

    ASSERT_EQ(acq.ReadFromString(acqEntries(20)), 0) << acq.msg;
    EXPECT_EQ(acq.ReadFromString(acqEntries(13)), -1);
    EXPECT_EQ(acq.count(), 20);
    EXPECT_EQ(acq.ReadFromString(acqEntries(12)), 0) << acq.msg;
    EXPECT_EQ(acq.count(), 32);
}

TEST(AcqPhaseList, TableCapacity) {
    TAcqPhaseList acq;
    // Add alone goes up to FMaxLength, which is 128; the limit of 32 belongs to ReadFromString.
    // The remainder i % 4 keeps the codes within 0 to 3.
    for (int i = 0; i < TAcqPhaseList::FMaxLength; ++i)
        ASSERT_EQ(acq.Add(i % 4), 0) << i;
    EXPECT_EQ(acq.Add(0), -1);
    EXPECT_EQ(acq.count(), 128);
}

// Declarations cut short or carrying bytes the language has no use for (NUL, bytes >= 0x80)
// end in a message, never in a crash or a half-built list.
TEST(PhaseListsRobustness, DamagedDeclarations) {
    const std::string declaration = "PH1 = (CH1; X, -X, 45.5, -Y) ";
    const std::string acqSetting = "X, +Y, -X, -Y;";
    std::vector<std::string> damaged;
    // At every position n the text is cut off, gets each bad byte inserted, and has the byte there
    // replaced by each bad one. A text of length L gives 7L + 4 strings, so the 29 and 14
    // characters here make 207 + 102 = 309. The uncut texts are among them, so the loop below must
    // also allow success.
    for (const std::string& text : {declaration, acqSetting}) {
        for (std::size_t n = 0; n <= text.size(); ++n) {
            damaged.push_back(text.substr(0, n));
            for (const char bad : {'\0', '\x80', '\xff'}) {
                std::string s = text;
                s.insert(n, 1, bad);
                damaged.push_back(s);
                // At n equal to the length there is no character to replace; writing there would
                // overwrite the string's terminator.
                if (n < text.size()) {
                    s = text;
                    s[n] = bad;
                    damaged.push_back(s);
                }
            }
        }
    }
    for (const std::string& s : damaged) {
        SCOPED_TRACE(::testing::PrintToString(s));
        // Each string goes to both readers, whichever text it came from. The checks ask only that
        // the return value, the message and the stored entries agree.
        TPhaseListArray lists(3);
        const int r = lists.Add(s);
        if (r == 0) {
            EXPECT_EQ(lists.count(), 1);
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_FALSE(lists.msg.empty());
            EXPECT_EQ(lists.count(), 0);
        }
        TAcqPhaseList acq;
        const int a = acq.ReadFromString(s);
        if (a == 0) {
            EXPECT_GE(acq.count(), 1);
        } else {
            EXPECT_EQ(a, -1);
            EXPECT_FALSE(acq.msg.empty());
            EXPECT_EQ(acq.count(), 0);
        }
    }
    // A byte the language has no use for is never taken for part of a valid entry.
    TPhaseListArray lists(3);
    // The byte count is needed because a string built from a plain char pointer would end at the
    // NUL, and the bad byte would never reach Add.
    EXPECT_EQ(lists.Add(std::string("P=(CH1;X\0)", 11)), -1);
    EXPECT_EQ(lists.msg, "Invalid phase value.");
    EXPECT_EQ(lists.Add("P=(CH1;\xff)"), -1);
    EXPECT_EQ(lists.msg, "Invalid phase value.");
    TAcqPhaseList acq;
    EXPECT_EQ(acq.ReadFromString(std::string("X\0;", 3)), -1);
    EXPECT_EQ(acq.msg, "Invalid acquisition phase value (should be either X,Y,-X, or -Y).");
}

} // namespace
} // namespace znmr::test
