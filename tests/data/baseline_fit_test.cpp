// The fitted baselines on the lines that baselines tend to eat: inverted lines, broad lines and
// small lines beside tall ones, on synthetic spectra of known baseline and on the real sets; the
// signal-free points shared by the records of a set; the threads.
#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include <memory>

#include "data/baseline_recognition.h"
#include "data/fft_core.h"
#include "data/fid.h"
#include "data/integrals.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"
#include "data/spectrum_ops.h"
#include "real_data.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> bothBaselines = {"baseline=poly:3", "baseline=airpls"};

void apply(TFID_2D& set, const std::vector<std::string>& steps) {
    ProcessList list;
    const auto fault = applyRecipe(steps, set, list);
    ASSERT_FALSE(fault) << fault->step << ": " << fault->message;
}

// --------------------------------------------------------------------------- synthetic

struct Line {
    double position;  // point
    double height;    // of the absorption, negative for an inverted line
    double halfWidth; // points
};

// One record of n points: the lines (absorption in the real channel, dispersion in the
// imaginary one), the baseline, Gaussian noise.
TFID spectrumOf(std::size_t n, const std::vector<Line>& lines, double (*baseline)(double x),
                double noise, unsigned seed) {
    TFID fid(static_cast<std::uint32_t>(n));
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, noise);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> z = 0;
        for (const Line& l : lines)
            z += l.height * l.halfWidth / std::complex<double>(l.halfWidth, k - l.position);
        const double x = 2.0 * static_cast<double>(k) / static_cast<double>(n - 1) - 1;
        fid.real.sig[k] = z.real() + baseline(x) + gauss(random);
        fid.imag.sig[k] = z.imag() + gauss(random);
    }
    fid.domain = TDomain::dmFrequency;
    fid.updateAbs();
    return fid;
}

TFID_2D setOf(std::vector<TFID> records) {
    TFID_2D set(0, 0);
    set.setAl(records.front().AL());
    set.FID = std::move(records);
    return set;
}

double roll(double x) {
    return 0.02 + 0.015 * x - 0.02 * x * x + 0.01 * x * x * x;
}

double flat(double) {
    return 0;
}

double offset(double) {
    return 0.03;
}

// Each line's integral over its centre +- 3 half-widths after the baseline step, against the
// same integral of the lines and the noise alone: the baseline must be taken off and the lines
// left whole.
TEST(BaselineKeepsLines, InvertedBroadAndSmallLinesKeepTheirIntegrals) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<std::size_t> judged; // the lines whose integrals are checked
        bool smootherToo;                // airPLS as well as the polynomial
    };
    const std::size_t n = 4096;
    const Case cases[] = {
        {"inverted lines", {{900, -1.0, 3}, {2000, 0.6, 3}, {3100, -0.4, 5}}, {0, 1, 2}, true},
        {"small inverted lines beside a tall one",
         {{2000, 1.0, 3}, {2150, -0.05, 3}, {2300, -0.02, 4}},
         {0, 1, 2},
         true},
        // Half-height widths of 1% and 2.5% of the record beside a narrow line.
        {"a line 1% of the width wide", {{1700, 0.5, 0.005 * n}, {3300, 0.8, 3}}, {0}, true},
        {"a weak line 1% of the width wide", {{1700, 0.02, 0.005 * n}, {3300, 0.8, 3}}, {0}, true},
        // The smoother follows the wings of a line this wide where they sink into the noise
        // beside it, and takes 2.3% of it.
        {"a line 2.5% of the width wide", {{1700, 0.5, 0.0125 * n}, {3300, 0.8, 3}}, {0}, false},
    };
    for (const std::string& baseline : bothBaselines) {
        SCOPED_TRACE(baseline);
        for (const Case& c : cases) {
            if (!c.smootherToo && baseline.find("airpls") != std::string::npos)
                continue;
            SCOPED_TRACE(c.name);
            TFID_2D set = setOf({spectrumOf(n, c.lines, roll, 0.0005, 7)});
            const TFID alone = spectrumOf(n, c.lines, flat, 0.0005, 7);
            apply(set, {baseline});
            for (std::size_t j : c.judged) {
                const Line& l = c.lines[j];
                SCOPED_TRACE("line at " + std::to_string(l.position));
                const auto from =
                    static_cast<std::size_t>(std::max(0.0, l.position - 3 * l.halfWidth));
                const auto to =
                    static_cast<std::size_t>(std::min(n - 1.0, l.position + 3 * l.halfWidth));
                double expected = 0, got = 0;
                for (std::size_t k = from; k <= to; ++k) {
                    expected += alone.real.sig[k];
                    got += set.FID[0].real.sig[k];
                }
                EXPECT_NEAR(got, expected, 0.02 * std::abs(expected));
            }
        }
    }
}

// The recognition on a set: a line in the second record only is kept out of the points the
// first is fitted through, and the result does not depend on the number of threads.
TEST(BaselineOnASet, SignalFreePointsAreSharedByTheRecords) {
    const std::size_t n = 2048;
    const Line line{1200, 1.0, 3};
    TFID_2D set =
        setOf({spectrumOf(n, {}, offset, 0.0005, 11), spectrumOf(n, {line}, offset, 0.0005, 12)});
    std::unique_ptr<BaselineShape> shape = polynomialShape(n, 0);
    const std::vector<bool> free =
        recogniseSignalFree({&set.FID[0].real.sig, &set.FID[1].real.sig}, *shape, 1);
    const std::vector<bool> firstAlone = recogniseSignalFree({&set.FID[0].real.sig}, *shape, 1);
    for (int d = -30; d <= 30; ++d) {
        EXPECT_FALSE(free[static_cast<std::size_t>(line.position + d)]) << d;
        EXPECT_TRUE(firstAlone[static_cast<std::size_t>(line.position + d)]) << d;
    }
    // baseline=poly:0 takes from the first record the mean of its points outside the line.
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (free[k]) {
            sum += set.FID[0].real.sig[k];
            ++count;
        }
    const TFID before = set.FID[0];
    apply(set, {"baseline=poly:0"});
    EXPECT_NEAR(before.real.sig[0] - set.FID[0].real.sig[0], sum / count, 1e-12);
}

class BaselineThreads : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { setTransformThreads(0); }
};

// 48 records of 4096 points with lines of both signs where each record has them.
TEST_P(BaselineThreads, AsOnOneThread) {
    std::vector<TFID> records;
    for (unsigned r = 0; r < 48; ++r)
        records.push_back(spectrumOf(4096, {{500.0 + 4 * r, 1.0 - 0.05 * r, 3}, {3000, -0.5, 4}},
                                     roll, 0.001, r));
    const TFID_2D input = setOf(std::move(records));
    setTransformThreads(1);
    TFID_2D one = input;
    apply(one, {GetParam()});
    setTransformThreads(4);
    TFID_2D four = input;
    apply(four, {GetParam()});
    for (std::size_t r = 0; r < one.FID.size(); ++r) {
        EXPECT_EQ(four.FID[r].real.sig, one.FID[r].real.sig) << r;
        EXPECT_EQ(four.FID[r].imag.sig, one.FID[r].imag.sig) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, BaselineThreads,
                         ::testing::Values("baseline=poly:3", "baseline=airpls"));

// ----------------------------------------------------------------------------- real data

TFID_2D imported(const std::string& name) {
    TFID_2D set(0, 0);
    const fs::path folder = realDataSet(name);
    if (fs::exists(folder / "procpar")) {
        set.ReadVnmrFile((folder / "procpar").string());
        set.clear();
        set.ReadVnmrDataFile((folder / "fid").string());
    } else {
        set.ReadAvanceParFile((folder / "acqus").string());
        set.clear();
        const fs::path ser = folder / "ser";
        set.ReadAvanceDataFile((fs::exists(ser) ? ser : folder / "fid").string());
    }
    return set;
}

double integralOver(const TFID_2D& set, std::size_t record, double fromPpm, double toPpm) {
    return integrate(set, record, pointRangeOfPpm(set, fromPpm, toPpm));
}

// The change a baseline step makes to the integral over [fromPpm, toPpm] of each record, as a
// fraction of the integral without it.
std::vector<double> integralChanges(const TFID_2D& raw, const std::string& baseline, double fromPpm,
                                    double toPpm) {
    TFID_2D set = raw;
    apply(set, {baseline});
    std::vector<double> changes;
    for (std::size_t r = 0; r < set.length_2D(); ++r) {
        const double before = integralOver(raw, r, fromPpm, toPpm);
        changes.push_back((integralOver(set, r, fromPpm, toPpm) - before) / std::abs(before));
    }
    return changes;
}

// Inversion recovery, vdlist 10 s ... 0.01 s: the water line at 3.46 ppm goes from +2.4e6 to
// -2.2e6 and through zero between 1 s and 0.5 s. Each record keeps its water integral, the
// inverted ones included, and gets no baseline of the size of its lines.
TEST(BaselineRealData, InversionRecoveryKeepsItsInvertedLines) {
    SKIP_WITHOUT_REAL_DATA("bruker-ir-pseudo2d");
    TFID_2D raw = imported("bruker-ir-pseudo2d");
    // The phases of procs, PHC0 turned to this program's sense (the water's dispersion tails
    // come out the smallest and most nearly even so).
    apply(raw, {"grpdly", "fft", "phase0=-10.95949", "phase1=-12.70477"});
    ASSERT_EQ(raw.length_2D(), 10u);
    for (const std::string& baseline : bothBaselines) {
        SCOPED_TRACE(baseline);
        const std::vector<double> changes = integralChanges(raw, baseline, 3.36, 3.56);
        for (std::size_t r = 0; r < changes.size(); ++r) {
            SCOPED_TRACE("record " + std::to_string(r + 1));
            // Records 6 and 7 hold the water near its zero crossing, where any baseline is a
            // large fraction of it.
            if (r == 5 || r == 6)
                continue;
            EXPECT_LT(std::abs(changes[r]), 0.02);
        }
        TFID_2D set = raw;
        apply(set, {baseline});
        EXPECT_LT(integralOver(set, 9, 3.36, 3.56), -2e6);
    }
}

// 87Rb saturation recovery, the fully recovered record: the central line, 2 kHz wide (1% of the
// 192 kHz width), stands on the satellite transitions, a hump about 60% of the width wide and
// 3% of its height. Over the central line (+-10 ppm, +-5 half-widths) the airPLS baseline keeps
// its integral; the polynomial takes 4% of it and both take the hump under wider ranges, which
// no baseline can tell from a roll.
TEST(BaselineRealData, RubidiumCentralLineKeepsItsIntegral) {
    SKIP_WITHOUT_REAL_DATA("varian-satrec-arrayed");
    TFID_2D raw = imported("varian-satrec-arrayed");
    apply(raw, {"zerofill=125", "fft", "phase0=549.821843819"});
    ASSERT_EQ(raw.al(), 2048u);
    const std::vector<double> changes = integralChanges(raw, "baseline=airpls", 120, 140);
    EXPECT_LT(std::abs(changes.back()), 0.02);
}

// Least squares a0 + a1 x + a2 x^2 (x across the record in [-1, 1]) through the points of the
// real channel inside the ppm regions, by the normal equations, subtracted from every point.
void subtractQuadraticThrough(TFID_2D& set, const std::vector<std::pair<double, double>>& regions) {
    const std::size_t n = set.al();
    const auto x = [n](std::size_t i) { return 2.0 * static_cast<double>(i) / (n - 1) - 1; };
    double m[3][4] = {};
    for (const auto& [from, to] : regions) {
        const PointRange r = pointRangeOfPpm(set, from, to);
        for (auto i = static_cast<std::size_t>(std::ceil(r.from)); i <= r.to; ++i) {
            const double p[3] = {1, x(i), x(i) * x(i)};
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b)
                    m[a][b] += p[a] * p[b];
                m[a][3] += p[a] * set.FID[0].real.sig[i];
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (r != c) {
                const double f = m[r][c] / m[c][c];
                for (int k = 0; k < 4; ++k)
                    m[r][k] -= f * m[c][k];
            }
    for (std::size_t i = 0; i < n; ++i)
        set.FID[0].real.sig[i] -=
            m[0][3] / m[0][0] + m[1][3] / m[1][1] * x(i) + m[2][3] / m[2][2] * x(i) * x(i);
}

// Aspirin at 300 MHz: the acetyl CH3 at 2.29 ppm stands about 30 times taller than the aromatic
// multiplets at 7-8 ppm. Their integrals per CH3 = 3 come out as with a baseline through the
// stretches that hold no line (the acid proton shows only as a broad hump at 8.25 ppm).
TEST(BaselineRealData, AspirinAromaticIntegralsAsThroughLineFreeRegions) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    TFID_2D raw = imported("bruker-aspirin-1d");
    // As examples/aspirin-auto.recipe does before its baseline step.
    apply(raw, {"grpdly", "apod=lorentz:0.3", "zerofill=24576", "fft", "autophase"});
    struct Region {
        const char* name;
        double from, to;
    };
    const Region acetyl = {"acetyl", 2.19, 2.40};
    const Region aromatic[] = {{"H6 8.04", 7.94, 8.13},
                               {"H4 7.53", 7.40, 7.66},
                               {"H5 7.28", 7.17, 7.40},
                               {"H3 7.07", 6.95, 7.17},
                               {"all four", 6.95, 8.13}};
    const auto protons = [&](const TFID_2D& set, const Region& r) {
        return 3 * integralOver(set, 0, r.from, r.to) /
               integralOver(set, 0, acetyl.from, acetyl.to);
    };
    TFID_2D reference = raw;
    subtractQuadraticThrough(reference, {{10, 15}, {3, 6.8}, {-0.4, 1}});
    for (const std::string& baseline : bothBaselines) {
        SCOPED_TRACE(baseline);
        TFID_2D set = raw;
        apply(set, {baseline});
        for (const Region& r : aromatic) {
            SCOPED_TRACE(r.name);
            const double expected = protons(reference, r);
            EXPECT_NEAR(protons(set, r), expected, 0.02 * expected);
        }
    }
}

} // namespace
} // namespace znmr::test
