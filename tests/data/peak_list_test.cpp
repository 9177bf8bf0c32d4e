// Peak picking and integrals on spectra of known lines: Lorentzians written point by point, and
// FIDs of decaying complex exponentials transformed by the program's own FFT.
#include <cmath>
#include <complex>
#include <gmock/gmock.h>
#include <numbers>
#include <random>

#include "data/fid.h"
#include "data/integrals.h"
#include "data/peak_list.h"
#include "data/spectral_axis.h"

namespace znmr::test {
namespace {

constexpr double pi = std::numbers::pi;

struct Line {
    double point; // centre
    double height;
    double hwhm; // half width at half height, in points
};

double lorentziansAt(const std::vector<Line>& lines, double x) {
    double sum = 0;
    for (const Line& l : lines) {
        const double u = (x - l.point) / l.hwhm;
        sum += l.height / (1 + u * u);
    }
    return sum;
}

std::vector<double> lorentzians(std::size_t n, const std::vector<Line>& lines) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = lorentziansAt(lines, static_cast<double>(i));
    return y;
}

TEST(PeakList, LorentzianPositionsHeightsAndWidths) {
    // Fractional centres all over the point; widths from 4 points (where linear interpolation of
    // the half-height crossings makes them up to 3% wider) to 24.
    const std::vector<std::vector<Line>> cases = {
        {{100.0, 1.0, 2.0}},
        {{100.25, 5.0, 2.0}, {300.5, 1.0, 3.0}, {700.37, 2.5, 6.0}},
        {{50.9, 100.0, 12.0}, {400.13, 40.0, 2.5}, {900.61, 5.0, 4.0}},
        {{511.5, 3.0, 2.0}, {551.75, 3.0, 2.0}},
    };
    for (const auto& lines : cases) {
        const PeakList list = pickPeaks(lorentzians(1024, lines));
        ASSERT_EQ(list.peaks.size(), lines.size()) << lines.front().point;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const Line& l = lines[j];
            const Peak& p = list.peaks[j];
            SCOPED_TRACE(l.point);
            EXPECT_NEAR(p.point, l.point, 0.1);
            // The tails of the others add to the height.
            const double top = lorentziansAt(lines, l.point);
            EXPECT_NEAR(p.height, top, 0.01 * top);
            EXPECT_NEAR(p.widthPoints, 2 * l.hwhm, 0.04 * 2 * l.hwhm);
        }
    }
}

TEST(PeakList, NoiseLevelAndThreshold) {
    // Gaussian noise of sigma 2 about an offset of 10, with two lines in it.
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(10.0, 2.0);
    std::vector<double> y = lorentzians(8192, {{1000.3, 200, 5}, {5000.7, 60, 3}});
    for (double& v : y)
        v += gauss(random);
    const PeakList list = pickPeaks(y);
    EXPECT_NEAR(list.noise.sigma, 2.0, 0.1);
    EXPECT_NEAR(list.noise.median, 10.0, 0.15);
    EXPECT_DOUBLE_EQ(list.threshold, list.noise.median + 8 * list.noise.sigma);
    // The noise on the tops of the lines does not split them.
    ASSERT_EQ(list.peaks.size(), 2u);
    EXPECT_NEAR(list.peaks[0].point, 1000.3, 0.3);
    EXPECT_NEAR(list.peaks[1].point, 5000.7, 0.3);

    // An explicit threshold is a height: above the smaller line, nothing but the taller one.
    const PeakList high = pickPeaks(y, PeakOptions{100.0});
    EXPECT_EQ(high.threshold, 100.0);
    ASSERT_EQ(high.peaks.size(), 1u);
    EXPECT_NEAR(high.peaks[0].point, 1000.3, 0.3);

    // A point that is no number changes neither.
    y[3000] = std::nan("");
    const PeakList holed = pickPeaks(y);
    EXPECT_NEAR(holed.noise.sigma, list.noise.sigma, 0.01);
    EXPECT_EQ(holed.peaks.size(), 2u);

    // Noise alone, eight levels up, gives nothing.
    std::vector<double> noise(8192);
    for (double& v : noise)
        v = gauss(random);
    EXPECT_TRUE(pickPeaks(noise).peaks.empty());
}

TEST(PeakList, MedianOfEvenAndOddCounts) {
    EXPECT_DOUBLE_EQ(noiseLevel({3, 1, 2}).median, 2);
    EXPECT_DOUBLE_EQ(noiseLevel({4, 1, 3, 2}).median, 2.5);
    // A sloping baseline is no noise; a point-to-point alternation of +-1 on it is, 1.4826 by
    // the deviation (the fitted lines lean a little with the alternation).
    std::vector<double> ramp(64), rough(64);
    for (std::size_t i = 0; i < 64; ++i) {
        ramp[i] = 0.5 * static_cast<double>(i);
        rough[i] = ramp[i] + (i % 2 ? 1 : -1);
    }
    EXPECT_NEAR(noiseLevel(ramp).sigma, 0, 1e-12);
    EXPECT_NEAR(noiseLevel(rough).sigma, 1.4826, 0.1);
}

TEST(PeakList, EdgesPlateausAndShoulders) {
    // A maximum on the first or last point has no vertex to fit; a flat top is one peak.
    // Explicit thresholds: records this short tell nothing of their noise.
    const PeakOptions low{0.5};
    EXPECT_TRUE(pickPeaks({5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5}, low).peaks.empty());
    std::vector<double> flat(64, 0.0);
    flat[20] = flat[23] = 1;
    flat[21] = flat[22] = 4;
    const PeakList top = pickPeaks(flat);
    EXPECT_EQ(top.noise.sigma, 0);
    ASSERT_EQ(top.peaks.size(), 1u);
    EXPECT_NEAR(top.peaks[0].point, 21.5, 1e-9);
    // A line beside a taller one, its valley above its own half height: the width is twice the
    // distance to the crossing on its free side, found here by bisection on the lines.
    const std::vector<Line> lines = {{190, 1, 4}, {204, 3, 4}};
    const PeakList pair = pickPeaks(lorentzians(400, lines));
    ASSERT_EQ(pair.peaks.size(), 2u);
    const double half = pair.peaks[0].height / 2;
    double lo = 170, hi = 190;
    for (int i = 0; i < 60; ++i)
        (lorentziansAt(lines, (lo + hi) / 2) < half ? lo : hi) = (lo + hi) / 2;
    EXPECT_NEAR(pair.peaks[0].widthPoints, 2 * (pair.peaks[0].point - lo), 0.1);
    // Hemmed in by the start of the record and a taller line, a width is not known: 0.
    std::vector<double> hemmed(64, 0.0);
    const double start[] = {9, 8, 10, 8, 12};
    std::copy(std::begin(start), std::end(start), hemmed.begin());
    const PeakList both = pickPeaks(hemmed);
    ASSERT_EQ(both.peaks.size(), 2u);
    EXPECT_EQ(both.peaks[0].widthPoints, 0);
    EXPECT_GT(both.peaks[1].widthPoints, 0);
}

// One record of AL points at DW us, SF1 400 MHz (the carrier stands in for the reference, so
// ppm = offset / 400), holding a sum of lines exp(2 pi i f t - t / T2) and Gaussian noise of
// 0.01 in each channel, zero filled to `fill`. Without noise every ripple of the truncated
// signal would be a maximum above any threshold the noise level gives. The first point is
// halved, as acquisition software does, so that the transform has no baseline offset.
struct FidLine {
    double hz;
    double amplitude;
};

TFID_2D spectrumOf(const std::vector<FidLine>& lines, double t2, std::uint32_t acquired,
                   std::uint32_t fill, float dwUs = 100) {
    TFID_2D set(dwUs, acquired);
    set.setSf1(400);
    set.add();
    const double dt = dwUs * 1e-6;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (std::uint32_t n = 0; n < acquired; ++n) {
        const double t = n * dt;
        std::complex<double> s = 0;
        for (const FidLine& l : lines)
            s += l.amplitude * std::exp(std::complex<double>(-t / t2, 2 * pi * l.hz * t));
        set.FID[0].real.sig[n] = s.real() + noise(random);
        set.FID[0].imag.sig[n] = s.imag() + noise(random);
    }
    set.FID[0].real.sig[0] /= 2;
    set.FID[0].imag.sig[0] /= 2;
    set.setAl(fill);
    set.FID[0].FFT();
    return set;
}

// The real part of the transform of the sampled lines at offset `hz`, summed directly.
double directSpectrum(const std::vector<FidLine>& lines, double t2, std::uint32_t acquired,
                      double dt, double hz) {
    double sum = 0;
    for (std::uint32_t n = 0; n < acquired; ++n) {
        const double t = n * dt;
        for (const FidLine& l : lines)
            sum += (n == 0 ? 0.5 : 1.0) * l.amplitude * std::exp(-t / t2) *
                   std::cos(2 * pi * (l.hz - hz) * t);
    }
    return sum;
}

TEST(PeakList, TransformedFidGivesHzPpmAndLorentzianWidths) {
    // SW 10 kHz; T2 0.05 s: 6.37 Hz wide, 10.4 points at 4 points zero fill.
    const double t2 = 0.05;
    const std::vector<FidLine> lines = {{2013.7, 1.0}, {-317.2, 2.5}, {-3555.5, 0.7}};
    const TFID_2D set = spectrumOf(lines, t2, 4096, 16384);
    ASSERT_EQ(set.FID[0].domain, TDomain::dmFrequency);
    const PeakList list = pickPeaks(set, 0);
    ASSERT_EQ(list.peaks.size(), 3u);
    const double pointHz = 1e4 / 16384;
    for (std::size_t j = 0; j < 3; ++j) {
        const Peak& p = list.peaks[j];
        const FidLine& l = lines[j]; // already in descending frequency
        SCOPED_TRACE(l.hz);
        EXPECT_NEAR(p.hz, l.hz, 0.1 * pointHz);
        EXPECT_NEAR(p.point, pointOfOffsetHz(set, l.hz), 0.1);
        ASSERT_TRUE(p.ppm);
        EXPECT_NEAR(*p.ppm, l.hz / 400, 0.1 * pointHz / 400);
        const double top = directSpectrum(lines, t2, 4096, 1e-4, l.hz);
        EXPECT_NEAR(p.height, top, 0.01 * top);
        EXPECT_NEAR(p.widthHz, 1 / (pi * t2), 0.03 / (pi * t2));
    }
    // Without a carrier there is no ppm axis; Hz stay.
    TFID_2D bare = set;
    bare.setSf1(0);
    const PeakList plain = pickPeaks(bare, 0);
    ASSERT_EQ(plain.peaks.size(), 3u);
    EXPECT_FALSE(plain.peaks[0].ppm);
    EXPECT_DOUBLE_EQ(plain.peaks[0].hz, list.peaks[0].hz);
}

TEST(Integrals, SeparatedLinesInTheRatioOfTheirAmplitudes) {
    const double t2 = 0.05;
    const std::vector<FidLine> lines = {{3000, 1.0}, {500, 2.0}, {-2500, 3.0}};
    for (const std::uint32_t fill : {8192u, 32768u}) {
        SCOPED_TRACE(fill);
        const TFID_2D set = spectrumOf(lines, t2, 4096, fill);
        const PeakList list = pickPeaks(set, 0);
        const std::vector<PointRange> ranges = autoRanges(set, 0, list);
        ASSERT_EQ(ranges.size(), 3u);
        std::vector<double> values;
        for (const PointRange& r : ranges)
            values.push_back(integrate(set, 0, r));
        // Within 2%: a weaker line keeps more of its area under the noise, outside its range.
        EXPECT_NEAR(values[1] / values[0], 2.0, 0.02 * 2);
        EXPECT_NEAR(values[2] / values[0], 3.0, 0.02 * 3);
        // A line of amplitude a has the area a SW / 2 (the sum of the spectrum is AL times the
        // halved first point), of which a Lorentzian of half width h about c holds
        // (atan((b - c) / h) - atan((a - c) / h)) / pi between a and b. The lines stand 500 to
        // 1500 noise levels tall: the ranges reach the noise 22 to 39 half-widths out (five
        // widths held 94%).
        const double halfWidth = 1 / (2 * pi * t2) / pointsToHz(set, 1);
        for (std::size_t j = 0; j < 3; ++j) {
            SCOPED_TRACE(j);
            const double c = pointOfOffsetHz(set, lines[j].hz);
            const double share = (std::atan((ranges[j].to - c) / halfWidth) -
                                  std::atan((ranges[j].from - c) / halfWidth)) /
                                 pi;
            EXPECT_GT(share, 0.97);
            const double expected = lines[j].amplitude * 1e4 / 2 * share;
            EXPECT_NEAR(values[j], expected, 0.01 * expected);
        }
    }
}

TEST(Integrals, PpmRangesInEitherOrderAndFractionalEnds) {
    const TFID_2D set = spectrumOf({{1000, 1.0}}, 0.05, 4096, 8192);
    // 1000 Hz is 2.5 ppm at 400 MHz.
    const PointRange r = pointRangeOfPpm(set, 2.4, 2.6);
    const PointRange back = pointRangeOfPpm(set, 2.6, 2.4);
    EXPECT_LT(r.from, r.to);
    EXPECT_DOUBLE_EQ(r.from, back.from);
    EXPECT_DOUBLE_EQ(r.to, back.to);
    EXPECT_NEAR(pointPpm(set, r.from), 2.6, 1e-9);
    // A straight line integrates exactly, fractional ends too: y = i over [2.5, 7.25] is
    // (7.25^2 - 2.5^2) / 2 points times the point width.
    TFID_2D ramp(100, 16);
    ramp.add();
    for (std::uint32_t i = 0; i < 16; ++i)
        ramp.FID[0].real.sig[i] = i;
    EXPECT_NEAR(integrate(ramp, 0, {2.5, 7.25}), (7.25 * 7.25 - 2.5 * 2.5) / 2 * 1e4 / 16, 1e-9);
    EXPECT_DOUBLE_EQ(integrate(ramp, 0, {3, 3}), 0);
    EXPECT_TRUE(withinSpectrum(ramp, {0, 15}));
    EXPECT_FALSE(withinSpectrum(ramp, {-0.5, 3}));
    EXPECT_FALSE(withinSpectrum(ramp, {3, 15.5}));
}

TEST(Integrals, AutoRangesGroupMultipletsAndPartAtTheLowestPoint) {
    // A flat record of ones with a dip at 530, where the broad line and the sharp one beside it
    // part; noise level 1 about 0: a line of height 1 + r^2 falls to the noise r half-widths
    // from its centre.
    std::vector<double> y(1000, 1.0);
    y[530] = 0;
    const auto peak = [](double point, double width, double height) {
        Peak p;
        p.point = point, p.widthPoints = width, p.height = height;
        return p;
    };
    PeakList list;
    list.noise = {0, 1};
    list.peaks = {
        peak(990, 0, 1),    // no width: one point, five of them either side: 985 to 995
        peak(100, 4, 401),  // to the noise 20 half-widths out: 60 to 140
        peak(135, 4, 401),  // 95 to 175; its window of five widths reaches 100's: one range
        peak(2, 3, 1),      // at the noise: five widths, cut at the record's start
        peak(800, 2, 1e12), // far above the noise: 99%, 63.66 half-widths either side
        peak(400, 40, 26),  // a broad line, five widths: 200 to 600
        peak(560, 4, 401),  // ten times narrower, within five widths of the broad one: apart
    };
    const std::vector<PointRange> ranges = autoRanges(y, list);
    const std::vector<PointRange> expected = {
        {0, 17}, {60, 175}, {200, 530}, {530, 600}, {800 - 63.657, 800 + 63.657}, {985, 995}};
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ranges[i].from, expected[i].from, 0.01);
        EXPECT_NEAR(ranges[i].to, expected[i].to, 0.01);
    }
}

// Lorentzians with Gaussian noise, integrated over their automatic ranges against the area of
// each line within the range, written out: a line of height H and half width h holds
// h H (atan((b - c) / h) - atan((a - c) / h)) of its area pi h H between a and b.
TEST(Integrals, AutoRangesHoldTheLinesDownToTheNoise) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<double> shares; // of each range: the least share of its first line
    };
    const double sigma = 1;
    const Case cases[] = {
        // 99% from a height of 4050 noise levels up; five widths held 94%.
        {"a tall line", {{3000.3, 1e5, 3}}, {0.99}},
        {"two tall lines", {{3000.3, 1e5, 3}, {9000.6, 2e4, 1.5}}, {0.99, 0.99}},
        // To the noise, 17.3 half-widths: (2 / pi) atan(17.3) = 96.3%.
        {"a weak line", {{5000.5, 300, 3}}, {0.955}},
        // A sharp doublet beside a broad hump a hundred points away, the hump's own range
        // parted from it at the lowest point between them: five widths of the hump (400
        // points) took the doublet in.
        {"a doublet beside a hump",
         {{8000.2, 2e4, 2}, {8010.4, 2e4, 2}, {8110, 2e3, 40}},
         {0.97, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::normal_distribution<double> gauss(0.0, sigma);
        TFID_2D set(100, 16384); // 10 kHz over 16384 points
        set.add();
        std::vector<double>& y = set.FID[0].real.sig;
        y = lorentzians(16384, c.lines);
        for (double& v : y)
            v += gauss(random);
        const PeakList list = pickPeaks(set, 0);
        const std::vector<PointRange> ranges = autoRanges(set, 0, list);
        ASSERT_EQ(ranges.size(), c.shares.size());
        const double pointHz = 1e4 / 16384;
        const auto within = [&](const Line& l, const PointRange& r) {
            return l.height * l.hwhm *
                   (std::atan((r.to - l.point) / l.hwhm) - std::atan((r.from - l.point) / l.hwhm));
        };
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            SCOPED_TRACE(i);
            const PointRange& r = ranges[i];
            double lines = 0;
            for (const Line& l : c.lines)
                lines += within(l, r);
            // The noise over the range: its square root of points of sigma.
            const double noise = 4 * sigma * std::sqrt(r.to - r.from);
            EXPECT_NEAR(integrate(set, 0, r) / pointHz, lines, noise + 1e-3 * lines);
        }
        // Each range holds its first line's share; the others hold none of the lines before.
        std::size_t line = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            while (line < c.lines.size() &&
                   !(c.lines[line].point >= ranges[i].from && c.lines[line].point <= ranges[i].to))
                ++line;
            ASSERT_LT(line, c.lines.size());
            const Line& l = c.lines[line];
            EXPECT_GE(within(l, ranges[i]) / (pi * l.height * l.hwhm), c.shares[i]);
            ++line;
        }
    }
}

TEST(Integrals, NormalisedToATotal) {
    std::vector<Integral> list = {{{0, 1}, 1.0}, {{2, 3}, 3.0}};
    ASSERT_TRUE(normaliseIntegrals(list, 100));
    EXPECT_DOUBLE_EQ(list[0].value, 25);
    EXPECT_DOUBLE_EQ(list[1].value, 75);
    std::vector<Integral> zero = {{{0, 1}, 2.0}, {{2, 3}, -2.0}};
    EXPECT_FALSE(normaliseIntegrals(zero, 100));
    EXPECT_DOUBLE_EQ(zero[0].value, 2.0);
}

} // namespace
} // namespace znmr::test
