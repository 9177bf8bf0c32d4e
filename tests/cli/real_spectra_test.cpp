// The example recipes on the real data sets, judged by what the spectra must look like: the
// aspirin spectrum phased and flat with its integrals in the ratio of its protons, the COSY
// symmetric about its diagonal.
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/analysis_commands.h"
#include "cli/data_commands.h"
#include "cli/plot_command.h"
#include "data/fid.h"
#include "data/integrals.h"
#include "data/peak_list.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

// Imports a Bruker folder, applies the recipe and reads the result back.
void processed(const TempDir& dir, const std::string& folder, const std::string& recipe,
               TFID_2D& set) {
    const std::string raw = (dir.path() / "raw.sm2p").string();
    const std::string out = (dir.path() / "out.sm2p").string();
    std::ostringstream log, err;
    ASSERT_EQ(cli::runImport("bruker", realDataSet(folder).string(), raw, log, err), 0)
        << err.str();
    const std::vector<std::string> steps = readRecipeFile(examples + recipe);
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(cli::runProcess(raw, out, steps, log, err), 0) << err.str();
    cli::readDataSet(set, out);
}

std::vector<double> realPart(const TFID_2D& set, double fromPpm, double toPpm) {
    const PointRange r = pointRangeOfPpm(set, fromPpm, toPpm);
    const auto& y = set.FID[0].real.sig;
    return {y.begin() + static_cast<std::ptrdiff_t>(std::ceil(r.from)),
            y.begin() + static_cast<std::ptrdiff_t>(std::floor(r.to)) + 1};
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

TEST(RealSpectra, AspirinAutoRecipe) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    TempDir dir;
    TFID_2D set(0, 0);
    ASSERT_NO_FATAL_FAILURE(processed(dir, "bruker-aspirin-1d", "aspirin-auto.recipe", set));
    ASSERT_EQ(set.length_2D(), 1u);
    ASSERT_EQ(set.al(), 32768u);
    ASSERT_TRUE(hasPpmAxis(set));
    const std::vector<double>& y = set.FID[0].real.sig;
    const double tallest = *std::max_element(y.begin(), y.end());

    // The acetyl CH3 singlet is the tallest line.
    const PeakList list = pickPeaks(set, 0);
    ASSERT_FALSE(list.peaks.empty());
    const Peak& top =
        *std::max_element(list.peaks.begin(), list.peaks.end(),
                          [](const Peak& a, const Peak& b) { return a.height < b.height; });
    ASSERT_TRUE(top.ppm.has_value());
    EXPECT_NEAR(*top.ppm, 2.29, 0.02);

    // The five multiplets, each bounded at the lowest intensity between it and its neighbours,
    // so that it holds its spinning sidebands (20.6 Hz, 0.069 ppm, either side of every line, 3%
    // of it) as well as its lines: acetyl singlet 2.294 (sidebands 2.225, 2.362); aromatic dd
    // 8.022-8.053, td 7.498-7.555, td 7.252-7.307, dd 7.052-7.082.
    struct Region {
        const char* name;
        double from, to;
        double protons;
    };
    const Region regions[] = {
        {"acetyl", 2.19, 2.40, 3},  {"H6 8.04", 7.94, 8.13, 1}, {"H4 7.53", 7.40, 7.66, 1},
        {"H5 7.28", 7.17, 7.40, 1}, {"H3 7.07", 6.95, 7.17, 1},
    };
    std::vector<double> integrals;
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        const std::vector<double> values = realPart(set, r.from, r.to);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // Absorption: a line turned towards dispersion dips below zero on one side by as
        // much as its phase error's sine of its height.
        EXPECT_GT(*high, 0.02 * tallest);
        EXPECT_GE(*low, -0.05 * *high);
        integrals.push_back(integrate(set, 0, pointRangeOfPpm(set, r.from, r.to)));
        EXPECT_GT(integrals.back(), 0);
    }
    // Per proton, against the acetyl's three. With the baseline through the stretches free of
    // lines on either side of the acetyl, the four aromatic protons come out 4.21 (as with a
    // quadratic through 10-15, 3-6.8 and -0.4-1 ppm): the acetyl range holds its line and
    // sidebands but not the far wings, and H6 and H5 carry the broad acid hump and the wings
    // their neighbours share with them (1.08 and 1.09). Each within 10%, all four together
    // within 2% of 4.21: a first-order phase error or a baseline that lifts into the lines
    // (without the baseline step they come out 4.36) moves them as a whole.
    const double perProton = integrals[0] / regions[0].protons;
    double aromatic = 0;
    for (std::size_t i = 1; i < integrals.size(); ++i) {
        SCOPED_TRACE(regions[i].name);
        EXPECT_NEAR(integrals[i] / perProton, regions[i].protons, 0.1);
        aromatic += integrals[i];
    }
    EXPECT_NEAR(aromatic / perProton, 4.21, 4.21 * 0.02);

    // The peaks above the default threshold make the same five multiplets as automatic
    // ranges, and the broad acid line (8.25 ppm, 21.5 Hz wide against the 1-3 Hz of the
    // aromatic lines) one of its own, parted from H6 at the lowest point between them: taken
    // into H6's range, it made that 2.73 protons. The acetyl's range, the last, reaches the 99%
    // of a Lorentzian (+-64 half-widths, 0.13 ppm) and holds its sidebands.
    const std::vector<PointRange> ranges = autoRanges(set, 0, list);
    ASSERT_EQ(ranges.size(), 6u);
    const auto holds = [&](const PointRange& r, double ppm) {
        return pointPpm(set, r.from) > ppm && pointPpm(set, r.to) < ppm;
    };
    EXPECT_TRUE(holds(ranges[0], 8.2453));
    EXPECT_FALSE(holds(ranges[1], 8.2453));
    EXPECT_TRUE(holds(ranges[1], 8.0534));
    EXPECT_TRUE(holds(ranges[1], 8.0217));
    EXPECT_TRUE(holds(ranges[5], 2.2938 + 0.069));
    EXPECT_TRUE(holds(ranges[5], 2.2938 - 0.069));
    EXPECT_LT(pointPpm(set, ranges[5].from) - pointPpm(set, ranges[5].to), 0.3);
    // Per proton as for the hand-picked regions above: each aromatic within 10% (H5 carries
    // the wings it shares with H3, 1.08), all four together within 2% of 4.21.
    const double autoPerProton = integrate(set, 0, ranges[5]) / 3;
    double autoAromatic = 0;
    for (std::size_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(regions[i].name);
        EXPECT_TRUE(holds(ranges[i], (regions[i].from + regions[i].to) / 2));
        EXPECT_NEAR(integrate(set, 0, ranges[i]) / autoPerProton, 1, 0.1);
        autoAromatic += integrate(set, 0, ranges[i]);
    }
    EXPECT_NEAR(autoAromatic / autoPerProton, 4.21, 4.21 * 0.02);

    // Flat baseline: the stretches without lines (the acid proton exchanges, and shows only
    // as a broad line at 8.25 ppm).
    const std::pair<double, double> empty[] = {{10, 15}, {3, 6.8}, {-0.4, 1}};
    for (const auto& [from, to] : empty) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + " ppm");
        EXPECT_LT(std::abs(median(realPart(set, from, to))), 0.005 * tallest);
    }
}

// The gradient COSY in magnitude mode is symmetric about its diagonal: a cross peak at (a, b)
// has its partner at (b, a). F2 spans the SW_h of acqus (5498.5 Hz); F1 the SW of acqu2s in
// ppm times its SFO1 (10.9942 ppm, 5498.55 Hz, as SW_p of proc2s; the increment IN of acqus,
// 181.85 us, gives 5499.0 Hz). The SW_h of acqu2s, 6666.7 Hz, is not the increment and would
// put every partner 21% off. Both carriers are SFO1, so both axes are offsets from the same
// frequency. After the recipe's transpose the records run along F1 with its dwell time, and
// F2 is the set's other dimension.
//
// cosygpqf selects the echo pathway with its gradients, which is modulated as exp(-i W t1)
// against exp(+i W t2): without the recipe's conj before the F1 transform, the diagonal would
// lie on F1 = -F2.
TEST(RealSpectra, CosyMagnitudeIsSymmetric) {
    SKIP_WITHOUT_REAL_DATA("bruker-cosy-2d");
    TempDir dir;
    TFID_2D set(0, 0);
    ASSERT_NO_FATAL_FAILURE(processed(dir, "bruker-cosy-2d", "cosy-magnitude.recipe", set));
    // After the transpose a record holds one F2 point across F1.
    const std::size_t n2 = set.length_2D(), n1 = set.al();
    ASSERT_EQ(n2, 2048u);
    ASSERT_EQ(n1, 256u);
    const double sw2 = 1e6 / set.indirect.dwellUs, sw1 = 5498.55397838455;
    EXPECT_NEAR(sw2, 5498.53, 0.05);
    EXPECT_NEAR(1e6 / set.dw(), sw1, 0.05);
    const auto f2 = [&](std::size_t p) { return (0.5 - static_cast<double>(p) / n2) * sw2; };
    const auto f1 = [&](std::size_t q) { return (0.5 - static_cast<double>(q) / n1) * sw1; };
    const auto m = [&](std::size_t p, std::size_t q) { return set.FID[p].real.sig[q]; };
    const double step1 = sw1 / n1; // 21.5 Hz, against 2.7 Hz along F2
    // Every record is a spectrum along F1 with a ppm axis: (SFO1 - SF) / SF + offset / SF.
    EXPECT_TRUE(std::all_of(set.FID.begin(), set.FID.end(),
                            [](const TFID& r) { return r.domain == TDomain::dmFrequency; }));
    ASSERT_TRUE(hasPpmAxis(set));
    for (const std::size_t q : {std::size_t{0}, std::size_t{128}, std::size_t{255}})
        EXPECT_NEAR(pointPpm(set, static_cast<double>(q)),
                    ((500.13224958474 - 500.13) * 1e6 + f1(q)) / 500.13, 1e-6);

    // The peaks: maxima over 2 points either way along F2 and 1 along F1.
    struct Peak2 {
        std::size_t p, q;
        double value;
    };
    double top = 0;
    for (std::size_t p = 0; p < n2; ++p)
        for (std::size_t q = 0; q < n1; ++q)
            top = std::max(top, m(p, q));
    std::vector<Peak2> peaks;
    for (std::size_t p = 2; p + 2 < n2; ++p)
        for (std::size_t q = 1; q + 1 < n1; ++q) {
            const double v = m(p, q);
            if (v < 0.03 * top)
                continue;
            bool highest = true;
            for (std::size_t i = p - 2; i <= p + 2 && highest; ++i)
                for (std::size_t j = q - 1; j <= q + 1; ++j)
                    if (m(i, j) > v)
                        highest = false;
            if (highest)
                peaks.push_back({p, q, v});
        }
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak2& a, const Peak2& b) { return a.value > b.value; });
    ASSERT_GE(peaks.size(), 10u);
    // The strongest peaks are diagonal peaks, within a point of F1 of F1 = F2.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(std::to_string(f2(peaks[i].p)) + " Hz");
        EXPECT_LT(std::abs(f1(peaks[i].q) - f2(peaks[i].p)), step1);
    }

    // Cross peaks at least four F1 points off the diagonal (nearer, the F1 wiggles of the
    // diagonal peaks, which no window tempers in F1, ride on them), each paired with the
    // strongest peak within a point of F1 of its mirror image; F1 read at a width of `sw`.
    // The measure is the normalised difference of the two maxima, |A - B| / max(A, B).
    const auto mirrorDifferences = [&](double sw) {
        const double step = sw / n1;
        const auto at1 = [&](std::size_t q) { return (0.5 - static_cast<double>(q) / n1) * sw; };
        std::vector<double> differences;
        for (const Peak2& a : peaks) {
            const double x = f2(a.p), y = at1(a.q);
            if (x > y || std::abs(x - y) < 4 * step)
                continue;
            const Peak2* partner = nullptr;
            for (const Peak2& b : peaks)
                if (std::abs(f2(b.p) - y) <= step && std::abs(at1(b.q) - x) <= 1.01 * step &&
                    (!partner || b.value > partner->value))
                    partner = &b;
            if (partner)
                differences.push_back(std::abs(a.value - partner->value) /
                                      std::max(a.value, partner->value));
        }
        return differences;
    };
    // The noise (8e-5 of the tallest peak) is far below the 3% of the smallest peak taken;
    // what tells the two of a pair apart is the unequal resolution of the axes (F2 over 174 ms,
    // F1 over 23 ms at 21.5 Hz a point): a peak is sampled at its top along F2 but wherever the
    // coarse F1 grid falls, and a multiplet resolved along F2 cancels in part along F1. The
    // shifted sine bells of both dimensions leave no F1 wiggles beside the diagonal peaks (the
    // unwindowed F1 of an earlier recipe had them, and they made five more pairs near the
    // diagonal). Measured: 12 pairs, the median difference 0.12, the largest 0.55.
    const std::vector<double> differences = mirrorDifferences(sw1);
    EXPECT_GE(differences.size(), 10u);
    ASSERT_FALSE(differences.empty());
    EXPECT_LT(median(differences), 0.2);
    EXPECT_LT(*std::max_element(differences.begin(), differences.end()), 0.75);
    // The pairing finds the axes' widths wrong: at the SW_h of acqu2s hardly a pair is left.
    EXPECT_LE(mirrorDifferences(6666.66666666667).size(), 2u);

    // The whole map against its mirror image, away from the diagonal (4 F1 points): both read
    // on the F1 grid at a width of `sw`, F2 by its largest point within half an F1 point, the
    // difference sum |A - A'| / sum (A + A'). Measured 0.37 at the right width, 0.59 and 0.62
    // with F1 5% wider or narrower, 0.80 at the SW_h of acqu2s.
    const auto asymmetry = [&](double sw) {
        const double step = sw / n1;
        const auto at1 = [&](std::size_t q) { return (0.5 - static_cast<double>(q) / n1) * sw; };
        const auto pointOf2 = [&](double hz) { return (0.5 - hz / sw2) * static_cast<double>(n2); };
        std::vector<std::vector<double>> a(n1, std::vector<double>(n1, 0));
        for (std::size_t i = 0; i < n1; ++i)
            for (std::size_t j = 0; j < n1; ++j) {
                const auto from = static_cast<long>(std::ceil(pointOf2(at1(j) + step / 2)));
                const auto to = static_cast<long>(std::floor(pointOf2(at1(j) - step / 2)));
                for (long p = std::max(0L, from); p <= std::min(static_cast<long>(n2) - 1, to); ++p)
                    a[i][j] = std::max(a[i][j], m(static_cast<std::size_t>(p), i));
            }
        double difference = 0, sum = 0;
        for (std::size_t i = 0; i < n1; ++i)
            for (std::size_t j = 0; j < n1; ++j)
                if (i + 4 <= j || j + 4 <= i) {
                    difference += std::abs(a[i][j] - a[j][i]);
                    sum += a[i][j] + a[j][i];
                }
        return difference / sum;
    };
    const double right = asymmetry(sw1);
    EXPECT_LT(right, 0.45);
    for (const double wrong : {1.05 * sw1, 0.95 * sw1, 6666.66666666667}) {
        SCOPED_TRACE(wrong);
        EXPECT_LT(right, 0.75 * asymmetry(wrong));
    }
}

// The records of the COSY are what znmr peaks and plot --axis ppm read: spectra along F1 with a
// ppm axis. Record 1025 is the F2 point at the carrier; its F1 trace holds the diagonal peak
// there.
// The contour map of the COSY: its diagonal runs from the lower left to the upper right, as
// F2 decreases to the right and F1 upwards: the map is about as symmetric as the spectrum.
TEST(RealSpectra, CosyContourMapShowsTheDiagonal) {
    SKIP_WITHOUT_REAL_DATA("bruker-cosy-2d");
    TempDir dir;
    TFID_2D set(0, 0);
    ASSERT_NO_FATAL_FAILURE(processed(dir, "bruker-cosy-2d", "cosy-magnitude.recipe", set));
    cli::PlotOptions o;
    o.input = (dir.path() / "out.sm2p").string();
    o.output = (dir.path() / "cosy.png").string();
    o.contour = true;
    o.size = "600x600";
    std::ostringstream out, err;
    ASSERT_EQ(cli::runPlot(o, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), ::testing::StartsWith("plotted the contour map of 2048 x 256 points "
                                                 "at 20 levels"));
    // The frame: x 20..540 across the 2048 records (F2), y 555 up to 20 along the 256 points
    // (F1). Both axes are ppm from the same carrier, so the mirror of a contour pixel through
    // the diagonal F1 = F2 must be a contour pixel too (within the rounding of a few pixels), as
    // the spectrum is symmetric: a wrong axis in either dimension breaks that.
    const QImage img(QString::fromStdString(o.output));
    ASSERT_FALSE(img.isNull());
    const double n2 = 2048, n1 = 256, sw2 = 1e6 / set.indirect.dwellUs, sw1 = 1e6 / set.dw();
    const double shift = (500.13224958474 - 500.13) * 1e6;
    const auto ppmOfX = [&](double x) {
        return (shift + (0.5 - (x - 20) * (n2 - 1) / 520 / n2) * sw2) / 500.13;
    };
    const auto ppmOfY = [&](double y) {
        return (shift + (0.5 - (555 - y) * (n1 - 1) / 535 / n1) * sw1) / 500.13;
    };
    // The inverses, by the linearity of both.
    const auto xOfPpm = [&](double ppm) {
        return 20 + (ppm - ppmOfX(20)) / (ppmOfX(540) - ppmOfX(20)) * 520;
    };
    const auto yOfPpm = [&](double ppm) {
        return 555 + (ppm - ppmOfY(555)) / (ppmOfY(20) - ppmOfY(555)) * (20 - 555);
    };
    const auto redNear = [&](double x, double y) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int px = static_cast<int>(std::lround(x)) + dx;
                const int py = static_cast<int>(std::lround(y)) + dy;
                if (img.valid(px, py) && img.pixel(px, py) == 0xFFFF0000)
                    return true;
            }
        return false;
    };
    int red = 0, mirrored = 0;
    for (int y = 21; y < 555; ++y)
        for (int x = 21; x < 540; ++x) {
            if (img.pixel(x, y) != 0xFFFF0000)
                continue;
            ++red;
            mirrored += redNear(xOfPpm(ppmOfY(y)), yOfPpm(ppmOfX(x))) ? 1 : 0;
        }
    EXPECT_GT(red, 500) << "contours are drawn";
    EXPECT_GT(mirrored, 0.8 * red) << mirrored << " of " << red;
}

TEST(RealSpectra, CosyRecordsAreSpectraForPeaks) {
    SKIP_WITHOUT_REAL_DATA("bruker-cosy-2d");
    TempDir dir;
    TFID_2D set(0, 0);
    ASSERT_NO_FATAL_FAILURE(processed(dir, "bruker-cosy-2d", "cosy-magnitude.recipe", set));
    std::ostringstream info, out, err;
    ASSERT_EQ(cli::runInfo((dir.path() / "raw.sm2p").string(), false, info, err), 0);
    EXPECT_THAT(info.str(), ::testing::HasSubstr("\nindirect DW: 181.866 us\n"));
    cli::PeaksOptions options;
    options.input = (dir.path() / "out.sm2p").string();
    options.record = 1025;
    options.json = true;
    ASSERT_EQ(cli::runPeaks(options, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const auto peaks = nlohmann::json::parse(out.str());
    ASSERT_FALSE(peaks.empty());
    for (const auto& peak : peaks)
        EXPECT_TRUE(peak["ppm"].is_number());
    // The diagonal: within an F1 point (21.5 Hz) of the F2 carrier, (SFO1 - SF) / SF.
    const double carrierPpm = (500.13224958474 - 500.13) * 1e6 / 500.13;
    EXPECT_TRUE(std::any_of(peaks.begin(), peaks.end(), [&](const auto& peak) {
        return std::abs(peak["ppm"].template get<double>() - carrierPpm) < 21.5 / 500.13;
    }));

    cli::PlotOptions plot;
    plot.input = options.input;
    plot.output = (dir.path() / "f1.png").string();
    plot.record = 1025;
    plot.axis = "ppm";
    std::ostringstream plotted, plotErr;
    EXPECT_EQ(cli::runPlot(plot, plotted, plotErr), 0) << plotErr.str();
    EXPECT_TRUE(std::filesystem::exists(plot.output));
}

} // namespace
} // namespace znmr::test
