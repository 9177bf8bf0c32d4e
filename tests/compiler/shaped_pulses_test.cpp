// Shaped-pulse tables: reading a declaration, the order and shape-memory address of each shape,
// and the packed data words and lines that are loaded into the pulser.
#include "compiler/shaped_pulses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace znmr {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Channel numbers in the declarations below run from 1 to this value, so CH3 is the highest one
// accepted and CH4 the first one refused.
constexpr int kChannels = 3;

// The hex digits and blanks of a data line (the text after "{index} = 24 ").
testing::Matcher<std::string> dataLine() {
    // MatchesRegex has to match the whole string, so this also fixes the length at 28 characters.
    // The 26 hex digits hold 104 bits; five points of 20 bits fill 100 of them, which leaves the
    // leading digit 0.
    return testing::MatchesRegex("[0-9A-F]{10} [0-9A-F]{8} [0-9A-F]{8}");
}

TEST(ShapedPulseArray, AmplitudeShapeOfTheExample) {
    // As collected by the compiler, and with the blanks a caller may leave in.
    for (const char* text :
         {"S1=(CH1;0,100,200,100,0,-50)", "S1 = ( CH1; 0, 100, 200, 100, 0, -50 ) "}) {
        SCOPED_TRACE(text);
        // Each spelling needs a fresh table, because a second S1 in the same table is refused as a
        // duplicate.
        TShapedPulseArray shapes(kChannels);
        ASSERT_EQ(shapes.Add(text, TKindOfShape::shAmplitude), 0) << shapes.msg;
        ASSERT_EQ(shapes.count(), 1);
        const TShapedPulse& s = shapes.Shape[0];
        EXPECT_EQ(s.Name(), "S1");
        EXPECT_EQ(s.Channel(), 1);
        EXPECT_EQ(s.KindOfShape(), TKindOfShape::shAmplitude);
        EXPECT_EQ(s.Count(), 6);
        EXPECT_EQ(s.Order(), 0);
        EXPECT_EQ(s.address, 0);
        EXPECT_EQ(s.updateCount, 1);
        EXPECT_THAT(s.amp, ElementsAre(0, 100, 200, 100, 0, -50));
        EXPECT_THAT(s.phase, ElementsAre(0, 0, 0, 0, 0, 0));
        // Lines hold five points each and the count is rounded up, so six points need two lines.
        ASSERT_EQ(s.nOfLines(), 2);
        // Points 4 down to 0, then point 5 alone; -50 is 3CE in 10-bit two's complement.
        EXPECT_EQ(s.genBin(0), "0000000006 4000C800 06400000");
        EXPECT_EQ(s.genBin(1), "0000000000 00000000 000003CE");
        EXPECT_TRUE(shapes.msg.empty());
    }
}

TEST(ShapedPulseArray, PhaseOnlyShapeKeepsAmplitudesZero) {
    TShapedPulseArray shapes(kChannels);
    ASSERT_EQ(shapes.Add("P=(CH2;-90,360)", TKindOfShape::shPhase), 0) << shapes.msg;
    const TShapedPulse& s = shapes.Shape[0];
    EXPECT_EQ(s.KindOfShape(), TKindOfShape::shPhase);
    EXPECT_THAT(s.amp, ElementsAre(0, 0));
    EXPECT_THAT(s.phase, ElementsAre(-90, 360));
    // A negative phase is first brought into one turn: -90 becomes 270, and 270 * 1023 / 360 =
    // 767.25 rounds to 767 (2FF), giving the word BFC00. 360 is kept as full scale, 1023, giving
    // FFC00. The later point stands to the left, so the digits end in FFC00BFC00.
    EXPECT_EQ(s.genBin(0), "0000000000 000000FF C00BFC00");
}

// Distinct points, so a line packed in the wrong order or with a field shifted shows. Phase 180
// is 511.5 counts (a tie, to 512); point 5 is amplitude -1 and phase -90.
TEST(ShapedPulseArray, AmplitudeAndPhaseShapePacksFivePointsPerLine) {
    TShapedPulseArray shapes(kChannels);
    ASSERT_EQ(shapes.Add("AP=(CH1;1,0,2,90,3,180,4,270,5,360,-1,-90)", TKindOfShape::shAP), 0)
        << shapes.msg;
    const TShapedPulse& s = shapes.Shape[0];
    EXPECT_THAT(s.amp, ElementsAre(1, 2, 3, 4, 5, -1));
    EXPECT_THAT(s.phase, ElementsAre(0, 90, 180, 270, 360, -90));
    // Each word is the phase count shifted left by 10 bits, plus the amplitude in the low 10 bits.
    // For point 1, 90 * 1023 / 360 = 255.75 rounds to 256, so the word is 40000 + 2. For point 5,
    // phase -90 gives BFC00 and amplitude -1 fills the low bits with 3FF, so the word is BFFFF.
    const std::uint32_t words[] = {0x00001, 0x40002, 0x80003, 0xBFC04, 0xFFC05, 0xBFFFF};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.pointWord(i), words[i]) << "point " << i;
    ASSERT_EQ(s.nOfLines(), 2);
    // The words are joined from point 4 down to point 0 behind one leading 0: 0 FFC05 BFC04 80003
    // 40002 00001. The blanks are then set after 10 and 18 digits, so they fall inside points and
    // do not mark where one ends.
    EXPECT_EQ(s.genBin(0), "0FFC05BFC0 48000340 00200001");
    EXPECT_EQ(s.genBin(1), "0000000000 00000000 000BFFFF");
}

TEST(ShapedPulse, PointWord) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float amp;
        float phase;
        std::uint32_t word;
    };
    // Amplitudes are limited to -511..511 before the 10-bit two's complement is taken: -600
    // becomes -511, which is 1024 - 511 = 513 (201). Infinities hit the same limits and NaN
    // becomes 0. Phases are reduced to one turn and scaled so that 360 degrees is 1023: 370
    // becomes 10 degrees, 28.4 counts, so 28. Positive whole turns end at 1023 but negative ones
    // at 0, and a phase that is not finite gives 0.
    const Case cases[] = {
        {600, 0, 511},
        {-600, 0, 0x201},
        {511, 0, 0x1FF},
        {-511, 0, 0x201},
        {-1, 0, 0x3FF},
        {inf, 0, 0x1FF},
        {-inf, 0, 0x201},
        {nan, 0, 0},
        // Halves go to the even neighbour.
        {0.5f, 0, 0},
        {1.5f, 0, 2},
        {2.5f, 0, 2},
        {-0.5f, 0, 0},
        {-1.5f, 0, 0x3FE},
        {510.5f, 0, 510},
        {511.4f, 0, 511},
        {1, 360, 0xFFC01},
        {0, -90, 767u << 10},
        {0, 270, 767u << 10},
        {0, 370, 28u << 10},   // 10 degrees
        {0, 720, 1023u << 10}, // a whole number of turns above zero stays full scale
        {0, -360, 0},
        {0, -720, 0},
        {0, 60, 170u << 10},     // 170.5 counts
        {0, 300, 852u << 10},    // 852.5 counts
        {0, 1e30f, 341u << 10},  // 120 degrees, reached without stepping through the turns
        {0, -1e30f, 682u << 10}, // 240 degrees
        {0, nan, 0},
        {0, inf, 0},
        {-511, 360, 0xFFE01},
    };
    for (const Case& c : cases) {
        TShapedPulse s("S", 1, 0, TKindOfShape::shAP);
        s.Add(c.amp, c.phase);
        EXPECT_EQ(s.pointWord(0), c.word) << "amplitude " << c.amp << ", phase " << c.phase;
    }
}

TEST(ShapedPulse, LinesCoverEveryPointAndPadWithZeros) {
    struct Case {
        int points;
        int lines;
    };
    // The point counts sit on both sides of each step in the line count: 5 points still fit one
    // line and 6 need a second, 10 fit two and 11 need a third. An empty shape has no lines at
    // all.
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{4, 1}, Case{5, 1}, Case{6, 2}, Case{10, 2}, Case{11, 3}}) {
        TShapedPulse s("S", 1, 0);
        for (int i = 0; i < c.points; ++i)
            s.Add(static_cast<float>(i + 1), 0);
        EXPECT_EQ(s.nOfLines(), c.lines) << c.points << " points";
        // No point is lost or repeated: the lowest five digits of the line are point 5k.
        for (int k = 0; k < s.nOfLines(); ++k)
            EXPECT_EQ(s.genBin(k).substr(23), std::string(4, '0') + "0123456789AB"[5 * k + 1]);
    }
    TShapedPulse s("S", 1, 0);
    s.Add(1, 0);
    s.Add(2, 0);
    EXPECT_EQ(s.genBin(0), "0000000000 00000000 00200001");
    // A line outside the shape still comes back at full width, filled with zeros. The two int
    // limits matter because a first point computed as 5 * k would overflow before it could be
    // compared with the count.
    for (int k : {-1, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        EXPECT_EQ(s.genBin(k), "0000000000 00000000 00000000") << "line " << k;
        EXPECT_THAT(s.genBin(k), dataLine());
    }
    // The shape holds points 0 and 1, so 2 is the first index past the end; such an index yields 0
    // and must not read the lists.
    for (int i : {-1, 2, std::numeric_limits<int>::max()})
        EXPECT_EQ(s.pointWord(i), 0u) << "point " << i;
}

TEST(ShapedPulse, DeletingPoints) {
    TShapedPulse s("S", 1, 0, TKindOfShape::shAP);
    s.Add(1, 10);
    s.Add(2, 20);
    s.Add(3, 30);
    // One call must remove the entry from both lists; otherwise the later amplitudes would be
    // paired with the wrong phases.
    s.Delete(1);
    EXPECT_THAT(s.amp, ElementsAre(1, 3));
    EXPECT_THAT(s.phase, ElementsAre(10, 30));
    // Two points are left, so -1 and 2 lie just outside the valid range and must change nothing.
    for (int k : {-1, 2})
        s.Delete(k);
    EXPECT_EQ(s.Count(), 2);
    // Without an argument, Delete removes all the points.
    s.Delete();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.nOfLines(), 0);
}

// amp and phase are open to the compiler; a point whose phase was never set reads as phase 0.
TEST(ShapedPulse, UnevenValueListsReadMissingValuesAsZero) {
    TShapedPulse s("s1", 2, 3, TKindOfShape::shAP);
    // The constructor turns the name into upper case, as reading a declaration does.
    EXPECT_EQ(s.Name(), "S1");
    s.amp = {1, 2, 3};
    s.phase = {360};
    // Here the count follows the longer amplitude list, not the single phase.
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.pointWord(0), 0xFFC01u);
    EXPECT_EQ(s.pointWord(2), 3u);
    // There is no phase entry at index 2, so Delete has to check each list's length separately
    // before erasing.
    s.Delete(2);
    EXPECT_EQ(s.Count(), 2);
}

TEST(ShapedPulseArray, OrderAndAddressCountPerChannel) {
    TShapedPulseArray shapes(kChannels);
    struct Step {
        const char* text;
        int channel;
        int order;
        int address;
    };
    // An address is the number of points already stored on the same channel, whatever was declared
    // for other channels in between. On channel 1, S1 has six points, so S3 starts at 6; S3 adds
    // two, so S5 starts at 8. On channel 2, S6 follows the three points of S2 and starts at 3.
    const Step steps[] = {
        {"S1=(CH1;0,100,200,100,0,-50)", 1, 0, 0},
        {"S2=(CH2;1,2,3)", 2, 0, 0},
        {"S3=(CH1;5,5)", 1, 1, 6},
        {"S4=(CH3;7)", 3, 0, 0},
        {"S5=(CH1;9)", 1, 2, 8},
        {"S6=(CH2;4)", 2, 1, 3},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.text);
        // The 0 that Add returns means success and is not the index of the new shape; it stays 0
        // for later shapes too.
        ASSERT_EQ(shapes.Add(st.text, TKindOfShape::shAmplitude), 0) << shapes.msg;
        const TShapedPulse& s = shapes.Shape.back();
        EXPECT_EQ(s.Channel(), st.channel);
        EXPECT_EQ(s.Order(), st.order);
        EXPECT_EQ(s.address, st.address);
    }
    EXPECT_EQ(shapes.count(), 6);
    EXPECT_EQ(shapes.NOfLists(1), 3);
    EXPECT_EQ(shapes.NOfLists(2), 2);
    EXPECT_EQ(shapes.NOfLists(3), 1);
    // A channel beyond the configured ones is answered with 0 and is not an error.
    EXPECT_EQ(shapes.NOfLists(4), 0);
}

TEST(ShapedPulseArray, IndexByNameAndByChannelAndOrder) {
    TShapedPulseArray shapes(kChannels);
    ASSERT_EQ(shapes.Add("A=(CH1;1)", TKindOfShape::shAmplitude), 0);
    ASSERT_EQ(shapes.Add("B=(CH2;1)", TKindOfShape::shPhase), 0);
    // C becomes order 1 on channel 1 although A is of another kind, so orders are counted per
    // channel and not per kind.
    ASSERT_EQ(shapes.Add("C=(CH1;1,2)", TKindOfShape::shAP), 0);
    struct NameCase {
        const char* name;
        int index;
    };
    for (const NameCase c : {NameCase{"A", 0}, NameCase{"B", 1}, NameCase{"C", 2},
                             NameCase{"D", -1}, NameCase{"", -1}}) {
        EXPECT_EQ(shapes.index(c.name), c.index) << c.name;
    }
    struct Case {
        int channel;
        int order;
        int index;
    };
    // Both channels have an order 0; each finds its own.
    for (const Case c : {Case{1, 0, 0}, Case{2, 0, 1}, Case{1, 1, 2}, Case{2, 1, -1},
                         Case{3, 0, -1}, Case{0, 0, -1}, Case{1, -1, -1}}) {
        EXPECT_EQ(shapes.index(c.channel, c.order), c.index)
            << "channel " << c.channel << ", order " << c.order;
    }
}

TEST(ShapedPulseArray, DeletingAShapeRenumbersTheRestOfItsChannel) {
    TShapedPulseArray shapes(kChannels);
    for (const char* text : {"A=(CH1;1,2,3)", "B=(CH1;4,5)", "D=(CH2;6)", "C=(CH1;7,8,9,10)"})
        ASSERT_EQ(shapes.Add(text, TKindOfShape::shAmplitude), 0) << text;
    // With four shapes in the table, 4 is the first index past the end; both calls must leave the
    // table as it is.
    for (int k : {-1, 4})
        shapes.deleteShape(k);
    ASSERT_EQ(shapes.count(), 4);

    // Removing B closes the gap on channel 1: C moves from order 2 to 1, and its address drops
    // from 3 + 2 = 5 to 3. D on channel 2 is not touched.
    shapes.deleteShape(shapes.index("B"));
    ASSERT_EQ(shapes.count(), 3);
    EXPECT_EQ(shapes.index("B"), -1);
    const TShapedPulse& c = shapes.Shape[static_cast<std::size_t>(shapes.index("C"))];
    EXPECT_EQ(c.Order(), 1);
    EXPECT_EQ(c.address, 3);
    EXPECT_EQ(shapes.index(1, 1), shapes.index("C"));
    const TShapedPulse& d = shapes.Shape[static_cast<std::size_t>(shapes.index("D"))];
    EXPECT_EQ(d.Order(), 0);
    EXPECT_EQ(d.address, 0);

    // A later shape follows on without a clash of orders or overlapping memory.
    ASSERT_EQ(shapes.Add("E=(CH1;1)", TKindOfShape::shAmplitude), 0);
    // A and C now hold orders 0 and 1 and 3 + 4 = 7 points, so E gets order 2 and address 7.
    EXPECT_EQ(shapes.Shape.back().Order(), 2);
    EXPECT_EQ(shapes.Shape.back().address, 7);

    shapes.clear();
    EXPECT_EQ(shapes.count(), 0);
    // The name A is free again after clear; a leftover entry would make this a duplicate.
    EXPECT_EQ(shapes.Add("A=(CH1;1)", TKindOfShape::shAmplitude), 0);
}

TEST(ShapedPulseArray, AcceptedSpellings) {
    struct Case {
        const char* text;
        TKindOfShape kind;
        const char* name;
        int channel;
        std::vector<float> amp;
        std::vector<float> phase;
    };
    // Blanks and tabs are dropped even inside names and numbers, so "1 0" reads as 10, and letters
    // are turned into upper case. Values are stored as written: 4000 and 720 are kept, since
    // limiting and wrapping happen only when a point is packed. 1e-50 is too small for a float and
    // is accepted as 0, whereas a value too large is refused.
    const Case cases[] = {
        {"S=(CH1;1)", TKindOfShape::shAmplitude, "S", 1, {1}, {0}},
        {"\tS\t=\t(\tC H 3\t;\t1 0 , 2\t)\t", TKindOfShape::shAmplitude, "S", 3, {10, 2}, {0, 0}},
        {"s x=(ch02;+5,1E2,.5,-0.25)",
         TKindOfShape::shAmplitude,
         "SX",
         2,
         {5, 100, 0.5f, -0.25f},
         {0, 0, 0, 0}},
        {"S=(CH1;1e-50,4000)", TKindOfShape::shAmplitude, "S", 1, {0, 4000}, {0, 0}},
        {"S=(CH1;45.5)", TKindOfShape::shPhase, "S", 1, {0}, {45.5f}},
        {"S=(CH1;-3,720)", TKindOfShape::shAP, "S", 1, {-3}, {720}},
        {"S_1=(CH1;0,0)", TKindOfShape::shAP, "S_1", 1, {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TShapedPulseArray shapes(kChannels);
        ASSERT_EQ(shapes.Add(c.text, c.kind), 0) << shapes.msg;
        const TShapedPulse& s = shapes.Shape[0];
        EXPECT_EQ(s.Name(), c.name);
        EXPECT_EQ(s.Channel(), c.channel);
        EXPECT_EQ(s.KindOfShape(), c.kind);
        EXPECT_THAT(s.amp, ElementsAreArray(c.amp));
        EXPECT_THAT(s.phase, ElementsAreArray(c.phase));
    }
}

// One shape (S1, two points on channel 1) is declared beforehand, so that a duplicate can be
// named and so that it shows a failure leaves the table and the next shape's place unchanged.
class ShapeDeclarationErrors : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(shapes.Add("S1=(CH1;1,2)", TKindOfShape::shAmplitude), 0) << shapes.msg;
    }

    // Adds a probe shape, whose order 1 and address 2 show that a failed Add claimed neither a
    // place nor memory on channel 1. Read shapes.msg before calling this, since the probe's Add
    // reports through the same field.
    void expectUnchanged() {
        ASSERT_EQ(shapes.count(), 1);
        EXPECT_EQ(shapes.Shape[0].Name(), "S1");
        EXPECT_THAT(shapes.Shape[0].amp, ElementsAre(1, 2));
        ASSERT_EQ(shapes.Add("NEXT=(CH1;3)", TKindOfShape::shAmplitude), 0) << shapes.msg;
        EXPECT_EQ(shapes.Shape[1].Order(), 1);
        EXPECT_EQ(shapes.Shape[1].address, 2);
        // Removing the probe brings the table back to S1 alone, so the check can be repeated after
        // every failing case.
        shapes.deleteShape(1);
    }

    TShapedPulseArray shapes{kChannels};
};

TEST_F(ShapeDeclarationErrors, Messages) {
    constexpr auto A = TKindOfShape::shAmplitude;
    constexpr auto P = TKindOfShape::shPhase;
    constexpr auto AP = TKindOfShape::shAP;
    // The message gives the number without blanks or leading zeros, so "4", "004" and " 4" share
    // this text.
    const char* const exceeds4 =
        "The specified channel no. 4 exceeds the number of available channels.";
    struct Case {
        std::string text;
        TKindOfShape kind;
        std::string msg;
    };
    // The message depends on whether the text ends or a wrong character follows: "S=(CH" asks for
    // ";", but "S=(CH;1)" asks for a channel number. A "(" as the very last character still counts
    // as missing, while one blank after it moves the complaint on to "CH". The phase messages have
    // a blank before the final full stop and the amplitude messages do not. Texts with a zero byte
    // pass their length explicitly, because a plain literal would be cut there.
    const Case cases[] = {
        {"S(CH1;1)", A, "\"=\" expected"},
        {"", A, "\"=\" expected"},
        {"=(CH1;1)", A, "Shaped pulse identifier must not be empty."},
        {" \t=(CH1;1)", A, "Shaped pulse identifier must not be empty."},
        {"S1=(CH2;5)", A, "Duplicate identifier (S1)."},
        {"s 1=(CH2;5)", P, "Duplicate identifier (S1)."},
        {"1S=(CH1;1)", A, "Shaped pulse identifier must not start with a number."},
        {" 9=(CH1;1)", A, "Shaped pulse identifier must not start with a number."},
        {"S=CH1;1)", A, "\"(\" expected"},
        {"S=", A, "\"(\" expected"},
        {"S=(", A, "\"(\" expected"},
        {"S=  (", A, "\"(\" expected"},
        {"S=X(CH1;1)", A, "\"(\" expected"},
        {"S=(C1;1)", A, "\"CH\" expected"},
        {"S=(1;1)", A, "\"CH\" expected"},
        {"S=(HC1;1)", A, "\"CH\" expected"},
        {"S=( ", A, "\"CH\" expected"},
        {"S=(C", A, "\"CH\" expected"},
        {"S=(CHX;1)", A, "Channel No. expected."},
        {"S=(CH;1)", A, "Channel No. expected."},
        {"S=(CH ;1)", A, "Channel No. expected."},
        {"S=(CH0;1)", A, "Channel No. expected."},
        {"S=(CH00;1)", A, "Channel No. expected."},
        {"S=(CH-1;1)", A, "Channel No. expected."},
        {"S=(CH1.0;1)", A, "Channel No. expected."},
        {"S=(CH1)", A, "Channel No. expected."},
        {"S=(CH1,2)", A, "Channel No. expected."},
        {"S=(CH1", A, "\";\" expected after channel identifier."},
        {"S=(CH", A, "\";\" expected after channel identifier."},
        {"S=(CH1 \t", A, "\";\" expected after channel identifier."},
        {"S=(CH4;1)", A, exceeds4},
        {"S=(CH004;1)", A, exceeds4},
        {"S=(CH 4;1)", A, exceeds4},
        {"S=(CH99999999999999999999;1)", A,
         "The specified channel no. 99999999999999999999 exceeds the number of available "
         "channels."},
        {"S=(CH1000000000;1)", A,
         "The specified channel no. 1000000000 exceeds the number of available channels."},
        {"S=(CH1;)", A, "amplitude value expected before )."},
        {"S=(CH1; )", A, "amplitude value expected before )."},
        {"S=(CH1;,1)", A, "amplitude value expected before ,."},
        {"S=(CH1;1,,2)", A, "amplitude value expected before ,."},
        {"S=(CH1;1,)", A, "amplitude value expected before )."},
        {"S=(CH1;)", P, "phase value expected before ) ."},
        {"S=(CH1;1,,2)", P, "phase value expected before , ."},
        {"S=(CH1;)", AP, "amplitude value expected before )."},
        {"S=(CH1;1)", AP, "phase value expected before ) ."},
        {"S=(CH1;1,2,3)", AP, "phase value expected before ) ."},
        {"S=(CH1;1,,3,4)", AP, "phase value expected before , ."},
        {"S=(CH1;1,2,,4)", AP, "amplitude value expected before ,."},
        {"S=(CH1;1,2,)", AP, "amplitude value expected before )."},
        {"S=(CH1;1X)", A, "Invalid value."},
        {"S=(CH1;1,2.3.4)", A, "Invalid value."},
        {"S=(CH1;0X10)", A, "Invalid value."},
        {"S=(CH1;INF)", P, "Invalid value."},
        {"S=(CH1;NAN)", A, "Invalid value."},
        {"S=(CH1;1E39)", A, "Invalid value."}, // beyond a Single
        {"S=(CH1;-1E39)", P, "Invalid value."},
        {"S=(CH1;1E400)", A, "Invalid value."},
        {"S=(CH1;1,1;2)", AP, "Invalid value."},
        {"S=(CH1;-)", A, "Invalid value."},
        {"S=(CH1;1)X", A, "Invalid expression: X."},
        {"S=(CH1;1) ;", A, "Invalid expression: ;."},
        {"S=(CH1;1))", A, "Invalid expression: )."},
        {"S=(CH1;1)=", A, "Invalid expression: =."},
        {"S=(CH1;1", A, "\")\" expected"},
        {"S=(CH1;1,2 ", A, "\")\" expected"},
        {"S=(CH1;", A, "\")\" expected"},
        // Arbitrary bytes: read as they come, never past the end.
        {std::string("S=(CH1;1\0,2)", 12), A, "Invalid value."},
        {std::string("S=(CH1\0;1)", 10), A, "Channel No. expected."},
        {std::string("S=(CH1;1)\0", 10), A, std::string("Invalid expression: \0.", 22)},
        {"S=(CH1;1)\xFF", A, "Invalid expression: \xFF."},
        {"S=(CH1;\xC3\xA9)", A, "Invalid value."},
        {"S=(\x80", A, "\"CH\" expected"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes zero bytes and other unprintable characters, so the trace of such
        // a case stays readable.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(shapes.Add(c.text, c.kind), -1);
        EXPECT_EQ(shapes.msg, c.msg);
        expectUnchanged();
    }
}

// Every cut of a valid declaration ends the reading at the end of the text with a message.
TEST_F(ShapeDeclarationErrors, EveryTruncationFailsCleanly) {
    // Four values suit all three kinds, since amplitude and phase pairs need an even number. The
    // blanks add cuts that end between two parts of the declaration.
    const std::string full = "AB = ( CH 2 ; 1.5 , -90 , 3 , 45 ) ";
    for (TKindOfShape kind :
         {TKindOfShape::shAmplitude, TKindOfShape::shPhase, TKindOfShape::shAP}) {
        // The longest cut stops just before ")"; with that character included the declaration
        // would be complete and accepted.
        for (std::size_t len = 0; len < full.find(')'); ++len) {
            const std::string text = full.substr(0, len);
            SCOPED_TRACE(text);
            EXPECT_EQ(shapes.Add(text, kind), -1);
            EXPECT_FALSE(shapes.msg.empty());
            expectUnchanged();
        }
        ASSERT_EQ(shapes.Add(full, kind), 0) << shapes.msg;
        EXPECT_EQ(shapes.Shape.back().Count(), kind == TKindOfShape::shAP ? 2 : 4);
        // AB has to go before the next kind is tried, or its full declaration would be a duplicate
        // and expectUnchanged would count two shapes.
        shapes.deleteShape(shapes.count() - 1);
    }
}

} // namespace
} // namespace znmr
