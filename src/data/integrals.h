#pragma once

// Integrals of the real part of a spectrum record over ranges of points.
//
// The real part is taken as the straight lines between its points (the trapezoid rule, with
// fractional range ends cut on those lines) and the area is multiplied by the width of a point
// in Hz. Zero filling leaves the values at the original frequencies and fills in between, so
// the integral of a line does not change with it, and the unit is that of a height times Hz.

#include <optional>
#include <string>
#include <vector>

#include "data/fid.h"
#include "data/peak_list.h"

namespace znmr {

// From the lower point to the higher one (ppm descending, since point 0 is the left end).
struct PointRange {
    double from = 0;
    double to = 0;
};

struct Integral {
    PointRange range;
    double value = 0;
};

// The points between two ppm values, given in either order. Only meaningful when the set has a
// ppm axis.
PointRange pointRangeOfPpm(const TFID_2D& set, double a, double b);
// The points between two point positions, given in either order.
PointRange pointRange(double a, double b);
// Whether a range lies within the record's points, 0 to AL - 1 (a thousandth of a point of
// rounding allowed at either end).
bool withinSpectrum(const TFID_2D& set, const PointRange& range);

// The integral of record k over `range`, which must lie within the spectrum.
double integrate(const TFID_2D& set, std::uint32_t k, const PointRange& range);

// Each peak's window reaches autoRangeWidths half-height widths to either side; overlapping
// windows merge into one range. Five widths hold 94% of a Lorentzian's area, the same share
// for lines of one width, and keep the lines of a multiplet (J of a few widths) in one range.
inline constexpr double autoRangeWidths = 5;
// The ranges of the peaks (by position), within the record's points. A peak whose width was
// not found counts as one point wide.
std::vector<PointRange> autoRanges(const TFID_2D& set, const std::vector<Peak>& peaks,
                                   double widths = autoRangeWidths);

// Scales the integrals so that they add up to `total`; false, and nothing changed, when they
// add up to 0 (or to no finite number).
bool normaliseIntegrals(std::vector<Integral>& integrals, double total);

} // namespace znmr
