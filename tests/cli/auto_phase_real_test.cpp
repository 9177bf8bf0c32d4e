// The automatic phase on the real sets, judged by the phase that remains on each multiplet as an
// independent fit measures it (multiplet_fit.h: complex Lorentzians with one phase per
// multiplet, over regions picked by hand from the spectra), by the angles' agreement over line
// broadenings and zero fills, and by the signs of an inversion recovery's records.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>
#include <string>
#include <vector>

#include "cli/data_commands.h"
#include "data/integrals.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"
#include "data/spectrum_ops.h"
#include "multiplet_fit.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

// Imports a folder of `kind` and applies `steps` to it.
void imported(const std::string& kind, const std::string& folder,
              const std::vector<std::string>& steps, TFID_2D& set) {
    TempDir dir;
    const std::string raw = (dir.path() / "raw.sm2p").string();
    std::ostringstream log, err;
    ASSERT_EQ(cli::runImport(kind, realDataSet(folder).string(), raw, log, err), 0) << err.str();
    cli::readDataSet(set, raw);
    ProcessList list;
    const auto fault = applyRecipe(steps, set, list);
    ASSERT_FALSE(fault) << fault->step << ": " << fault->message;
}

struct Region {
    const char* name;
    double from, to; // ppm
};

// The phase left on each region of record `record`, as the fit measures it.
void expectPhased(const TFID_2D& set, std::size_t record, const std::vector<Region>& regions,
                  double tolerance) {
    for (const Region& r : regions) {
        SCOPED_TRACE(std::string(r.name) + ", record " + std::to_string(record + 1));
        const double a = pointOfPpm(set, r.from), b = pointOfPpm(set, r.to);
        const auto from = static_cast<std::size_t>(std::ceil(std::min(a, b)));
        const auto to = static_cast<std::size_t>(std::floor(std::max(a, b)));
        const MultipletFit fit = fitMultiplet(set.FID[record], from, to);
        ASSERT_TRUE(fit.converged);
        EXPECT_LT(fit.rmsRelative, 0.1);
        EXPECT_LT(std::abs(fit.phaseDegrees), tolerance);
    }
}

// The aspirin 1H (300 MHz, 8192 complex points): the acetyl singlet and the four aromatic
// multiplets, each region wide enough for its lines' wings but short of the spinning sidebands
// (20.6 Hz, 0.069 ppm away) and, for H6, of the broad acid line at 8.25 ppm.
const std::vector<Region> aspirin = {
    {"H6 8.04", 8.00, 8.08},  {"H4 7.53", 7.48, 7.58},     {"H5 7.28", 7.23, 7.33},
    {"H3 7.07", 7.03, 7.105}, {"acetyl 2.29", 2.26, 2.33},
};

// Over line broadenings of 0.3 to 1 Hz and 1, 2 and 4 times the points the angles agree within
// 3 degrees (zeroth order) and 5 (first order, about point 0 in every case, which is the same
// frequency whatever the zero fill), and every multiplet is left within about 2 degrees of
// absorption. Without a zero fill (0.58 Hz a point against lines 1 Hz wide) the H5 multiplet's
// fit and the phase search agree least, by up to 2.7 degrees.
TEST(AutoPhaseReal, AspirinAgreesOverBroadeningsAndZeroFills) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    double low0 = 1e9, high0 = -1e9, low1 = 1e9, high1 = -1e9;
    for (const char* lb : {"0.3", "0.5", "1"})
        for (const char* fill : {"0", "8192", "24576"}) {
            SCOPED_TRACE(std::string("lb ") + lb + ", zero fill " + fill);
            TFID_2D set(0, 0);
            ASSERT_NO_FATAL_FAILURE(imported("bruker", "bruker-aspirin-1d",
                                             {"grpdly", std::string("apod=lorentz:") + lb,
                                              std::string("zerofill=") + fill, "fft"},
                                             set));
            ASSERT_EQ(set.FID[0].pivot, 0u);
            TAutoPhase phase;
            ASSERT_EQ(phase.Process(set), 0);
            const TPhaseAngles a = phase.found().at(0);
            low0 = std::min(low0, a.phase0);
            high0 = std::max(high0, a.phase0);
            low1 = std::min(low1, a.phase1);
            high1 = std::max(high1, a.phase1);
            expectPhased(set, 0, aspirin, std::string(fill) == "0" ? 3.0 : 2.2);
        }
    EXPECT_LT(high0 - low0, 3.0);
    EXPECT_LT(high1 - low1, 5.0);
}

// The Varian 1H set (600 MHz; conjugated at import): TMS, the singlets at 1.06 and 1.29 ppm and
// the doublet at 2.24.
TEST(AutoPhaseReal, VarianSingletsAndDoublet) {
    SKIP_WITHOUT_REAL_DATA("varian-1h-vnmrs");
    TFID_2D set(0, 0);
    ASSERT_NO_FATAL_FAILURE(
        imported("vnmr", "varian-1h-vnmrs", {"apod=lorentz:0.5", "fft", "autophase"}, set));
    expectPhased(set, 0,
                 {{"TMS", -0.02, 0.02},
                  {"1.06", 1.045, 1.078},
                  {"1.29", 1.278, 1.2995},
                  {"2.24 doublet", 2.225, 2.26}},
                 2.0);
}

// The inversion recovery (vdlist 10 s ... 0.01 s): one phase for the set leaves the water line
// positive while it has recovered past zero (the first six records) and negative after (the last
// four), and the multiplets of the 10 s and the 0.01 s records near absorption. The records do
// not share one phase exactly: the inverted ones lie about 2 degrees from the recovered ones
// (the water of records 2 to 6 by 3 to 4), which one phase for the set must split: the water of
// the 10 s record comes out 2.1 degrees off.
TEST(AutoPhaseReal, InversionRecoveryKeepsItsSigns) {
    SKIP_WITHOUT_REAL_DATA("bruker-ir-pseudo2d");
    TFID_2D set(0, 0);
    ASSERT_NO_FATAL_FAILURE(imported("bruker", "bruker-ir-pseudo2d",
                                     {"grpdly", "apod=lorentz:0.5", "zerofill=4096", "fft"}, set));
    ASSERT_EQ(set.length_2D(), 10u);
    TAutoPhase phase;
    ASSERT_EQ(phase.Process(set), 0);
    ASSERT_TRUE(phase.referenceRecord().has_value());
    EXPECT_THAT(phase.caption(), testing::StartsWith("Auto phase for the set from record "));
    const PointRange water = pointRangeOfPpm(set, 3.40, 3.52);
    for (std::size_t r = 0; r < set.length_2D(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        const double integral = integrate(set, r, water);
        if (r < 6)
            EXPECT_GT(integral, 0);
        else
            EXPECT_LT(integral, 0);
    }
    const std::vector<Region> regions = {
        {"water 3.46", 3.40, 3.52}, {"doublet 4.34", 4.32, 4.37}, {"doublet 0.72", 0.705, 0.74}};
    expectPhased(set, 0, regions, 2.5);
    expectPhased(set, 9, regions, 2.5);

    // Each record alone turns every record positive: the form for unrelated spectra.
    TFID_2D alone(0, 0);
    ASSERT_NO_FATAL_FAILURE(
        imported("bruker", "bruker-ir-pseudo2d",
                 {"grpdly", "apod=lorentz:0.5", "zerofill=4096", "fft", "autophase=each"}, alone));
    EXPECT_GT(integrate(alone, 9, water), 0);
}

} // namespace
} // namespace znmr::test
