// The Array tab's preview: the values of each arrayed variable in its own unit, and the length
// of the run, checked against the program's one-point length and the delay the array steps,
// which every scan waits once.
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/array_preview.h"
#include "sequence/sequence_timing.h"

namespace {

using namespace znmr;
using app::arrayPreview;
using app::formatRunTime;

std::unique_ptr<TnmrPPG> inversionRecovery() {
    const std::string file = std::string(ZNMR_SOURCE_DIR) + "/examples/inversion-recovery.ppg";
    auto ppg = std::make_unique<TnmrPPG>(3, file);
    EXPECT_EQ(ppg->loadFromFile(file), 0);
    ppg->compile();
    EXPECT_TRUE(ppg->compiled);
    return ppg;
}

// Arrays a variable as the Array tab does: its values in microseconds for times.
void arrayVariable(TnmrPPG& ppg, const std::string& name, std::vector<double> values) {
    const int index = ppg.Variables.index(name);
    ASSERT_GE(index, 0) << name;
    TVariable& v = ppg.Variables[index];
    v.setarrayLength(static_cast<int>(values.size()));
    v.setArrayQ(true);
    v.kindOfArray = TKindOfArray::Linear;
    v.ArrayedValues = std::move(values);
    ppg.Variables.arrayedVariableIndex.push_back(index);
}

std::vector<double> series(double first, double step, int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k)
        v.push_back(first + k * step);
    return v;
}

TEST(ArrayPreview, ValuesInTheVariablesUnitAndTheRunsLength) {
    auto ppg = inversionRecovery();
    // The length of one point at the declared VD of 100 ms, NA = 2 scans.
    const double onePointUs =
        static_cast<double>(sequence::sequenceTiming(ppg->compiledPPG[0]).totalCounts) / ppg->CLK;
    ASSERT_GT(onePointUs, 2 * 5e6) << "two scans, each with its 5 s relaxation delay";
    arrayVariable(*ppg, "VD", series(10e3, 30e3, 11)); // 10 ms + (n-1) 30 ms
    const app::ArrayPreview p = arrayPreview(*ppg, 11);
    EXPECT_EQ(p.valueLines,
              std::vector<std::string>{"VD: 10m, 40m, 70m, \u2026, 310m (11 values)"});
    ASSERT_TRUE(p.totalSeconds);
    // Each point differs from the declared one by NA times its change of VD; each of the ten
    // steps pauses 0.2 s for VD and 0.2 s after.
    double expectedUs = 0;
    for (int n = 0; n < 11; ++n)
        expectedUs += onePointUs + 2 * ((10e3 + n * 30e3) - 100e3);
    const double expected = expectedUs * 1e-6 + 10 * 0.4;
    EXPECT_NEAR(*p.totalSeconds, expected, 1e-6);
    EXPECT_EQ(p.totalLine, "Total time of the run: 11 points, " + formatRunTime(expected));
    EXPECT_EQ(ppg->Variables[ppg->Variables.index("VD")].Value, 100e3)
        << "the program itself is left as it was";
}

TEST(ArrayPreview, ShortSeriesAreShownWholeAndOtherKindsWithoutUnit) {
    auto ppg = inversionRecovery();
    arrayVariable(*ppg, "VD", series(1e6, 1e6, 2));
    arrayVariable(*ppg, "A90", {80, 40});
    const app::ArrayPreview p = arrayPreview(*ppg, 2);
    EXPECT_EQ(p.valueLines,
              (std::vector<std::string>{"VD: 1000m, 2000m (2 values)", "A90: 80, 40 (2 values)"}));
    ASSERT_TRUE(p.totalSeconds);
    EXPECT_EQ(p.totalLine.rfind("Total time of the run: 2 points, ", 0), 0u) << p.totalLine;
}

TEST(ArrayPreview, NothingToTellOrARefusedPoint) {
    auto ppg = inversionRecovery();
    EXPECT_TRUE(arrayPreview(*ppg, 3).valueLines.empty()) << "no array";
    EXPECT_FALSE(arrayPreview(*ppg, 3).totalSeconds);
    arrayVariable(*ppg, "A90", {80, 400});
    const app::ArrayPreview p = arrayPreview(*ppg, 2);
    EXPECT_FALSE(p.totalSeconds);
    EXPECT_EQ(p.totalLine, "Total time of the run: unknown, point 2 is refused (A90 = 400)");
}

// The tab renders often; the trial of every point is repeated only when its outcome can differ.
TEST(ArrayPreviewCache, WorksItOutAgainOnlyWhenTheArrayOrTheListingChanged) {
    auto ppg = inversionRecovery();
    app::ArrayPreviewCache cache;
    EXPECT_TRUE(cache.preview(nullptr, {}, 1).valueLines.empty());
    arrayVariable(*ppg, "VD", series(10e3, 30e3, 3));
    const std::vector<std::string> list = {"VD: 10m + (n−1)·30m, n = 1..3"};
    const double first = *cache.preview(ppg.get(), list, 3).totalSeconds;
    // A change the cache is not told of (the values alone) is not seen...
    ppg->Variables[ppg->Variables.index("VD")].ArrayedValues = series(1e6, 0, 3);
    EXPECT_EQ(*cache.preview(ppg.get(), list, 3).totalSeconds, first);
    // ...but a new line in the list, or a live update of NA, is.
    const double longer = *cache.preview(ppg.get(), {"VD: 1s"}, 3).totalSeconds;
    EXPECT_GT(longer, first + 2.5);
    ASSERT_TRUE(ppg->updateVariable("NA", 4));
    EXPECT_GT(*cache.preview(ppg.get(), {"VD: 1s"}, 3).totalSeconds, 2 * longer - 3);
}

TEST(FormatRunTime, SecondsMinutesHours) {
    struct Case {
        double seconds;
        const char* expected;
    };
    for (const Case& c :
         {Case{0.25, "0.25 s"}, Case{42.04, "42 s"}, Case{59.6, "1 min 00 s"},
          Case{200, "3 min 20 s"}, Case{7500, "2 h 05 min"}, Case{3599.6, "1 h 00 min"}}) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatRunTime(c.seconds), c.expected);
    }
}

} // namespace
