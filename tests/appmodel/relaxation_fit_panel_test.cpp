// The Data Process page's relaxation fit: the same fit as znmr fit on a chosen range, its
// refusals by their text, and the points and curve it hands to the plot.
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/relaxation_fit_panel.h"
#include "data/fid.h"

namespace znmr::test {
namespace {

// 256 points at DW 100 us and SF1 100 MHz (point p at 50 - 0.390625 p ppm); a triangle at point
// 64 (25 ppm), 3 points to half height, whose top recovers as 1000 (1 - 2 e^(-t/0.4)).
const std::vector<double> delays = {0.02, 0.1, 0.4, 1, 3};

TFID_2D inversionArray(TDomain domain = TDomain::dmFrequency) {
    TFID_2D set(100, 256);
    set.setSf1(100);
    for (const double t : delays) {
        set.add();
        TFID& fid = set.FID.back();
        const double top = 1000 * (1 - 2 * std::exp(-t / 0.4));
        for (int d = -2; d <= 2; ++d)
            fid.real.sig[static_cast<std::size_t>(64 + d)] = top * (1 - std::abs(d) / 3.0);
        fid.domain = domain;
    }
    set.arrayedDelayName = "VD";
    set.arrayedDelaysSeconds = delays;
    return set;
}

app::RelaxationFitTexts textsFor(const std::string& range) {
    app::RelaxationFitTexts t;
    t.range = range;
    return t;
}

TEST(RelaxationFitPanel, FitsTheChosenRangeWithItsCurve) {
    const TFID_2D set = inversionArray();
    app::RelaxationFitTexts texts = textsFor("27:23");
    texts.height = true;
    const app::RelaxationFitOutcome outcome = app::fitChosenRange(set, texts);
    ASSERT_FALSE(outcome.refusal) << *outcome.refusal;
    ASSERT_TRUE(outcome.fitted);
    ASSERT_EQ(outcome.lines.size(), 4u);
    EXPECT_EQ(outcome.lines[0], "27.000 to 23.000 ppm");
    EXPECT_EQ(outcome.lines[1].substr(0, 9), "T1 = 0.4 ");
    EXPECT_EQ(outcome.lines[2].substr(0, 10), "M0 = 1000 ");
    // The points and the curve relative to M0: -1 + 2 (1 - e^(-t/T1)) at every delay.
    const plot::FitPlotSeries& s = outcome.series;
    EXPECT_EQ(s.label, "27.000 to 23.000 ppm: T1 0.4 s");
    ASSERT_EQ(s.values.size(), delays.size());
    for (std::size_t k = 0; k < delays.size(); ++k)
        EXPECT_NEAR(s.values[k], 1 - 2 * std::exp(-delays[k] / 0.4), 1e-6);
    ASSERT_FALSE(s.curveDelays.empty());
    EXPECT_DOUBLE_EQ(s.curveDelays.front(), 0.02);
    EXPECT_DOUBLE_EQ(s.curveDelays.back(), 3);
    for (std::size_t k = 0; k < s.curveDelays.size(); k += 37)
        EXPECT_NEAR(s.curveValues[k], 1 - 2 * std::exp(-s.curveDelays[k] / 0.4), 1e-6);

    // inversion3 adds its A; typed delays replace the set's.
    texts.model = "inversion3";
    texts.delays = "20m, 100m, 400m, 1s, 3";
    const app::RelaxationFitOutcome three = app::fitChosenRange(set, texts);
    ASSERT_TRUE(three.fitted);
    ASSERT_EQ(three.lines.size(), 5u);
    EXPECT_EQ(three.lines[3].substr(0, 6), "A = 2 ");
}

TEST(RelaxationFitPanel, RefusalsSayWhatIsWrong) {
    const TFID_2D set = inversionArray();
    TFID_2D noDelays = inversionArray();
    noDelays.arrayedDelaysSeconds.clear();
    const TFID_2D fids = inversionArray(TDomain::dmTime);
    const TFID_2D empty(100, 256);
    struct Case {
        const char* what;
        const TFID_2D& set;
        app::RelaxationFitTexts texts;
        std::string refusal;
    };
    app::RelaxationFitTexts badModel = textsFor("27:23");
    badModel.model = "t1";
    app::RelaxationFitTexts badDelay = textsFor("27:23");
    badDelay.delays = "1,2,x,4,5";
    app::RelaxationFitTexts fewDelays = textsFor("27:23");
    fewDelays.delays = "1,2,3";
    const std::vector<Case> cases = {
        {"no data", empty, textsFor("27:23"), "No data to fit."},
        {"model", set, badModel, "No such model: \"t1\"."},
        {"range", set, textsFor("27"),
         "The range is not FROM:TO in ppm ('.' the decimal point): \"27\"."},
        {"time signals", fids, textsFor("27:23"), "Record 1 is not a spectrum: apply FFT first."},
        {"past an end", set, textsFor("60:23"),
         "The range reaches past the ends of the spectrum, 50 to -49.6094 ppm."},
        {"outside", set, textsFor("80:60"),
         "The range lies outside the spectrum, 50 to -49.6094 ppm."},
        {"no delays", noDelays, textsFor("27:23"),
         "The data carry no delays: type one for each record."},
        {"a bad delay", set, badDelay,
         "\"x\" is not a delay (seconds, or a unit letter s, m, u or n)."},
        {"delays for other records", set, fewDelays, "3 delays for 5 records."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const app::RelaxationFitOutcome outcome = app::fitChosenRange(c.set, c.texts);
        ASSERT_TRUE(outcome.refusal);
        EXPECT_EQ(*outcome.refusal, c.refusal);
        EXPECT_FALSE(outcome.fitted);
        EXPECT_TRUE(outcome.lines.empty());
    }
}

// An empty range has nothing to fit: the fit fails, the points are still drawn.
TEST(RelaxationFitPanel, AFailedFitShowsWhyAndItsPoints) {
    const app::RelaxationFitOutcome outcome =
        app::fitChosenRange(inversionArray(), textsFor("-24:-26"));
    ASSERT_FALSE(outcome.refusal);
    EXPECT_FALSE(outcome.fitted);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{
                                 "-24.000 to -26.000 ppm",
                                 "The fit failed: the intensities are all 0 or not finite."}));
    EXPECT_EQ(outcome.series.values.size(), delays.size());
    EXPECT_TRUE(outcome.series.curveDelays.empty());
}

} // namespace
} // namespace znmr::test
