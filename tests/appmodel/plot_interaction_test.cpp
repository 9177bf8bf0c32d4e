// The plots' handlers: where a click lands, the "Return values" texts, the range trackbars with
// and without the fixed range, the offsets, the scale choices and the display options.
#include "app/model/plot_interaction.h"
#include "plot_records.h"

#include "app/model/acquired_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comma_locale.h"
#include "plot/fid_plot.h"

namespace {

using namespace znmr;
using namespace znmr::app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using znmr::test::accessTo;

// Records of `al` points with real k + 10r and imaginary 2k at point k of record r.
void fill(TFID_2D& set, std::uint32_t records, std::uint32_t al, float dw = 10) {
    // Record 1 has 12 + 4i at point 2, for example. The record number changes only the real part,
    // so a readout shows which record it came from.
    const auto point = [](std::uint32_t r, std::uint32_t k) {
        return std::complex<double>(k + 10.0 * r, 2.0 * k);
    };
    test::fillRecords(set, records, al, point, dw);
    // FxRange is the distance between the end points and not their number: 8 points give 7. The
    // range tests expect the same rule, fin - ini.
    set.FxRange = static_cast<std::int32_t>(al - 1);
}

// One object stands in for both the listener and the Data Process page's hooks and records what
// the model calls. The counters only grow, so a test sets one to 0 before the step it measures.
class Events : public PlotInteractionListener, public DataProcessHooks {
public:
    void controlsChanged(Plot) override { ++changes; }
    void redrawRequested(Plot plot) override {
        ++(plot == Plot::acquisition ? acqDraws : procDraws);
    }
    void procAutoScaleFocusRequested() override { ++focus; }
    void updateProcPlotOption() override { ++plotOptionUpdates; }
    // The points are kept and not just counted, so a test sees both which pivot was handed over
    // and that no further one followed.
    void applyPivot(std::uint32_t point) override { pivots.push_back(point); }
    void showReturnValuesPage() override { ++returnPageShown; }

    int changes = 0;
    int acqDraws = 0;
    int procDraws = 0;
    int focus = 0;
    int plotOptionUpdates = 0;
    std::vector<std::uint32_t> pivots;
    int returnPageShown = 0;
};

// The fixture joins one model to two sets that have no records until a test calls fill, so each
// test can begin with the behaviour without data. The sets are declared before the model because
// members are built in that order and the model is given access to them.
class PlotInteractionTest : public ::testing::Test {
protected:
    PlotInteractionTest() {
        model.addListener(&events);
        model.setDataProcessHooks(&events);
        // The lambda reads the member at each call, so a test can start the run later by setting
        // started to true.
        model.setAcquisitionStarted([this] { return started; });
    }

    // A plot of 8 points, 10 pixels apart between the margins of 20: point k is at 20 + 10k.
    static constexpr int kWidth = 110;
    static constexpr int kHeight = 200;
    void clickProc(int x) { model.FIDProcPaintBoxMouseDown(MouseButton::left, x, kWidth, kHeight); }

    TFID_2D acquired{10, 0};
    TFID_2D processed{10, 0};
    bool started = false;
    PlotInteraction model{accessTo(acquired), accessTo(processed)};
    Events events;
};

// ---- where a click lands ----

TEST(ClickedPoint, MarginsSelectTheEndsAndInsideRoundsToTheNearestPoint) {
    // The expected pair is the point and the cursor's pixel. Outside the margins both are held to
    // the end: x = 19 gives the first point and pixel 20. Inside, the point is xini + (x - 20) *
    // (xfin - xini) / 380, so x = 120 over 500 to 880 gives 600.
    struct Case {
        const char* label;
        std::uint32_t xini, xfin;
        int x;
        ClickedPoint expected;
    };
    // 420 pixels wide with margins of 20: 380 pixels between them.
    const Case cases[] = {
        {"left of the left margin", 100, 900, 19, {100, 20}},
        {"far left", 100, 900, -5, {100, 20}},
        {"on the left margin", 100, 900, 20, {100, 20}},
        {"right of the right margin", 100, 900, 401, {900, 400}},
        {"on the right margin", 100, 900, 400, {900, 400}},
        {"inside, rounded up", 0, 1023, 21, {3, 21}},          // 2.69
        {"inside, rounded down", 0, 1023, 22, {5, 22}},        // 5.38
        {"a tie goes to the even point", 0, 5, 210, {2, 210}}, // 2.5
        {"the other tie goes up", 0, 1023, 210, {512, 210}},   // 511.5
        {"offset by xini", 500, 880, 120, {600, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // No record is added: the displayed range and the width are enough to find the point.
        TFID_2D set(10, 1024);
        set.Fxini = c.xini;
        set.Fxfin = c.xfin;
        EXPECT_EQ(clickedPoint(set, c.x, 420), c.expected);
    }
}

// The cursor toggles when the click falls where it already stands. Pixel 50 is 30 past the margin
// at 10 pixels a point, hence point 3.
TEST_F(PlotInteractionTest, ClickPlacesTheCursorAndASecondClickThereTakesItAway) {
    fill(processed, 1, 8);
    clickProc(20 + 30);
    EXPECT_EQ(processed.xPointLeft, 3u);
    EXPECT_EQ(processed.cursorX, 50);
    EXPECT_TRUE(processed.cursorOn);
    EXPECT_EQ(processed.oldx, 50);
    EXPECT_EQ(processed.latestClickedXPosition, 3u);
    EXPECT_EQ(events.procDraws, 1);

    clickProc(20 + 30);
    EXPECT_FALSE(processed.cursorOn);
    EXPECT_TRUE(processed.cursorWasOff);

    clickProc(20 + 30); // switched on again at the same place
    EXPECT_TRUE(processed.cursorOn);
    EXPECT_EQ(processed.oldx, 50);
}

// Each condition is broken in turn while the others hold: first no data, then the wrong button,
// then the polar plot. A refused click leaves the cursor, the texts and the page alone.
TEST_F(PlotInteractionTest, ClicksNeedTheLeftButtonDataAndTheNormalPlot) {
    clickProc(50); // no data
    EXPECT_THAT(model.returnValues().lines(), IsEmpty());

    fill(processed, 1, 8);
    model.FIDProcPaintBoxMouseDown(MouseButton::right, 50, kWidth, kHeight);
    EXPECT_FALSE(processed.cursorOn);

    model.ProcPolarPlotCheckBoxClick(true);
    EXPECT_EQ(processed.plotMode, TplotMode::pmPolar);
    clickProc(50);
    EXPECT_FALSE(processed.cursorOn);
    EXPECT_THAT(model.returnValues().lines(), IsEmpty());
    EXPECT_EQ(events.returnPageShown, 0);
}

// Unlike the processing plot, this one needs more than data: the click is refused until the
// started callback returns true.
TEST_F(PlotInteractionTest, AcquisitionClicksPlaceTheCursorOnlyOnceARunHasStarted) {
    fill(acquired, 1, 8);
    model.FIDPaintBoxMouseDown(MouseButton::left, 50, kWidth, kHeight);
    EXPECT_FALSE(acquired.cursorOn);

    started = true;
    model.FIDPaintBoxMouseDown(MouseButton::middle, 50, kWidth, kHeight);
    EXPECT_FALSE(acquired.cursorOn);
    model.FIDPaintBoxMouseDown(MouseButton::left, 50, kWidth, kHeight);
    EXPECT_TRUE(acquired.cursorOn);
    EXPECT_EQ(acquired.xPointLeft, 3u);
    EXPECT_EQ(acquired.latestClickedXPosition, 3u);
    EXPECT_EQ(events.acqDraws, 1);
    EXPECT_THAT(model.returnValues().lines(), IsEmpty()); // no text for the acquisition plot

    // In the normal plot pixel 80 would be point 6, so a cursor still at 3 shows that the polar
    // plot ignored the click.
    model.PolarPlotCheckBoxClick(true);
    model.FIDPaintBoxMouseDown(MouseButton::left, 80, kWidth, kHeight);
    EXPECT_EQ(acquired.xPointLeft, 3u);
}

// ---- the "Return values" texts ----

TEST_F(PlotInteractionTest, TwoClicksGiveTheValuesAndTheStatisticsBetweenThem) {
    fill(processed, 1, 8); // time domain, DW 10 us
    // The statistics take in both end points: real values 0, 1 and 2 give sum 3 and average 1. The
    // deviation divides by the number of points, sqrt(2/3) = 0.8165. With no earlier click the
    // previous point is 0, and 2 points of 10 us make the 0.02 ms.
    clickProc(20 + 20);    // point 2; the previous click is point 0
    EXPECT_THAT(model.returnValues().lines(),
                ElementsAre("Clicked point: 2 (0.02 ms)", "Real: 2", "Imag: 4", "Abs: 4.4721",
                            "Phase: 63.435", "Previous point:0 (Delta = 0.02 ms)", "[Real]",
                            "    Sum: 3", "    Average: 1", "    Standard Deviation: 0.8165",
                            "[Imag]", "    Sum: 6", "    Average: 2",
                            "    Standard Deviation: 1.633", "[Abs]", "    Sum: 6.7082",
                            "    Average: 2.2361", "    Standard Deviation: 1.8257"));
    EXPECT_EQ(events.returnPageShown, 1);

    clickProc(20 + 20); // the same point again: only the values
    EXPECT_THAT(model.returnValues().lines(),
                ElementsAre("Clicked point: 2 (0.02 ms)", "Real: 2", "Imag: 4", "Abs: 4.4721",
                            "Phase: 63.435", "Previous point:2 (Delta = 0 ms)"));
}

// Point 2 lies at 50 - 25 = 25 kHz and point 6 at 50 - 75 = -25 kHz, so the distance from 6 to 2
// is 50 kHz. Swapping the points changes its sign.
TEST_F(PlotInteractionTest, SpectraArePlacedInKilohertzWithThePositiveEndOnTheLeft) {
    fill(processed, 1, 8);
    processed.FID[0].domain = TDomain::dmFrequency;
    processed.latestClickedXPosition = 6;
    // 500/DW - k*1000/(AL*DW) = 50 - 12.5 k; the distance is position(p) - position(q).
    const auto lines = clickReadout(processed, 2, 6);
    // Six lines describe the click and twelve give the statistics. The count is asserted because
    // the next lines index into the vector.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Clicked point: 2 (25 kHz)");
    EXPECT_EQ(lines[5], "Previous point:6 (Delta = 50 kHz)");
    EXPECT_EQ(clickReadout(processed, 6, 2)[5], "Previous point:2 (Delta = -50 kHz)");
}

// The samples must be narrowed to float before they are formatted. Formatting the doubles would
// round these two values the other way in the fourth decimal.
TEST_F(PlotInteractionTest, ValuesAreShownAsSinglePrecisionSamples) {
    fill(processed, 1, 8);
    // 1.00005 is a little above the tie as a double and a little below it as a float; 3.00005
    // the other way round.
    processed.FID[0].real.sig[1] = 1.00005;
    processed.FID[0].imag.sig[1] = 3.00005;
    const auto lines = clickReadout(processed, 1, 1);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Real: 1");
    EXPECT_EQ(lines[2], "Imag: 3.0001");
}

// Record 1 adds 10 to the real part, so point 2 reads 12. Point 8 and record 2 are each one past
// the last, and both give an empty readout instead of reading beyond the data.
TEST_F(PlotInteractionTest, TheReadoutIsOfTheCurrentRecordAndNothingOutsideIt) {
    fill(processed, 2, 8);
    processed.currentFID = 1;
    EXPECT_EQ(clickReadout(processed, 2, 2)[1], "Real: 12");
    EXPECT_THAT(clickReadout(processed, 8, 2), IsEmpty());
    processed.currentFID = 2;
    EXPECT_THAT(clickReadout(processed, 2, 2), IsEmpty());
}

class PlotReadoutInCommaLocale : public test::CommaLocaleTest {};

// Both the click readout and the lines of the array list follow the locale, so a comma is no
// separator between values there: the four numbers of a line are parted by spaces.
TEST_F(PlotReadoutInCommaLocale, NumbersUseTheLocalesSeparator) {
    TFID_2D set(10, 8);
    fill(set, 1, 8);
    EXPECT_EQ(clickReadout(set, 2, 0)[0], "Clicked point: 2 (0,02 ms)");
    EXPECT_EQ(pointValuesLine(set.FID[0], 2), "2 4 4,4721 63,435");
}

// The list takes its point from the last click, here point 2, and gives one line per record with
// real, imaginary, absolute value and phase. Record 1 gives 12 and 4, hence 12.649 and atan(4/12)
// = 18.435 degrees.
TEST_F(PlotInteractionTest, TheArrayButtonListsEveryRecordAtThePreviousClick) {
    model.returnValueArrayButtonClick(); // no data: nothing
    EXPECT_THAT(model.returnValueArray(), IsEmpty());

    fill(processed, 3, 8);
    clickProc(20 + 20);
    model.returnValueArrayButtonClick();
    EXPECT_THAT(model.returnValueArray(),
                ElementsAre("2 4 4.4721 63.435", "12 4 12.649 18.435", "22 4 22.361 10.305"));
}

// ---- the pivot ----

TEST_F(PlotInteractionTest, ThePivotBoxNeedsDataAndHandsTheClickedPointOver) {
    // Without data the tick is taken back, so the box and its label stay off and no click can hand
    // over a pivot.
    model.SetPivotCheckBoxClick(true);
    EXPECT_FALSE(model.setPivotChecked());
    EXPECT_FALSE(model.setPivotLabelVisible());

    fill(processed, 1, 8);
    model.SetPivotCheckBoxClick(true);
    EXPECT_TRUE(model.setPivotChecked());
    EXPECT_TRUE(model.setPivotLabelVisible());
    clickProc(20 + 50);
    EXPECT_THAT(events.pivots, ElementsAre(5u));
    // While the pivot is being set, a click does not switch to the values page, though it still
    // writes the values. Unticking the box brings the page switch back, as the click on point 1
    // below shows.
    EXPECT_EQ(events.returnPageShown, 0);
    EXPECT_EQ(model.returnValues().lines().size(), 18u); // the values are written all the same

    model.SetPivotCheckBoxClick(false);
    EXPECT_FALSE(model.setPivotLabelVisible());
    clickProc(20 + 10);
    EXPECT_THAT(events.pivots, ElementsAre(5u));
    EXPECT_EQ(events.returnPageShown, 1);
}

// ---- range trackbars ----

struct BarCase {
    const char* label;
    bool fixed;
    int ini, fin; // bars and displayed range before
    RangeBar moved;
    int to;
    int expectedIni, expectedFin; // bars and displayed range after
};

// The helpers here put the bars in a known state and then compare the bars with the set, since a
// rule that moved only one of the two would leave the plot and its controls apart.
class RangeBars : public PlotInteractionTest {
protected:
    void start(const BarCase& c) {
        fill(processed, 1, 1024);
        // The fixed range is switched off and the bars opened to 0 and 1023 first, because the
        // cases share one model. With fin left at 200 by an earlier case, for example, ini could
        // not go to 923 but would be held at 199.
        model.setFixPlotRange(Plot::processing, false);
        model.ProcFinTrackBarChange(1023);
        model.ProcIniTrackBarChange(0);
        model.ProcIniTrackBarChange(c.ini);
        model.ProcFinTrackBarChange(c.fin);
        ASSERT_EQ(processed.Fxini, static_cast<std::uint32_t>(c.ini));
        ASSERT_EQ(processed.Fxfin, static_cast<std::uint32_t>(c.fin));
        // The fixed range comes last, so that the width it keeps is the one just set: 100 to 200
        // keeps 100 points of distance.
        model.setFixPlotRange(Plot::processing, c.fixed);
    }
    void expectRange(int ini, int fin) {
        const PlotControls& bars = model.controls(Plot::processing);
        EXPECT_EQ(bars.ini.position, ini);
        EXPECT_EQ(bars.fin.position, fin);
        EXPECT_EQ(processed.Fxini, static_cast<std::uint32_t>(ini));
        EXPECT_EQ(processed.Fxfin, static_cast<std::uint32_t>(fin));
        EXPECT_EQ(processed.FxRange, fin - ini);
    }
};

TEST_F(RangeBars, TheBarsSetTheRangeAndKeepTheirOrder) {
    // Without the fixed range the moved bar stops one point short of the other: ini to 600 with
    // fin at 500 gives 499. With it the width is kept: ini to 250 from 100 to 200 gives 199 and
    // 299. An end of the record wins over the requested position, so ini to 1000 stays at 923,
    // since fin cannot pass 1023.
    const BarCase cases[] = {
        {"ini moves the start", false, 0, 1023, RangeBar::ini, 100, 100, 1023},
        {"fin moves the end", false, 100, 800, RangeBar::fin, 500, 100, 500},
        {"ini stays below fin", false, 0, 500, RangeBar::ini, 600, 499, 500},
        {"fin stays above ini", false, 300, 1023, RangeBar::fin, 200, 300, 301},
        {"fixed: ini carries fin along", true, 100, 200, RangeBar::ini, 150, 150, 250},
        {"fixed: fin carries ini along", true, 100, 200, RangeBar::fin, 300, 200, 300},
        {"fixed: ini pushed back from the end", true, 923, 1023, RangeBar::ini, 1000, 923, 1023},
        {"fixed: ini past fin shifts the range", true, 100, 200, RangeBar::ini, 250, 199, 299},
        {"fixed: fin pushed out to the width", true, 0, 100, RangeBar::fin, 50, 0, 100},
        {"fixed: fin below ini shifts the range", true, 100, 200, RangeBar::fin, 50, 1, 101},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.label);
        start(c);
        if (c.moved == RangeBar::ini)
            model.ProcIniTrackBarChange(c.to);
        else
            model.ProcFinTrackBarChange(c.to);
        expectRange(c.expectedIni, c.expectedFin);
    }
}

// Moving ini to 1000 with a fixed width of 100 is corrected back to 923. The two plots differ in
// how often that draws, and the test holds each to its own count.
TEST_F(RangeBars, ACorrectedProcessingBarDrawsOnceTheAcquisitionBarAlways) {
    start({"", true, 923, 1023, RangeBar::ini, 0, 0, 0});
    // The moves made by start draw as well, so the counter is cleared before the one that is
    // measured.
    events.procDraws = 0;
    model.ProcIniTrackBarChange(1000);
    EXPECT_EQ(events.procDraws, 1); // by the correction only

    fill(acquired, 1, 1024);
    model.finTrackBarChange(1023);
    model.iniTrackBarChange(923);
    model.setFixPlotRange(Plot::acquisition, true);
    events.acqDraws = 0;
    model.iniTrackBarChange(1000);
    EXPECT_EQ(model.controls(Plot::acquisition).ini.position, 923);
    EXPECT_EQ(acquired.Fxini, 923u);
    EXPECT_EQ(acquired.Fxfin, 1023u);
    EXPECT_EQ(events.acqDraws, 2); // the correction and the handler it corrected
}

// Only the bar's own limits apply without data. The rule that keeps ini below fin does not: ini
// ends at 8191 and fin at 0.
TEST_F(PlotInteractionTest, BarsWithoutDataOnlyMove) {
    model.ProcIniTrackBarChange(9000);
    EXPECT_EQ(model.controls(Plot::processing).ini.position, 8191); // kept to the bar's range
    model.ProcFinTrackBarChange(-4);
    EXPECT_EQ(model.controls(Plot::processing).fin.position, 0);
    EXPECT_EQ(events.procDraws, 0);
}

// The bars open at opposite ends of 0 to 8191, and the offset bars stand at 500, the middle of
// their travel, which means no offset.
TEST_F(PlotInteractionTest, TheBarsStartOverTheFullRange) {
    for (Plot plot : {Plot::acquisition, Plot::processing}) {
        const PlotControls& c = model.controls(plot);
        EXPECT_EQ(c.ini, (TrackBarState{0, 8191, 0}));
        EXPECT_EQ(c.fin, (TrackBarState{0, 8191, 8191}));
        EXPECT_FALSE(c.fixPlotRange);
    }
    EXPECT_EQ(model.controls(Plot::acquisition).vOffset, (ScrollBarState{0, 1000, 500, 1}));
    EXPECT_EQ(model.controls(Plot::processing).vOffset, (ScrollBarState{0, 1000, 500, 5}));
}

// Lowering the maximum below the position moves the bar and also runs its change handler, which is
// how Fxfin follows to 1023 and then 600. A maximum of -1, from AL - 2 with one point, is held at
// 0.
TEST_F(PlotInteractionTest, AShorterMaximumPullsTheBarInAndRunsItsRules) {
    fill(processed, 1, 1024);
    model.setTrackBarMaximum(Plot::processing, RangeBar::fin, 1023);
    EXPECT_EQ(model.controls(Plot::processing).fin, (TrackBarState{0, 1023, 1023}));
    EXPECT_EQ(processed.Fxfin, 1023u);
    model.setTrackBarMaximum(Plot::processing, RangeBar::fin, 600);
    EXPECT_EQ(model.controls(Plot::processing).fin.position, 600);
    EXPECT_EQ(processed.Fxfin, 600u);
    model.setTrackBarMaximum(Plot::processing, RangeBar::ini, -1); // a record of one point
    EXPECT_EQ(model.controls(Plot::processing).ini, (TrackBarState{0, 0, 0}));
}

// ---- vertical offset ----

TEST_F(PlotInteractionTest, ScrollPositionsGiveOffsetsOfHalfThePlotEachWay) {
    fill(processed, 1, 8);
    fill(acquired, 1, 8);
    // The offset is position / 1000 - 0.5, so 750 gives 0.25. Positions outside the bar are held
    // to its ends first: 1200 counts as 1000 and -3 as 0.
    const struct {
        int position;
        float offset;
    } cases[] = {{0, -0.5f}, {1000, 0.5f}, {750, 0.25f}, {500, 0}, {1200, 0.5f}, {-3, -0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        model.procVOffsetScrollBarChange(c.position);
        model.vOffsetScrollBarChange(c.position);
        EXPECT_FLOAT_EQ(processed.FvOffset, c.offset);
        EXPECT_FLOAT_EQ(acquired.FvOffset, c.offset);
    }
    // The last case asked for -3, so the stored position is the held one and not the request.
    EXPECT_EQ(model.controls(Plot::processing).vOffset.position, 0);
}

// With data, position 0 would give an offset of -0.5. Without it the set keeps 0 and nothing is
// redrawn.
TEST_F(PlotInteractionTest, OffsetWithoutDataOnlyMovesTheBar) {
    model.procVOffsetScrollBarChange(0);
    EXPECT_EQ(model.controls(Plot::processing).vOffset.position, 0);
    EXPECT_EQ(processed.FvOffset, 0);
    EXPECT_EQ(events.procDraws, 0);
}

// ---- scale ----

TEST_F(PlotInteractionTest, OnlyManualScaleEnablesTheAcquisitionButtons) {
    fill(acquired, 1, 8);
    struct Case {
        void (PlotInteraction::*click)();
        AcqScale scale;
        bool buttons, receiverScale, autoscale;
    };
    // At most one of the two scale flags is set in each row, and under the manual scale neither
    // is. The buttons work only there, where plotScale is the user's to change.
    const Case cases[] = {
        {&PlotInteraction::FIDManualScaleRadioButtonClick, AcqScale::manual, true, false, false},
        {&PlotInteraction::FIDDataScaleRadioButtonClick, AcqScale::data, false, false, true},
        {&PlotInteraction::FIDReceiverScaleRadioButtonClick, AcqScale::receiver, false, true,
         false},
    };
    EXPECT_EQ(model.acqScale(), AcqScale::receiver);
    EXPECT_FALSE(model.controls(Plot::acquisition).scaleButtonsEnabled);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scale));
        (model.*c.click)();
        EXPECT_EQ(model.acqScale(), c.scale);
        EXPECT_EQ(model.controls(Plot::acquisition).scaleButtonsEnabled, c.buttons);
        EXPECT_EQ(acquired.receiverScale, c.receiverScale);
        EXPECT_EQ(acquired.autoscale, c.autoscale);
    }
    // One redraw for each of the three choices.
    EXPECT_EQ(events.acqDraws, 3);
}

// Plus multiplies by 1.2 and minus divides by it, so two steps up to 1.44 and two down come back
// to 1.
TEST_F(PlotInteractionTest, AcquisitionPlusAndMinusStepByOnePointTwo) {
    fill(acquired, 1, 8);
    model.FIDScaleUpButtonClick(); // disabled under "Receiver scale"
    EXPECT_EQ(acquired.plotScale, 1);

    model.FIDManualScaleRadioButtonClick();
    model.FIDScaleUpButtonClick();
    EXPECT_FLOAT_EQ(acquired.plotScale, 1.2f);
    model.FIDScaleUpButtonClick();
    EXPECT_FLOAT_EQ(acquired.plotScale, 1.44f);
    model.FIDScaleDownButtonClick();
    model.FIDScaleDownButtonClick();
    EXPECT_FLOAT_EQ(acquired.plotScale, 1);
}

// The handler itself must ignore the click under the automatic scale, as the test calls it
// directly without going through a disabled button.
TEST_F(PlotInteractionTest, ProcessingPlusDoesNothingUnderAutoScale) {
    fill(processed, 1, 8);
    EXPECT_TRUE(model.procAutoScale());
    EXPECT_FALSE(model.controls(Plot::processing).scaleButtonsEnabled);
    model.ProcFIDScaleUpButtonClick();
    EXPECT_EQ(processed.plotScale, 1);
    EXPECT_EQ(events.focus, 0);

    model.ProcAutoScaleCheckBoxClick(false);
    EXPECT_FALSE(processed.autoscale);
    EXPECT_TRUE(model.controls(Plot::processing).scaleButtonsEnabled);
    // The count starts after the box was unticked, so the 2 expected below are one redraw for each
    // button click. Each of those clicks also asks for the focus once.
    events.procDraws = 0;
    model.ProcFIDScaleUpButtonClick();
    EXPECT_FLOAT_EQ(processed.plotScale, 1.2f);
    model.ProcFIDScaleDownButtonClick();
    EXPECT_FLOAT_EQ(processed.plotScale, 1);
    EXPECT_EQ(events.focus, 2);
    EXPECT_EQ(events.procDraws, 2);

    model.ProcAutoScaleCheckBoxClick(true);
    EXPECT_TRUE(processed.autoscale);
    EXPECT_FALSE(model.controls(Plot::processing).scaleButtonsEnabled);
}

TEST_F(PlotInteractionTest, ProcessingPlusWithoutDataDoesNothing) {
    model.ProcAutoScaleCheckBoxClick(false);
    EXPECT_FALSE(processed.autoscale); // the choice is kept for the data to come
    model.ProcFIDScaleUpButtonClick();
    EXPECT_EQ(processed.plotScale, 1);
    EXPECT_EQ(events.focus, 0);
    EXPECT_EQ(events.procDraws, 0);
}

// ---- display options ----

TEST_F(PlotInteractionTest, AcquisitionDisplayBoxesSetThePlottedParts) {
    fill(acquired, 1, 8);
    // All three parts start out shown, and each box changes only its own flag, so every part can
    // be hidden at once.
    model.ImagCheckBoxClick(false);
    EXPECT_TRUE(acquired.plotReal);
    EXPECT_FALSE(acquired.plotImag);
    EXPECT_TRUE(acquired.plotAbs);
    model.RealCheckBoxClick(false);
    model.AbsCheckBoxClick(false);
    EXPECT_FALSE(acquired.plotReal || acquired.plotImag || acquired.plotAbs);
    model.ImagCheckBoxClick(true);
    EXPECT_TRUE(acquired.plotImag);
    model.PolarPlotCheckBoxClick(true);
    EXPECT_EQ(acquired.plotMode, TplotMode::pmPolar);
    model.PolarPlotCheckBoxClick(false);
    EXPECT_EQ(acquired.plotMode, TplotMode::pmNormal);
    // Four clicks on the part boxes and two on the polar box make six redraws.
    EXPECT_EQ(events.acqDraws, 6);
    const PlotControls& c = model.controls(Plot::acquisition);
    EXPECT_FALSE(c.real);
    EXPECT_TRUE(c.imag);
    EXPECT_FALSE(c.abs);
    EXPECT_FALSE(c.polar);
}

TEST_F(PlotInteractionTest, ProcessingDisplayBoxesAreTheDataProcessPagesToApply) {
    fill(processed, 1, 8);
    // These boxes change the controls and call the hook, but leave the set's own flags alone:
    // plotReal is still true after the box is cleared. The polar box differs, as it sets the mode
    // and redraws at once.
    model.Proc_RealCheckBoxClick(false);
    model.Proc_ImagCheckBoxClick(false);
    model.Proc_AbsCheckBoxClick(true);
    EXPECT_EQ(events.plotOptionUpdates, 3);
    EXPECT_FALSE(model.controls(Plot::processing).real);
    EXPECT_FALSE(model.controls(Plot::processing).imag);
    EXPECT_TRUE(processed.plotReal); // left to the page
    model.ProcPolarPlotCheckBoxClick(true);
    EXPECT_EQ(processed.plotMode, TplotMode::pmPolar);
    EXPECT_EQ(events.procDraws, 1);
}

// Removing the listener stops both kinds of notice, the changed controls and the redraws, although
// the handler still does its work.
TEST_F(PlotInteractionTest, ARemovedListenerHearsNothing) {
    model.removeListener(&events);
    fill(processed, 1, 8);
    model.ProcPolarPlotCheckBoxClick(true);
    EXPECT_EQ(events.changes, 0);
    EXPECT_EQ(events.procDraws, 0);
}

// ---- a new run's set ----

// The set a run starts takes the acquisition plot's controls as they stand: the range bars
// are fitted to its length first (a position beyond the new end moves to it), then the range,
// the scale and the parts come from them.
TEST_F(PlotInteractionTest, ANewRunsSetTakesTheAcquisitionControls) {
    fill(acquired, 1, 100);
    // The limits follow the length: AL - 2 for ini and AL - 1 for fin, which leaves room for ini
    // to stay one point below fin.
    model.setTrackBarMaximum(Plot::acquisition, RangeBar::ini, 98);
    model.setTrackBarMaximum(Plot::acquisition, RangeBar::fin, 99);
    model.finTrackBarChange(90);
    model.iniTrackBarChange(10);
    model.FIDDataScaleRadioButtonClick();
    model.ImagCheckBoxClick(true);

    // The new set is shorter than the displayed range of 10 to 90. With 64 points fin is pulled in
    // to 63, while ini fits and stays at 10.
    TFID_2D next(10, 64);
    prepareAcquiredSet(model, plot::PlotStyle{}, next);
    const PlotControls& c = model.controls(Plot::acquisition);
    EXPECT_EQ(c.ini.maximum, 62);
    EXPECT_EQ(c.fin.maximum, 63);
    EXPECT_EQ(c.fin.position, 63);
    EXPECT_EQ(next.Fxini, 10u);
    EXPECT_EQ(next.Fxfin, 63u);
    EXPECT_TRUE(next.autoscale);
    EXPECT_FALSE(next.receiverScale);
    EXPECT_EQ(next.plotReal, c.real);
    EXPECT_TRUE(next.plotImag);
    EXPECT_EQ(next.plotMode, TplotMode::pmNormal);

    model.FIDReceiverScaleRadioButtonClick();
    // With two points ini can only be 0 and fin at most 1, the shortest range the bars can show.
    TFID_2D tiny(10, 2);
    prepareAcquiredSet(model, plot::PlotStyle{}, tiny);
    EXPECT_EQ(model.controls(Plot::acquisition).ini.maximum, 0) << "AL - 2 stops at 0";
    EXPECT_EQ(model.controls(Plot::acquisition).fin.maximum, 1);
    EXPECT_TRUE(tiny.receiverScale);
    EXPECT_FALSE(tiny.autoscale);
}

} // namespace

// ---- the mouse: zoom, pan, wheel, full range ----

// 101 points on a plot 420 wide: 380 pixels between the margins, 3.8 pixels a point.
class PlotMouseTest : public PlotInteractionTest {
protected:
    static constexpr int kWide = 420;
    // The bars open with a maximum of 8191, so they are fitted to the 101 points here. Otherwise
    // their positions would not match the range that the tests compare them with.
    PlotMouseTest() {
        fill(processed, 1, 101);
        processed.Fxini = 0;
        processed.Fxfin = 100;
        model.setTrackBarMaximum(Plot::processing, RangeBar::ini, 100);
        model.setTrackBarMaximum(Plot::processing, RangeBar::fin, 100);
        model.ProcFinTrackBarChange(100);
    }
    std::pair<std::uint32_t, std::uint32_t> range() const {
        return {processed.Fxini, processed.Fxfin};
    }
    std::pair<int, int> bars() const {
        const PlotControls& c = model.controls(Plot::processing);
        return {c.ini.position, c.fin.position};
    }
};

TEST_F(PlotMouseTest, ARubberBandShowsThePointsBetweenItsEnds) {
    // Pixel 58 is (58 - 20) / 3.8 = point 10 and pixel 210 is point 50, whichever end comes first.
    // Pixels 2 and 415 lie in the margins and give the ends, 0 and 100. A drag of 3 pixels leaves
    // the range as it was.
    struct Case {
        const char* what;
        int x0, x1;
        std::uint32_t ini, fin;
    };
    // Point of pixel x: round((x - 20) * 100 / 380).
    const Case cases[] = {
        {"left to right", 58, 210, 10, 50},
        {"right to left", 210, 58, 10, 50},
        {"into both margins", 2, 415, 0, 100},
        {"three pixels is a click", 100, 103, 0, 100},
        {"inside one point keeps two", 58, 62, 10, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A band is measured against the range on display, so each case starts from the full one.
        // The same 58 to 210 drawn over 10 to 50 would give 14 to 30.
        model.fullRange(Plot::processing);
        model.zoomToPixels(Plot::processing, c.x0, c.x1, kWide);
        EXPECT_EQ(range(), std::make_pair(c.ini, c.fin));
        EXPECT_EQ(bars(), std::make_pair(static_cast<int>(c.ini), static_cast<int>(c.fin)));
        EXPECT_EQ(processed.FxRange, static_cast<std::int32_t>(c.fin - c.ini));
    }
}

TEST_F(PlotMouseTest, DraggingCarriesTheRangeAlongAndStopsAtTheEnds) {
    model.zoomToPixels(Plot::processing, 58, 210, kWide); // 10..50: 9.5 pixels a point
    const int drawsBefore = events.procDraws;
    struct Step {
        int dx;
        std::uint32_t ini, fin;
    };
    // A drag to the right shows earlier points: 95 pixels are 10 points, so 10 to 50 becomes 0 to
    // 40. At an end the range stops and keeps its width of 40 instead of shrinking. The last step,
    // 48 / 9.5 = 5.05, rounds to 5 points.
    for (const Step& s : {Step{95, 0, 40}, Step{95, 0, 40}, Step{-950, 60, 100}, Step{-19, 60, 100},
                          Step{48, 55, 95}}) {
        SCOPED_TRACE(s.dx);
        model.panByPixels(Plot::processing, s.dx, kWide);
        EXPECT_EQ(range(), std::make_pair(s.ini, s.fin));
        EXPECT_EQ(bars(), std::make_pair(static_cast<int>(s.ini), static_cast<int>(s.fin)));
    }
    // Each of the five drags redraws once, even the two that stop at an end and move nothing.
    EXPECT_EQ(events.procDraws, drawsBefore + 5);
}

// A turn of the wheel switches to the manual scale by itself, since an automatic one would
// override the new factor. Each step is 1.2, so -2 divides by 1.44.
TEST_F(PlotMouseTest, TheWheelScalesAndLeavesTheAutomaticScale) {
    processed.plotScale = 2;
    model.wheelScale(Plot::processing, 1);
    EXPECT_FALSE(model.procAutoScale());
    EXPECT_FALSE(processed.autoscale);
    EXPECT_TRUE(model.controls(Plot::processing).scaleButtonsEnabled);
    EXPECT_FLOAT_EQ(processed.plotScale, 2.4f);
    model.wheelScale(Plot::processing, -2);
    EXPECT_FLOAT_EQ(processed.plotScale, 2.4f / 1.44f);

    fill(acquired, 1, 16);
    acquired.plotScale = 1;
    ASSERT_EQ(model.acqScale(), AcqScale::receiver);
    model.wheelScale(Plot::acquisition, 1);
    EXPECT_EQ(model.acqScale(), AcqScale::manual);
    EXPECT_FALSE(acquired.receiverScale);
    EXPECT_FLOAT_EQ(acquired.plotScale, 1.2f);
}

TEST_F(PlotMouseTest, FullRangeAfterAZoom) {
    model.zoomToPixels(Plot::processing, 58, 210, kWide);
    model.fullRange(Plot::processing);
    EXPECT_EQ(range(), std::make_pair(0u, 100u));
    EXPECT_EQ(bars(), std::make_pair(0, 100));
}

TEST_F(PlotMouseTest, WithoutDataTheMouseChangesNothing) {
    // The fixture's set is already filled, so this test needs its own empty set, which serves as
    // both plots of a second model.
    TFID_2D empty(10, 0);
    PlotInteraction bare{accessTo(empty), accessTo(empty)};
    bare.zoomToPixels(Plot::processing, 58, 210, kWide);
    bare.panByPixels(Plot::processing, 50, kWide);
    bare.wheelScale(Plot::processing, 1);
    bare.fullRange(Plot::processing);
    // Without data the wheel does not even leave the automatic scale, and the bars keep their
    // opening positions.
    EXPECT_TRUE(bare.procAutoScale());
    EXPECT_EQ(bare.controls(Plot::processing).fin.position, 8191);
}

TEST_F(PlotMouseTest, DataOfAnotherLengthGetTheFullRange) {
    EXPECT_FALSE(model.fitToLength(Plot::processing, 101)) << "the first length is only noted";
    model.zoomToPixels(Plot::processing, 58, 210, kWide);
    EXPECT_FALSE(model.fitToLength(Plot::processing, 101));
    EXPECT_EQ(bars(), std::make_pair(10, 50)) << "the same length keeps the view";
    // The range 10 to 50 would still fit into 64 points, but a change of length alone is enough to
    // drop the view and show everything. The maximum is lowered first so that fin can end at 63.
    model.setTrackBarMaximum(Plot::processing, RangeBar::fin, 63);
    EXPECT_TRUE(model.fitToLength(Plot::processing, 64));
    EXPECT_EQ(bars(), std::make_pair(0, 63));
}
