// The modern axes: round ticks with labels centred on them and kept on the surface, spectra on a
// baseline in the lower fifth, autoscale over the shown range and a readout that is never cut.
// The recording canvas gives every character 6 pixels and every line 13, so the place of each
// label follows from its text. Surface 240 x 190, margins 20, 20, 45, 45: plot 200 x 100.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/number_format.h"
#include "data/fid.h"
#include "data/spectral_axis.h"
#include "plot/axis_ticks.h"
#include "plot/fid_plot.h"
#include "plot/plot_style_ini.h"
#include "plot/recording_canvas.h"

namespace znmr::test {
namespace {

using plot::RecordingCanvas;
using Calls = std::vector<std::string>;

TEST(RoundTicks, StepsOfOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        const char* name;
        double a, b;
        int count;
        double step;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"a 10.23 ms record", 0, 10.23, 6, 2, {0, 2, 4, 6, 8, 10}},
        {"ppm decreasing to the right", 15.48, -2.39, 8, 5, {0, 5, 10, 15}},
        {"both ends on ticks", 0, 5, 6, 1, {0, 1, 2, 3, 4, 5}},
        {"one tick too many for 1: 2", 0, 5, 5, 2, {0, 2, 4}},
        {"small values", 0.001, 0.0012, 5, 5e-5, {0.001, 0.00105, 0.0011, 0.00115, 0.0012}},
        {"negative range", -48, -12, 4, 10, {-40, -30, -20}},
        {"an empty range", 3, 3, 5, 0, {}},
        {"not a number", 0, NAN, 5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const plot::AxisTicks t = plot::roundTicks(c.a, c.b, c.count);
        EXPECT_DOUBLE_EQ(t.step, c.step);
        ASSERT_EQ(t.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(t.values[i], c.values[i], 1e-12) << i;
    }
}

TEST(RoundTicks, LabelsHaveTheDecimalsOfTheStep) {
    const struct {
        double value, step;
        const char* text;
    } cases[] = {
        {0, 2, "0"},         {-1e-17, 0.5, "0.0"},       {2.5, 0.5, "2.5"}, {-0.02, 0.01, "-0.02"},
        {1500, 500, "1500"}, {0.00105, 5e-5, "0.00105"}, {4, 0.2, "4.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(plot::tickLabel(c.value, c.step), c.text) << c.value;
}

TFID_2D modernSet(float dw, const std::vector<double>& real, TDomain domain) {
    const auto al = static_cast<std::uint32_t>(real.size());
    TFID_2D set(dw, al);
    set.add();
    set.FID[0].setDW(dw);
    set.FID[0].real.sig = real;
    set.FID[0].updateAbs();
    set.FID[0].domain = domain;
    set.plotImag = false;
    set.plotAbs = false;
    set.style.axisStyle = plot::AxisStyle::modern;
    return set;
}

Calls drawn(TFID_2D& set, int width = 240, int height = 190) {
    RecordingCanvas canvas(width, height);
    plot::draw(set, canvas, 0);
    return canvas.calls();
}

// The text of each label under the frame (y = 145 + 3) with its left edge.
std::map<std::string, int> axisLabels(const Calls& calls) {
    std::map<std::string, int> out;
    for (const auto& c : calls) {
        int x = 0;
        int y = 0;
        char text[64] = {};
        if (std::sscanf(c.c_str(), "textOut %d %d \"%63[^\"]\"", &x, &y, text) == 3 && y == 148)
            out[text] = x;
    }
    return out;
}

TEST(ModernAxes, LabelsSitCentredOnRoundTicksAndStayOnTheSurface) {
    // 1024 points of 10 us: 0 to 10.23 ms over 200 pixels.
    TFID_2D set = modernSet(10, std::vector<double>(1024, 1.0), TDomain::dmTime);
    const Calls calls = drawn(set);
    const auto labels = axisLabels(calls);
    ASSERT_FALSE(labels.empty());
    for (const auto& [text, left] : labels) {
        SCOPED_TRACE(text);
        const double v = std::stod(text);
        EXPECT_DOUBLE_EQ(v, std::round(v)) << "a round value";
        const int tick = 20 + static_cast<int>(std::lround(v / 10.23 * 200));
        const int width = 6 * static_cast<int>(text.size());
        EXPECT_GE(left, 0);
        EXPECT_LE(left + width, 240);
        if (tick - width / 2 >= 0 && tick - width / 2 + width <= 240) {
            EXPECT_EQ(left, tick - width / 2) << "centred on its tick";
        }
        // The tick itself, rising from the frame's lower edge.
        EXPECT_THAT(calls, ::testing::Contains("moveTo " + std::to_string(tick) + " 145"));
    }
    EXPECT_TRUE(labels.contains("0"));
    EXPECT_TRUE(labels.contains("10"));
    EXPECT_THAT(calls, ::testing::Contains("textOut 208 162 \"ms\""));
}

TEST(ModernAxes, ASpectrumStandsOnABaselineInTheLowerFifthFilledByItsShownPart) {
    // A zero line with a peak of 4 at point 5 and one of 100 at point 15, outside the range
    // shown: autoscale fills three quarters of the height with the shown peak.
    std::vector<double> line(20, 0.0);
    line[5] = 4;
    line[15] = 100;
    TFID_2D set = modernSet(10, line, TDomain::dmFrequency);
    set.Fxini = 0;
    set.Fxfin = 10;
    const Calls calls = drawn(set);
    // Baseline at 45 + 0.8 * 100 = 125; 75 pixels for 4 units puts the peak at 50; 20 pixels a
    // point.
    EXPECT_THAT(calls, ::testing::Contains("moveTo 20 125"));
    EXPECT_THAT(calls, ::testing::Contains("lineTo 100 125"));
    EXPECT_THAT(calls, ::testing::Contains("lineTo 120 50"));
    EXPECT_THAT(calls, ::testing::Contains("lineTo 140 125"));
    EXPECT_FLOAT_EQ(set.plotScale, 75.0f / 4);
}

TEST(ModernAxes, ReadoutInPpmOnAPpmAxisAndNeverCut) {
    TFID_2D set = modernSet(100, std::vector<double>(64, -12345.678), TDomain::dmFrequency);
    set.setSf1(400);
    set.ppmAxisShown = true;
    ASSERT_TRUE(hasPpmAxis(set));
    set.cursorOn = true;
    set.xPointLeft = 10;
    set.latestClickedXPosition = 3;
    RecordingCanvas canvas(240, 190);
    plot::drawCursor(set, canvas);
    int texts = 0;
    for (const auto& c : canvas.calls()) {
        int x = 0;
        int y = 0;
        char text[128] = {};
        if (std::sscanf(c.c_str(), "textOut %d %d \"%127[^\"]\"", &x, &y, text) != 3)
            continue;
        ++texts;
        SCOPED_TRACE(text);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + 6 * static_cast<int>(std::string(text).size()), 240);
        EXPECT_LE(y + 13, 45) << "above the frame";
    }
    EXPECT_EQ(texts, 7);
    const std::string position = formatGeneral5(pointPpm(set, 10)) + " ppm";
    EXPECT_THAT(canvas.calls(), ::testing::Contains(::testing::HasSubstr('"' + position + '"')));
}

// The intensity scale labels the round levels inside the frame, just above their grid lines:
// 240 x 290 gives a plot 200 high about y0 = 145; 10 pixels a unit shows -10..10, whose round
// levels of step 5 inside the frame are -5, 0 and 5.
TEST(ModernAxes, TheIntensityScaleLabelsTheGridLines) {
    for (const auto axes : {plot::AxisStyle::modern, plot::AxisStyle::modernScaled}) {
        TFID_2D set = modernSet(10, std::vector<double>(16, 0.0), TDomain::dmTime);
        set.style.axisStyle = axes;
        set.autoscale = false;
        set.receiverScale = false;
        set.plotScale = 10;
        const Calls calls = drawn(set, 240, 290);
        const bool scaled = axes == plot::AxisStyle::modernScaled;
        SCOPED_TRACE(scaled ? "scaled" : "modern");
        for (const auto& [line, text] : {std::pair{95, "5"}, {145, "0"}, {195, "-5"}}) {
            EXPECT_THAT(calls, ::testing::Contains("moveTo 21 " + std::to_string(line)));
            const std::string label =
                "textOut 23 " + std::to_string(line - 14) + " \"" + text + "\"";
            EXPECT_EQ(std::count(calls.begin(), calls.end(), label), scaled ? 1 : 0) << label;
        }
    }
}

TEST(ModernAxes, TheStyleIsKeptInTheSettingsFile) {
    const struct {
        const char* written;
        plot::AxisStyle read;
    } cases[] = {{"classic", plot::AxisStyle::classic},
                 {"modern", plot::AxisStyle::modern},
                 {"modern-scaled", plot::AxisStyle::modernScaled},
                 {"fancy", plot::AxisStyle::modern}}; // unknown: the default
    for (const auto& c : cases) {
        IniFile ini;
        ini.writeString("STYLE_PROC", "axisStyle", c.written);
        EXPECT_EQ(plot::readPlotStyle(ini, "STYLE_PROC", plot::defaultProcStyle()).axisStyle,
                  c.read)
            << c.written;
    }
    plot::PlotStyle s = plot::defaultAcqStyle();
    s.axisStyle = plot::AxisStyle::classic;
    IniFile ini;
    plot::writePlotStyle(ini, "STYLE_ACQ", s);
    EXPECT_EQ(ini.find("STYLE_ACQ", "axisStyle"), std::optional<std::string>("classic"));
}

} // namespace
} // namespace znmr::test
