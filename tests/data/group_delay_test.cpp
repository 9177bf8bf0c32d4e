// grpdly: the Bruker filter-delay table, the time shift of a record checked against the signal
// it came from, and the real aspirin spectrum, whose phases are checked against numbers worked
// out independently with numpy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "data/fid.h"
#include "data/group_delay.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"
#include "real_data.h"
#include "recipe_step_check.h"

namespace znmr {
namespace {

namespace fs = std::filesystem;

TEST(GroupDelayTable, PublishedDelaysByFirmwareAndDecimation) {
    struct Case {
        int dspfvs;
        double decim;
        std::optional<double> points;
    };
    const Case cases[] = {
        {10, 24, 61.020833333333333}, // the aspirin set
        {10, 2, 44.75},
        {10, 2048, 70.492431640625},
        {11, 16, 72.25},
        {11, 1536, 71.916666666666667},
        {12, 16, 71.625}, // where 12 differs from 11
        {12, 32, 72.125},
        {12, 64, 72.375},
        {12, 24, 70.166666666666667}, // and where it does not
        {13, 2, 2.75},
        {13, 96, 2.9947916666666667},
        {13, 128, std::nullopt}, // beyond the firmware-13 table
        {10, 5, std::nullopt},
        {10, 24.5, std::nullopt},
        {20, 24, std::nullopt}, // firmware 20 writes GRPDLY itself
        {9, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dspfvs) + "/" + std::to_string(c.decim));
        EXPECT_EQ(brukerGroupDelay(c.dspfvs, c.decim), c.points);
    }
}

// A Gaussian echo of three frequencies (up to 2 of the pi radians a point the sampling holds),
// band-limited to well inside the sampling, at time t in points.
std::complex<double> echo(double t) {
    const double envelope = std::exp(-std::pow((t - 40) / 8, 2));
    std::complex<double> sum;
    for (const auto& [a, w] : {std::pair{1.0, 0.3}, {0.5, -1.1}, {0.25, 2.0}})
        sum += a * std::polar(1.0, w * t);
    return envelope * sum;
}

TFID_2D sampled(std::uint32_t al, double delay) {
    TFID_2D set(10, al);
    set.add();
    for (std::uint32_t j = 0; j < al; ++j) {
        const auto z = echo(j - delay);
        set.FID[0].real.sig[j] = z.real();
        set.FID[0].imag.sig[j] = z.imag();
    }
    set.FID[0].updateAbs();
    return set;
}

TEST(GroupDelay, AFractionalDelayIsShiftedBackToTheUndelayedSignal) {
    constexpr double delay = 7.3;
    // Given in the step, and taken from the set.
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the set's own delay" : "grpdly=7.3");
        TFID_2D set = sampled(256, delay);
        TGroupDelay e;
        if (own)
            set.groupDelayPoints = delay;
        else
            e.setPoints(delay);
        ASSERT_EQ(e.Process(set), 0) << e.errorMessage;
        EXPECT_EQ(set.groupDelayPoints, 0);
        const TFID& r = set.FID[0];
        ASSERT_EQ(r.AL(), 256u);
        double worst = 0;
        // Point j holds time j + 7.3; from point 249 on the record held nothing.
        for (std::uint32_t j = 0; j < 249; ++j) {
            const std::complex<double> z(r.real.sig[j], r.imag.sig[j]);
            worst = std::max(worst, std::abs(z - echo(j)));
            EXPECT_DOUBLE_EQ(r.abs.sig[j], std::abs(z));
        }
        EXPECT_LT(worst, 1e-9);
        for (std::uint32_t j = 249; j < 256; ++j) {
            EXPECT_EQ(r.real.sig[j], 0) << j;
            EXPECT_EQ(r.imag.sig[j], 0) << j;
        }
        EXPECT_EQ(e.caption(), "Group delay removed: 7.3 points");
    }
    // Cutting the 7 whole points only would leave the signal 0.3 of a point late.
    TFID_2D cut = sampled(256, delay);
    TGroupDelay whole;
    whole.setPoints(7);
    ASSERT_EQ(whole.Process(cut), 0);
    EXPECT_GT(std::abs(std::complex(cut.FID[0].real.sig[40], cut.FID[0].imag.sig[40]) - echo(40)),
              0.1);
}

TEST(GroupDelay, WholePointsMoveTheSamplesExactly) {
    TFID_2D set(10, 6);
    set.add();
    set.add();
    for (std::uint32_t k = 0; k < 2; ++k)
        for (std::uint32_t j = 0; j < 6; ++j) {
            set.FID[k].real.sig[j] = 10.0 * k + j;
            set.FID[k].imag.sig[j] = -(10.0 * k + j);
        }
    TGroupDelay e;
    e.setPoints(2);
    ASSERT_EQ(e.Process(set), 0);
    for (std::uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const double b = 10.0 * k;
        EXPECT_EQ(set.FID[k].real.sig, (std::vector<double>{b + 2, b + 3, b + 4, b + 5, 0, 0}));
        EXPECT_EQ(set.FID[k].imag.sig, (std::vector<double>{-b - 2, -b - 3, -b - 4, -b - 5, 0, 0}));
        EXPECT_DOUBLE_EQ(set.FID[k].abs.sig[0], std::hypot(b + 2, b + 2));
    }
}

TEST(GroupDelay, RefusalsLeaveTheSetAsItWas) {
    struct Case {
        const char* what;
        std::optional<double> points;
        double own;
        bool spectra;
        const char* message;
    };
    const Case cases[] = {
        {"no delay anywhere", std::nullopt, -1, false,
         "grpdly: the data set holds no digital-filter delay; give it as grpdly=POINTS"},
        {"as long as the record", 8, -1, false,
         "grpdly: a delay of 8 points is not shorter than the record of 8 points"},
        {"the set's own, too long", std::nullopt, 9.5, false,
         "grpdly: a delay of 9.5 points is not shorter than the record of 8 points"},
        // Shorter than the record, but point 0 would take the value of a time past its last.
        {"leaving no point", 7.9, -1, false,
         "grpdly: a delay of 7.9 points leaves no point of the record of 8 points (it can be "
         "at most 7)"},
        {"negative", -1, -1, false,
         "grpdly: the delay must be a number of 0 or more points, not -1"},
        {"spectra", 2, -1, true,
         "grpdly: the data set holds spectra; the delay is removed from the time signals, "
         "before fft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set(10, 8);
        set.add();
        for (std::uint32_t j = 0; j < 8; ++j)
            set.FID[0].real.sig[j] = j + 1.0;
        set.groupDelayPoints = c.own;
        if (c.spectra)
            set.FID[0].domain = TDomain::dmFrequency;
        const std::vector<double> before = set.FID[0].real.sig;
        TGroupDelay e;
        e.setPoints(c.points);
        EXPECT_EQ(e.Process(set), 1);
        EXPECT_TRUE(e.error);
        EXPECT_EQ(e.errorMessage, c.message);
        EXPECT_EQ(set.FID[0].real.sig, before);
        EXPECT_EQ(set.groupDelayPoints, c.own);
    }
}

TEST(GroupDelay, RecipeArgumentReadsBackExactly) {
    struct Case {
        const char* step;
        const char* written; // nullptr: the step is refused
        std::optional<double> points;
    };
    const Case cases[] = {
        {"grpdly", "grpdly", std::nullopt},
        {"grpdly=61.020833333333336", "grpdly=61.020833333333336", 61.020833333333336},
        {"grpdly=67.9852447509766", "grpdly=67.9852447509766", 67.9852447509766},
        {"grpdly=0", "grpdly=0", 0.0},
        {"grpdly=-1", nullptr, std::nullopt},
        {"grpdly=x", nullptr, std::nullopt},
        {"grpdly=inf", nullptr, std::nullopt},
        {"grpdly=1e999", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const auto step = test::readRecipeStep(c.step, c.written != nullptr);
        if (!step)
            continue;
        ASSERT_NE(step->element, nullptr);
        const auto& e = dynamic_cast<const TGroupDelay&>(*step->element);
        EXPECT_EQ(e.points(), c.points);
        EXPECT_EQ(recipeStep(e), c.written);
    }
}

// ----------------------------------------------------------------------------- real data

// The phase in degrees of the sum of the spectrum between two ppm values: for a group of
// absorptive lines, the phase they share.
double groupPhase(const TFID_2D& set, double fromPpm, double toPpm) {
    const auto a = static_cast<std::uint32_t>(pointOfPpm(set, fromPpm));
    const auto b = static_cast<std::uint32_t>(pointOfPpm(set, toPpm));
    std::complex<double> sum;
    for (std::uint32_t k = std::min(a, b); k < std::max(a, b); ++k)
        sum += std::complex(set.FID[0].real.sig[k], set.FID[0].imag.sig[k]);
    return std::arg(sum) * 180 / std::numbers::pi;
}

TEST(GroupDelay, TheAspirinSpectrumNeedsOnlySmallPhasesAfterIt) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    const fs::path folder = test::realDataSet("bruker-aspirin-1d");
    const auto spectrum = [&](const std::string& grpdly) {
        TFID_2D set(1, 1);
        set.ReadAvanceParFile((folder / "acqus").string());
        set.clear();
        set.ReadAvanceDataFile((folder / "fid").string());
        ProcessList list;
        const auto fault =
            applyRecipe({grpdly, "apod=lorentz:0.3", "zerofill=24576", "fft"}, set, list);
        EXPECT_FALSE(fault) << fault->message;
        return set;
    };
    // The aromatic lines at 6.9 to 8.3 ppm and the methyl singlet at 2.29 ppm lie a third of
    // the spectrum apart: a delay off by one point turns one against the other by 120 degrees.
    const TFID_2D removed = spectrum("grpdly");
    ASSERT_EQ(removed.al(), 32768u);
    const double aromatic = groupPhase(removed, 8.3, 6.9);
    const double methyl = groupPhase(removed, 2.4, 2.2);
    // numpy: the FID zero-padded to 16384 points, turned by exp(-2 pi i k 61.0208333/16384),
    // transformed back, then the same apodization, zero fill and transform.
    EXPECT_NEAR(aromatic, 90.15, 0.05);
    EXPECT_NEAR(methyl, 84.73, 0.05);
    EXPECT_LT(std::abs(aromatic - methyl), 10);
    // Half a point more: the first-order phase a cut instead of a shift would leave shows.
    const TFID_2D late = spectrum("grpdly=61.520833333333333");
    EXPECT_NEAR(groupPhase(late, 8.3, 6.9), 91.77, 0.05);
    EXPECT_NEAR(groupPhase(late, 2.4, 2.2), 26.52, 0.05);
}

} // namespace
} // namespace znmr
