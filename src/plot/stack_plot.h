#pragma once

// Two views of a whole set rather than one record. The stacked plot draws every record of an
// arrayed set one above the other at one scale, the largest value of all of them, so that an
// inversion recovery is seen to recover (the first record at the bottom); the set's Fxini..
// Fxfin are the points shown, its first shown channel (real, else imaginary, else magnitude)
// the curve. The contour map draws a 2-D spectrum as lines of equal height: F2 (across the
// records) to the right, F1 (along each record) upwards, each in ppm where the set has that
// axis, positive levels in the real colour and negative ones in the imaginary colour.

#include <cstdint>
#include <optional>
#include <vector>

#include "data/fid.h"
#include "plot/canvas.h"

namespace znmr::plot {

void drawStack(TFID_2D& set, Canvas& canvas);
// The record whose baseline lies nearest to y on a surface of that size; nothing for an empty
// set.
std::optional<std::uint32_t> stackRecordAt(const TFID_2D& set, int width, int height, int y);

struct ContourLevels {
    int count = 10;      // positive levels (and as many negative ones)
    double factor = 1.4; // between neighbouring levels
    bool negative = true;
};
// The levels: the highest at 80% of the largest |value| of the set, each next one `factor`
// lower; rising.
std::vector<double> contourLevels(const TFID_2D& set, const ContourLevels& levels);
void drawContour(TFID_2D& set, Canvas& canvas, const ContourLevels& levels);

// The record (F2) and point (F1) under a pixel of the contour map; nothing outside the frame.
struct MapPoint {
    std::uint32_t record = 0;
    std::uint32_t point = 0;
    bool operator==(const MapPoint&) const = default;
};
std::optional<MapPoint> contourPointAt(const TFID_2D& set, int width, int height, int x, int y);

} // namespace znmr::plot
