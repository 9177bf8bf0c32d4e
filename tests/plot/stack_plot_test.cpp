// The stacked plot and the contour map through the recording canvas. Surface 240 x 190 with the
// default margins (20, 20, 45, 45): the stack's frame is 200 x 100 with its bottom at 145.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "data/fid.h"
#include "plot/recording_canvas.h"
#include "plot/stack_plot.h"

namespace znmr::test {
namespace {

using plot::RecordingCanvas;
using ::testing::Contains;

// Records of 8 points, all zero but `peak` at point `at` of each.
TFID_2D peaks(const std::vector<std::pair<int, double>>& records) {
    TFID_2D set(10, 8);
    for (const auto& [at, peak] : records) {
        set.add();
        set.FID.back().setDW(10);
        set.FID.back().real.sig[static_cast<std::size_t>(at)] = peak;
        set.FID.back().updateAbs();
    }
    set.Fxini = 0;
    set.Fxfin = 7;
    return set;
}

TEST(StackPlot, EveryRecordAtOneScaleTheFirstAtTheBottom) {
    // The largest excursion, -4, makes a full trace: 40 pixels, so 10 a unit. Below the first
    // baseline 40 pixels, above the last 20; the 40 left are two gaps of 20. Baselines 105, 85,
    // 65; point x at 20 + 200x/7.
    TFID_2D set = peaks({{1, 1.0}, {3, 2.0}, {5, -4.0}});
    RecordingCanvas canvas(240, 190);
    plot::drawStack(set, canvas);
    const auto& calls = canvas.calls();
    EXPECT_THAT(calls, Contains("lineTo 49 95"));   // record 1: 105 - 1 * 10
    EXPECT_THAT(calls, Contains("lineTo 106 65"));  // record 2: 85 - 2 * 10
    EXPECT_THAT(calls, Contains("lineTo 163 105")); // record 3: 65 + 4 * 10
    for (const int y : {105, 85, 65})
        EXPECT_THAT(calls, Contains("moveTo 21 " + std::to_string(y))) << "baseline " << y;
    EXPECT_THAT(calls, Contains("textOut 211 91 \"1\""));
    EXPECT_FLOAT_EQ(set.plotScale, 10);

    const struct {
        int y;
        std::uint32_t record;
    } clicks[] = {{104, 0}, {96, 0}, {94, 1}, {84, 1}, {10, 2}, {180, 0}};
    for (const auto& c : clicks)
        EXPECT_EQ(plot::stackRecordAt(set, 240, 190, c.y), c.record) << c.y;
    TFID_2D empty(10, 8);
    EXPECT_EQ(plot::stackRecordAt(empty, 240, 190, 50), std::nullopt);
}

TEST(StackPlot, ArrayedDelaysLabelTheRecords) {
    TFID_2D set = peaks({{1, 1.0}, {3, 1.0}});
    set.arrayedDelayName = "VD";
    set.arrayedDelaysSeconds = {0.01, 2.5};
    RecordingCanvas canvas(240, 190);
    plot::drawStack(set, canvas);
    const auto texts = canvas.calls();
    EXPECT_THAT(texts, Contains(::testing::HasSubstr("\"VD 0.01 s\"")));
    EXPECT_THAT(texts, Contains(::testing::HasSubstr("\"VD 2.5 s\"")));
}

TEST(ContourMap, LevelsByCountAndFactorBothWays) {
    TFID_2D set = peaks({{1, 1.0}, {2, -0.5}});
    EXPECT_THAT(plot::contourLevels(set, {3, 2.0, true}),
                ::testing::Pointwise(::testing::DoubleNear(1e-12),
                                     std::vector<double>{-0.8, -0.4, -0.2, 0.2, 0.4, 0.8}));
    EXPECT_THAT(plot::contourLevels(set, {2, 4.0, false}),
                ::testing::Pointwise(::testing::DoubleNear(1e-12), std::vector<double>{0.2, 0.8}));
    TFID_2D flat = peaks({{1, 0.0}, {2, 0.0}});
    EXPECT_TRUE(plot::contourLevels(flat, {}).empty()) << "no levels in a set of zeros";
}

// A single peak of 1 in the middle of a 3 x 3 grid: the level 0.8 crosses each edge from the
// centre a fifth of the way out, a diamond around it. The map's frame: x = 20 + 80 r (records),
// y = 145 - 62.5 p (points, upwards), so the centre is at (100, 82.5).
TEST(ContourMap, ALevelAroundAPeakIsTheDiamondOfItsCrossings) {
    TFID_2D set(10, 3);
    for (int r = 0; r < 3; ++r) {
        set.add();
        set.FID.back().setDW(10);
    }
    set.FID[1].real.sig[1] = 1;
    set.Fxini = 0;
    set.Fxfin = 2;
    RecordingCanvas canvas(240, 190);
    plot::drawContour(set, canvas, {1, 2.0, false});
    const auto& calls = canvas.calls();
    const auto start = std::find(calls.begin(), calls.end(), "penColor FF0000");
    ASSERT_NE(start, calls.end());
    std::set<std::pair<int, int>> ends;
    int segments = 0;
    for (auto it = start + 1; it != calls.end(); ++it) {
        int x = 0;
        int y = 0;
        if (std::sscanf(it->c_str(), "moveTo %d %d", &x, &y) == 2)
            ends.insert({x, y});
        else if (std::sscanf(it->c_str(), "lineTo %d %d", &x, &y) == 2) {
            ends.insert({x, y});
            ++segments;
        }
    }
    EXPECT_EQ(segments, 4);
    EXPECT_EQ(ends, (std::set<std::pair<int, int>>{{84, 82}, {116, 82}, {100, 95}, {100, 70}}));

    EXPECT_EQ(plot::contourPointAt(set, 240, 190, 100, 82), (plot::MapPoint{1, 1}));
    EXPECT_EQ(plot::contourPointAt(set, 240, 190, 181, 82), std::nullopt) << "right of the map";
}

} // namespace
} // namespace znmr::test
