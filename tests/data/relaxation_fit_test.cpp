// Relaxation fits against an independent fitter (relaxation_reference.h: least squares for M0
// and A, golden sections over T). The standard errors are checked against a Jacobian taken by
// finite differences of the curve written out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "data/fid.h"
#include "data/integrals.h"
#include "data/relaxation_fit.h"
#include "relaxation_reference.h"

namespace znmr::test {
namespace {

// The truth behind a case: `measured` makes the intensities from it, and the fitted T is later
// held against it. A fitted A is expected for inversion3 alone.
struct FitCase {
    const char* what;
    RelaxationModel model;
    double T, M0, A;
    double noise; // relative to M0
    std::vector<double> delays;
};

// These run from long to short, so a fit that relied on ascending order, or took the last delay
// for the longest, would fail here.
std::vector<double> irDelays() {
    return {10, 5, 4, 3, 2, 1, 0.5, 0.25, 0.1, 0.01};
}

// The fixed seed makes the noise repeatable. Its deviation scales with the absolute M0, because a
// normal distribution takes no negative one: 0.02 with M0 = -5e4 gives 1000. With noise 0 exactly
// 0 is added, so the intensities are the curve itself.
std::vector<double> measured(const FitCase& c, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, c.noise * std::fabs(c.M0));
    std::vector<double> y;
    for (const double t : c.delays)
        y.push_back(curve(c.model, c.M0, c.T, c.A, t) + (c.noise > 0 ? noise(random) : 0));
    return y;
}

TEST(RelaxationFit, MatchesAnIndependentFitOfTheSameIntensities) {
    const std::vector<FitCase> cases = {
        {"inversion, exact", RelaxationModel::inversion, 1.3, 2.4e6, 2, 0, irDelays()},
        {"inversion, 1% noise", RelaxationModel::inversion, 1.3, 2.4e6, 2, 0.01, irDelays()},
        {"inversion of a negative line", RelaxationModel::inversion, 0.4, -5e4, 2, 0.02,
         irDelays()},
        {"inversion3, imperfect pulse", RelaxationModel::inversion3, 0.8, 1e3, 1.8, 0.01,
         irDelays()},
        {"saturation, 87Rb-like",
         RelaxationModel::saturation,
         0.3,
         2.6e6,
         1,
         0.005,
         {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5}},
        {"decay, echo train",
         RelaxationModel::decay,
         0.05,
         800,
         1,
         0.01,
         {0.002, 0.004, 0.008, 0.016, 0.032, 0.064, 0.128, 0.256}},
        {"microsecond delays",
         RelaxationModel::saturation,
         20e-6,
         1,
         1,
         0.01,
         {1e-6, 3e-6, 1e-5, 3e-5, 1e-4, 3e-4}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> y = measured(c, 7);
        const RelaxationFit fit = fitRelaxation(c.model, c.delays, y);
        ASSERT_TRUE(fit.ok()) << fit.failure;
        // Both fitters get the same noisy y, so they must agree with one another to 1e-6, far
        // closer than either need come to the truth.
        const Reference ref = independentFit(c.model, c.delays, y);
        EXPECT_NEAR(fit.T, ref.T, 1e-6 * ref.T);
        EXPECT_NEAR(fit.M0, ref.M0, 1e-6 * std::fabs(ref.M0));
        EXPECT_EQ(fit.A.has_value(), c.model == RelaxationModel::inversion3);
        if (fit.A) {
            EXPECT_NEAR(*fit.A, ref.A, 1e-5);
        }
        // rms divides by the number of points, not by the degrees of freedom. The tolerance's
        // share of M0 carries the exact case, where both values are near 0 and a purely relative
        // bound would compare rounding errors.
        EXPECT_NEAR(fit.rms, std::sqrt(ref.rss / static_cast<double>(y.size())),
                    1e-6 * std::fabs(c.M0) + 1e-4 * fit.rms);
        // Without noise the truth is itself the minimum, with a sum of squares of 0, so T can be
        // held to 1e-9.
        if (c.noise == 0) {
            EXPECT_NEAR(fit.T, c.T, 1e-9 * c.T);
        }
        // Within a few standard errors of the truth.
        EXPECT_LT(std::fabs(fit.T - c.T), 4 * fit.TError + 1e-9 * c.T);
        // For the models without a fitted A, relaxationCurve must manage with fit.A empty and
        // still match the reference curve.
        EXPECT_NEAR(relaxationCurve(c.model, fit, 0.1), curve(c.model, ref.M0, ref.T, ref.A, 0.1),
                    1e-5 * std::fabs(c.M0));
    }
}

// sqrt(diag((J^T J)^-1) rss / (n - p)) with J by central differences of the curve in (M0, T).
TEST(RelaxationFit, StandardErrorsComeFromTheJacobianAtTheMinimum) {
    // Eight delays around T = 0.3 and two fitted parameters leave 8 - 2 = 6 degrees of freedom.
    // Without noise both errors would shrink to rounding and the comparison would show nothing.
    const FitCase c{"",   RelaxationModel::saturation,           0.3, 1000, 1,
                    0.02, {0.01, 0.03, 0.1, 0.2, 0.3, 0.5, 1, 2}};
    const std::vector<double> y = measured(c, 11);
    const RelaxationFit fit = fitRelaxation(c.model, c.delays, y);
    ASSERT_TRUE(fit.ok()) << fit.failure;
    double jmm = 0, jmt = 0, jtt = 0, rss = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double t = c.delays[i];
        // The steps are relative because M0 and T differ by orders of magnitude: about 1e-3 for M0
        // near 1000, 3e-7 for T near 0.3.
        const double hm = 1e-6 * fit.M0, ht = 1e-6 * fit.T;
        const double dm =
            (curve(c.model, fit.M0 + hm, fit.T, 1, t) - curve(c.model, fit.M0 - hm, fit.T, 1, t)) /
            (2 * hm);
        const double dt =
            (curve(c.model, fit.M0, fit.T + ht, 1, t) - curve(c.model, fit.M0, fit.T - ht, 1, t)) /
            (2 * ht);
        jmm += dm * dm;
        jmt += dm * dt;
        jtt += dt * dt;
        rss += std::pow(curve(c.model, fit.M0, fit.T, 1, t) - y[i], 2);
    }
    const double det = jmm * jtt - jmt * jmt;
    const double s2 = rss / static_cast<double>(y.size() - 2);
    // Inverting a 2 by 2 matrix swaps its diagonal, so the variance of M0 takes jtt and that of T
    // takes jmm.
    EXPECT_NEAR(fit.M0Error, std::sqrt(jtt / det * s2), 1e-4 * fit.M0Error);
    EXPECT_NEAR(fit.TError, std::sqrt(jmm / det * s2), 1e-4 * fit.TError);
}

TEST(RelaxationFit, MeaninglessFitsAreFailuresWithTheirReason) {
    struct Case {
        const char* what;
        RelaxationModel model;
        std::vector<double> t, y;
        const char* failure;
    };
    // The reasons are compared word for word. Under "no recovery" the intensities rise almost in a
    // straight line, as at the very start of a recovery, so T lands beyond 100 * 4 = 400. In the
    // last case they double per unit of delay, which means T = -1/ln 2, about -1.44.
    const std::vector<Case> cases = {
        {"as many delays as parameters",
         RelaxationModel::inversion3,
         {1, 2, 3},
         {1, 2, 3},
         "the fit needs more delays than its 3 parameters"},
        {"all delays 0", RelaxationModel::saturation, {0, 0, 0}, {1, 2, 3}, "the delays are all 0"},
        {"no signal",
         RelaxationModel::inversion,
         {1, 2, 3},
         {0, 0, 0},
         "the intensities are all 0 or not finite"},
        {"a signal not finite",
         RelaxationModel::inversion,
         {1, 2, 3},
         {1, NAN, 3},
         "the intensities are all 0 or not finite"},
        {"no recovery over the delays",
         RelaxationModel::saturation,
         {1, 2, 3, 4},
         {1, 2.001, 3, 3.999},
         "T came out more than 100 times the longest delay, which the delays do not determine"},
        // A growth fitted as a decay needs a negative T.
        {"growing decay",
         RelaxationModel::decay,
         {1, 2, 3, 4},
         {1, 2, 4, 8},
         "T came out negative or infinite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RelaxationFit fit = fitRelaxation(c.model, c.t, c.y);
        EXPECT_FALSE(fit.ok());
        EXPECT_EQ(fit.failure, c.failure);
    }
}

TEST(RelaxationFit, ModelsAreNamedAsTheCommandTakesThem) {
    for (const char* name : {"inversion", "inversion3", "saturation", "decay"}) {
        SCOPED_TRACE(name);
        const auto model = relaxationModelNamed(name);
        ASSERT_TRUE(model);
        EXPECT_STREQ(relaxationModelName(*model), name);
    }
    // The lookup minds the case of letters and knows no alias such as t1.
    EXPECT_FALSE(relaxationModelNamed("Inversion"));
    EXPECT_FALSE(relaxationModelNamed("t1"));
}

// Three spectra of one line at point 5 growing from negative to positive, a taller line of
// another sign at point 2 outside the range.
TEST(RelaxationFit, HeightsAreTakenWhereTheTallestRecordPeaksAndKeepTheirSign) {
    TFID_2D set(1, 8);
    const std::vector<std::vector<double>> real = {
        {0, 0, 50, 0, -1, -9, -2, 0},
        {0, 0, 60, 0, 1, 3, 4, 0}, // its tallest point in range is 6, but record 1 is taller
        {0, 0, 70, 0, 2, 7, 1, 0},
    };
    for (const auto& values : real) {
        set.add();
        set.FID.back().real.sig = values;
        set.FID.back().domain = TDomain::dmFrequency;
    }
    // Leaves out point 2, whose 50 to 70 would otherwise win. In the range the largest magnitude
    // is the 9 of record 0 at point 5, so all heights are read there, and record 1 gives 3, not
    // its 4 at point 6.
    const PointRange range{3, 7};
    EXPECT_EQ(recordIntensities(set, range, IntensityKind::height, 0, 3),
              (std::vector<double>{-9, 3, 7}));
    // The last two arguments are the first record and the number of records. Of records 1 and 2
    // the tallest value in range is 7, again at point 5.
    EXPECT_EQ(recordIntensities(set, range, IntensityKind::height, 1, 2),
              (std::vector<double>{3, 7}));
    // Narrower than a point: the point nearest to its middle.
    EXPECT_EQ(recordIntensities(set, PointRange{5.6, 5.8}, IntensityKind::height, 0, 3),
              (std::vector<double>{-2, 4, 1}));
    const std::vector<double> integrals =
        recordIntensities(set, range, IntensityKind::integral, 0, 3);
    ASSERT_EQ(integrals.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(integrals[k], integrate(set, static_cast<std::uint32_t>(k), range));
}

} // namespace
} // namespace znmr::test
