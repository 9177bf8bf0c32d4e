/*
 * Carries the look of a plot between a stand-alone style and the display fields of a data set, one
 * plain assignment per field in each direction. The two functions cover the same 18 fields, so a
 * field added to PlotStyle has to be added to both, or it is lost on one of the ways. Nothing is
 * redrawn here.
 */
#include "plot/plot_style.h"

namespace znmr::plot {

void applyStyle(const PlotStyle& s, TFID_2D& set) {
    set.backgroundColor = s.backgroundColor;
    set.realColor = s.realColor;
    set.imagColor = s.imagColor;
    set.absColor = s.absColor;
    set.polarPlotColor = s.polarPlotColor;
    set.cursorColor = s.cursorColor;
    set.axisWidth = s.axisWidth;
    set.axisColor = s.axisColor;
    set.penWidth = s.penWidth;
    set.cursorPenWidth = s.cursorPenWidth;
    set.canvasFontName = s.canvasFontName;
    set.canvasFontStyle = s.canvasFontStyle;
    set.canvasFontSize = s.canvasFontSize;
    set.canvasFontColor = s.canvasFontColor;
    set.axisFontName = s.axisFontName;
    set.axisFontStyle = s.axisFontStyle;
    // Only the size itself is stored; working out the room under the plot from it belongs to
    // setAxisFontSize.
    set.axisFontSize = s.axisFontSize;
    set.axisFontColor = s.axisFontColor;
}

PlotStyle styleOf(const TFID_2D& set) {
    PlotStyle s;
    s.backgroundColor = set.backgroundColor;
    s.realColor = set.realColor;
    s.imagColor = set.imagColor;
    s.absColor = set.absColor;
    s.polarPlotColor = set.polarPlotColor;
    s.cursorColor = set.cursorColor;
    s.axisWidth = set.axisWidth;
    s.axisColor = set.axisColor;
    s.penWidth = set.penWidth;
    s.cursorPenWidth = set.cursorPenWidth;
    s.canvasFontName = set.canvasFontName;
    s.canvasFontStyle = set.canvasFontStyle;
    s.canvasFontSize = set.canvasFontSize;
    s.canvasFontColor = set.canvasFontColor;
    s.axisFontName = set.axisFontName;
    s.axisFontStyle = set.axisFontStyle;
    s.axisFontSize = set.axisFontSize;
    s.axisFontColor = set.axisFontColor;
    return s;
}

} // namespace znmr::plot
