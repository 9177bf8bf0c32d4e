/*
 * Checks how a gate word turns a value into a 64-bit set of output lines. The word tests give
 * value bits their lines with gateAssign, call output and compare the set with one built from an
 * expected code, so scaling, rounding and wiring are checked together. The TGates tests add words
 * to a table by name and kind, find them through index, and read error and messages after a
 * refusal. The last tests cover hex text to line set and line set to line numbers.
 */
#include "compiler/gates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace znmr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

// Value bit i on line first + i. Placing the top bit high up catches shifts done in 32 bits.
void assignFrom(TGateControlWord& w, int first) {
    for (int i = 0; i < w.Length(); ++i) {
        w.gateAssign(i, first + i);
    }
}

struct ValueCase {
    int bits;
    float value;
    std::uint64_t code; // expected value bits; the lines are code << (64 - bits)
};

std::uint64_t onTopLines(std::uint64_t code, int bits) {
    return bits >= 64 ? code : code << (64 - bits);
}

// The full code is 2^bits - 1 and the percentage is a share of it, rounded to nearest: 25 % of 255
// gives 64. Finite values outside 0 to 100 are clamped, but NaN and both infinities give 0, so
// +infinity does not count as full scale.
TEST(AmplitudeWord, PercentScalesToFullCodeAndClamps) {
    const ValueCase cases[] = {
        {10, 100, 1023},
        {10, 150, 1023},
        {10, 0, 0},
        {10, -20, 0},
        {8, 25, 64}, // 63.75
        {1, 60, 1},
        {1, 40, 0},
        {40, 100, (std::uint64_t{1} << 40) - 1},
        {63, 100, (std::uint64_t{1} << 63) - 1},
        {64, 100, kAll},
        {70, 100, kAll}, // wider than the output word: saturates, no overflow
        {10, std::numeric_limits<float>::quiet_NaN(), 0},
        {10, std::numeric_limits<float>::infinity(), 0},
        {10, -std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.value << " %");
        TampWord w(c.bits);
        // For 70 bits the cap keeps first at 0 instead of -6. Bits 64 to 69 then fall on lines
        // past the word and add nothing, which leaves kAll as the result.
        assignFrom(w, 64 - std::min(c.bits, 64));
        EXPECT_EQ(w.output(c.value), onTopLines(c.code, c.bits));
    }
}

// The angle is scaled by 2^bits - 1, not by 2^bits: 270 degrees on 8 bits is 270 * 255 / 360 =
// 191.25, hence 191, where a scale of 256 would give 192. The 2-bit rows hit exact halves (60 * 3
// / 360 = 0.5) and so tell ties-to-even from rounding half up.
TEST(PhaseWord, DegreesReduceIntoOneTurnAndRoundToEven) {
    const ValueCase cases[] = {
        {8, -90, 191}, // 270 degrees, 191.25
        {8, 270, 191},
        {8, 360, 0},
        {8, 720.5F, 0}, // 0.5 degrees
        {8, 359, 254},
        {8, -0.5F, 255},                  // 359.5 degrees
        {2, 60, 0},                       // 0.5: ties go to even
        {2, 180, 2},                      // 1.5
        {2, -300, 0},                     // 60 degrees
        {40, 90, std::uint64_t{1} << 38}, // 2^38 - 0.25: needs more than 32-bit arithmetic
        {8, std::numeric_limits<float>::quiet_NaN(), 0},
        {8, std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.value << " degrees");
        TphaseWord w(c.bits);
        assignFrom(w, 64 - c.bits);
        EXPECT_EQ(w.output(c.value), onTopLines(c.code, c.bits));
    }
}

TEST(PhaseWord, HugeAngleDoesNotHangAndStaysOnItsLines) {
    TphaseWord w(8);
    assignFrom(w, 10);
    // At 1e30 neighbouring floats lie far more than a turn apart, so no exact code is expected.
    // The check is that no line outside 10 to 17 is set.
    EXPECT_EQ(w.output(1e30F) & ~(TlineBitsSet{0xFF} << 10), 0U);
    TphaseWord wide(70);
    assignFrom(wide, 0);
    EXPECT_EQ(wide.output(0.0F), 0U);
    EXPECT_NE(wide.output(359.0F), 0U);
}

// Out-of-range integers are cut to the low bits, not clamped as percentages are: 16 on 4 bits
// gives 0, and -1 gives all four bits.
TEST(IntegerWords, ValueBitsAreTheTwosComplementBits) {
    struct Case {
        int bits;
        long long value;
        std::uint64_t code;
    };
    const Case cases[] = {
        {4, 5, 0b0101},
        {4, -1, 0b1111},
        {4, -8, 0b1000},
        {4, 16, 0}, // bit 4 is not a value bit of the gate
        {63, -1, (std::uint64_t{1} << 63) - 1},
        {64, std::numeric_limits<long long>::min(), std::uint64_t{1} << 63},
    };
    // The length is fixed at construction, so these are factories and each case builds its own
    // word, used through the base class.
    const std::function<std::unique_ptr<TGateControlWord>(int)> kinds[] = {
        [](int n) { return std::make_unique<TIntWord>(n); },
        [](int n) { return std::make_unique<TLogicVectorWord>(n); },
    };
    for (const auto& make : kinds) {
        for (const auto& c : cases) {
            auto w = make(c.bits);
            SCOPED_TRACE(testing::Message() << static_cast<int>(w->Kind()) << ": " << c.bits
                                            << " bits, value " << c.value);
            assignFrom(*w, 64 - c.bits);
            EXPECT_EQ(w->output(c.value), onTopLines(c.code, c.bits));
        }
    }
}

TEST(GateControlWord, LinesOutsideTheWordCarryNothing) {
    TIntWord w(5);
    w.gateAssign(0, 64);
    w.gateAssign(1, 300);
    w.gateAssign(2, -1);
    w.gateAssign(3, 5);
    w.gateAssign(4, 63);
    w.gateAssign(5, 7); // no bit 5: ignored
    EXPECT_EQ(w.Length(), 5);
    EXPECT_EQ(w.getAssignment(1), 300); // kept as it was written, not wrapped to a byte
    EXPECT_EQ(w.output(0b11111LL), (TlineBitsSet{1} << 5) | (TlineBitsSet{1} << 63));
    EXPECT_EQ(w.output(0b00111LL), 0U);
}

TEST(LogicWord, GivesItsOneLine) {
    TLogicWord w;
    EXPECT_EQ(w.Length(), 1);
    w.gateAssign(0, 42);
    EXPECT_EQ(w.output(), TlineBitsSet{1} << 42);
    w.gateAssign(0, 64);
    EXPECT_EQ(w.output(), 0U);
}

TEST(PlaceholderWords, CarryNoLines) {
    // The constructor argument is the order number and not a length: 7 leaves Length at 2.
    TphaseListWord list(7);
    EXPECT_EQ(list.Length(), 2);
    EXPECT_EQ(list.order, 7);
    assignFrom(list, 0);
    EXPECT_EQ(list.output(), 0U);

    TshapeWord shape(3, TKindOfShape::shAP);
    EXPECT_EQ(shape.Length(), 1);
    EXPECT_EQ(shape.order, 3);
    EXPECT_EQ(shape.KindOfShape, TKindOfShape::shAP);
    EXPECT_EQ(shape.output(), 0U);
}

// The port wired in reverse (value bit i on line 63 - i), so that data, address and control
// bits that land on the wrong value bit show.
class AD9858Word : public testing::Test {
protected:
    AD9858Word() : w(0) {
        for (int i = 0; i < 16; ++i) {
            w.gateAssign(i, 63 - i);
        }
    }
    static TlineBitsSet lines(unsigned port) {
        TlineBitsSet set = 0;
        for (int i = 0; i < 16; ++i) {
            if ((port >> i) & 1U) {
                set |= TlineBitsSet{1} << (63 - i);
            }
        }
        return set;
    }
    TAD9858Word w;
};

// Words k = 1 to 4 each carry one byte of the 32-bit tuning word, lowest first, at address 0x0A +
// 6 * PS + k - 1: PS 2 with k 2 gives 10 + 12 + 1 = 0x17 and the byte 0x99. Word 5 is the update
// bit alone, and a k of 0 or 6 gives an empty port.
TEST_F(AD9858Word, FrequencyWriteWords) {
    // 100 MHz: round(10^8 * 2^32 / 10^9) = 429496730 = 0x1999999A; -100 MHz wraps to 0xE6666666;
    // 1.5 GHz is 1.5 * 2^32, whose low 32 bits are 0x80000000.
    constexpr unsigned strobe = 0x4000, update = 0x8000;
    struct Case {
        int PS;
        double f;
        int k;
        unsigned port; // data | address << 8 | control
    };
    // NaN is sent as frequency 0. With PS 4 the strobe bit still appears, but address and data are
    // 0.
    const Case cases[] = {
        {0, 0, 1, strobe | 0x0A00},
        {0, 100e6, 1, strobe | 0x0A00 | 0x9A},
        {0, 100e6, 2, strobe | 0x0B00 | 0x99},
        {0, 100e6, 3, strobe | 0x0C00 | 0x99},
        {0, 100e6, 4, strobe | 0x0D00 | 0x19},
        {1, 100e6, 1, strobe | 0x1000 | 0x9A},
        {2, 100e6, 2, strobe | 0x1700 | 0x99},
        {3, 100e6, 4, strobe | 0x1F00 | 0x19},
        {-1, 100e6, 1, strobe | 0x0400 | 0x9A},
        {-1, 100e6, 2, strobe | 0x0500 | 0x99},
        {-1, 100e6, 3, strobe | 0x0600 | 0x99},
        {-1, 100e6, 4, strobe | 0x0700 | 0x19},
        {0, -100e6, 1, strobe | 0x0A00 | 0x66},
        {0, -100e6, 4, strobe | 0x0D00 | 0xE6},
        {0, 1.5e9, 1, strobe | 0x0A00},
        {0, 1.5e9, 4, strobe | 0x0D00 | 0x80},
        {0, std::nan(""), 1, strobe | 0x0A00},
        {4, 100e6, 1, strobe}, // no such profile: nothing is addressed
        {0, 100e6, 5, update},
        {-1, 100e6, 5, update},
        {0, 100e6, 0, 0},
        {0, 100e6, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "PS " << c.PS << ", f " << c.f << ", k " << c.k);
        EXPECT_EQ(w.output(c.PS, c.f, c.k), lines(c.port));
    }
}

TEST_F(AD9858Word, HugeFrequenciesAreSafe) {
    // 4.3e18 * 2^32 / 10^9 is about 1.847e19, just above 2^64, so a plain conversion to a 64-bit
    // integer would be out of range.
    for (double f : {1e300, -1e300, std::numeric_limits<double>::infinity(), 4.3e18}) {
        SCOPED_TRACE(f);
        // The mask drops the data byte, whose value is left open, and keeps address 0x0A and the
        // strobe.
        EXPECT_EQ(w.output(0, f, 1) & lines(0xFF00), lines(0x4A00));
    }
}

// Kind names are matched without regard to case, while the third argument's type chooses the
// overload: an int is a length or order number, a double is an AD9858 offset, and leaving it out
// means LOGIC.
TEST(Gates, AcceptedKinds) {
    struct Case {
        const char* kind;
        TKindOfGate expected;
        int length;
    };
    const Case cases[] = {
        {"AMPLITUDE", TKindOfGate::amplitude, 5},       {"phase", TKindOfGate::phase, 5},
        {"Logic_Vector", TKindOfGate::logic_vector, 5}, {"INTEGER", TKindOfGate::int_, 5},
        {"PHASELIST", TKindOfGate::phaselist, 2},       {"AMPSHAPE", TKindOfGate::shape, 1},
        {"phaseshape", TKindOfGate::shape, 1},          {"APSHAPE", TKindOfGate::shape, 1},
    };
    TGates g;
    for (const auto& c : cases) {
        g.add(c.kind, c.kind, 5);
        ASSERT_EQ(g.index(c.kind), g.Count() - 1) << c.kind;
        const TGateControlWord& w = g[g.Count() - 1];
        EXPECT_EQ(w.Kind(), c.expected) << c.kind;
        EXPECT_EQ(w.Length(), c.length) << c.kind;
    }
    g.add("L", "logic");
    g.add("D", "ad9858", 2.5);
    EXPECT_EQ(g[g.index("L")].Kind(), TKindOfGate::logic);
    const auto& dds = dynamic_cast<const TAD9858Word&>(g[g.index("D")]);
    EXPECT_EQ(dds.Length(), 16);
    EXPECT_EQ(dds.Offset, 2.5);
    EXPECT_FALSE(g.error);
    EXPECT_THAT(g.messages, IsEmpty());

    // The length argument of the placeholders is their order number.
    EXPECT_EQ(dynamic_cast<const TphaseListWord&>(g[g.index("PHASELIST")]).order, 5);
    const TKindOfShape shapes[] = {TKindOfShape::shAmplitude, TKindOfShape::shPhase,
                                   TKindOfShape::shAP};
    const char* shapeKinds[] = {"AMPSHAPE", "phaseshape", "APSHAPE"};
    for (int i = 0; i < 3; ++i) {
        const auto& s = dynamic_cast<const TshapeWord&>(g[g.index(shapeKinds[i])]);
        EXPECT_EQ(s.order, 5);
        EXPECT_EQ(s.KindOfShape, shapes[i]);
    }
}

// A duplicate name and a wrong kind are both reported, the duplicate first, so one call can leave
// two messages.
TEST(Gates, RefusalsAppendNothingAndSayWhy) {
    const std::string onlyLength = "Only AMPLITUDE, PHASE, LOGIC, LOGIC_VECTOR, INTEGER, AMPSHAPE, "
                                   "PHASESHAPE, and APSHAPE are allowed.";
    const std::string duplicate = "Multiple declaration of the gate variable A";
    struct Case {
        const char* what;
        std::function<void(TGates&)> call;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"logic with a length",
         [](TGates& g) { g.add("B", "LOGIC", 3); },
         {"A logic word does not require length."}},
        {"AD9858 with a length", [](TGates& g) { g.add("B", "AD9858", 16); }, {onlyLength}},
        {"unknown kind with a length", [](TGates& g) { g.add("B", "FREQ", 1); }, {onlyLength}},
        {"not logic", [](TGates& g) { g.add("B", "PHASE"); }, {"Only LOGIC is allowed."}},
        {"not AD9858", [](TGates& g) { g.add("B", "LOGIC", 1.5); }, {"Only AD9858 is allowed."}},
        {"same name", [](TGates& g) { g.add("A", "PHASE", 8); }, {duplicate}},
        {"same name, logic", [](TGates& g) { g.add("A", "LOGIC"); }, {duplicate}},
        {"same name, AD9858", [](TGates& g) { g.add("A", "AD9858", 0.0); }, {duplicate}},
        {"same name and logic with a length",
         [](TGates& g) { g.add("A", "LOGIC", 3); },
         {duplicate, "A logic word does not require length."}},
        {"same name and not logic",
         [](TGates& g) { g.add("A", "INTEGER"); },
         {duplicate, "Only LOGIC is allowed."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A later good add does not clear error, so each case needs its own table. Gate A also
        // shows that a refusal leaves existing entries intact.
        TGates g;
        g.add("A", "AMPLITUDE", 4);
        c.call(g);
        EXPECT_EQ(g.messages, c.messages);
        EXPECT_TRUE(g.error);
        ASSERT_EQ(g.Count(), 1);
        EXPECT_EQ(g[0].Kind(), TKindOfGate::amplitude);
        EXPECT_EQ(g[0].Length(), 4);

        // Later gates are still accepted, but the table stays marked as failed.
        g.add("C", "LOGIC");
        EXPECT_EQ(g.Count(), 2);
        EXPECT_TRUE(g.error);
    }
}

TEST(Gates, IndexIsExactAndDeleteShifts) {
    TGates g;
    g.add("A", "LOGIC");
    g.add("TX", "LOGIC");
    g.add("C", "LOGIC");
    EXPECT_EQ(g.index("TX"), 1);
    EXPECT_EQ(g.index("tx"), -1);
    EXPECT_EQ(g.index("T"), -1);

    // Removing index 1 moves C from 2 to 1. Index 2 is then one past the end, and it and -1 are
    // ignored.
    g.deleteGate(1);
    EXPECT_EQ(g.Count(), 2);
    EXPECT_EQ(g.index("TX"), -1);
    EXPECT_EQ(g.index("C"), 1);
    g.deleteGate(2);
    g.deleteGate(-1);
    EXPECT_EQ(g.Count(), 2);

    g.add("TX", "PHASE", 3); // the name is free again
    EXPECT_FALSE(g.error);
    EXPECT_EQ(g.index("TX"), 2);
}

TEST(LineSets, HexTextToLines) {
    struct Case {
        const char* text;
        TlineBitsSet set;
    };
    const Case cases[] = {
        {"0000000000000001", 1},
        {"8000000000000000", TlineBitsSet{1} << 63},
        {"FFFFFFFFFFFFFFFF", kAll},
        {"12345678abcdef09", 0x12345678ABCDEF09},
        {"00000000000000011", 1},     // only 16 characters are read
        {"1", TlineBitsSet{1} << 60}, // missing digits count as 0
        {"", 0},
        {"0000000G0000000Z", 0},
        {"00000000 0000001", 1}, // a blank is a 0 digit, not a separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexToLineSet(c.text), c.set) << '"' << c.text << '"';
    }
}

TEST(LineSets, LinesInAscendingOrder) {
    EXPECT_THAT(linesOf(0), IsEmpty());
    EXPECT_THAT(linesOf(0x8000000000000005), ElementsAre(0, 2, 63));
    EXPECT_EQ(linesOf(kAll).size(), 64U);
}

} // namespace
} // namespace znmr
