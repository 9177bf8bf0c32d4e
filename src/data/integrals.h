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

// Automatic ranges, one per multiplet.
//
// Peaks whose windows of multipletWidths half-height widths either side overlap form one
// multiplet (J of a few line widths keeps its lines together), unless one is more than
// broadLineRatio times as wide as the lines of the multiplet so far: a broad hump (an
// exchanging OH or NH, a solid-state background) beside a sharp multiplet is a feature of its own
// and gets its own range.
//
// Each range reaches to where the lines of its multiplet, taken as Lorentzians of their height
// and width, fall to the noise level, and no further than where they hold autoRangeShare of
// their area. A Lorentzian of height H (above the median) and full width w falls to one noise
// level s at (w / 2) sqrt(H / s - 1) from its centre, where the range holds
// (2 / pi) atan(sqrt(H / s - 1)) of it: 99% takes 63.7 half-widths either side, which a line
// reaches above the noise from H = 4050 s; a weaker line keeps outside only what lies under the
// noise. A fixed count of widths keeps out the same share of every line (five widths, 6%).
// Beyond 99% the little left of a line is outweighed by what a wider range takes in of the
// baseline and of the small lines beside it, under the peak threshold: the noise of the aspirin
// spectrum (signal-to-noise 10^5) lies 374 half-widths, 0.76 ppm, either side of its acetyl
// singlet, and a range that wide takes in impurities and baseline feet worth 13% of it. However
// weak, a line's range reaches multipletWidths widths either side.
// Two neighbouring multiplets whose ranges overlap part at the lowest point of the real part
// between them, so that neither takes in the other's lines.
inline constexpr double multipletWidths = 5;
inline constexpr double broadLineRatio = 4;
inline constexpr double autoRangeShare = 0.99;
// The ranges of record k, from its peaks and noise level (pickPeaks), by position. A peak whose
// width was not found counts as one point wide.
std::vector<PointRange> autoRanges(const TFID_2D& set, std::uint32_t k, const PeakList& list);
// The same on bare values.
std::vector<PointRange> autoRanges(const std::vector<double>& values, const PeakList& list);

// Scales the integrals so that they add up to `total`; false, and nothing changed, when they
// add up to 0 (or to no finite number).
bool normaliseIntegrals(std::vector<Integral>& integrals, double total);

} // namespace znmr
