// The relaxation-fit plot through the recording canvas, against the geometry worked out by hand:
// 400 x 300 pixels, frame 80 20 380 255; values -1 to 1 padded by a tenth of the span to -1.1
// and 1.1 (y = 255 - (v + 1.1) / 2.2 * 235); delays 0.01 to 1 s on a logarithmic axis
// (x = 80 + 150 log10(t / 0.01)).
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot/fit_plot.h"
#include "plot/recording_canvas.h"

namespace znmr::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

std::vector<std::string> drawn(const std::vector<plot::FitPlotSeries>& series) {
    plot::RecordingCanvas canvas(400, 300);
    plot::drawRelaxationFits(series, "intensity / M0", canvas);
    return canvas.calls();
}

TEST(FitPlot, PointsCurveAndTicksWhereTheyBelong) {
    plot::FitPlotSeries s;
    s.label = "a line";
    s.delays = {0.01, 0.1, 1};
    s.values = {-1, 0, 1};
    s.curveDelays = {0.01, 1};
    s.curveValues = {-1, 1};
    const std::vector<std::string> calls = drawn({s});
    // The points: y -1 at 244.3, 0 at 137.5 (to even), 1 at 30.7; radius 3.
    for (const char* point :
         {"ellipse 77 241 84 248", "ellipse 227 135 234 142", "ellipse 377 28 384 35"})
        EXPECT_THAT(calls, Contains(point));
    const auto curve = std::find(calls.begin(), calls.end(), "moveTo 80 244");
    ASSERT_NE(curve, calls.end());
    EXPECT_EQ(*(curve + 1), "lineTo 380 31");
    // A tick every decade, centred under it (6 pixels a character); values every 0.5.
    for (const char* tick :
         {"textOut 68 261 \"0.01\"", "textOut 221 261 \"0.1\"", "textOut 377 261 \"1\""})
        EXPECT_THAT(calls, Contains(tick));
    for (const char* value : {"\"-1\"", "\"-0.5\"", "\"0\"", "\"0.5\"", "\"1\""})
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) {
            return c.rfind("textOut", 0) == 0 && c.size() > 10 &&
                   c.substr(c.rfind(' ') + 1) == value;
        })) << value;
    EXPECT_THAT(calls, Contains(::testing::HasSubstr("\"delay / s (logarithmic)\"")));
    EXPECT_THAT(calls, Contains("textOut 88 24 \"a line\""));
}

TEST(FitPlot, AFailedFitDrawsItsPointsAlone) {
    plot::FitPlotSeries s;
    s.delays = {1, 2, 3};
    s.values = {0.2, 0.5, 1};
    const std::vector<std::string> calls = drawn({s});
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("ellipse", 0) == 0; }),
              3);
    // Nothing is drawn in the series' colour but its points.
    const auto own = std::find(calls.begin(), calls.end(), "penColor FF5555");
    ASSERT_NE(own, calls.end());
    EXPECT_TRUE(std::none_of(own, calls.end(),
                             [](const std::string& c) { return c.rfind("lineTo", 0) == 0; }));
    EXPECT_THAT(calls, Contains(::testing::HasSubstr("\"delay / s\"")));
}

TEST(FitPlot, CurveDelaysFollowTheAxis) {
    EXPECT_THAT(plot::fitPlotDelays({0.01, 1}, 3), ElementsAre(0.01, 0.1, 1));
    EXPECT_THAT(plot::fitPlotDelays({3, 1, 2}, 3), ElementsAre(1, 2, 3));
    EXPECT_TRUE(plot::fitPlotDelays({}, 3).empty());
}

} // namespace
} // namespace znmr::test
