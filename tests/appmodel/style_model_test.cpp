// The style dialog's model: edits go to the selected plot's style only, the width ranges, the
// text of the font edits, and the comparison of two styles.
#include "app/model/style_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace znmr::app;
using znmr::TColor;
using znmr::plot::defaultAcqStyle;
using znmr::plot::defaultProcStyle;
using znmr::plot::PlotStyle;

TEST(StyleModel, StartsOnTheAcquisitionStyleAndSwitches) {
    StyleModel model;
    EXPECT_EQ(model.target(), StyleTarget::acquisition);
    EXPECT_EQ(model.style(), defaultAcqStyle());
    // Only the selection moves here. The style() call without an argument follows it, so the next
    // line must read the other record.
    model.select(StyleTarget::processing);
    EXPECT_EQ(model.style(), defaultProcStyle());
    // The comparison above would hold for whatever default the library gives; this pins the number
    // itself.
    EXPECT_EQ(model.style().cursorPenWidth, 1);
}

TEST(StyleModel, ColourEditsChangeOnlyTheSelectedStyle) {
    // Pairs the name the model takes with the record field it must reach, so one loop can build
    // the expected record for every colour.
    struct Case {
        StyleColor which;
        TColor PlotStyle::*field;
    };
    const std::vector<Case> cases = {
        {StyleColor::background, &PlotStyle::backgroundColor},
        {StyleColor::real, &PlotStyle::realColor},
        {StyleColor::imag, &PlotStyle::imagColor},
        {StyleColor::abs, &PlotStyle::absColor},
        {StyleColor::polar, &PlotStyle::polarPlotColor},
        {StyleColor::axis, &PlotStyle::axisColor},
    };
    for (const StyleTarget target : {StyleTarget::acquisition, StyleTarget::processing}) {
        const StyleTarget other =
            target == StyleTarget::acquisition ? StyleTarget::processing : StyleTarget::acquisition;
        for (const auto& c : cases) {
            // A fresh model for each case keeps edits from piling up: the expected record is the
            // default with exactly one field changed.
            StyleModel model;
            model.select(target);
            model.setColor(c.which, 0x123456);
            // Reading back is not enough, as a setter and getter sharing the same wrong field
            // would still agree. The whole-record comparison below catches that.
            EXPECT_EQ(model.color(c.which), 0x123456u);
            PlotStyle expected =
                target == StyleTarget::acquisition ? defaultAcqStyle() : defaultProcStyle();
            expected.*c.field = 0x123456;
            EXPECT_EQ(model.style(target), expected) << static_cast<int>(c.which);
            // The style that was not selected must still equal its own default, which shows that
            // the edit did not leak across.
            const PlotStyle untouched =
                other == StyleTarget::acquisition ? defaultAcqStyle() : defaultProcStyle();
            EXPECT_EQ(model.style(other), untouched) << static_cast<int>(c.which);
        }
    }
}

TEST(StyleModel, FontEditSetsTheFourFieldsOfThatFont) {
    StyleModel model;
    model.select(StyleTarget::processing);
    // In order: name, the four style flags, size in points, colour.
    const FontChoice courier{"Courier", {true, true, false, false}, 14, 0x00FF00};
    model.setFont(StyleFont::canvas, courier);
    EXPECT_EQ(model.font(StyleFont::canvas), courier);
    PlotStyle expected = defaultProcStyle();
    expected.canvasFontName = "Courier";
    expected.canvasFontStyle = {true, true, false, false};
    expected.canvasFontSize = 14;
    expected.canvasFontColor = 0x00FF00;
    // Comparing the whole record also proves that the axis font and all other fields kept their
    // defaults.
    EXPECT_EQ(model.style(), expected);
    EXPECT_EQ(model.style(StyleTarget::acquisition), defaultAcqStyle());

    model.setFont(StyleFont::axis, {"Arial", {false, false, true, true}, 9, 0xABCDEF});
    EXPECT_EQ(model.style().axisFontName, "Arial");
    // The third and fourth flags are set, giving 4 + 8 = 12.
    EXPECT_EQ(znmr::plot::fontStyleBits(model.style().axisFontStyle), 12);
    EXPECT_EQ(model.style().axisFontSize, 9);
    EXPECT_EQ(model.style().axisFontColor, 0xABCDEFu);
    // The earlier canvas edit must survive an edit of the axis font.
    EXPECT_EQ(model.style().canvasFontName, "Courier");
}

TEST(StyleModel, WidthsStayInTheirRanges) {
    // One given value goes to both setters, which clamp it instead of refusing it. For example, 6
    // becomes 5 for the axis but stays 6 for the pen, and -3 becomes 1 for both.
    struct Case {
        int given;
        int axis; // 1 to 5
        int pen;  // 1 to 10
    };
    const std::vector<Case> cases = {
        {-3, 1, 1}, {0, 1, 1}, {1, 1, 1}, {3, 3, 3}, {5, 5, 5}, {6, 5, 6}, {10, 5, 10}, {11, 5, 10},
    };
    for (const auto& c : cases) {
        StyleModel model;
        model.setAxisWidth(c.given);
        model.setPenWidth(c.given);
        EXPECT_EQ(model.style().axisWidth, c.axis) << c.given;
        EXPECT_EQ(model.style().penWidth, c.pen) << c.given;
    }
}

TEST(StyleModel, FontCaptionIsNameAndSize) {
    StyleModel model;
    EXPECT_EQ(model.fontCaption(StyleFont::axis), "Tahoma (11 pt)");
    EXPECT_EQ(model.fontCaption(StyleFont::canvas), "Tahoma (8 pt)");
    // The empty flags and colour 0 leave no trace in the caption.
    model.setFont(StyleFont::axis, {"DejaVu Sans Mono", {}, 24, 0});
    EXPECT_EQ(model.fontCaption(StyleFont::axis), "DejaVu Sans Mono (24 pt)");
}

TEST(StyleModel, SetStyleLoadsEitherRecord) {
    StyleModel model;
    PlotStyle wide = defaultProcStyle();
    // Makes the record differ from the processing default, so a load that did nothing would fail.
    wide.penWidth = 9;
    model.setStyle(StyleTarget::processing, wide);
    EXPECT_EQ(model.target(), StyleTarget::acquisition); // loading does not switch
    EXPECT_EQ(model.style(StyleTarget::processing), wide);
    EXPECT_EQ(model.style(), defaultAcqStyle());
}

TEST(SameStyle, EveryFieldCounts) {
    // Each change must give a value other than the acquisition default, or its case fails. A field
    // added to PlotStyle needs an entry here, since nothing else in this test would notice the
    // comparison skipping it.
    const std::vector<std::pair<const char*, std::function<void(PlotStyle&)>>> changes = {
        {"backgroundColor", [](PlotStyle& s) { s.backgroundColor = 1; }},
        {"realColor", [](PlotStyle& s) { s.realColor = 1; }},
        {"imagColor", [](PlotStyle& s) { s.imagColor = 1; }},
        {"absColor", [](PlotStyle& s) { s.absColor = 1; }},
        {"polarPlotColor", [](PlotStyle& s) { s.polarPlotColor = 1; }},
        {"cursorColor", [](PlotStyle& s) { s.cursorColor = 1; }},
        {"axisWidth", [](PlotStyle& s) { s.axisWidth = 4; }},
        {"axisColor", [](PlotStyle& s) { s.axisColor = 1; }},
        {"penWidth", [](PlotStyle& s) { s.penWidth = 4; }},
        {"cursorPenWidth", [](PlotStyle& s) { s.cursorPenWidth = 4; }},
        {"canvasFontName", [](PlotStyle& s) { s.canvasFontName = "Arial"; }},
        {"canvasFontStyle", [](PlotStyle& s) { s.canvasFontStyle.strikeOut = true; }},
        {"canvasFontSize", [](PlotStyle& s) { s.canvasFontSize = 20; }},
        {"canvasFontColor", [](PlotStyle& s) { s.canvasFontColor = 1; }},
        {"axisFontName", [](PlotStyle& s) { s.axisFontName = "Arial"; }},
        {"axisFontStyle", [](PlotStyle& s) { s.axisFontStyle.italic = true; }},
        {"axisFontSize", [](PlotStyle& s) { s.axisFontSize = 20; }},
        {"axisFontColor", [](PlotStyle& s) { s.axisFontColor = 1; }},
    };
    // Without this, a comparison that called all styles different would pass the loop.
    EXPECT_EQ(defaultAcqStyle(), defaultAcqStyle());
    for (const auto& [field, change] : changes) {
        PlotStyle changed = defaultAcqStyle();
        change(changed);
        // Checked in both operand orders, so the result may not depend on which side holds the
        // change.
        EXPECT_NE(defaultAcqStyle(), changed) << field;
        EXPECT_NE(changed, defaultAcqStyle()) << field;
    }
}

} // namespace
