// The receiver's FIR filter: taps, quantised words, their hexadecimal text and the responses.
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <string>

#include "link/digital_filter.h"

namespace znmr::test {
namespace {

using link::ImpulsePlot;
using link::impulsePlot;
using link::responsePlotPoints;
using link::ResponseScale;
using link::TDigitalFilter;
// Both setters report acceptance as a bool, and the helper checks it with EXPECT rather than
// ASSERT because it returns a value. A refused argument therefore marks the test as failed, but
// the filter still comes back holding its earlier setting.
TDigitalFilter filterWith(std::uint16_t taps, float cutoff, std::uint16_t bits = 10) {
    TDigitalFilter f(taps);
    EXPECT_TRUE(f.setCutOff(cutoff));
    EXPECT_TRUE(f.setBitLength(bits));
    return f;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(DigitalFilter, CreateGives135TapsHalfCutoffTenBits) {
    const TDigitalFilter f;
    EXPECT_EQ(f.Taps(), 135);
    EXPECT_EQ(f.CutOff(), 0.5f);
    EXPECT_EQ(f.BitLength(), 10);
    const TDigitalFilter g(7);
    EXPECT_EQ(g.Taps(), 7);
    EXPECT_EQ(g.CutOff(), 0.5f);
    EXPECT_EQ(g.BitLength(), 10);
    // The scale is the largest positive word, 2^(bits - 1) - 1, so 10 bits give 511. Ten bits need
    // three hexadecimal digits.
    EXPECT_EQ(f.scale(), 511);
    EXPECT_EQ(f.hexDigits(), 3);
}

TEST(DigitalFilter, SettersRefuseValuesThatCannotBeDesignedAndKeepTheOldOne) {
    TDigitalFilter f;
    // A value other than the initial 0.5 shows that a refused call keeps the last accepted cutoff
    // instead of falling back to the default.
    ASSERT_TRUE(f.setCutOff(0.125f));
    // The accepted range is above 0 up to and including 0.5. NaN needs its own case because every
    // ordered comparison with it is false, so a test for values outside the range would let it
    // through.
    for (float bad : {0.0f, -0.1f, 0.50001f, std::nanf(""), INFINITY}) {
        EXPECT_FALSE(f.setCutOff(bad)) << bad;
        EXPECT_EQ(f.CutOff(), 0.125f);
    }
    // Widths run from 2 to 63. One bit would make the scale 2^0 - 1 = 0, and the quantised taps
    // are divided by that scale.
    for (std::uint16_t bad : {0, 1, 64, 65535}) {
        EXPECT_FALSE(f.setBitLength(bad)) << bad;
        EXPECT_EQ(f.BitLength(), 10);
    }
    EXPECT_TRUE(f.setBitLength(2));
    EXPECT_TRUE(f.setBitLength(63));
    EXPECT_TRUE(f.setCutOff(0.5f));
    EXPECT_TRUE(f.setCutOff(1e-30f));
}

// Values from the design rule with every marked step rounded to single.
TEST(DigitalFilter, CoefficientsRoundEachStepToSingle) {
    // Here k counts taps from 0, and the centre tap equals twice the cutoff: 0.125 gives 0.25 at k
    // = 67. Its neighbour starts as sin(pi / 4) / pi = 0.22508, which the window lowers to
    // 0.22497.
    struct Case {
        std::uint16_t taps;
        float cutoff;
        int k;
        float expected;
    };
    const Case cases[] = {
        {135, 0.125f, 67, 0.25f},
        {135, 0.125f, 66, 0.22496530413627625f},
        {135, 0.125f, 68, 0.22496530413627625f},
        {135, 0.125f, 62, -0.044449299573898315f},
        {135, 0.125f, 0, 0.0002687541418708861f},
        {135, 0.125f, 134, 0.0002687541418708861f},
        {1, 0.25f, 0, 0.5f}, // one tap: no window
        {2, 0.25f, 0, 0.5f}, // (N - 1) div 2 is 0: the first tap is the centre
        {2, 0.25f, 1, 0.3183099627494812f},
        {3, 0.25f, 0, 0.025464795529842377f},
        {4, 0.25f, 3, 3.097601464219224e-08f},
        {7, 0.25f, 1, 3.097606793289742e-08f},
        {7, 0.25f, 6, -0.008488264866173267f},
    };
    for (const Case& c : cases) {
        const TDigitalFilter f = filterWith(c.taps, c.cutoff);
        // The comparison is exact on purpose. With cutoff 0.25, the tap two places from the centre
        // contains sin(pi), so single rounding leaves about 3.1e-08 where double arithmetic would
        // leave a far smaller residue.
        EXPECT_EQ(f.coeff(c.k), c.expected)
            << c.taps << " taps, cutoff " << c.cutoff << ", k " << c.k;
    }
}

TEST(DigitalFilter, QuantisedWordsAndTheirHexadecimalText) {
    struct Case {
        float cutoff;
        std::uint16_t bits;
        int k;
        const char* hex;
        double truncated;
    };
    // The digit count is the width divided by 4, rounded up, so a negative word at 5 bits fills
    // two whole digits: -1 is FF. At 63 bits the scale 2^62 - 1 has no exact double and rounds to
    // 2^62, hence the word 4000000000000000.
    const Case cases[] = {
        {0.125f, 10, 67, "080", 128.0 / 511},
        {0.125f, 10, 66, "073", 115.0 / 511},
        {0.125f, 10, 68, "073", 115.0 / 511},
        {0.125f, 10, 62, "FE9", -23.0 / 511}, // -0.0444: the low bits of the two's complement
        {0.125f, 10, 0, "000", 0.0},
        {0.5f, 10, 67, "1FF", 1.0},
        {0.5f, 10, 66, "000", 0.0},
        {0.125f, 4, 67, "2", 2.0 / 7}, // a multiple of 4 bits: no extra digit
        {0.125f, 4, 62, "0", 0.0},
        {0.125f, 5, 62, "FF", -1.0 / 15},
        {0.125f, 8, 62, "FA", -6.0 / 127},
        {0.125f, 12, 62, "FA5", -91.0 / 2047},
        {0.125f, 16, 62, "FA50", -1456.0 / 32767},
        {0.125f, 16, 67, "2000", 8192.0 / 32767},
        // 0.5 at 2 bits (S = 1) is a half: it goes to the even 0, not up to 1.
        {0.25f, 2, 67, "0", 0.0},
        {0.375f, 2, 67, "1", 1.0},
        {0.5f, 63, 67, "4000000000000000", 1.0},
    };
    for (const Case& c : cases) {
        const TDigitalFilter f = filterWith(135, c.cutoff, c.bits);
        EXPECT_EQ(f.HexCoeff(c.k), c.hex) << c.cutoff << ", " << c.bits << " bits, k " << c.k;
        EXPECT_DOUBLE_EQ(f.truncatedCoeff(c.k), c.truncated)
            << c.cutoff << ", " << c.bits << " bits, k " << c.k;
    }
}

TEST(DigitalFilter, HexCoeffArrayIsEveryWordWithoutSeparator) {
    // At cutoff 0.5 the sinc crosses zero at every tap except the centre, so only that word
    // survives, at full scale 1FF, with 67 zero words on each side.
    const TDigitalFilter half = filterWith(135, 0.5f);
    EXPECT_EQ(half.HexCoeffArray(), repeated("000", 67) + "1FF" + repeated("000", 67));

    const std::string eighth = filterWith(135, 0.125f).HexCoeffArray();
    EXPECT_EQ(eighth.size(), 405u);
    EXPECT_EQ(eighth,
              "000000000000000000000000000000000000000000000000000001001000FFFFFFFFF000001001001"
              "000FFFFFEFFF000002003002000FFEFFDFFD000003004003000FFCFFAFFC000005008006000FF9FF5"
              "FF800000A00F00C000FF0FE5FE9000026051073080073051026000FE9FE5FF000000C00F00A000FF8"
              "FF5FF9000006008005000FFCFFAFFC000003004003000FFDFFDFFE000002003002000FFFFFEFFF000"
              "001001001000FFFFFFFFF000001001000000000000000000000000000000000000000000000000000");

    TDigitalFilter off(0);
    EXPECT_EQ(off.HexCoeffArray(), "");
}

TEST(DigitalFilter, CoeffArrayJoinsTheGeneralFormatWithCommas) {
    // Taps are printed with up to 15 significant digits, and the exponent has a capital E and no
    // padding zero. With four taps the centre is index 1, so the last tap has no mirror image.
    EXPECT_EQ(filterWith(3, 0.25f).CoeffArray(), "0.0254647955298424,0.5,0.0254647955298424");
    EXPECT_EQ(filterWith(4, 0.25f).CoeffArray(),
              "0.0986761450767517,0.5,0.0986761450767517,3.09760146421922E-8");
    EXPECT_EQ(TDigitalFilter(0).CoeffArray(), "");
}

// |H(wt)| evaluated directly as the DTFT of all taps around the centre, which for an odd,
// symmetric filter is real.
double directMagnitude(const TDigitalFilter& f, double wt, bool truncated) {
    // Measuring the phase from the centre tap only removes a pure delay, which leaves the
    // magnitude unchanged.
    const int m = (f.Taps() - 1) / 2;
    std::complex<double> h = 0;
    for (int k = 0; k < f.Taps(); ++k) {
        const double tap = truncated ? f.truncatedCoeff(k) : f.coeff(k);
        h += tap * std::polar(1.0, -wt * (k - m));
    }
    return std::abs(h);
}

TEST(DigitalFilter, ResponsesAgreeWithADirectEvaluation) {
    struct Case {
        std::uint16_t taps;
        float cutoff;
    };
    for (const Case c :
         {Case{135, 0.125f}, Case{135, 0.013f}, Case{135, 0.5f}, Case{7, 0.25f}, Case{1, 0.3f}}) {
        const TDigitalFilter f = filterWith(c.taps, c.cutoff);
        for (int i = 0; i <= 64; ++i) {
            const double wt = 3.141592 * i / 64;
            // The response is in decibels, so it is turned back into an amplitude first. An
            // absolute tolerance there stays meaningful near the zeros of the response, where
            // decibel values change steeply.
            const double designed = std::pow(10.0, f.frequencyResponse(wt) / 20.0);
            EXPECT_NEAR(designed, directMagnitude(f, wt, false), 1e-5)
                << c.taps << " taps, cutoff " << c.cutoff << ", wt " << wt;
            // A result of exactly -60 is accepted only where the direct sum vanishes. It marks a
            // zero sum and is not a clamp: an amplitude of 0.0005, about -66 dB, must be returned
            // as it is.
            const float t = f.truncatedFrequencyResponse(wt);
            const double direct = directMagnitude(f, wt, true);
            if (t != -60.0f)
                EXPECT_NEAR(std::pow(10.0, t / 20.0), direct, 1e-5)
                    << c.taps << " taps, cutoff " << c.cutoff << ", wt " << wt;
            else
                EXPECT_LT(direct, 1e-12);
        }
    }
}

TEST(DigitalFilter, ResponseLevelsAtTheEdges) {
    const TDigitalFilter f = filterWith(135, 0.125f);
    // The pass band of a windowed sinc is close to 0 dB; the quantised filter sums to
    // (128 + 2 * (115 + 81 + 38 + ...)) / 511.
    EXPECT_NEAR(f.frequencyResponse(0), 0.0, 0.01);
    // The cutoff 0.125 lies at wt = 2 * pi * 0.125 = 0.785, so 3.0 is far into the stop band.
    EXPECT_LT(f.frequencyResponse(3.0), -50.0f);
    // A cutoff so low that every word is 0: the quantised response sits on the -60 dB floor,
    // the designed one does not.
    const TDigitalFilter tiny = filterWith(135, 0.0001f);
    // The largest tap is 0.0002, and 0.0002 * 511 = 0.1 rounds to 0.
    EXPECT_EQ(tiny.HexCoeffArray(), repeated("000", 135));
    EXPECT_EQ(tiny.truncatedFrequencyResponse(0.5), -60.0f);
    EXPECT_GT(tiny.frequencyResponse(0), -60.0f);
}

TEST(ResponsePlot, ScaleFromTheHeight) {
    struct Case {
        int height;
        int h;
        int y0;
    };
    // Halves round to even: 150.5 gives 150, 151.5 gives 152.
    for (const Case c :
         {Case{300, 150, 113}, Case{301, 150, 113}, Case{303, 152, 114}, Case{200, 100, 75}}) {
        // One decibel takes g = h / 100 pixels, and y grows downwards. For height 300, g is 1.5,
        // so 40 dB lies at 113 - 60 = 53 and -100 dB at 113 + 150 = 263.
        const ResponseScale s(c.height);
        EXPECT_EQ(s.h, c.h) << c.height;
        EXPECT_EQ(s.y0, c.y0) << c.height;
        EXPECT_DOUBLE_EQ(s.g, c.h / 100.0);
        EXPECT_DOUBLE_EQ(s.y(0), c.y0);
        EXPECT_DOUBLE_EQ(s.y(40), c.y0 - 40 * c.h / 100.0);
        EXPECT_DOUBLE_EQ(s.y(-100), c.y0 + c.h);
    }
}

TEST(ResponsePlot, OnePointPerPixelFromZeroToPi) {
    const TDigitalFilter f = filterWith(135, 0.125f);
    const auto points = responsePlotPoints(f, 250);
    // The plot keeps 25 pixels free on each side, so width 250 leaves 200 steps and 201 points.
    // The assertion also guards the later call to back().
    ASSERT_EQ(points.size(), 201u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, 25 + static_cast<int>(i));
        EXPECT_DOUBLE_EQ(points[i].wt, 3.141592 / 200 * static_cast<double>(i));
        EXPECT_EQ(points[i].designed, f.frequencyResponse(points[i].wt));
        EXPECT_EQ(points[i].truncated, f.truncatedFrequencyResponse(points[i].wt));
    }
    EXPECT_EQ(points.back().x, 225);
    // Width 51 leaves a single step, hence two points. At 50 no step remains to divide the range
    // of wt by, and the result is empty.
    EXPECT_EQ(responsePlotPoints(f, 51).size(), 2u);
    EXPECT_TRUE(responsePlotPoints(f, 50).empty());
    EXPECT_TRUE(responsePlotPoints(f, 10).empty());
    EXPECT_TRUE(responsePlotPoints(TDigitalFilter(0), 250).empty());
}

TEST(ImpulsePlot, CentreTapReachesHalfTheHeightAboveTheZeroLine) {
    const TDigitalFilter f = filterWith(135, 0.125f);
    const ImpulsePlot p = impulsePlot(f, 250, 200);
    ASSERT_EQ(p.x.size(), 135u);
    ASSERT_EQ(p.y.size(), 135u);
    EXPECT_DOUBLE_EQ(p.zeroY, 150);
    EXPECT_DOUBLE_EQ(p.x.front(), 25);
    EXPECT_DOUBLE_EQ(p.x[67], 125);
    EXPECT_DOUBLE_EQ(p.x.back(), 225);
    EXPECT_DOUBLE_EQ(p.y[67], 50);
    EXPECT_DOUBLE_EQ(p.centreY, 50);
    EXPECT_DOUBLE_EQ(p.halfY, 100);
    // Heights come from the quantised words relative to the centre word. Tap 62 is -23 against
    // 128, so it lies about 18 pixels below the zero line.
    EXPECT_DOUBLE_EQ(p.y[62], 150 + 100 * 23.0 / 128);
    EXPECT_DOUBLE_EQ(p.y[0], 150);
    // The labels show the quantised centre, 128 / 511 = 0.25049, and half of it, not the designed
    // 0.25. The index label counts from 1, so tap 67 reads 68.
    EXPECT_EQ(p.centreText, "0.25049");
    EXPECT_EQ(p.halfText, "0.12524");
    EXPECT_EQ(p.centreIndexText, "68");
    EXPECT_EQ(p.tapsText, "135");

    EXPECT_TRUE(impulsePlot(TDigitalFilter(0), 250, 200).x.empty());
    // Every word 0: nothing to scale by, the line lies on zero.
    const ImpulsePlot flat = impulsePlot(filterWith(135, 0.0001f), 250, 200);
    ASSERT_EQ(flat.y.size(), 135u);
    EXPECT_DOUBLE_EQ(flat.y[67], 150);
    EXPECT_EQ(flat.centreText, "0");
}

} // namespace
} // namespace znmr::test
