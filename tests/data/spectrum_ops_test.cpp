// The operations on spectra: automatic phase on synthetic lines of known phase errors and on the
// aspirin spectrum, fitted baselines against a known added baseline, magnitude and power on a
// known record, the recipe text of every step, and the magnitude-mode COSY's symmetry.
#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <gmock/gmock.h>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/process_1d.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "data/spectrum_ops.h"
#include "real_data.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;
constexpr double pi = 3.14159265358979323846;

struct Line {
    double position;  // point
    double height;    // of the absorption
    double halfWidth; // points
};

// Absorptive Lorentzian lines plus Gaussian noise, as a spectrum of n points, laid out as the
// transform lays out a decaying FID: point 0 the highest frequency, so that a line at p is
// h w / (w - i (k - p)) over point k.
TFID lorentzians(std::uint32_t n, const std::vector<Line>& lines, double noise, unsigned seed) {
    TFID fid(n);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, noise);
    for (std::uint32_t k = 0; k < n; ++k) {
        std::complex<double> z = 0;
        for (const Line& l : lines)
            z += l.height * l.halfWidth / std::complex<double>(l.halfWidth, l.position - k);
        fid.real.sig[k] = z.real() + (noise > 0 ? gauss(random) : 0);
        fid.imag.sig[k] = z.imag() + (noise > 0 ? gauss(random) : 0);
    }
    fid.domain = TDomain::dmFrequency;
    fid.updateAbs();
    return fid;
}

// Turns point k by -(p0 + p1 (pivot - k)/n) degrees: the error the phase steps p0, p1 undo.
void misphase(TFID& fid, double p0, double p1) {
    const double n = fid.AL();
    for (std::uint32_t k = 0; k < fid.AL(); ++k) {
        // With n = 4096, pivot = 1000, p0 = 45 and p1 = 120, the line at point 3100 gets p1 (1000
        // - 3100) / 4096 = -61.5 degrees of first order, hence theta = -(45 - 61.5) = +16.5
        // degrees. k is cast so that the difference can go negative beyond the pivot.
        const double theta = -(p0 + p1 * (fid.pivot - static_cast<double>(k)) / n) * pi / 180;
        const std::complex<double> z =
            std::complex<double>(fid.real.sig[k], fid.imag.sig[k]) * std::polar(1.0, theta);
        // A rotation keeps the magnitude of a point, so abs stays valid and is not recomputed.
        fid.real.sig[k] = z.real();
        fid.imag.sig[k] = z.imag();
    }
}

double angleDifference(double a, double b) {
    // fmod keeps the sign of a - b and leaves a value between -360 and 360; one step of 360 then
    // brings it into -180 to 180. For a = -189 and b = 170 the difference -359 becomes 1.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

TEST(AutoPhase, RecoversKnownPhaseErrorsOfLorentzianLines) {
    const std::vector<Line> lines = {
        {700, 1.0, 3}, {1500, 0.6, 5}, {2300, 0.8, 2}, {3100, 0.3, 8}, {3600, 0.5, 4}};
    const double p0s[] = {-150, -60, 0, 45, 170};
    const double p1s[] = {-200, -45, 0, 30, 120};
    // Increases with each pair of phases, so no two combinations share their noise.
    unsigned seed = 1;
    for (double p0 : p0s)
        for (double p1 : p1s) {
            SCOPED_TRACE("phase0 " + std::to_string(p0) + ", phase1 " + std::to_string(p1));
            TFID fid = lorentzians(4096, lines, 0.002, seed++);
            // Must come before misphase, which reads the pivot. The zeroth order is the phase at
            // the pivot, so found and applied values compare only if both refer to the same point.
            fid.pivot = 1000;
            misphase(fid, p0, p1);
            TAutoPhase phase;
            ASSERT_EQ(phase.Process(fid), 0);
            ASSERT_EQ(phase.found().size(), 1u);
            // Zeroth order is compared modulo a full turn, since 170 and -190 degrees are the same
            // phase. The first order below is a slope across the spectrum and is compared as it
            // stands.
            EXPECT_NEAR(angleDifference(phase.found()[0].phase0, p0), 0, 1.0);
            // The first order rests on the lines' phases at their ends, which the noise moves most.
            EXPECT_NEAR(phase.found()[0].phase1, p1, 4.5);
            // Checks the corrected data as well as the reported angles. A line left inverted would
            // fail by its sign, and a phase error of about 18 degrees would by itself use up the
            // 5% allowed, as cos 18 = 0.951.
            for (const Line& l : lines) {
                const auto k = static_cast<std::size_t>(l.position);
                EXPECT_GT(fid.real.sig[k], 0.95 * l.height) << "line at " << l.position;
            }
        }
}

// The captions name the form that ran: one phase for the set and the record it came from, or
// each record its own.
TEST(AutoPhase, ZerothOrderOnlyAndItsCaption) {
    TFID fid = lorentzians(2048, {{400, 1, 3}, {1200, 0.5, 3}}, 0.001, 7);
    misphase(fid, 123.4, 0);
    TFID weaker = fid;
    for (double& x : weaker.real.sig)
        x *= 0.5;
    for (double& x : weaker.imag.sig)
        x *= 0.5;
    struct Case {
        bool each;
        const char* before;
        const char* after; // {} stands for the angle
    };
    const Case cases[] = {
        {false, "Auto phase (zeroth order)",
         "Auto phase (zeroth order) for the set from record 2: 0th {}"},
        {true, "Auto phase (zeroth order) of each record",
         "Auto phase (zeroth order) of each record: 0th {} (record 1 of 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TAutoPhase phase;
        phase.setZerothOrderOnly(true);
        phase.setEachRecord(c.each);
        EXPECT_EQ(phase.caption(), c.before);
        TFID_2D set(1, 0);
        set.FID = {weaker, fid};
        ASSERT_EQ(phase.Process(set), 0);
        ASSERT_EQ(phase.found().size(), 2u);
        for (const TPhaseAngles& a : phase.found()) {
            EXPECT_NEAR(a.phase0, 123.4, 0.5);
            EXPECT_EQ(a.phase1, 0);
        }
        std::ostringstream angle;
        angle << std::round(phase.found()[0].phase0 * 10) / 10 << "\u00B0";
        std::string expected = c.after;
        expected.replace(expected.find("{}"), 2, angle.str());
        EXPECT_EQ(phase.caption(), expected);
    }
}

// An inversion recovery: every record the same lines, scaled by 1 - 2 exp(-t/T1) with a T1 per
// line (some records hold lines of both signs), all turned by one phase error. The set's form
// finds that phase and keeps each line's sign; the form of each record makes each record's
// lines positive on the whole, which loses the signs.
TEST(AutoPhase, OnePhaseForASetKeepsTheSignsOfAnInversionRecovery) {
    const std::vector<Line> lines = {{600, 1.0, 3}, {1400, 0.7, 4}, {2900, 0.5, 2}};
    const double t1[] = {0.5, 1.5, 3.0};
    const double delays[] = {10, 3, 1.5, 0.8, 0.3, 0.05};
    TFID_2D set(1, 0);
    std::vector<std::vector<double>> expected; // the sign-true height of each line, each record
    unsigned seed = 11;
    for (double t : delays) {
        std::vector<Line> scaled = lines;
        std::vector<double> heights;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            scaled[j].height = lines[j].height * (1 - 2 * std::exp(-t / t1[j]));
            heights.push_back(scaled[j].height);
        }
        TFID fid = lorentzians(4096, scaled, 0.002, seed++);
        fid.pivot = 2048;
        misphase(fid, -70, 40);
        set.FID.push_back(fid);
        expected.push_back(heights);
    }
    for (const bool each : {false, true}) {
        SCOPED_TRACE(each ? "each record" : "the set");
        TFID_2D phased = set;
        TAutoPhase phase;
        phase.setEachRecord(each);
        ASSERT_EQ(phase.Process(phased), 0);
        ASSERT_EQ(phase.found().size(), set.FID.size());
        EXPECT_EQ(phase.referenceRecord().has_value(), !each);
        for (std::size_t r = 0; r < phased.FID.size(); ++r) {
            SCOPED_TRACE("record " + std::to_string(r + 1));
            double net = 0;
            for (std::size_t j = 0; j < lines.size(); ++j)
                net += expected[r][j];
            const double flip = each && net < 0 ? -1 : 1;
            if (!each) {
                EXPECT_NEAR(angleDifference(phase.found()[r].phase0, -70), 0, 1.0);
                EXPECT_NEAR(phase.found()[r].phase1, 40, 2.0);
            }
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const auto k = static_cast<std::size_t>(lines[j].position);
                const double want = flip * expected[r][j];
                if (std::abs(want) > 0.05) {
                    EXPECT_NEAR(phased.FID[r].real.sig[k], want, 0.05 * std::abs(want) + 0.01)
                        << "line at " << lines[j].position;
                }
            }
        }
    }
}

TEST(AutoPhase, RefusesTimeDomainRecordsAndLeavesThem) {
    TFID fid = lorentzians(64, {{20, 1, 2}}, 0, 1);
    fid.domain = TDomain::dmTime;
    TFID_2D set(1, 0);
    // The valid spectrum stands first and the time-domain record second. A step that checked each
    // record just before changing it would already have altered the first one when it met the
    // second.
    set.FID = {lorentzians(64, {{20, 1, 2}}, 0, 1), fid};
    const TFID_2D before = set;
    TAutoPhase phase;
    EXPECT_EQ(phase.Process(set), 1);
    EXPECT_EQ(phase.errorMessage, "autophase: the record is not a spectrum; apply fft first");
    EXPECT_EQ(set.FID[0].real.sig, before.FID[0].real.sig);
    EXPECT_EQ(phase.Process(fid), 1);
}

TEST(AutoPhase, EmptyAndZeroRecordsAreLeftAlone) {
    // Covers no points at all, a record of very few points, and a longer one without a line. Each
    // must succeed and still report a result, because found()[0] is read below.
    for (std::uint32_t n : {0u, 3u, 16u}) {
        TFID fid(n);
        fid.domain = TDomain::dmFrequency;
        TAutoPhase phase;
        EXPECT_EQ(phase.Process(fid), 0);
        EXPECT_EQ(phase.found()[0].phase0, 0);
        EXPECT_EQ(phase.found()[0].phase1, 0);
    }
}

// ---------------------------------------------------------------------------- baseline

double chebyshevLike(double x) {
    // A plain cubic, which a polynomial of order 3 can represent exactly. It runs from -0.65 at x
    // = -1 through 0.4 at x = 0 to 0.45 at x = 1.
    return 0.4 + 0.3 * x - 0.5 * x * x + 0.25 * x * x * x;
}

// The baseline is a plain function pointer, so the lambdas in the table must not capture anything.
// Tolerances are multiplied by the noise: 0.5 at a noise of 0.002 allows an error of 0.001.
struct BaselineCase {
    const char* step;
    // The baseline added, over x in [-1, 1].
    double (*baseline)(double x);
    double tolerance; // of the fitted baseline, in noise deviations
    // Of the imaginary one: the dispersion wings of the lines reach far into the points taken
    // as signal-free, so its fit is only good to several deviations.
    double imagTolerance;
};

TEST(BaselineFit, RemovesAKnownAddedBaselineToWithinTheNoise) {
    const double noise = 0.002;
    const std::vector<Line> lines = {
        {700, 1.0, 3}, {1500, 0.6, 5}, {2300, 0.8, 2}, {2330, 0.4, 2}, {3600, 0.5, 4}};
    const BaselineCase cases[] = {
        {"baseline=poly:0", [](double) { return 0.05; }, 0.5, 0.5},
        {"baseline=poly:3", [](double x) { return 0.05 * chebyshevLike(x); }, 0.5, 10},
        {"baseline=poly:6", [](double x) { return 0.03 * std::cos(4 * x) + 0.01 * x; }, 0.6, 10},
        // The lines stand at 3.29, 1.34, -0.62, -0.69 and -3.79 ppm.
        {"baseline=poly:3:5-4,2.8-1.8,0.8-0,-1.2--3,-4.3--5",
         [](double x) { return 0.05 * chebyshevLike(x); }, 0.5, 8},
        {"baseline=airpls", [](double x) { return 0.04 * std::exp(-4 * x * x) + 0.02 * x; }, 5, 0},
        {"baseline=airpls:1e6", [](double x) { return 0.05 * chebyshevLike(x); }, 2.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::uint32_t n = 4096;
        TFID_2D set(0, 0);
        set.FID = {lorentzians(n, lines, noise, 3)};
        // The record was put into FID directly, so the length of the set is given separately.
        set.setAl(n);
        // 4096 Hz wide at 409.6 MHz: 0.0024414 ppm a point, -5 to +5 ppm.
        set.setDw(1e6f / 4096);
        set.setSf1(409.6f);
        std::vector<double> added(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            // Maps point 0 to x = -1 and point n - 1 to x = +1.
            added[k] = c.baseline(2.0 * k / (n - 1) - 1);
            set.FID[0].real.sig[k] += added[k];
            // Polynomial steps are also tested on the imaginary channel. It gets half the
            // baseline, so that subtracting the real channel's fit from both would show: for
            // poly:0 the error would be 0.025 against the 0.001 allowed.
            if (std::string(c.step).find("poly") != std::string::npos)
                set.FID[0].imag.sig[k] += 0.5 * added[k];
        }
        // Copied after the baseline is added, so that before minus after is exactly what the step
        // subtracted.
        const TFID before = set.FID[0];
        std::string fault;
        auto step = parseRecipeStep(c.step, fault);
        ASSERT_NE(step, nullptr) << fault;
        ASSERT_EQ(step->element->Process(set), 0) << step->element->errorMessage;
        double worst = 0, worstImag = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            // Lines and noise cancel in this difference, leaving the fitted baseline. It is
            // compared at every point, including those under the lines, where the fit has to
            // bridge the signal.
            const double fitted = before.real.sig[k] - set.FID[0].real.sig[k];
            worst = std::max(worst, std::abs(fitted - added[k]));
            if (std::string(c.step).find("poly") != std::string::npos)
                worstImag = std::max(worstImag, std::abs(before.imag.sig[k] -
                                                         set.FID[0].imag.sig[k] - 0.5 * added[k]));
            // The magnitudes were not refreshed when the baseline was added, so this holds only if
            // the step recomputes them from the corrected channels.
            ASSERT_DOUBLE_EQ(set.FID[0].abs.sig[k],
                             std::hypot(set.FID[0].real.sig[k], set.FID[0].imag.sig[k]));
        }
        EXPECT_LT(worst, c.tolerance * noise);
        // Not a strict comparison, because the airpls cases leave worstImag at 0 and have a
        // tolerance of 0.
        EXPECT_LE(worstImag, c.imagTolerance * noise);
    }
}

TEST(BaselineFit, SignalFreePointsAvoidTheLines) {
    const std::vector<Line> lines = {{700, 1.0, 3}, {2300, 0.8, 2}};
    const TFID fid = lorentzians(4096, lines, 0.002, 5);
    const std::vector<bool> free = signalFreePoints(fid);
    for (const Line& l : lines)
        for (int d = -10; d <= 10; ++d)
            EXPECT_FALSE(free[static_cast<std::size_t>(l.position + d)]) << l.position + d;
    // Each run of signal is widened by its own length, so that the wings of these lines (500
    // times the noise) stay out too: about 440 points a line.
    const auto count = std::count(free.begin(), free.end(), true);
    EXPECT_GT(count, 3100);
}

TEST(BaselineFit, Faults) {
    struct Case {
        const char* step;
        bool ppmAxis;
        TDomain domain;
        const char* message;
    };
    const Case cases[] = {
        {"baseline=poly:2", true, TDomain::dmTime,
         "baseline: the record is not a spectrum; apply fft first"},
        {"baseline=airpls", true, TDomain::dmTime,
         "baseline: the record is not a spectrum; apply fft first"},
        {"baseline=poly:2:1-0.5", false, TDomain::dmFrequency,
         "baseline: ppm ranges need a ppm axis (the data set has no spectrometer frequency or "
         "dwell time)"},
        // 1 Hz a point at 100 MHz: 0.004 ppm between points 469.4 and 469.8 hold none.
        {"baseline=poly:2:0.302-0.306", true, TDomain::dmFrequency,
         "baseline: too few signal-free points (0) for a polynomial of order 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TFID_2D set(0, 0);
        set.FID = {lorentzians(1000, {{300, 1, 3}}, 0, 1)};
        set.setAl(1000);
        // Replaces the frequency mark that lorentzians sets, which the time-domain cases need.
        set.FID[0].domain = c.domain;
        // Dwell time and spectrometer frequency together give the ppm axis; the case without it
        // leaves both unset.
        if (c.ppmAxis) {
            set.setDw(1000);
            set.setSf1(100);
        }
        const TFID before = set.FID[0];
        std::string fault;
        auto step = parseRecipeStep(c.step, fault);
        // These steps are well-formed text, so parsing has to succeed; the fault depends on the
        // data and appears when the step is applied.
        ASSERT_NE(step, nullptr) << fault;
        EXPECT_EQ(step->element->Process(set), 1);
        EXPECT_EQ(step->element->errorMessage, c.message);
        EXPECT_EQ(set.FID[0].real.sig, before.real.sig);
    }
    // A record processed by itself, outside a set, brings no ppm axis along, so a fit on ranges is
    // refused there with a message of its own.
    TBaselineFit ranges;
    ranges.setPolynomial(1, {{1, 0}});
    TFID fid = lorentzians(100, {}, 0, 1);
    EXPECT_EQ(ranges.Process(fid), 1);
    EXPECT_EQ(ranges.errorMessage, "baseline: ppm ranges need the data set's ppm axis");
}

// ----------------------------------------------------------------------- magnitude, power

TEST(MagnitudeModes, KnownRecord) {
    struct Case {
        const char* step;
        std::vector<double> real;
    };
    // The points are (3, 4), (-1, 0), (0, -2) and (0, 0): magnitudes 5, 1, 2, 0 and squares 25, 1,
    // 4, 0. These are exact in floating point, so the results are compared for equality.
    const Case cases[] = {{"magnitude", {5, 1, 2, 0}}, {"power", {25, 1, 4, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TFID_2D set(1, 4);
        set.add();
        set.add();
        for (TFID& fid : set.FID) {
            fid.real.sig = {3, -1, 0, 0};
            fid.imag.sig = {4, 0, -2, 0};
            fid.updateAbs();
        }
        std::string fault;
        auto step = parseRecipeStep(c.step, fault);
        ASSERT_NE(step, nullptr) << fault;
        ASSERT_EQ(step->element->Process(set), 0);
        for (const TFID& fid : set.FID) {
            EXPECT_EQ(fid.real.sig, c.real);
            EXPECT_EQ(fid.imag.sig, std::vector<double>(4, 0.0));
            // With the imaginary part zero, abs must equal the new real channel; after power that
            // is 25 for the first point, no longer 5.
            EXPECT_EQ(fid.abs.sig, c.real);
        }
    }
}

// ------------------------------------------------------------------------------ recipes

TEST(SpectrumOpsRecipe, EveryStepReadsBackAsWritten) {
    const char* steps[] = {"autophase",
                           "autophase=p0",
                           "autophase=each",
                           "autophase=each:p0",
                           "baseline=poly:0",
                           "baseline=poly:12:10.5-9.8,1.0-0.2",
                           "baseline=poly:3:-0.5--1.5",
                           "baseline=poly:2:1e-1-2E0",
                           "baseline=airpls",
                           "baseline=airpls:1e5",
                           "baseline=airpls:2.5e7",
                           "magnitude",
                           "power"};
    for (const char* text : steps) {
        SCOPED_TRACE(text);
        std::string fault;
        auto step = parseRecipeStep(text, fault);
        ASSERT_NE(step, nullptr) << fault;
        ASSERT_EQ(step->kind, RecipeStep::Kind::element);
        EXPECT_EQ(recipeStep(*step->element), text);
    }
}

TEST(SpectrumOpsRecipe, ParametersAndWrittenForms) {
    std::string fault;
    auto step = parseRecipeStep("baseline=poly:3:-0.5--1.5,10-9", fault);
    ASSERT_NE(step, nullptr) << fault;
    // Casting to a reference throws if the step holds another type, which fails the test before
    // any of the values are read.
    const auto& fit = dynamic_cast<const TBaselineFit&>(*step->element);
    EXPECT_EQ(fit.method(), TBaselineMethod::polynomial);
    EXPECT_EQ(fit.order(), 3);
    // Ranges keep the order and direction in which they were written.
    EXPECT_EQ(fit.ranges(), (std::vector<TPpmRange>{{-0.5, -1.5}, {10, 9}}));
    EXPECT_EQ(fit.caption(), "Polynomial baseline of order 3 on -0.5 to -1.5, 10 to 9 ppm");

    TBaselineFit made;
    made.setPolynomial(2, {{1.25, 0.5}});
    EXPECT_EQ(recipeStep(made), "baseline=poly:2:1.25-0.5");
    // Switching the method on the same object must drop the polynomial's order and ranges from the
    // text. A value set in code is written out in plain digits, 3000000 for 3e6.
    made.setAirpls(3e6);
    EXPECT_EQ(recipeStep(made), "baseline=airpls:3000000");
    EXPECT_EQ(made.caption(), "airPLS baseline, lambda 3000000");
    // Without an argument the default lambda applies again, and the text then carries no number.
    made.setAirpls();
    EXPECT_EQ(recipeStep(made), "baseline=airpls");
}

TEST(SpectrumOpsRecipe, UnreadableArguments) {
    const char* steps[] = {"autophase=p1",        "autophase=p0:each",    "autophase=each:",
                           "autophase=all",       "baseline=poly",        "baseline=poly:13",
                           "baseline=poly:-1",    "baseline=poly:2.5",    "baseline=poly:3:10.5",
                           "baseline=poly:3:1-1", "baseline=poly:3:1-0,", "baseline=polyx:2",
                           "baseline=airpls:0",   "baseline=airpls:-1",   "baseline=airpls:x",
                           "baseline=airpls:1:2", "magnitude=1",          "power=2"};
    for (const char* text : steps) {
        std::string fault;
        EXPECT_EQ(parseRecipeStep(text, fault), nullptr) << text;
    }
}

// ----------------------------------------------------------------------------- real data

TFID_2D importBruker(const std::string& name, const std::string& data) {
    TFID_2D set(1, 1);
    set.add();
    set.ReadAvanceParFile((realDataSet(name) / "acqus").string());
    set.clear();
    set.ReadAvanceDataFile((realDataSet(name) / data).string());
    return set;
}

TEST(AutoPhaseRealData, AspirinComesOutPositiveOnAFlatBaseline) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");
    TFID_2D set = importBruker("bruker-aspirin-1d", "fid");
    ProcessList list;
    // The digital filter delay is 61.0208 points; cutting 61 leaves a first-order phase of
    // 360 * 0.0208 = 7.5 degrees across the spectrum, which autophase must find by itself.
    const auto fault = applyRecipe(
        {"cuthead=61", "apod=lorentz:0.3", "zerofill=24637", "fft", "autophase"}, set, list);
    ASSERT_FALSE(fault) << fault->step << ": " << fault->message;
    const TFID& fid = set.FID[0];
    ASSERT_EQ(fid.AL(), 32768u);
    const std::vector<bool> free = signalFreePoints(fid);
    std::vector<double> baseline;
    for (std::size_t k = 0; k < fid.AL(); ++k)
        if (free[k])
            baseline.push_back(fid.real.sig[k]);
    std::sort(baseline.begin(), baseline.end());
    const double max = *std::max_element(fid.real.sig.begin(), fid.real.sig.end());
    // Peaks: local maxima of the magnitude above 2% of the largest.
    const double absMax = fid.abs.AbsMax();
    int peaks = 0;
    for (std::size_t k = 2; k + 2 < fid.AL(); ++k) {
        const double a = fid.abs.sig[k];
        if (a > 0.02 * absMax && a >= fid.abs.sig[k - 1] && a >= fid.abs.sig[k + 1]) {
            ++peaks;
            EXPECT_GT(fid.real.sig[k], 0) << "peak at point " << k;
        }
    }
    EXPECT_GE(peaks, 10);
    // Flat: the signal-free points centred on zero within 0.1% of the largest line, and
    // nearly all of them within 0.3% of it.
    EXPECT_LT(std::abs(baseline[baseline.size() / 2]), 1e-3 * max);
    EXPECT_GT(baseline[baseline.size() / 100], -3e-3 * max);
    EXPECT_LT(baseline[baseline.size() * 99 / 100], 3e-3 * max);
}

// A line at +f turns, conjugated before the transform, into the line at -f: the spectrum is
// mirrored about its centre point, which in the layout of the transform is point n - m for m.
TEST(Conjugate, BeforeTheTransformMirrorsTheSpectrum) {
    constexpr std::uint32_t n = 64;
    TFID_2D set(10, n);
    set.add();
    for (std::uint32_t k = 0; k < n; ++k) {
        const double t = k;
        // The line turns by 0.7 radians a point, which is 0.7 * 64 / (2 pi) = 7.13 points from the
        // centre. With the transform's positive exponent it falls near 32 - 7.13 = 24.87, and its
        // conjugate near 39.13 = 64 - 24.87. The phase of 0.3 keeps the real and imaginary parts
        // of the spectrum from being a plain absorption and dispersion.
        set.FID[0].real.sig[k] = std::exp(-t / 9) * std::cos(0.7 * t + 0.3);
        set.FID[0].imag.sig[k] = std::exp(-t / 9) * std::sin(0.7 * t + 0.3);
    }
    // Copied before either recipe runs, since applyRecipe changes the set it is given.
    TFID_2D mirrored = set;
    std::vector<std::unique_ptr<RecipeStep>> steps;
    ASSERT_FALSE(parseRecipe({"conj", "fft"}, steps));
    ProcessList list;
    const auto fault = applyRecipe(steps, mirrored, list);
    ASSERT_FALSE(fault) << fault->step << ": " << fault->message;
    ProcessList plain;
    ASSERT_FALSE(applyRecipe(std::vector<std::string>{"fft"}, set, plain));
    // Starts at 1 because the mirror of point 0 would be index n, past the end of the record.
    for (std::uint32_t m = 1; m < n; ++m) {
        EXPECT_NEAR(mirrored.FID[0].real.sig[m], set.FID[0].real.sig[n - m], 1e-12) << m;
        // Conjugating the input conjugates the mirrored spectrum, so the real parts agree and the
        // imaginary parts change sign.
        EXPECT_NEAR(mirrored.FID[0].imag.sig[m], -set.FID[0].imag.sig[n - m], 1e-12) << m;
    }
    // The process list must record the applied step both as recipe text and as a numbered caption.
    EXPECT_EQ(recipeOf(list).front(), "conj");
    EXPECT_EQ(list.lines().front(), "1: Complex conjugate");
}

} // namespace
} // namespace znmr::test
