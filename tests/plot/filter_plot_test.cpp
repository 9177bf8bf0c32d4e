// The plots of the receiver's filter, compared call by call with the geometry worked out by
// hand. The response plot is 250 x 300 pixels: frame 25 20 225 280, h = 150, 1.5 pixels per dB,
// 0 dB at y = 113. The impulse plot is 250 x 200: zero line at 150, the centre tap at 50.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "link/digital_filter.h"
#include "plot/filter_plot.h"
#include "plot/recording_canvas.h"

namespace znmr::test {
namespace {

using link::responsePlotPoints;
using link::ResponsePoint;
using link::TDigitalFilter;
using plot::RecordingCanvas;
using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;

TDigitalFilter filterWith(std::uint16_t taps, float cutoff) {
    TDigitalFilter f(taps);
    EXPECT_TRUE(f.setCutOff(cutoff));
    return f;
}

Calls response(const TDigitalFilter& f, int width = 250, int height = 300) {
    RecordingCanvas canvas(width, height);
    plot::drawFrequencyResponse(f, canvas);
    return canvas.calls();
}

Calls impulse(const TDigitalFilter& f, int width = 250, int height = 200) {
    RecordingCanvas canvas(width, height);
    plot::drawImpulseResponse(f, canvas);
    return canvas.calls();
}

std::string move(int x, int y) {
    return "moveTo " + std::to_string(x) + " " + std::to_string(y);
}
std::string line(int x, int y) {
    return "lineTo " + std::to_string(x) + " " + std::to_string(y);
}

// Every text with the font colour it is written in: "00FF00 textOut 22 282 \"0\"".
Calls coloredTexts(const Calls& calls) {
    Calls out;
    std::string color = "?";
    for (const auto& c : calls) {
        if (c.rfind("fontColor ", 0) == 0)
            color = c.substr(10);
        else if (c.rfind("textOut ", 0) == 0)
            out.push_back(color + " " + c);
    }
    return out;
}

// The polyline drawn with the pen colour `color`: its move and its lines, up to the next colour.
Calls polyline(const Calls& calls, const std::string& color) {
    auto it = std::find(calls.begin(), calls.end(), "penColor " + color);
    Calls out;
    if (it == calls.end())
        return out;
    for (++it; it != calls.end() && it->rfind("penColor", 0) != 0; ++it)
        out.push_back(*it);
    return out;
}

const Calls background250x300 = {"penMode copy", "penWidth 1", "brushColor 000000",
                                 "fillRect 0 0 250 300"};

// The frame and the 9 columns at tenths of the width (25, 50, ... 225 of 250).
Calls frameAndColumns(int bottom) {
    Calls out = {"penColor 555555", "rectangle 25 20 225 " + std::to_string(bottom)};
    for (int x = 25; x <= 225; x += 25) {
        out.push_back(move(x, 20));
        out.push_back(line(x, bottom));
    }
    return out;
}

// ------------------------------------------------------------------------------ response plot

TEST(FrequencyResponsePlot, FrameColumnsAndDecibelGrid) {
    Calls expected = background250x300;
    for (const auto& c : frameAndColumns(280))
        expected.push_back(c);
    // +40 ... -100 dB every 10 dB: 113 - 1.5 dB.
    for (const int y : {53, 68, 83, 98, 113, 128, 143, 158, 173, 188, 203, 218, 233, 248, 263}) {
        expected.push_back(move(25, y));
        expected.push_back(line(225, y));
    }
    const Calls calls = response(TDigitalFilter(0));
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_THAT(Calls(calls.begin(), calls.begin() + static_cast<long>(expected.size())),
                ElementsAreArray(expected));
}

TEST(FrequencyResponsePlot, LabelsAndLegend) {
    // Text cells are 6 pixels a character and 13 high; the level labels are centred on their
    // line and end 2 pixels short of the frame, "-100" held at the surface's edge.
    EXPECT_THAT(coloredTexts(response(TDigitalFilter(0))), ElementsAreArray(Calls{
                                                               R"(00FF00 textOut 22 282 "0")",
                                                               R"(00FF00 textOut 116 282 "1 M")",
                                                               R"(00FF00 textOut 216 282 "2 M")",
                                                               R"(00FF00 textOut 2 2 "dB")",
                                                               R"(00FF00 textOut 5 47 "+40")",
                                                               R"(00FF00 textOut 5 77 "+20")",
                                                               R"(00FF00 textOut 17 107 "0")",
                                                               R"(00FF00 textOut 5 137 "-20")",
                                                               R"(00FF00 textOut 5 167 "-40")",
                                                               R"(00FF00 textOut 5 197 "-60")",
                                                               R"(00FF00 textOut 5 227 "-80")",
                                                               R"(00FF00 textOut 0 257 "-100")",
                                                               R"(EE5555 textOut 129 2 "Designed")",
                                                               R"(00FFFF textOut 189 2 "Actual")",
                                                           }));
}

TEST(FrequencyResponsePlot, NoCurvesWithoutTaps) {
    for (const auto& calls : {response(TDigitalFilter(0)), response(filterWith(135, 0.125f), 50)}) {
        EXPECT_TRUE(polyline(calls, "EE5555").empty());
        EXPECT_TRUE(polyline(calls, "00FFFF").empty());
    }
}

TEST(FrequencyResponsePlot, CurvesOnePointPerPixelAtTheirLevels) {
    // Cutoff 0.5 keeps only the centre tap (1 quantised exactly): 0 dB all across. Cutoff 0.125
    // has a stop band from about 0.6 MHz, some of it below -100 dB.
    const TDigitalFilter flat = filterWith(135, 0.5f);
    const TDigitalFilter lowPass = filterWith(135, 0.125f);
    const auto pointsOf = [](const TDigitalFilter& f) { return responsePlotPoints(f, 250); };
    struct Case {
        const TDigitalFilter* filter;
        std::string color;
        float ResponsePoint::*level;
    };
    for (const Case& c : {Case{&flat, "EE5555", &ResponsePoint::designed},
                          Case{&flat, "00FFFF", &ResponsePoint::truncated},
                          Case{&lowPass, "EE5555", &ResponsePoint::designed},
                          Case{&lowPass, "00FFFF", &ResponsePoint::truncated}}) {
        const auto points = pointsOf(*c.filter);
        ASSERT_EQ(points.size(), 201u); // width - 49
        Calls expected;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double y =
                std::clamp(113 - 1.5 * static_cast<double>(points[i].*c.level), 20.0, 280.0);
            const int x = 25 + static_cast<int>(i);
            const int row = static_cast<int>(std::lrint(y));
            expected.push_back(i == 0 ? move(x, row) : line(x, row));
        }
        const Calls curve = polyline(response(*c.filter), c.color);
        EXPECT_THAT(curve, ElementsAreArray(expected)) << c.color << " " << c.filter->CutOff();
        if (c.filter == &flat) {
            EXPECT_THAT(curve, ::testing::Each(::testing::EndsWith(" 113"))) << c.color;
        }
    }
    // The nulls of the stop band lie below -111 dB, under the frame: held on its lower edge.
    for (const std::string color : {"EE5555", "00FFFF"})
        EXPECT_THAT(polyline(response(lowPass), color),
                    ::testing::Contains(::testing::EndsWith(" 280")))
            << color;
}

// ------------------------------------------------------------------------------ impulse plot

TEST(ImpulseResponsePlot, CentreTapReachesHalfTheHeight) {
    Calls expected = {"penMode copy", "penWidth 1", "brushColor 000000", "fillRect 0 0 250 200"};
    for (const auto& c : frameAndColumns(180))
        expected.push_back(c);
    // The zero line, the centre tap's level and half of it.
    for (const int y : {150, 50, 100}) {
        expected.push_back(move(25, y));
        expected.push_back(line(225, y));
    }
    const Calls calls = impulse(filterWith(135, 0.125f));
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_THAT(Calls(calls.begin(), calls.begin() + static_cast<long>(expected.size())),
                ElementsAreArray(expected));

    EXPECT_THAT(coloredTexts(calls), ElementsAreArray(Calls{
                                         R"(00FF00 textOut 22 182 "1")",
                                         R"(00FF00 textOut 119 182 "68")",
                                         R"(00FF00 textOut 216 182 "135")",
                                         R"(00FF00 textOut 27 136 "0")",
                                         R"(00FF00 textOut 27 36 "0.25049")",
                                         R"(00FF00 textOut 27 86 "0.12524")",
                                     }));

    const Calls curve = polyline(calls, "00FFFF");
    ASSERT_EQ(curve.size(), 135u);
    EXPECT_EQ(curve.front(), move(25, 150));
    EXPECT_EQ(curve[67], line(125, 50));
    EXPECT_EQ(curve.back(), line(225, 150));
    // Tap 62 is -23/511 of full scale against the centre's 128/511: 150 + 100 * 23 / 128.
    EXPECT_EQ(curve[62], line(25 + static_cast<int>(std::lrint(200.0 * 62 / 134)), 168));
}

TEST(ImpulseResponsePlot, OnlyTheBackgroundWithoutTaps) {
    EXPECT_THAT(impulse(TDigitalFilter(0)),
                ElementsAreArray(Calls{"penMode copy", "penWidth 1", "brushColor 000000",
                                       "fillRect 0 0 250 200"}));
}

} // namespace
} // namespace znmr::test
