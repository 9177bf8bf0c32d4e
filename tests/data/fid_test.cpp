// The FID data model: one channel's statistics, a complex record's statistics and rotation, and
// the record set's bookkeeping (add, delete, swap, reverse, length and dwell changes).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/fid.h"

namespace znmr::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Full double precision. The angle tests compare atan2 results against it, whereas rotate uses a
// shorter constant, which has a test of its own further down.
constexpr double pi = 3.141592653589793;

// Builds a channel from its samples. The constructor gets x.size(), so the length agrees with the
// vector that is then assigned over the initial contents.
THalfFID channel(const std::vector<double>& x) {
    THalfFID h(static_cast<std::uint32_t>(x.size()));
    h.sig = x;
    return h;
}

// A record with the given real and imaginary parts and the magnitudes they imply.
TFID record(const std::vector<double>& re, const std::vector<double>& im) {
    // The length comes from re alone, and nothing here compares it with im, so both vectors must
    // be equally long.
    TFID f(static_cast<std::uint32_t>(re.size()));
    f.real.sig = re;
    f.imag.sig = im;
    // This has to follow both assignments, because the magnitudes are computed from the real and
    // imaginary samples. Run earlier, it would leave the zeros of a new record.
    f.updateAbs();
    return f;
}

// A record whose magnitude channel alone is set, for the intensity statistics.
TFID magnitudes(const std::vector<double>& ab) {
    // The real and imaginary channels stay at zero, so an intensity statistic that read them
    // instead of the magnitudes would give a different number.
    TFID f(static_cast<std::uint32_t>(ab.size()));
    f.abs.sig = ab;
    return f;
}

// Eight samples whose statistics were worked out by hand: sum 12, mean 1.5, largest 7 at
// point 5, smallest -5 at point 1, squared deviations summing to 122.
const std::vector<double> samples = {2, -5, 4, 1, -3, 7, 0, 6};

// ------------------------------------------------------------------------------ THalfFID

TEST(HalfFid, LengthChangeKeepsSamplesAndPadsWithZeros) {
    THalfFID h = channel({1, 2, 3});
    h.setAL(5);
    EXPECT_EQ(h.AL(), 5u);
    EXPECT_THAT(h.sig, ElementsAre(1, 2, 3, 0, 0));
    // Shrinking from five to two drops the padding and the sample 3. The two samples left are
    // non-zero, so the initialize call that follows has something to clear.
    h.setAL(2);
    EXPECT_EQ(h.AL(), 2u);
    EXPECT_THAT(h.sig, ElementsAre(1, 2));
    h.initialize();
    // Two zeros rather than an empty vector: initialize clears the values and keeps the length.
    EXPECT_THAT(h.sig, ElementsAre(0, 0));
}

TEST(HalfFid, WholeChannelStatistics) {
    const THalfFID h = channel(samples);
    EXPECT_DOUBLE_EQ(h.Max(), 7);
    EXPECT_DOUBLE_EQ(h.Min(), -5);
    EXPECT_DOUBLE_EQ(h.AbsMax(), 7);
    EXPECT_EQ(h.AbsMaxPoint(), 5);
    EXPECT_DOUBLE_EQ(h.Sum(), 12);
    EXPECT_DOUBLE_EQ(h.Average(), 1.5);
    // The eight squared deviations from 1.5 are 0.25, 42.25, 6.25, 0.25, 20.25, 30.25, 2.25 and
    // 20.25. They add up to 122 and are divided by 8, giving 15.25 under the root.
    EXPECT_DOUBLE_EQ(h.standardDeviation(), std::sqrt(122.0 / 8));
}

TEST(HalfFid, AbsMaxOfNegativeSamplesIsTheirMagnitude) {
    // The -8 separates the two kinds of extreme: by magnitude it wins with 8 at point 1, while the
    // signed maximum is 3 and the signed minimum is -8 itself.
    const THalfFID h = channel({-1, -8, 3});
    EXPECT_DOUBLE_EQ(h.AbsMax(), 8);
    EXPECT_EQ(h.AbsMaxPoint(), 1);
    EXPECT_DOUBLE_EQ(h.Max(), 3);
    EXPECT_DOUBLE_EQ(h.Min(), -8);
}

TEST(HalfFid, AbsMaxPointTakesTheFirstOfEqualMagnitudes) {
    // A later sample has to be strictly larger in magnitude to replace the one found. In the
    // second channel -4 at point 1 therefore stays ahead of the equal 4 at point 3.
    EXPECT_EQ(channel({3, -3, 2}).AbsMaxPoint(), 0);
    EXPECT_EQ(channel({1, -4, 2, 4}).AbsMaxPoint(), 1);
}

// A point range with both ends included, and the expected result. The bounds are signed and 64
// bits wide so that cases can lie before point 0 or far past the end. Sum, Average, AbsMax and
// standardDeviation share this type, though they treat bad ranges differently.
struct RangeCase {
    long long kini;
    long long kfin;
    double expected;
};

class HalfFidSum : public ::testing::TestWithParam<RangeCase> {};

TEST_P(HalfFidSum, ClampsTheRangeAndIsZeroWhenNothingIsLeft) {
    const RangeCase& c = GetParam();
    // Both bounds are first held to 0..7 and the samples left are added. For -4..1 that leaves 2 +
    // -5 = -3, and for 2..4 it is 4 + 1 - 3 = 2.
    EXPECT_DOUBLE_EQ(channel(samples).Sum(c.kini, c.kfin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HalfFidSum,
                         ::testing::Values(RangeCase{5, 2, 0},        // reversed
                                           RangeCase{-4, 1, -3},      // points 0 and 1
                                           RangeCase{0, 1000000, 12}, // all eight
                                           RangeCase{2, 4, 2},        // inside
                                           RangeCase{7, 7, 6},        // one point
                                           RangeCase{8, 100, 0},      // starts past the end
                                           RangeCase{-10, -1, 0}));   // ends before the start

class HalfFidAverage : public ::testing::TestWithParam<RangeCase> {};

TEST_P(HalfFidAverage, DividesByTheClampedCount) {
    const RangeCase& c = GetParam();
    // The divisor is the number of points left after clamping. Range -4..1 keeps two points with
    // sum -3, so the mean is -1.5; dividing by the six points asked for would give -0.5.
    EXPECT_DOUBLE_EQ(channel(samples).Average(c.kini, c.kfin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HalfFidAverage,
                         ::testing::Values(RangeCase{-4, 1, -1.5},     // two points, not six
                                           RangeCase{0, 1000000, 1.5}, // eight, not a million
                                           RangeCase{2, 4, 2.0 / 3},   //
                                           RangeCase{5, 2, 0},         // empty
                                           RangeCase{8, 10, 0}));      // empty after clamping

class HalfFidAbsMax : public ::testing::TestWithParam<RangeCase> {};

// A reversed range differs from Sum here. The search takes the magnitude at its start as the first
// candidate, so 3..1 gives |1| = 1, not 0. A start past the end has no such sample and gives 0.
TEST_P(HalfFidAbsMax, ClampsTheRange) {
    const RangeCase& c = GetParam();
    EXPECT_DOUBLE_EQ(channel(samples).AbsMax(c.kini, c.kfin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HalfFidAbsMax,
                         ::testing::Values(RangeCase{0, 3, 5},       // the -5
                                           RangeCase{-4, 2, 5},      //
                                           RangeCase{6, 1000000, 6}, // past the 7
                                           RangeCase{3, 1, 1},       // reversed: its start
                                           RangeCase{8, 10, 0}));    // nothing to start from

struct PointCase {
    long long kini;
    long long kfin;
    std::int32_t expected;
};

class HalfFidAbsMaxPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(HalfFidAbsMaxPoint, ClampsTheRangeAndAnswersTheStartWhenItHoldsOnePoint) {
    const PointCase& c = GetParam();
    // For the reversed range 5..2 the loop has nothing to compare, so the start point 5 comes back
    // unchanged.
    EXPECT_EQ(channel(samples).AbsMaxPoint(c.kini, c.kfin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HalfFidAbsMaxPoint,
                         ::testing::Values(PointCase{0, 3, 1},       //
                                           PointCase{-5, 2, 1},      //
                                           PointCase{6, 100, 7},     //
                                           PointCase{0, 1000000, 5}, //
                                           PointCase{4, 4, 4},       // one point
                                           PointCase{5, 2, 5}));     // reversed

// One range with both signed extremes, so that Max and Min are checked against the same bounds.
struct ExtremeCase {
    long long kini;
    long long kfin;
    double max;
    double min;
};

class HalfFidExtremes : public ::testing::TestWithParam<ExtremeCase> {};

// The callers pass valid bounds; out-of-range ones are held to the channel rather than read
// past it.
TEST_P(HalfFidExtremes, LookOnlyInsideTheRange) {
    const ExtremeCase& c = GetParam();
    const THalfFID h = channel(samples);
    // Bounds are moved to the nearest existing point, so 20..30 becomes 7..7 and both extremes are
    // the last sample, 6. Sum treats such a range as empty and gives 0, so the two rules must not
    // be merged.
    EXPECT_DOUBLE_EQ(h.Max(c.kini, c.kfin), c.max);
    EXPECT_DOUBLE_EQ(h.Min(c.kini, c.kfin), c.min);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HalfFidExtremes,
                         ::testing::Values(ExtremeCase{0, 3, 4, -5},    //
                                           ExtremeCase{2, 4, 4, -3},    //
                                           ExtremeCase{6, 7, 6, 0},     //
                                           ExtremeCase{5, 5, 7, 7},     //
                                           ExtremeCase{-3, 100, 7, -5}, // held to the channel
                                           ExtremeCase{20, 30, 6, 6})); // held to the last point

class HalfFidDeviation : public ::testing::TestWithParam<RangeCase> {};

// Population form (divided by n); a range reaching outside the channel is refused, not clamped.
TEST_P(HalfFidDeviation, IsZeroForAnyRangeOutsideTheChannel) {
    const RangeCase& c = GetParam();
    // Refusal shows because clamping would give other numbers: -1..1 cut to 0..1 would yield 3.5,
    // and 0..8 cut to 0..7 would yield the root of 15.25. Both must be 0.
    EXPECT_DOUBLE_EQ(channel(samples).standardDeviation(c.kini, c.kfin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HalfFidDeviation,
                         ::testing::Values(RangeCase{0, 1, 3.5}, // 2 and -5 about -1.5
                                           RangeCase{0, 7, std::sqrt(122.0 / 8)}, //
                                           RangeCase{3, 3, 0},                    // one point
                                           RangeCase{2, 1, 0},                    // reversed
                                           RangeCase{-1, 1, 0},                   // starts before 0
                                           RangeCase{0, 8, 0})); // ends past the end

TEST(HalfFid, StandardDeviationDividesByNNotNMinusOne) {
    const THalfFID h = channel({1, 3});
    // The mean is 2 and the squared deviations sum to 2. Divided by n = 2 the result is 1; the
    // sample form, divided by 1, would give the root of 2.
    EXPECT_DOUBLE_EQ(h.standardDeviation(), 1);
    EXPECT_DOUBLE_EQ(h.standardDeviation(1, 0), 0);
}

TEST(HalfFid, DcOffsetCutRemovesTheMean) {
    THalfFID h = channel({1, 2, 6});
    // The mean, 9 / 3 = 3, must be taken before any sample changes, since subtracting while
    // averaging would shift it. The samples become 1 - 3, 2 - 3 and 6 - 3.
    h.DCOffsetCut();
    EXPECT_THAT(h.sig, ElementsAre(-2, -1, 3));
    EXPECT_DOUBLE_EQ(h.Average(), 0);
}

TEST(HalfFid, SquareRootTakesTheMagnitudeFirst) {
    THalfFID h = channel({4, -9, 0, 2.25});
    // The sign is dropped before the root, so -9 becomes 3 and not a NaN.
    h.squareRoot();
    EXPECT_THAT(h.sig, ElementsAre(2, 3, 0, 1.5));
}

TEST(HalfFid, EmptyChannelGivesZeroAndReadsNothing) {
    // A default-constructed channel holds no samples. The averages and deviations would divide by
    // a count of 0 here, so they have to return 0 before dividing, and the clamped Max and Min
    // have no last point to hold to.
    THalfFID h;
    EXPECT_DOUBLE_EQ(h.Max(), 0);
    EXPECT_DOUBLE_EQ(h.Min(), 0);
    EXPECT_DOUBLE_EQ(h.Max(0, 5), 0);
    EXPECT_DOUBLE_EQ(h.Min(-2, 0), 0);
    EXPECT_DOUBLE_EQ(h.AbsMax(), 0);
    EXPECT_DOUBLE_EQ(h.AbsMax(0, 3), 0);
    EXPECT_EQ(h.AbsMaxPoint(), 0);
    EXPECT_DOUBLE_EQ(h.Sum(), 0);
    EXPECT_DOUBLE_EQ(h.Sum(0, 3), 0);
    EXPECT_DOUBLE_EQ(h.Average(), 0);
    EXPECT_DOUBLE_EQ(h.Average(0, 3), 0);
    EXPECT_DOUBLE_EQ(h.standardDeviation(), 0);
    // The calls that change samples must also cope with no samples; the vector has to stay empty
    // afterwards.
    h.DCOffsetCut();
    h.squareRoot();
    h.initialize();
    EXPECT_TRUE(h.sig.empty());
}

// ---------------------------------------------------------------------------------- TFID

TEST(Fid, NewRecordIsAZeroTimeSignal) {
    const TFID f(4);
    EXPECT_EQ(f.AL(), 4u);
    EXPECT_EQ(f.DW(), 0.0f);
    EXPECT_EQ(f.domain, TDomain::dmTime);
    EXPECT_EQ(f.phase0, 0);
    EXPECT_EQ(f.pivot, 0u);
    EXPECT_EQ(f.actualNA, 0);
    // The three channels are checked separately because each is a THalfFID with its own length and
    // samples, which the record has to keep equal.
    for (const THalfFID* h : {&f.real, &f.imag, &f.abs}) {
        EXPECT_EQ(h->AL(), 4u);
        EXPECT_THAT(h->sig, ElementsAre(0, 0, 0, 0));
    }
}

TEST(Fid, LengthChangeResizesAllThreeChannels) {
    TFID f = record({1, 2}, {3, 4});
    f.setAL(3);
    EXPECT_EQ(f.AL(), 3u);
    EXPECT_THAT(f.real.sig, ElementsAre(1, 2, 0));
    EXPECT_THAT(f.imag.sig, ElementsAre(3, 4, 0));
    EXPECT_EQ(f.abs.AL(), 3u);
    // Point 1 is 2 + 4i, whose magnitude is the root of 4 + 16 = 20. It has to survive the length
    // change, and the added point has magnitude 0.
    EXPECT_DOUBLE_EQ(f.abs.sig[1], std::sqrt(20.0));
    EXPECT_DOUBLE_EQ(f.abs.sig[2], 0);
    f.setAL(1);
    EXPECT_THAT(f.real.sig, ElementsAre(1));
    EXPECT_THAT(f.imag.sig, ElementsAre(3));
    EXPECT_EQ(f.abs.AL(), 1u);
}

TEST(Fid, UpdateAbsIsTheModulus) {
    // Point 0 is the 3-4-5 triangle. The points with one part zero show that signs vanish: -1
    // gives 1 and -2i gives 2.
    const TFID f = record({3, -1, 0, 0}, {4, 0, -2, 0});
    EXPECT_THAT(f.abs.sig, ElementsAre(5, 1, 2, 0));
}

TEST(Fid, InitializeZeroesEveryChannel) {
    TFID f = record({3, -1}, {4, 2});
    f.initialize();
    EXPECT_THAT(f.real.sig, Each(0.0));
    EXPECT_THAT(f.imag.sig, Each(0.0));
    EXPECT_THAT(f.abs.sig, Each(0.0));
}

TEST(Fid, RotateByNinetyDegreesTurnsRealIntoImaginary) {
    // The two points lie on the real and the imaginary axis. A quarter turn takes 1 to i and 2i to
    // -2, so a wrong direction of rotation would show in the signs.
    TFID f = record({1, 0}, {0, 2});
    f.abs.sig = {7, 8}; // not recomputed by a rotation
    f.rotate(90);
    // A tolerance is needed because the cosine of ninety degrees is not exactly 0 in floating
    // point.
    EXPECT_NEAR(f.real.sig[0], 0, 1e-12);
    EXPECT_NEAR(f.imag.sig[0], 1, 1e-12);
    EXPECT_NEAR(f.real.sig[1], -2, 1e-12);
    EXPECT_NEAR(f.imag.sig[1], 0, 1e-12);
    EXPECT_DOUBLE_EQ(f.phase0, 90);
    EXPECT_THAT(f.abs.sig, ElementsAre(7, 8));
}

TEST(Fid, RotationsAddUpInPhase0) {
    // The point 1 + i starts at 45 degrees. Turning by 45 and then by -30 leaves it at 60 degrees,
    // while phase0 holds the sum of the turns, 15.
    TFID f = record({1}, {1});
    f.rotate(45);
    EXPECT_NEAR(f.real.sig[0], 0, 1e-12);
    EXPECT_NEAR(f.imag.sig[0], std::sqrt(2.0), 1e-12);
    f.rotate(-30);
    EXPECT_DOUBLE_EQ(f.phase0, 15);
    // rotate takes degrees and phase answers in radians, hence the conversion.
    EXPECT_NEAR(f.phase(0), 60 * pi / 180, 1e-12);
}

// Rotated data must match what earlier versions saved, which used a 15-digit pi: the residue
// of a half turn is sin(3.14159265358979), about 3e-15, not the 1e-16 of the full-precision pi.
TEST(Fid, RotateUsesTheFifteenDigitPi) {
    TFID f = record({1}, {0});
    f.rotate(180);
    EXPECT_DOUBLE_EQ(f.imag.sig[0], std::sin(3.14159265358979));
    // This bound lies between the two residues, about 3e-15 and 1e-16, so it fails if the constant
    // is replaced by a full-precision one.
    EXPECT_GT(f.imag.sig[0], 1e-15);
}

TEST(Fid, RotateOnAnEmptyRecordOnlyCountsThePhase) {
    TFID f;
    // With no samples to turn, the angle must still be added to phase0. updateAbs and initialize
    // then run on the empty record and leave that angle as it is.
    f.rotate(30);
    f.updateAbs();
    f.initialize();
    EXPECT_DOUBLE_EQ(f.phase0, 30);
}

TEST(Fid, ExtremesComeFromRealAndImaginaryNotFromMagnitude) {
    TFID f = record({1, -2, 3}, {4, 0, -6});
    // These magnitudes do not match the samples and are larger than all of them, so they would
    // show up in an extreme that looked at this channel.
    f.abs.sig = {100, -100, 50};
    EXPECT_DOUBLE_EQ(f.Max(), 4);
    EXPECT_DOUBLE_EQ(f.Min(), -6);
    EXPECT_DOUBLE_EQ(f.AbsMax(), 6);
    // Points 1 and 2 hold -2, 3 in the real part and 0, -6 in the imaginary part, so the larger of
    // the two channel maxima is 3.
    EXPECT_DOUBLE_EQ(f.Max(1, 2), 3);
    EXPECT_DOUBLE_EQ(f.Min(0, 1), -2);
    EXPECT_DOUBLE_EQ(f.AbsMax(0, 1), 4);
    EXPECT_DOUBLE_EQ(f.AbsMax(-3, 1), 4);    // clamped as a channel clamps
    EXPECT_DOUBLE_EQ(f.AbsMax(1, 10000), 6); //
}

TEST(Fid, PhaseIsAtan2InRadians) {
    const TFID f = record({0, -1, 1, 2}, {1, 0, -1, 0});
    EXPECT_DOUBLE_EQ(f.phase(0), pi / 2);
    EXPECT_DOUBLE_EQ(f.phase(1), pi); // the upper end of (-pi, pi]
    EXPECT_DOUBLE_EQ(f.phase(2), -pi / 4);
    EXPECT_DOUBLE_EQ(f.phase(3), 0);
    EXPECT_DOUBLE_EQ(f.phase(4), 0); // past the end
}

TEST(Fid, AveragePhaseDoesNotUnwrap) {
    // The two points lie at +179 and -179 degrees, two degrees apart on the circle. The plain mean
    // of the angles is 0, on the opposite side, and each angle deviates from it by 179 degrees, so
    // that is also the standard deviation.
    const double a = 179 * pi / 180;
    const TFID f = record({std::cos(a), std::cos(-a)}, {std::sin(a), std::sin(-a)});
    EXPECT_NEAR(f.averagePhase(), 0, 1e-12);
    EXPECT_NEAR(f.phaseStandardDeviation(), a, 1e-12);
}

TEST(Fid, PhaseStatisticsOverARange) {
    // Angles 0, 90, 180 and -90 degrees.
    const TFID f = record({1, 0, -1, 0}, {0, 1, 0, -1});
    // (0 + 90 + 180 - 90) / 4 = 45 degrees. Without the last point the mean is 90 degrees.
    EXPECT_DOUBLE_EQ(f.averagePhase(), pi / 4);
    EXPECT_DOUBLE_EQ(f.averagePhase(0, 2), pi / 2);
    // Deviations from pi/2 over points 0..2: -pi/2, 0, pi/2.
    EXPECT_DOUBLE_EQ(f.phaseStandardDeviation(0, 2), std::sqrt(pi * pi / 6));
    EXPECT_DOUBLE_EQ(f.phaseStandardDeviation(1, 1), 0);
}

TEST(Fid, IntensityStatisticsUseTheMagnitudeChannel) {
    const TFID f = magnitudes({1, 1.5, 2, 4.5});
    // The sum is 9 over four points. For points 1 and 2 alone the mean is 1.75, and both 1.5 and 2
    // lie 0.25 from it.
    EXPECT_DOUBLE_EQ(f.averageIntensity(), 2.25);
    // Deviations -1.25, -0.75, -0.25, 2.25; squares sum to 7.25.
    EXPECT_DOUBLE_EQ(f.intensityStandardDeviation(), std::sqrt(7.25 / 4));
    EXPECT_DOUBLE_EQ(f.averageIntensity(1, 2), 1.75);
    EXPECT_DOUBLE_EQ(f.intensityStandardDeviation(1, 2), 0.25);
}

TEST(Fid, IntensityCountIncludesTheLowerBoundOnly) {
    const TFID f = magnitudes({1, 1.5, 2});
    // The first two arguments are intensity limits: 1 and 1.5 count and 2, equal to the upper
    // limit, does not. The optional last two give the point range, which here drops the 1 at point
    // 0. Equal limits describe an empty interval, so the count is 0.
    EXPECT_EQ(f.intensityCount(1, 2), 2);
    EXPECT_EQ(f.intensityCount(1, 2, 1, 2), 1);
    EXPECT_EQ(f.intensityCount(0, 10), 3);
    EXPECT_EQ(f.intensityCount(2, 2), 0);
}

// Each ranged record statistic refuses a range reaching outside the record; a valid range over
// the same data gives something other than 0, so a missing guard would show.
TEST(Fid, RangedRecordStatisticsAreZeroOutsideTheRecord) {
    // The values are uneven on purpose: with phases of 45, 90, 135 and about -80 degrees and
    // differing magnitudes, none of the five statistics is 0 over the whole record.
    const TFID f = record({1, 0, -1, 0.5}, {1, 2, 1, -3});
    struct Range {
        long long kini;
        long long kfin;
    };
    const Range valid{0, 3};
    // The first two ranges overlap the record and would give non-zero numbers if clamped. The
    // others are reversed, wholly before the start and wholly past the end.
    const Range refused[] = {{-1, 2}, {0, 4}, {2, 1}, {-5, -1}, {4, 9}};
    const auto stats = [&](Range r) {
        return std::vector<double>{
            f.averagePhase(r.kini, r.kfin),
            f.phaseStandardDeviation(r.kini, r.kfin),
            f.averageIntensity(r.kini, r.kfin),
            f.intensityStandardDeviation(r.kini, r.kfin),
            static_cast<double>(f.intensityCount(0, 100, r.kini, r.kfin)),
        };
    };
    EXPECT_THAT(stats(valid), Each(::testing::Ne(0.0)));
    for (const Range& r : refused)
        EXPECT_THAT(stats(r), Each(0.0)) << r.kini << ".." << r.kfin;
}

TEST(Fid, EmptyRecordStatisticsAreZero) {
    const TFID f;
    EXPECT_DOUBLE_EQ(f.Max(), 0);
    EXPECT_DOUBLE_EQ(f.Min(), 0);
    EXPECT_DOUBLE_EQ(f.AbsMax(), 0);
    EXPECT_DOUBLE_EQ(f.phase(0), 0);
    EXPECT_DOUBLE_EQ(f.averagePhase(), 0);
    EXPECT_DOUBLE_EQ(f.phaseStandardDeviation(), 0);
    EXPECT_DOUBLE_EQ(f.averageIntensity(), 0);
    EXPECT_DOUBLE_EQ(f.intensityStandardDeviation(), 0);
    // The limits -1 to 1 would count a magnitude of 0, so a result of 0 means that no point was
    // looked at.
    EXPECT_EQ(f.intensityCount(-1, 1), 0);
}

// ------------------------------------------------------------------------------- TFID_2D

TEST(Fid2D, NewSetIsEmptyWithTheGivenLengthAndDwell) {
    const TFID_2D d(2.5f, 1024);
    EXPECT_EQ(d.al(), 1024u);
    EXPECT_EQ(d.dw(), 2.5f);
    EXPECT_EQ(d.length_2D(), 0u);
    EXPECT_EQ(d.Fxini, 0u);
    EXPECT_EQ(d.Fxfin, 1023u);
    // The last index is the length minus one. For a length of 0 that would wrap round to
    // 4294967295 in unsigned arithmetic, so it has to stay 0.
    EXPECT_EQ(TFID_2D(1, 0).Fxfin, 0u);
}

TEST(Fid2D, AddAppendsAZeroRecordWithDwellZero) {
    TFID_2D d(5, 3);
    d.setDw(5);
    d.add();
    ASSERT_EQ(d.length_2D(), 1u);
    const TFID& f = d.FID[0];
    EXPECT_EQ(f.AL(), 3u);
    // The set's own dwell of 5 is not handed to the new record. A caller that needs it in the
    // record must set it after add, either there or through setDw on the set.
    EXPECT_EQ(f.DW(), 0.0f);
    EXPECT_EQ(f.domain, TDomain::dmTime);
    EXPECT_THAT(f.real.sig, ElementsAre(0, 0, 0));
    EXPECT_THAT(f.imag.sig, ElementsAre(0, 0, 0));
    EXPECT_THAT(f.abs.sig, ElementsAre(0, 0, 0));
}

// Record r holds real 10r+i, imaginary -(10r+i) and magnitude 100+r, and carries r in its
// other fields, so that a test can tell which data and which fields moved.
class Fid2DSet : public ::testing::Test {
protected:
    // Appends n marked records. Indexing from 0 assumes that the set is empty on entry, so a test
    // that fills twice clears the set in between.
    void fill(std::uint32_t n) {
        for (std::uint32_t r = 0; r < n; ++r) {
            set.add();
            TFID& f = set.FID[r];
            for (std::uint32_t i = 0; i < set.al(); ++i) {
                // With four points a record, i stays below 10, so the values of different records
                // cannot coincide: record 1 holds 10 to 13 and record 2 holds 20 to 23.
                f.real.sig[i] = 10.0 * r + i;
                f.imag.sig[i] = -(10.0 * r + i);
                f.abs.sig[i] = 100.0 + r;
            }
            f.actualNA = static_cast<std::int32_t>(r);
            f.phase0 = r;
            f.pivot = r;
            f.setDW(static_cast<float>(r));
            f.domain = r % 2 == 0 ? TDomain::dmTime : TDomain::dmFrequency;
        }
    }

    // Which record's samples each position holds.
    std::vector<int> dataOrder() const {
        std::vector<int> order;
        for (const TFID& f : set.FID) {
            // Sample 0 is 10r, so dividing by 10 gives back the record number. A length change
            // that keeps the start leaves this readable.
            const int r = static_cast<int>(f.real.sig[0]) / 10;
            // All three channels must have travelled together.
            EXPECT_DOUBLE_EQ(f.imag.sig[0], -10.0 * r);
            EXPECT_DOUBLE_EQ(f.abs.sig[1], 100.0 + r);
            order.push_back(r);
        }
        return order;
    }

    // Which record's other fields each position holds.
    std::vector<int> fieldOrder() const {
        std::vector<int> order;
        for (const TFID& f : set.FID) {
            // actualNA serves as the record's number and the other fields are compared with it, so
            // a field that moved by itself is reported here.
            EXPECT_EQ(f.phase0, f.actualNA);
            EXPECT_EQ(f.pivot, static_cast<std::uint32_t>(f.actualNA));
            EXPECT_EQ(f.DW(), static_cast<float>(f.actualNA));
            EXPECT_EQ(f.domain, f.actualNA % 2 == 0 ? TDomain::dmTime : TDomain::dmFrequency);
            order.push_back(f.actualNA);
        }
        return order;
    }

    // GoogleTest builds a new fixture for each test, so the set starts empty with four points a
    // record and a dwell of 1.
    TFID_2D set{1.0f, 4};
};

TEST_F(Fid2DSet, SwapExchangesSampleDataOnly) {
    fill(3);
    set.swap(0, 2);
    EXPECT_THAT(dataOrder(), ElementsAre(2, 1, 0));
    // Phase, pivot, dwell, domain and count stay with the position. After a swap they therefore
    // describe other samples than before.
    EXPECT_THAT(fieldOrder(), ElementsAre(0, 1, 2));
    EXPECT_THAT(set.FID[0].real.sig, ElementsAre(20, 21, 22, 23));
}

TEST_F(Fid2DSet, SwapWithAnIndexOutsideTheSetChangesNothing) {
    fill(3);
    // Equal indices, one index at the length, both beyond it, and one above the range of a signed
    // 32-bit integer, which would turn negative if it were narrowed.
    const std::uint32_t pairs[][2] = {{0, 0}, {2, 2}, {0, 3}, {3, 0}, {5, 7}, {1, 4000000000u}};
    for (const auto& p : pairs) {
        set.swap(p[0], p[1]);
        EXPECT_THAT(dataOrder(), ElementsAre(0, 1, 2)) << p[0] << "," << p[1];
    }
    EXPECT_THAT(fieldOrder(), ElementsAre(0, 1, 2));
}

TEST_F(Fid2DSet, SwapOnAnEmptySetDoesNothing) {
    set.swap(0, 0);
    set.swap(0, 1);
    EXPECT_EQ(set.length_2D(), 0u);
}

TEST_F(Fid2DSet, ReverseOfFiveRecordsLeavesTheMiddleOne) {
    fill(5);
    set.reverse();
    EXPECT_THAT(dataOrder(), ElementsAre(4, 3, 2, 1, 0));
    // As with swap, the samples change places and the other fields keep their positions.
    EXPECT_THAT(fieldOrder(), ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(Fid2DSet, ReverseOfEvenAndTinySets) {
    fill(4);
    set.reverse();
    EXPECT_THAT(dataOrder(), ElementsAre(3, 2, 1, 0));
    set.clear();
    // On an empty set an unsigned last index, length minus one, would wrap to a huge number, so
    // the empty case must end before any exchange.
    set.reverse();
    EXPECT_EQ(set.length_2D(), 0u);
    fill(1);
    set.reverse();
    EXPECT_THAT(dataOrder(), ElementsAre(0));
}

TEST_F(Fid2DSet, DeleteMovesLaterRecordsDown) {
    fill(4);
    set.deleteRecord(1);
    EXPECT_EQ(set.length_2D(), 3u);
    EXPECT_THAT(dataOrder(), ElementsAre(0, 2, 3));
    // Unlike swap, a deletion moves whole records, so the fields follow their samples. The second
    // call then removes the last position, which holds the former record 3.
    EXPECT_THAT(fieldOrder(), ElementsAre(0, 2, 3));
    set.deleteRecord(2);
    EXPECT_THAT(dataOrder(), ElementsAre(0, 2));
}

TEST_F(Fid2DSet, DeletingAMissingRecordChangesNothing) {
    fill(2);
    // Index 2 equals the length, the first value that is out of range.
    set.deleteRecord(2);
    EXPECT_THAT(dataOrder(), ElementsAre(0, 1));
    set.clear();
    set.deleteRecord(0);
    EXPECT_EQ(set.length_2D(), 0u);
}

TEST_F(Fid2DSet, ClearRemovesEveryRecord) {
    fill(3);
    set.clear();
    EXPECT_EQ(set.length_2D(), 0u);
    // The length belongs to the set and not to its records, so it outlives clear and sizes the
    // next record that is added.
    EXPECT_EQ(set.al(), 4u);
    set.add();
    EXPECT_EQ(set.length_2D(), 1u);
}

TEST_F(Fid2DSet, LongerLengthKeepsEverySampleAndPadsWithZeros) {
    fill(2);
    set.setAl(6);
    EXPECT_EQ(set.al(), 6u);
    for (const TFID& f : set.FID) {
        EXPECT_EQ(f.AL(), 6u);
        EXPECT_EQ(f.imag.AL(), 6u);
        EXPECT_EQ(f.abs.AL(), 6u);
    }
    EXPECT_THAT(set.FID[1].real.sig, ElementsAre(10, 11, 12, 13, 0, 0));
    EXPECT_THAT(set.FID[1].imag.sig, ElementsAre(-10, -11, -12, -13, 0, 0));
    EXPECT_THAT(set.FID[1].abs.sig, ElementsAre(101, 101, 101, 101, 0, 0));
    // A record added after the change must take the new length, or the set would hold records of
    // unequal length.
    set.add();
    EXPECT_EQ(set.FID[2].AL(), 6u);
}

TEST_F(Fid2DSet, ShorterLengthTruncatesEveryRecord) {
    fill(3);
    set.setAl(2);
    EXPECT_EQ(set.al(), 2u);
    for (std::size_t r = 0; r < 3; ++r) {
        const double base = 10.0 * static_cast<double>(r);
        // With r = 2 the base is 20, so the two samples kept are 20 and 21: truncation drops
        // points from the end.
        EXPECT_THAT(set.FID[r].real.sig, ElementsAre(base, base + 1));
        EXPECT_THAT(set.FID[r].imag.sig, ElementsAre(-base, -base - 1));
        EXPECT_EQ(set.FID[r].abs.AL(), 2u);
    }
}

TEST_F(Fid2DSet, DwellChangeReachesEveryRecord) {
    fill(3);
    // fill left the records with dwell times 0, 1 and 2, so a record that was passed over would
    // show.
    set.setDw(0.25f);
    EXPECT_EQ(set.dw(), 0.25f);
    for (const TFID& f : set.FID)
        EXPECT_EQ(f.DW(), 0.25f);
}

} // namespace
} // namespace znmr::test
