// The drawing of a record, compared call by call with the geometry worked out by hand: a
// 240 x 190 surface with the default margins (20, 20, 45, 45) gives a plot of 200 x 100 pixels
// whose centre level is y = 95.
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/fid.h"
#include "plot/fid_plot.h"
#include "plot/plot_style.h"
#include "plot/recording_canvas.h"

namespace znmr::test {
namespace {

using plot::RecordingCanvas;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;

// A one-record set whose real channel holds `real` (imaginary zero), drawn with a fixed scale of
// 10 pixels per unit and only the real channel, so that every pixel can be worked out by hand.
TFID_2D realSet(float dw, const std::vector<double>& real) {
    // The record length is taken from the data, so the set, its one record and the default shown
    // range agree on the number of points.
    const auto al = static_cast<std::uint32_t>(real.size());
    TFID_2D set(dw, al);
    // A new set holds no records; FID[0] exists only from here on, so its fields are filled after
    // this call.
    set.add();
    set.FID[0].setDW(dw);
    set.FID[0].real.sig = real;
    // The magnitude channel is derived from real and imag and does not follow an assignment to
    // them by itself, so it is recomputed once the samples are in.
    set.FID[0].updateAbs();
    // With autoscale on, drawing would work out its own scale and write it over plotScale, and the
    // fixed 10 pixels per unit below would be lost.
    set.autoscale = false;
    set.plotScale = 10;
    set.plotImag = false;
    set.plotAbs = false;
    return set;
}

// The set is taken by reference and not as const because drawing changes it: plot::draw stores the
// scale it used in plotScale, which the scale tests read back. `k` is the index of the record to
// draw.
Calls drawn(TFID_2D& set, int width = 240, int height = 190, std::uint32_t k = 0) {
    RecordingCanvas canvas(width, height);
    plot::draw(set, canvas, k);
    return canvas.calls();
}

// The calls after the first one equal to `marker` (the marker itself left out).
Calls after(const Calls& calls, const std::string& marker) {
    // The search stops at the first match, so a marker has to be a call whose first occurrence is
    // the wanted place: "penColor FF0000" opens the real channel's curve, "fontSize 9" the bit
    // grid.
    auto it = std::find(calls.begin(), calls.end(), marker);
    // A fatal ASSERT cannot be used in a function that returns a value. The missing marker is
    // reported here, and the empty list returned below keeps the caller from reading past the end.
    EXPECT_NE(it, calls.end()) << "no call " << marker;
    return it == calls.end() ? Calls{} : Calls(it + 1, calls.end());
}

// Keeps the calls that begin with `prefix`, in their order. rfind with position 0 compares at the
// start of the string alone, so the prefix does not match inside a label's text.
Calls matching(const Calls& calls, const std::string& prefix) {
    Calls out;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

// The start of the zero line of a time-domain plot: the first move after the labels.
std::string zeroLine(const Calls& calls) {
    // The frame's ticks also use moveTo, but they come before the axis font's colour is set, and
    // the labels after it are textOut calls. In a frequency plot, which has no zero line, this
    // would find the start of the curve instead.
    const Calls moves = matching(after(calls, "fontColor 00FFFF"), "moveTo");
    return moves.empty() ? "" : moves.front();
}

// 0 ... 5 rise to the top edge, 6 and -5 and -4.9 leave the plot (held inside it), 0.25 and
// 0.75 fall half-way between pixels (92.5 and 87.5, rounded to the even neighbour).
const std::vector<double> clippedRamp = {0, 1, 2, 3.5, 5, 6, -5, -4.9, 0.25, 0.75, -1};

// ------------------------------------------------------------------------------ normal plot

TEST(NormalPlot, TimeDomainGoldenGeometry) {
    // Eleven points make 10 steps of 20 pixels, and y = 95 - 10 * value. The value 6 would land on
    // 35 and is held at 45; -5 would land on 145 and is held at 144, one pixel inside the lower
    // edge. A grid line labelled n bit lies 2^(n-1) units from the centre: 3 bit is 4 units, 40
    // pixels, so 55 above and 135 below.
    TFID_2D set = realSet(123.456f, clippedRamp);
    EXPECT_THAT(drawn(set),
                ElementsAreArray(Calls{
                    "penMode copy", "brushColor 000000", "fillRect 0 0 240 190",
                    // frame and the three ticks at the half and the quarters
                    "penWidth 1", "penColor 555555", "rectangle 20 45 220 145", //
                    "moveTo 120 145", "lineTo 120 135", "moveTo 70 145", "lineTo 70 135",
                    "moveTo 170 145", "lineTo 170 135",
                    // axis font, unit and labels: 0 ... 10 points of 123.456 us
                    "fontName \"Tahoma\"", "fontStyle ----", "fontSize 11", "fontColor 00FFFF",
                    "textOut 109 164 \"ms\"", "textOut 15 145 \"0\"", "textOut 200 145 \"1.2346\"",
                    "textOut 105 145 \"0.61728\"", "textOut 55 145 \"0.30864\"",
                    "textOut 155 145 \"0.92592\"",
                    // zero line
                    "moveTo 20 95", "lineTo 219 95",
                    // bit grid: T = 50 / 10 = 5, n = round(log2 5) = 2; up to n = 0, then down
                    "fontSize 9", "fontColor 555555",                               //
                    "moveTo 20 55", "lineTo 219 55", "textOut 170 41 \"3 bit\"",    //
                    "moveTo 20 75", "lineTo 219 75", "textOut 170 61 \"2 bit\"",    //
                    "moveTo 20 85", "lineTo 219 85", "textOut 170 71 \"1 bit\"",    //
                    "moveTo 20 105", "lineTo 219 105", "textOut 170 91 \"1 bit\"",  //
                    "moveTo 20 115", "lineTo 219 115", "textOut 170 101 \"2 bit\"", //
                    "moveTo 20 135", "lineTo 219 135", "textOut 170 121 \"3 bit\"", //
                    // the real channel, 20 pixels a point, held inside the frame
                    "penWidth 2", "penColor FF0000", "moveTo 20 95", "lineTo 40 85", "lineTo 60 75",
                    "lineTo 80 60", "lineTo 100 45", "lineTo 120 45", "lineTo 140 144",
                    "lineTo 160 144", "lineTo 180 92", "lineTo 200 88", "lineTo 220 105"}));
}

// Eight points make 7 steps of 200 / 7 = 28.57 pixels, so the curve's columns are 20, 48.57 -> 49,
// 77.14 -> 77 and so on to 220. The labels run from +50 to -50 kHz, which is 1 / (2 * 10 us) to
// either side.
TEST(NormalPlot, FrequencyDomainHasItsUnitAndNoZeroLineOrGrid) {
    TFID_2D set = realSet(10, {0, 0, 0, 0, 0, 0, 0, 0});
    set.FID[0].domain = TDomain::dmFrequency;
    // The expectation below lists every call after the label colour, so a zero line or a bit grid
    // slipping in between the labels and the curve would fail it.
    const Calls calls = drawn(set);
    // round(1.5 * 11) = 16 (16.5 to the even neighbour)
    EXPECT_THAT(
        after(calls, "fontColor 00FFFF"),
        ElementsAreArray(Calls{
            "textOut 104 164 \"kHz\"", "textOut 15 145 \"50\"", "textOut 200 145 \"-50\"",
            "textOut 105 145 \"0\"", "textOut 55 145 \"25\"", "textOut 155 145 \"-25\"",
            "penWidth 2", "penColor FF0000", "moveTo 20 95", "lineTo 49 95", "lineTo 77 95",
            "lineTo 106 95", "lineTo 134 95", "lineTo 163 95", "lineTo 191 95", "lineTo 220 95"}));
}

// One shown range and the five label texts it must give. `dw` is in microseconds, and xini and
// xfin are the first and last point shown, both included.
struct LabelCase {
    const char* what;
    TDomain domain;
    std::uint32_t al;
    float dw;
    std::uint32_t xini, xfin;
    Calls labels; // left, right, middle, quarter, three quarters
};

// The right end differs between the domains. A spectrum's last label belongs to the point after
// xfin: for points 1 to 5 it is 50 - 12.5 * (5 + 1) = -25 kHz. A time label belongs to xfin
// itself: 1234 * 0.1 ms = 123.4. The inner labels are interpolated between the two ends: (37.5 -
// 25) / 2 = 6.25.
TEST(NormalPlot, AxisLabels) {
    const std::vector<LabelCase> cases = {
        {"spectrum, whole: +1/(2 DW) to -1/(2 DW)",
         TDomain::dmFrequency,
         8,
         10,
         0,
         7,
         {"50", "-50", "0", "25", "-25"}},
        // 12.5 kHz a point; 21.875 has 4 digits as 21.88
        {"spectrum, points 1 to 5",
         TDomain::dmFrequency,
         8,
         10,
         1,
         5,
         {"37.5", "-25", "6.25", "21.88", "-9.375"}},
        {"time, whole",
         TDomain::dmTime,
         11,
         123.456f,
         0,
         10,
         {"0", "1.2346", "0.61728", "0.30864", "0.92592"}},
        {"time, points 3 to 1234",
         TDomain::dmTime,
         2000,
         100,
         3,
         1234,
         {"0.3", "123.4", "61.85", "31.075", "92.625"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The samples are all zero because the labels depend on the number of points, the dwell
        // time and the range, not on the data.
        TFID_2D set = realSet(c.dw, std::vector<double>(c.al, 0.0));
        set.FID[0].domain = c.domain;
        // The range is written straight to the fields, without the limits that plot::setXini and
        // plot::setXfin apply, so each case has to give a valid range itself.
        set.Fxini = c.xini;
        set.Fxfin = c.xfin;
        Calls texts;
        // The axis labels share the row y = 145, while the unit is written at 164 and the bit
        // labels at other heights. The text is cut out between the quotes: it starts one past the
        // opening quote, and the 2 taken from the length are the two quotes.
        for (const auto& t : matching(drawn(set), "textOut "))
            if (t.find(" 145 \"") != std::string::npos) // the label row
                texts.push_back(t.substr(t.find('"') + 1, t.size() - t.find('"') - 2));
        EXPECT_EQ(texts, c.labels);
    }
}

// The lines above the centre go from n = 7 down to n = 4, at 64, 32, 16 and 8 pixels: 31, 63, 79
// and 87. Those below start at the last of these distances and double it: 103, 111 and 127. The
// next, 95 + 64 = 159, would lie under the frame's edge at 145 and is not drawn.
TEST(NormalPlot, BitGridStopsThreeLinesBelowTheFirstAndContinuesUnderTheCentre) {
    // T = 50 / 0.5 = 100, n = round(6.64) = 7: the first line lies above the frame (95 - 64).
    TFID_2D set = realSet(1, std::vector<double>(11, 0.0));
    set.plotScale = 0.5;
    // The grid writes in size 9 and the axis labels in size 11, so this marker skips the axis
    // labels and the zero line.
    const Calls grid = after(drawn(set), "fontSize 9");
    // Each label stands 14 pixels above its line, as 17 for the line at 31. The first line and its
    // label are drawn although they lie above the frame's top at 45.
    EXPECT_THAT(matching(grid, "textOut"),
                ElementsAre("textOut 170 17 \"8 bit\"", "textOut 170 49 \"7 bit\"",
                            "textOut 170 65 \"6 bit\"", "textOut 170 73 \"5 bit\"",
                            "textOut 170 89 \"5 bit\"", "textOut 170 97 \"6 bit\"",
                            "textOut 170 113 \"7 bit\""));
    EXPECT_THAT(matching(grid, "moveTo 20 "),
                ElementsAre("moveTo 20 31", "moveTo 20 63", "moveTo 20 79", "moveTo 20 87",
                            "moveTo 20 103", "moveTo 20 111", "moveTo 20 127",
                            "moveTo 20 95")); // the last: the curve's first point
}

// With no room above the centre there is no T to take a logarithm of, so the grid has to be left
// out entirely. The font calls of the grid are still made, which is why "fontColor 555555" can
// serve as the marker.
TEST(NormalPlot, NoBitGridWhenTheCentreSitsOnTheTopEdge) {
    TFID_2D set = realSet(1, std::vector<double>(11, 0.0));
    // The offset is a fraction of the plot's height, and -0.5 is the lowest value plot::setVoffset
    // lets through.
    set.FvOffset = -0.5; // y0 = 45 + 50 - 50: no room above the centre
    const Calls calls = drawn(set);
    EXPECT_THAT(after(calls, "fontColor 555555"),
                ElementsAre("penWidth 2", "penColor FF0000", "moveTo 20 45", "lineTo 40 45",
                            "lineTo 60 45", "lineTo 80 45", "lineTo 100 45", "lineTo 120 45",
                            "lineTo 140 45", "lineTo 160 45", "lineTo 180 45", "lineTo 200 45",
                            "lineTo 220 45"));
}

// `height` is that of the whole surface; the plot is 90 pixels lower because of the margins of 45
// above and below. `vOffset` is a fraction of the plot's height, positive downwards.
struct CentreCase {
    int height;
    float vOffset;
    int y0;
};

// Half the height and the offset are rounded on their own before the top margin of 45 is added.
// Rounding the sum would give other rows: for a height of 191, 45 + 50.5 = 95.5 would go to 96
// instead of 95, and for the offset 0.375, 132.5 would go to 132 instead of 133.
TEST(NormalPlot, CentreLevelRoundsHalvesToEven) {
    const std::vector<CentreCase> cases = {
        {190, 0, 95},       // Hp 100
        {191, 0, 95},       // Hp 101: 50.5 -> 50
        {193, 0, 97},       // Hp 103: 51.5 -> 52
        {190, 0.25f, 120},  // + 25
        {190, -0.125f, 83}, // -12.5 -> -12
        {190, 0.375f, 133}, // 37.5 -> 38
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.vOffset));
        TFID_2D set = realSet(1, std::vector<double>(11, 0.0));
        set.FvOffset = c.vOffset;
        EXPECT_EQ(zeroLine(drawn(set, 240, c.height)), "moveTo 20 " + std::to_string(c.y0));
    }
}

// Each column is drawn as two lines, first to its minimum and then to its maximum, at one x. For
// points 1 to 3 with the values 1, -1 and 2 this is y = 105 and then 75.
TEST(NormalPlot, ColumnsOfMinimumAndMaximumWherePointsCrowd) {
    // 12 steps on 3 pixels: 0.25 pixel a point, so two points a column (2 * 0.25 >= 0.4).
    // Columns r..r+2 share their end point with the next; the last stops at Fxfin (point 13
    // is not shown). Tops held inside the frame in a column stay one pixel under its edge.
    TFID_2D set = realSet(1, {0, 1, -1, 2, 0.5, 3, -2, 6, -6, 0, 0.25, 1, -0.5, 9});
    // Point 13 has the value 9, far above its neighbours, so reading one point too many would
    // raise the last column's top from 85 to 46.
    set.Fxfin = 12;
    EXPECT_THAT(after(drawn(set, 43, 190), "penColor FF0000"),
                ElementsAre("moveTo 20 95",                    //
                            "lineTo 20 105", "lineTo 20 75",   // 1..3: x 20.5 -> 20
                            "lineTo 21 90", "lineTo 21 65",    // 3..5
                            "lineTo 22 115", "lineTo 22 46",   // 5..7: x 21.5 -> 22
                            "lineTo 22 144", "lineTo 22 46",   // 7..9
                            "lineTo 22 95", "lineTo 22 85",    // 9..11: x 22.5 -> 22
                            "lineTo 23 100", "lineTo 23 85")); // 11..12
}

// `plotWidth` is the width between the side margins, and `lines` counts two calls for each column,
// or one for each step where points are drawn singly.
struct ColumnCase {
    int plotWidth;
    std::uint32_t points;
    std::size_t lines; // lineTo calls of the curve
    std::string lastLine;
};

// A column takes the smallest number of points that spans at least 0.4 pixel. At 0.1 pixel a point
// that is four, so 1000 steps make 250 columns and 500 lines. The first two cases both give 100
// lines, once as 100 single points and once as 50 columns of two lines.
TEST(NormalPlot, PointsPerColumn) {
    const std::vector<ColumnCase> cases = {
        {40, 101, 100, "lineTo 60 95"},      // 0.4 pixel a point: one point each
        {39, 101, 100, "lineTo 59 95"},      // 0.39: two, 50 columns to 20 + 50 * 0.78
        {500, 10000, 2500, "lineTo 520 95"}, // 0.050005: eight, 1250 columns
        {100, 1001, 500, "lineTo 120 95"},   // 0.1: four, 250 columns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.plotWidth) + " pixels, " + std::to_string(c.points));
        TFID_2D set = realSet(1, std::vector<double>(c.points, 0.0));
        // The two side margins of 20 pixels are added to get the width of the surface.
        const Calls curve = after(drawn(set, c.plotWidth + 40, 190), "penColor FF0000");
        const Calls lines = matching(curve, "lineTo");
        EXPECT_EQ(lines.size(), c.lines);
        // realSet switches the other two channels off, so the curve is the last thing drawn and
        // consists of one move followed by lines.
        EXPECT_EQ(lines.size(), curve.size() - 1); // after the one moveTo
        // Stops here on an empty list, since back() below needs at least one element.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.lastLine);
    }
}

// Real, imaginary and magnitude are drawn in this order. A colour belongs to its channel and not
// to its place in the order: with the real channel off, the imaginary one comes first and is still
// green.
TEST(NormalPlot, ChannelsInOrderWithTheirColours) {
    TFID_2D set = realSet(1, std::vector<double>(3, 0.0));
    set.plotImag = true;
    set.plotAbs = true;
    // The curves are the first to use the pen width 2, so this marker leaves out the frame's own
    // penColor.
    EXPECT_THAT(matching(after(drawn(set), "penWidth 2"), "penColor"),
                ElementsAre("penColor FF0000", "penColor 00FF00", "penColor FFFF00"));
    set.plotReal = false;
    EXPECT_THAT(matching(after(drawn(set), "penWidth 2"), "penColor"),
                ElementsAre("penColor 00FF00", "penColor FFFF00"));
}

// Points 2 to 10 make 8 steps of 25 pixels. Point 2, with the value 2, moves to the left margin at
// y = 75, so x counts from Fxini and not from the start of the record.
TEST(NormalPlot, PartOfTheRecordStartsAtTheLeftMargin) {
    TFID_2D set = realSet(1, clippedRamp);
    set.Fxini = 2; // 8 steps on 200 pixels
    EXPECT_THAT(after(drawn(set), "penColor FF0000"),
                ElementsAre("moveTo 20 75", "lineTo 45 60", "lineTo 70 45", "lineTo 95 45",
                            "lineTo 120 144", "lineTo 145 144", "lineTo 170 92", "lineTo 195 88",
                            "lineTo 220 105"));
}

// A single point has no step to divide the 200 pixels by, so it needs a case of its own: its
// level, 95 - 10 = 85, is drawn from margin to margin.
TEST(NormalPlot, OnePointRecordIsALineAcross) {
    TFID_2D set = realSet(1, {1});
    EXPECT_THAT(after(drawn(set), "penColor FF0000"), ElementsAre("moveTo 20 85", "lineTo 220 85"));
}

// Not even the background is filled when there is no record to draw, so the surface keeps what it
// showed before. The first set has no record at all; the second has record 0 and is asked for
// record 1.
TEST(NormalPlot, NothingForAnEmptySetOrAMissingRecord) {
    TFID_2D empty(1, 8);
    EXPECT_THAT(drawn(empty), ElementsAre());
    TFID_2D set = realSet(1, {1, 2});
    EXPECT_THAT(drawn(set, 240, 190, 1), ElementsAre());
}

TEST(NormalPlot, DrawsTheRecordAskedFor) {
    TFID_2D set = realSet(1, {1, 1});
    set.add();
    // The magnitude of this record is not brought up to date, which does not matter here: realSet
    // has switched off both autoscale and the magnitude curve. The value 2 gives y = 75, where
    // record 0 would give 85.
    set.FID[1].real.sig = {2, 2};
    EXPECT_THAT(after(drawn(set, 240, 190, 1), "penColor FF0000"),
                ElementsAre("moveTo 20 75", "lineTo 220 75"));
}

// ----------------------------------------------------------------------------------- scales

struct ScaleCase {
    const char* what;
    // Where autoscale and receiverScale are both set, autoscale wins. `abs` shows the magnitude
    // curve and thereby also decides whether autoscale takes it into account.
    bool autoscale, receiverScale, repeatScan, abs;
    std::int32_t actualNA;
    std::vector<double> real, imag;
    float plotOffset;
    float storedScale; // plotScale after drawing
    std::string first; // the curve's first point
    std::string zero;  // the zero line
};

// Autoscale is the plot's height over twice the largest value: 100 / (2 * 5) = 10 with the
// magnitude shown, 100 / (2 * 4) = 12.5 without it, and 1 if all is zero. The receiver's scale is
// 100 / 16384, divided by the number of scans unless that is 0 or repeatScan is set. An offset is
// added to the data before scaling, so the zero line moves as well: 95 - 2.5 * 2 = 90.
TEST(NormalPlot, VerticalScale) {
    // A plot 100 pixels high, a manual scale of 2.5 before drawing.
    const std::vector<ScaleCase> cases = {
        {"autoscale to the largest magnitude 5",
         true,
         false,
         false,
         true,
         0,
         {3, -4},
         {4, 0},
         0,
         10,
         "moveTo 20 65",
         "moveTo 20 95"},
        {"autoscale without the magnitude: largest |re|, |im| 4",
         true,
         false,
         false,
         false,
         0,
         {3, -4},
         {4, 0},
         0,
         12.5f,
         "moveTo 20 58",
         "moveTo 20 95"}, // 57.5 -> 58
        {"autoscale of zeros",
         true,
         false,
         false,
         true,
         0,
         {0, 0},
         {0, 0},
         0,
         1,
         "moveTo 20 95",
         "moveTo 20 95"},
        {"autoscale of zeros without the magnitude",
         true,
         false,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         0,
         1,
         "moveTo 20 95",
         "moveTo 20 95"},
        {"autoscale before the receiver's scale",
         true,
         true,
         false,
         true,
         4,
         {3, -4},
         {4, 0},
         0,
         10,
         "moveTo 20 65",
         "moveTo 20 95"},
        {"receiver, no scans counted",
         false,
         true,
         false,
         true,
         0,
         {8192, 0},
         {0, 0},
         0,
         100.0f / 16384,
         "moveTo 20 45",
         "moveTo 20 95"},
        {"receiver, 4 scans",
         false,
         true,
         false,
         true,
         4,
         {8192, 0},
         {0, 0},
         0,
         100.0f / 65536,
         "moveTo 20 82",
         "moveTo 20 95"}, // 95 - 12.5 -> 82
        {"receiver, repeat scan ignores the count",
         false,
         true,
         true,
         true,
         4,
         {8192, 0},
         {0, 0},
         0,
         100.0f / 16384,
         "moveTo 20 45",
         "moveTo 20 95"},
        {"manual with an offset",
         false,
         false,
         false,
         true,
         0,
         {3, 0},
         {0, 0},
         2,
         2.5f,
         "moveTo 20 82",
         "moveTo 20 90"}, // 95 - 2.5 * (3 + 2) = 82.5 -> 82
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set = realSet(1, c.real);
        set.FID[0].imag.sig = c.imag;
        // realSet worked out the magnitude with a zero imaginary channel. Without this second call
        // the largest magnitude of the first case would be 4 and not 5, and its scale 12.5 instead
        // of 10.
        set.FID[0].updateAbs();
        set.FID[0].actualNA = c.actualNA;
        set.autoscale = c.autoscale;
        set.receiverScale = c.receiverScale;
        set.repeatScan = c.repeatScan;
        set.plotAbs = c.abs;
        set.plotOffset = c.plotOffset;
        // Replaces the 10 set by realSet, which is also what some autoscale cases must produce;
        // starting from 2.5, a scale that was not written back shows up as a failure.
        set.plotScale = 2.5f;
        const Calls calls = drawn(set);
        // Drawing leaves the scale it used in the set, and a manual scale comes back unchanged.
        EXPECT_FLOAT_EQ(set.plotScale, c.storedScale);
        EXPECT_EQ(after(calls, "penColor FF0000").at(0), c.first);
        EXPECT_EQ(zeroLine(calls), c.zero);
    }
}

// ------------------------------------------------------------------------------- polar plot

TFID_2D polarSet(const std::vector<double>& re, const std::vector<double>& im) {
    // Both channels must have the same number of points, as the set's record length is taken from
    // `re` alone. Autoscale is left at the default of a new set, which is on.
    TFID_2D set(1, static_cast<std::uint32_t>(re.size()));
    set.add();
    set.FID[0].real.sig = re;
    set.FID[0].imag.sig = im;
    // Has to follow both assignments, because the autoscale of the polar plot uses the largest
    // magnitude.
    set.FID[0].updateAbs();
    set.plotMode = TplotMode::pmPolar;
    return set;
}

// A point is drawn at x = 150 + 50 * re and y = 100 - 50 * im, so 2i lies at the top (150, 0) and
// -2 at the left end (50, 100). The scale lets the largest magnitude reach half way from the
// centre to double the circle's diameter, that is, the circle itself.
TEST(PolarPlot, GoldenGeometry) {
    // 300 x 200: the square of the circle starts at xo = 50; radius 100 about (150, 100). The
    // largest magnitude 2 gives 200 / 4 = 50 pixels a unit.
    TFID_2D set = polarSet({1, 0, -2}, {0, 2, 0});
    EXPECT_THAT(
        drawn(set, 300, 200),
        ElementsAreArray(Calls{"penMode copy", "brushColor 000000", "fillRect 0 0 300 200",
                               "penWidth 1", "penColor 555555", "ellipse 50 0 250 200",
                               "moveTo 50 100", "lineTo 249 100", "moveTo 150 0", "lineTo 150 200",
                               // the first point (200, 100) in green
                               "brushColor 00FF00", "ellipse 195 95 205 105",
                               // the curve: (150, 0) and (50, 100)
                               "penColor 00FFFF", "brushColor 00FFFF", "penWidth 2",
                               "moveTo 200 100", "lineTo 150 0", "lineTo 50 100",
                               // the last point in red
                               "brushColor FF0000", "ellipse 45 95 55 105"}));
    EXPECT_FLOAT_EQ(set.plotScale, 50);
}

// At 100 pixels a unit the point 2 falls on (350, 150) and is held at x = 199; -2 + 2i falls on
// (-50, -50) and is held at (0, 0). The last point, 0.5 - 2i, is held at (199, 299) on the curve,
// but its red mark is centred on the unheld (200, 350).
TEST(PolarPlot, CirclesHeldOnTheSurfaceInATallPlot) {
    // 200 x 300: no side room, radius 150 about (150, 150); a manual 100 pixels a unit. Points
    // off the surface are held on its edge; the marks stay where the points are.
    TFID_2D set = polarSet({0, 2, -2, 0.5}, {0, 0, 2, -2});
    set.autoscale = false;
    set.plotScale = 100;
    // In this pen style each point after the first gets a circle of its own, reaching 3 pixels to
    // each side, in place of a line to it.
    set.penStyle = FpenStyle::circle;
    set.style.penWidth = 3;
    EXPECT_THAT(drawn(set, 200, 300), ElementsAreArray(Calls{"penMode copy",
                                                             "brushColor 000000",
                                                             "fillRect 0 0 200 300",
                                                             "penWidth 1",
                                                             "penColor 555555",
                                                             "ellipse 0 0 300 300",
                                                             "moveTo 0 150",
                                                             "lineTo 299 150",
                                                             "moveTo 150 0",
                                                             "lineTo 150 300",
                                                             "brushColor 00FF00",
                                                             "ellipse 145 145 155 155",
                                                             "penColor 00FFFF",
                                                             "brushColor 00FFFF",
                                                             "penWidth 3",
                                                             "moveTo 150 150",
                                                             "ellipse 196 147 202 153",
                                                             "ellipse -3 -3 3 3",
                                                             "ellipse 196 296 202 302",
                                                             "brushColor FF0000",
                                                             "ellipse 195 345 205 355"}));
    EXPECT_FLOAT_EQ(set.plotScale, 100);
}

// `stored` is the plotScale expected in the set after drawing on a surface 200 pixels high.
struct PolarScaleCase {
    const char* what;
    bool autoscale, receiverScale;
    std::vector<double> re;
    float stored;
};

// The whole height of the surface counts here, as the polar plot has no margins: 200 / (2 * 4) =
// 25. Zeros are handled otherwise than in the normal plot: the largest magnitude is taken as 1,
// which gives 200 / 2 = 100, where the normal plot stores a scale of 1.
TEST(PolarPlot, Scale) {
    const std::vector<PolarScaleCase> cases = {
        {"autoscale: height over twice the largest magnitude", true, false, {4, 0}, 25},
        {"autoscale of zeros counts the largest as 1", true, false, {0, 0}, 100},
        {"receiver", false, true, {4, 0}, 200.0f / 16384},
        {"manual", false, false, {4, 0}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFID_2D set = polarSet(c.re, {0, 0});
        set.autoscale = c.autoscale;
        set.receiverScale = c.receiverScale;
        // No other case gives 7, so a scale that was not written back cannot pass for a computed
        // one.
        set.plotScale = 7;
        // Drawn for its effect on plotScale; the calls themselves are not looked at.
        drawn(set, 300, 200);
        EXPECT_FLOAT_EQ(set.plotScale, c.stored);
    }
}

// ----------------------------------------------------------------------------------- cursor

// Two records; the cursor reads the second (currentFID 1) at point 4, 0.4 of the way.
TFID_2D cursorSet() {
    TFID_2D set = realSet(123.456f, std::vector<double>(11, 0.0));
    set.add();
    // These values give a readout that is easy to check: the magnitude is sqrt(0.01 + 0.04) =
    // 0.22361 and the phase atan2(-0.2, 0.1) = -63.435 degrees. Record 0 stays zero, so reading
    // the wrong record would show.
    set.FID[1].real.sig[4] = 0.1;
    set.FID[1].imag.sig[4] = -0.2;
    set.FID[1].updateAbs();
    set.currentFID = 1;
    set.cursorOn = true;
    set.xPointLeft = 4;
    // DeltaX is measured from this point to the cursor, so with the cursor at 4 it is negative.
    set.latestClickedXPosition = 6;
    return set;
}

// The readout for cursorSet with the cursor still at point 4. The blanks at the end of each text
// are part of what is drawn and are compared too. A test that moves the cursor has to spell out
// its own readout.
const Calls timeReadout = {
    "brushColor 000000", "fontName \"Tahoma\"", "fontStyle ----", "fontSize 8", "fontColor 00FFFF",
    "textOut 20 3 \"Cursor Position: 4      \"",
    // 4 * 0.123456 ms, and (4 - 6) * 0.123456 ms
    "textOut 20 25 \"0.49382 ms        \"", "textOut 150 25 \"DeltaX = -0.24691 ms        \"",
    "fontColor FF0000", "textOut 300 3 \"Real: 0.1                \"", "fontColor 00FF00",
    "textOut 300 25 \"Imag: -0.2                \"", "fontColor FFFF00",
    "textOut 450 3 \"Abs: 0.22361                \"", "fontColor 00FFFF",
    "textOut 450 25 \"Phase: -63.435                \""};

// The readout is drawn after the calls for the line. `lines` is taken by value because it is
// extended and returned.
Calls withReadout(Calls lines) {
    lines.insert(lines.end(), timeReadout.begin(), timeReadout.end());
    return lines;
}

// Point 4 of 0 to 10 lies at 20 + 0.4 * 200 = 100, and the line spans the frame from 45 to 145.
TEST(Cursor, LineAndReadout) {
    TFID_2D set = cursorSet();
    RecordingCanvas canvas(240, 190);
    plot::drawCursor(set, canvas);
    EXPECT_THAT(canvas.calls(),
                ElementsAreArray(withReadout({"penMode copy", "penWidth 1", "penColor FFFFFF",
                                              "moveTo 100 45", "lineTo 100 145"})));
    // oldx and cursorWasOff are what drawCursor leaves behind for overWriteCursor: where the line
    // to erase stands, and that there is one.
    EXPECT_EQ(set.oldx, 100);
    EXPECT_FALSE(set.cursorWasOff);
}

// Data sets and the plots' settings share one style record: a new set has the processing
// plot's default style (with the classic axes: a set alone is drawn as it always was), and the
// acquisition plot's default differs only in a cursor pen 2 wide, which applying the style does
// not copy: the set keeps drawing its cursor with its own pen.
TEST(Cursor, ItsPenIsTheSetsOwnWhateverStyleIsApplied) {
    // `setPen` is the width already in the set and `appliedPen` the one in the style put over it.
    // One case applies a wider pen and the other a narrower one, so neither "the larger wins" nor
    // "the smaller wins" would pass.
    struct Case {
        const char* name;
        std::int32_t setPen, appliedPen;
    };
    const Case cases[] = {{"acquisition default on a new set", 1, 2},
                          {"a wide pen kept over a narrow one", 3, 1}};
    PlotStyle processing = plot::defaultProcStyle();
    processing.axisStyle = plot::AxisStyle::classic;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFID_2D set = cursorSet();
        EXPECT_EQ(set.style, processing);
        set.style.cursorPenWidth = c.setPen;
        PlotStyle applied = plot::defaultAcqStyle();
        applied.axisStyle = plot::AxisStyle::classic;
        applied.cursorPenWidth = c.appliedPen;
        // A field other than the cursor pen is changed as well, to show that applyStyle did copy
        // the style and did not just leave the set alone.
        applied.axisWidth = 4;
        plot::applyStyle(applied, set);
        EXPECT_EQ(set.style.axisWidth, 4) << "the rest of the style is copied";
        RecordingCanvas canvas(240, 190);
        plot::drawCursor(set, canvas);
        EXPECT_THAT(canvas.calls(), ElementsAreArray(withReadout(
                                        {"penMode copy", "penWidth " + std::to_string(c.setPen),
                                         "penColor FFFFFF", "moveTo 100 45", "lineTo 100 145"})));
    }
    PlotStyle acquisition = plot::defaultAcqStyle();
    EXPECT_EQ(acquisition.cursorPenWidth, 2);
    acquisition.axisStyle = plot::AxisStyle::classic;
    // The cursor pen and the axis style are made equal first; if the two styles then compare
    // equal, no other field of the defaults differs.
    acquisition.cursorPenWidth = 1;
    EXPECT_EQ(acquisition, processing) << "the defaults differ in more than the cursor";
}

// With 10 us and 8 points a point is 100 / 8 = 12.5 kHz wide: point 2 reads 50 - 2 * 12.5 = 25
// kHz, and the distance from point 6 is (6 - 2) * 12.5 = 50 kHz, negative because frequency falls
// to the right.
TEST(Cursor, FrequencyReadout) {
    TFID_2D set = realSet(10, std::vector<double>(8, 0.0));
    set.FID[0].domain = TDomain::dmFrequency;
    set.cursorOn = true;
    set.xPointLeft = 2; // 2/7 of 200 pixels: 57.14 -> 57
    set.latestClickedXPosition = 6;
    RecordingCanvas canvas(240, 190);
    plot::drawCursor(set, canvas);
    const Calls& calls = canvas.calls();
    // The fourth call, after the pen's mode, width and colour, is the move to the top of the line.
    EXPECT_EQ(calls.at(3), "moveTo 77 45");
    EXPECT_THAT(matching(calls, "textOut 20 25"), ElementsAre("textOut 20 25 \"25 kHz        \""));
    EXPECT_THAT(matching(calls, "textOut 150 25"),
                ElementsAre("textOut 150 25 \"DeltaX = -50 kHz        \""));
}

// Each of the three sets lacks one condition: the cursor switched on, the normal plot mode, and a
// record to read. Both functions must leave the canvas untouched in each case.
TEST(Cursor, NotDrawnWithoutItsPreconditions) {
    TFID_2D off = cursorSet();
    off.cursorOn = false;
    TFID_2D polar = cursorSet();
    polar.plotMode = TplotMode::pmPolar;
    TFID_2D empty(1, 11);
    empty.cursorOn = true;
    for (TFID_2D* set : {&off, &polar, &empty}) {
        RecordingCanvas canvas(240, 190);
        plot::drawCursor(*set, canvas);
        plot::overWriteCursor(*set, canvas);
        EXPECT_THAT(canvas.calls(), ElementsAre());
    }
}

// The steps build on each other through the set's state: drawCursor must come first to put a line
// at x = 100, and each later call acts on the oldx, cursorOn and cursorWasOff left by the one
// before it.
TEST(Cursor, OverWriteMovesThenErasesThenRedrawsWhenSwitchedOnAgain) {
    TFID_2D set = cursorSet();
    RecordingCanvas canvas(240, 190);
    plot::drawCursor(set, canvas);

    // Drops the calls recorded so far, so that the next expectation sees those of one step alone.
    canvas.clear();
    set.xPointLeft = 5; // x 120
    plot::overWriteCursor(set, canvas);
    // The old line inverted away, the new one drawn, the readout at point 5 (zeros there).
    EXPECT_THAT(canvas.calls(),
                ElementsAreArray(Calls{"penWidth 1",
                                       "penColor FFFFFF",
                                       "penMode invert",
                                       "moveTo 100 45",
                                       "lineTo 100 145",
                                       "moveTo 120 45",
                                       "lineTo 120 145",
                                       "penMode copy",
                                       "brushColor 000000",
                                       "fontName \"Tahoma\"",
                                       "fontStyle ----",
                                       "fontSize 8",
                                       "fontColor 00FFFF",
                                       "textOut 20 3 \"Cursor Position: 5      \"",
                                       "textOut 20 25 \"0.61728 ms        \"",
                                       "textOut 150 25 \"DeltaX = -0.12346 ms        \"",
                                       "fontColor FF0000",
                                       "textOut 300 3 \"Real: 0                \"",
                                       "fontColor 00FF00",
                                       "textOut 300 25 \"Imag: 0                \"",
                                       "fontColor FFFF00",
                                       "textOut 450 3 \"Abs: 0                \"",
                                       "fontColor 00FFFF",
                                       "textOut 450 25 \"Phase: 0                \""}));
    // The new line becomes the one to erase on the next call.
    EXPECT_EQ(set.oldx, 120);
    EXPECT_TRUE(set.cursorOn);

    canvas.clear();
    // A second call at the same place works as a switch: the line is inverted once and not drawn
    // again, there is no readout, and the two flags record that no line is left on the surface.
    plot::overWriteCursor(set, canvas); // not moved: inverted away and switched off
    EXPECT_THAT(canvas.calls(), ElementsAre("penWidth 1", "penColor FFFFFF", "penMode invert",
                                            "moveTo 120 45", "lineTo 120 145", "penMode copy"));
    EXPECT_FALSE(set.cursorOn);
    EXPECT_TRUE(set.cursorWasOff);

    canvas.clear();
    // With cursorOn now false, a further call does nothing; inverting again would bring the erased
    // line back.
    plot::overWriteCursor(set, canvas);
    EXPECT_THAT(canvas.calls(), ElementsAre());

    // cursorWasOff is still set from the erasing step, so overWriteCursor must skip inverting the
    // line at oldx = 120, which would otherwise draw a stray line there.
    set.cursorOn = true; // the old line is gone: only the new one is drawn
    set.xPointLeft = 4;
    plot::overWriteCursor(set, canvas);
    EXPECT_THAT(canvas.calls(),
                ElementsAreArray(withReadout({"penWidth 1", "penColor FFFFFF", "penMode invert",
                                              "moveTo 100 45", "lineTo 100 145", "penMode copy"})));
    EXPECT_FALSE(set.cursorWasOff);
    EXPECT_EQ(set.oldx, 100);
}

// Here the new place equals oldx, as it does when the cursor has not moved and is to be switched
// off. cursorWasOff is what tells the two apart, so the line is drawn and the cursor stays on.
TEST(Cursor, SwitchedOnAgainAtTheSamePlaceIsDrawn) {
    TFID_2D set = cursorSet();
    RecordingCanvas canvas(240, 190);
    plot::drawCursor(set, canvas);
    plot::overWriteCursor(set, canvas); // erase
    canvas.clear();
    set.cursorOn = true;
    plot::overWriteCursor(set, canvas);
    EXPECT_THAT(canvas.calls(),
                ElementsAreArray(withReadout({"penWidth 1", "penColor FFFFFF", "penMode invert",
                                              "moveTo 100 45", "lineTo 100 145", "penMode copy"})));
    EXPECT_TRUE(set.cursorOn);
}

TEST(Cursor, NoReadoutPastTheRecord) {
    TFID_2D set = cursorSet();
    // The set has records 0 and 1, so this index is one past the last.
    set.currentFID = 2;
    RecordingCanvas canvas(240, 190);
    plot::drawCursor(set, canvas);
    EXPECT_THAT(matching(canvas.calls(), "textOut"), ElementsAre());
    // Pen mode, width and colour, then the move and the line. The line's place comes from
    // xPointLeft and the shown range, so it does not need the record.
    EXPECT_EQ(canvas.calls().size(), 5u); // the line all the same
}

// ------------------------------------------------------------------------------- the setters

struct RangeCase {
    // A starting range, one setter call with the argument `x`, and the range wanted afterwards.
    // `setsIni` chooses between setXini and setXfin.
    const char* what;
    std::uint32_t al, xini, xfin;
    bool setsIni;
    std::uint32_t x;
    std::uint32_t wantIni, wantFin;
};

// Each setter moves its own end and leaves the other where it is, so the range keeps at least one
// step. setXini holds its value at xfin - 1 or below, as 2000 becomes 1022; setXfin holds its
// value between xini + 1 and AL - 1, as 2 becomes 4 with xini = 3, and 1000000 becomes 1023.
TEST(Setters, DisplayedRange) {
    const std::vector<RangeCase> cases = {
        {"xini inside", 1024, 0, 1023, true, 100, 100, 1023},
        {"xini at the end of the range steps back one", 1024, 0, 5, true, 5, 4, 5},
        {"xini past the end of the range", 1024, 0, 5, true, 6, 4, 5},
        {"xini past the record", 1024, 0, 1023, true, 2000, 1022, 1023},
        {"xini at AL - 2", 1024, 0, 1023, true, 1022, 1022, 1023},
        {"xfin inside", 1024, 100, 1023, false, 500, 100, 500},
        {"xfin at the start of the range steps on one", 1024, 3, 10, false, 3, 3, 4},
        {"xfin before the start", 1024, 3, 10, false, 2, 3, 4},
        {"xfin past the record", 1024, 0, 10, false, 1000000, 0, 1023},
        {"xfin at AL - 1", 1024, 0, 10, false, 1023, 0, 1023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The setters need the record length but no records, so none is added.
        TFID_2D set(1, c.al);
        set.Fxini = c.xini;
        set.Fxfin = c.xfin;
        if (c.setsIni)
            plot::setXini(set, c.x);
        else
            plot::setXfin(set, c.x);
        EXPECT_EQ(set.Fxini, c.wantIni);
        EXPECT_EQ(set.Fxfin, c.wantFin);
        // The setter also has to keep FxRange equal to the distance between the two ends; 100 to
        // 1023 gives 923.
        EXPECT_EQ(set.FxRange, static_cast<std::int32_t>(c.wantFin - c.wantIni));
    }
}

// NaN needs a rule of its own, as every ordered comparison with it is false and plain limits would
// let it through; it becomes 0, a centred plot.
TEST(Setters, VerticalOffsetIsKeptWithinHalfThePlot) {
    const std::vector<std::pair<float, float>> cases = {{0.8f, 0.5f}, {-2, -0.5f},    {0.3f, 0.3f},
                                                        {0.5f, 0.5f}, {-0.5f, -0.5f}, {NAN, 0}};
    for (const auto& [given, kept] : cases) {
        TFID_2D set(1, 8);
        plot::setVoffset(set, given);
        // An exact comparison is right here: a value is either kept as it is or replaced by 0.5,
        // -0.5 or 0, with no arithmetic in between.
        EXPECT_EQ(set.FvOffset, kept) << given;
    }
}

// The bottom margin is five times the font size: 5 * 14 = 70, and 5 * 9 = 45, the margin that the
// geometry in the tests above is based on.
TEST(Setters, AxisFontSizeSetsTheRoomUnderThePlot) {
    TFID_2D set(1, 8);
    plot::setAxisFontSize(set, 14);
    EXPECT_EQ(set.bMargin, 70);
    plot::setAxisFontSize(set, 9);
    EXPECT_EQ(set.bMargin, 45);
}

} // namespace
} // namespace znmr::test
