#pragma once

// The "Relaxation fit" tab of the Data Process page without its widgets: the relaxation time of
// one chosen range over every record of the processed array, as znmr fit gives it, with the
// points and the fitted curve for its plot.

#include <optional>
#include <string>
#include <vector>

#include "data/fid.h"
#include "plot/fit_plot.h"

namespace znmr::app {

// The texts of the tab's controls.
struct RelaxationFitTexts {
    std::string model = "inversion"; // inversion, inversion3, saturation or decay
    std::string range;               // FROM:TO in ppm (points when the set has no ppm axis)
    std::string delays;              // V1,V2,... (s, or a unit letter); empty: the set's own
    bool height = false;             // the height at the tallest point instead of the integral
};

// The model names in the order the tab's combo box offers them.
std::vector<std::string> relaxationModelChoices();

struct RelaxationFitOutcome {
    // Why nothing was fitted (no data, a text that cannot be read, records that are not
    // spectra, delays that do not match); the other fields are then empty.
    std::optional<std::string> refusal;
    // The result: T with its error, M0, A for inversion3, the rms; or why the fit failed.
    std::vector<std::string> lines;
    bool fitted = false;
    plot::FitPlotSeries series; // the points, and the curve when fitted
};

RelaxationFitOutcome fitChosenRange(const TFID_2D& set, const RelaxationFitTexts& texts);

} // namespace znmr::app
