/*
 * Fits a newly acquired set to the acquisition plot: the style and the trackbar ends come first,
 * then the range, scale and parts are copied from the controls into the set.
 */
#include "app/model/acquired_display.h"

#include "plot/fid_plot.h"

namespace znmr::app {

void prepareAcquiredSet(PlotInteraction& plots, const plot::PlotStyle& style, TFID_2D& set) {
    plot::applyStyle(style, set);
    const std::uint32_t al = set.al();
    // With 1024 points the bars end at 1022 and 1023; al is unsigned, so short records give 0
    // instead of a wrapped subtraction.
    plots.setTrackBarMaximum(Plot::acquisition, RangeBar::ini,
                             al < 3 ? 0 : static_cast<int>(al - 2));
    plots.setTrackBarMaximum(Plot::acquisition, RangeBar::fin,
                             al < 1 ? 0 : static_cast<int>(al - 1));
    // A record of a new length shows all its points (the bars go to its ends).
    plots.fitToLength(Plot::acquisition, al);
    const PlotControls& c = plots.controls(Plot::acquisition);
    set.Fxfin = al > 0 ? al - 1 : 0;
    plot::setXini(set, static_cast<std::uint32_t>(c.ini.position));
    plot::setXfin(set, static_cast<std::uint32_t>(c.fin.position));
    set.receiverScale = plots.acqScale() == AcqScale::receiver;
    set.autoscale = plots.acqScale() == AcqScale::data;
    set.plotReal = c.real;
    set.plotImag = c.imag;
    set.plotAbs = c.abs;
    set.plotMode = c.polar ? TplotMode::pmPolar : TplotMode::pmNormal;
}

} // namespace znmr::app
