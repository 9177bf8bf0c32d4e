#pragma once

// Relaxation times from an array of spectra: the intensity of a line in every record against
// the delay that record was acquired with, fitted by non-linear least squares
// (Levenberg-Marquardt) to one of the curves of the usual experiments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fid.h"
#include "data/integrals.h"

namespace znmr {

enum class RelaxationModel {
    inversion,  // M0 (1 - 2 e^(-t/T1)), a perfect inversion
    inversion3, // M0 (1 - A e^(-t/T1)), the inversion's depth A fitted too
    saturation, // M0 (1 - e^(-t/T1))
    decay       // M0 e^(-t/T2), an echo train or a series of echo times
};

// "inversion", "inversion3", "saturation", "decay".
std::optional<RelaxationModel> relaxationModelNamed(std::string_view name);
const char* relaxationModelName(RelaxationModel model);
// The curve in words, for a table's header: "M0 (1 - 2 exp(-t/T1))".
const char* relaxationModelFormula(RelaxationModel model);
// The time the model fits: "T1" for the recoveries, "T2" for a decay.
const char* relaxationTimeName(RelaxationModel model);
// Every model's name, in the order above (for a choice of them).
std::vector<std::string> relaxationModelNames();
// 3 for inversion3, 2 for the others.
int relaxationParameterCount(RelaxationModel model);

struct RelaxationFit {
    // Empty for a fit that converged to a positive, finite T; why not otherwise. The numbers
    // below mean nothing when it is not empty.
    std::string failure;
    double T = 0; // seconds
    double TError = 0;
    double M0 = 0;
    double M0Error = 0;
    // The inversion's depth, only for inversion3.
    std::optional<double> A;
    std::optional<double> AError;
    double rms = 0; // of the residuals, in the unit of the intensities

    bool ok() const { return failure.empty(); }
};

// Fits the intensities y measured at delays t (seconds, as many as y, more than the model's
// parameters). Starts from M0 at the longest delay (the shortest for a decay), T from a
// straight line through the logarithm of the distance to it, refined by Levenberg-Marquardt;
// the standard errors are sqrt(diag((J^T J)^-1) * rss / (n - p)) at the minimum. A T of more
// than 100 times the longest delay is a failure: such a curve hardly moves over the delays.
RelaxationFit fitRelaxation(RelaxationModel model, const std::vector<double>& t,
                            const std::vector<double>& y);

// The fitted curve at delay t.
double relaxationCurve(RelaxationModel model, const RelaxationFit& fit, double t);

enum class IntensityKind {
    integral, // of the real part over the range
    height    // of the real part at one point
};

// The intensity of records first .. first + count - 1 over the range (within the spectrum):
// the integral, or the height at the point where the record with the most signal in the range
// (the largest |value|) peaks, the same point in every record so that a line's sign shows.
std::vector<double> recordIntensities(const TFID_2D& set, const PointRange& range,
                                      IntensityKind kind, std::uint32_t first, std::uint32_t count);

} // namespace znmr
