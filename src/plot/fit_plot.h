#pragma once

// The picture of relaxation fits: the intensities of each range against the delay, as points,
// and the fitted curve through them as a line, one colour a range, with a legend. The delay axis
// is logarithmic when the delays span more than a decade and a half (the usual lists step
// 10 ms ... 10 s), linear otherwise.

#include <string>
#include <vector>

#include "data/relaxation_fit.h"
#include "plot/canvas.h"

namespace znmr::plot {

struct FitPlotSeries {
    std::string label;
    std::vector<double> delays; // seconds
    std::vector<double> values;
    // The fitted curve; empty for a fit that failed, whose points are drawn alone.
    std::vector<double> curveDelays;
    std::vector<double> curveValues;
};

// Delays at which to evaluate a curve for the plot: evenly spread over [from, to] on the axis
// the plot will use for these delays.
std::vector<double> fitPlotDelays(const std::vector<double>& delays, int count = 200);

// One range's intensities and fitted curve relative to its |M0| (to its largest intensity for a
// failed fit), so that every range shares one axis; the label gets ": T1 1.234 s" or
// ": fit failed".
FitPlotSeries relaxationSeries(std::string label, RelaxationModel model,
                               const std::vector<double>& delays,
                               const std::vector<double>& intensities, const RelaxationFit& fit);

void drawRelaxationFits(const std::vector<FitPlotSeries>& series, const std::string& valueLabel,
                        Canvas& canvas);

} // namespace znmr::plot
