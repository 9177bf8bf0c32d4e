// The Digital Filter tab's handlers: the automatic cutoff through the trackbar, manual mode,
// an experiment file's cutoff, and On and Off.
#include <gtest/gtest.h>

#include "acquisition/digital_filter_panel.h"
#include "link/digital_filter.h"
#include "link/receiver_settings.h"

namespace znmr::test {
namespace {

using acquisition::DigitalFilterPanel;
using link::automaticCutoff;
using link::filterScaleCorrection;
using link::TDigitalFilter;

TEST(DigitalFilterPanel, StartsOnAutomaticWithTheTrackbarAtTheTop) {
    const DigitalFilterPanel p;
    EXPECT_TRUE(p.on());
    EXPECT_FALSE(p.manual());
    EXPECT_FALSE(p.trackbarEnabled());
    EXPECT_EQ(p.trackbarPosition(), 500);
    EXPECT_EQ(p.filter().Taps(), 135);
    EXPECT_EQ(p.filter().CutOff(), 0.5f);
    EXPECT_EQ(p.filter().BitLength(), 10);
}

TEST(DigitalFilterPanel, AutomaticCutoffGoesThroughTheTrackbar) {
    DigitalFilterPanel p;
    EXPECT_FALSE(p.setAutomaticCutoff()); // no compiled program yet
    EXPECT_EQ(p.filter().CutOff(), 0.5f);
    p.setCompiledDw(10.0f);
    ASSERT_TRUE(p.setAutomaticCutoff());
    // 0.01375 moves the trackbar from 500 to 13, whose handler makes it 0.013.
    EXPECT_EQ(p.trackbarPosition(), 13);
    EXPECT_EQ(p.cutoff(), 0.013);
    EXPECT_EQ(p.filter().CutOff(), 0.013f);
    EXPECT_EQ(p.label(), "52.0 kHz");
    TDigitalFilter expected;
    ASSERT_TRUE(expected.setCutOff(0.013f));
    EXPECT_EQ(p.coefficientText(), expected.HexCoeffArray());

    // A DW whose cutoff leaves the trackbar where it is keeps the unrounded cutoff: no change,
    // no change handler.
    p.setCompiledDw(10.1f);
    ASSERT_TRUE(p.setAutomaticCutoff());
    EXPECT_EQ(p.trackbarPosition(), 13);
    EXPECT_EQ(p.cutoff(), *automaticCutoff(10.1f));
    EXPECT_EQ(p.filter().CutOff(), static_cast<float>(*automaticCutoff(10.1f)));
    EXPECT_EQ(p.label(), "54.5 kHz");

    // Clamped to the top; the trackbar moves to 500 and 0.5 stays.
    p.setCompiledDw(0.2f);
    ASSERT_TRUE(p.setAutomaticCutoff());
    EXPECT_EQ(p.trackbarPosition(), 500);
    EXPECT_EQ(p.filter().CutOff(), 0.5f);
    EXPECT_EQ(p.label(), "2000.0 kHz");

    // Below the trackbar's range: it stops at 5, which makes the cutoff 0.005.
    p.setCompiledDw(1000.0f);
    ASSERT_TRUE(p.setAutomaticCutoff());
    EXPECT_EQ(p.trackbarPosition(), 5);
    EXPECT_EQ(p.filter().CutOff(), 0.005f);
    EXPECT_EQ(p.label(), "20.0 kHz");

    p.setCompiledDw(0.0f);
    EXPECT_FALSE(p.setAutomaticCutoff());
    EXPECT_EQ(p.filter().CutOff(), 0.005f);
}

TEST(DigitalFilterPanel, StartAtTheTopPositionKeepsAnUnchangedTrackbar) {
    // The automatic rule gives exactly 0.5 at the trackbar's start: no change handler runs.
    DigitalFilterPanel p;
    p.setCompiledDw(0.2f);
    ASSERT_TRUE(p.setAutomaticCutoff());
    EXPECT_EQ(p.trackbarPosition(), 500);
    EXPECT_EQ(p.label(), "2000.0 kHz");
    EXPECT_EQ(p.coefficientText(), TDigitalFilter().HexCoeffArray());
}

TEST(DigitalFilterPanel, ManualModeLeavesTheCutoffToTheTrackbar) {
    DigitalFilterPanel p;
    p.setCompiledDw(10.0f);
    p.chooseManual();
    EXPECT_TRUE(p.manual());
    EXPECT_TRUE(p.trackbarEnabled());
    EXPECT_FALSE(p.setAutomaticCutoff());
    EXPECT_EQ(p.filter().CutOff(), 0.5f);

    p.moveTrackbar(250);
    EXPECT_EQ(p.filter().CutOff(), 0.25f);
    EXPECT_EQ(p.label(), "1000.0 kHz");
    p.moveTrackbar(1); // kept within 5 .. 500
    EXPECT_EQ(p.trackbarPosition(), 5);
    EXPECT_EQ(p.filter().CutOff(), 0.005f);
    p.moveTrackbar(9999);
    EXPECT_EQ(p.trackbarPosition(), 500);
    EXPECT_EQ(p.filter().CutOff(), 0.5f);

    // An experiment file's cutoff goes through showFilter and so through the trackbar.
    EXPECT_TRUE(p.setCutOff(0.1234f));
    EXPECT_EQ(p.trackbarPosition(), 123);
    EXPECT_EQ(p.filter().CutOff(), 0.123f);
    EXPECT_EQ(p.label(), "492.0 kHz");
    EXPECT_FALSE(p.setCutOff(0.7f));
    EXPECT_FALSE(p.setCutOff(0.0f));
    EXPECT_EQ(p.filter().CutOff(), 0.123f);
    EXPECT_EQ(p.trackbarPosition(), 123);

    p.chooseAutomatic();
    EXPECT_FALSE(p.manual());
    EXPECT_FALSE(p.trackbarEnabled());
    EXPECT_EQ(p.trackbarPosition(), 13);
    EXPECT_EQ(p.filter().CutOff(), 0.013f);
}

TEST(DigitalFilterPanel, OnAndOffSwitchTheTapsAndTheScale) {
    DigitalFilterPanel p;
    p.setCompiledDw(10.0f);
    p.chooseOff();
    EXPECT_FALSE(p.on());
    EXPECT_EQ(p.filter().Taps(), 0);
    EXPECT_EQ(filterScaleCorrection(p.filter()), 1.0f);
    EXPECT_EQ(p.filter().CutOff(), 0.5f); // off does not touch the cutoff

    p.chooseOn();
    EXPECT_EQ(p.filter().Taps(), 135);
    EXPECT_EQ(filterScaleCorrection(p.filter()), 0.003125f);
    EXPECT_EQ(p.filter().CutOff(), 0.013f); // automatic: the cutoff follows DW

    p.chooseManual();
    p.chooseOff();
    p.chooseOn();
    EXPECT_EQ(p.filter().CutOff(), 0.013f);
}

} // namespace
} // namespace znmr::test
