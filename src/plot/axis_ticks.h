#pragma once

// Round values for an axis: the steps 1, 2 and 5 times a power of ten, so that the labels read
// as an operator would write them (0.5, 1, 1.5 ms; 8, 6, 4, 2 ppm) whatever the range shown.

#include <string>
#include <vector>

namespace znmr::plot {

struct AxisTicks {
    double step = 0;            // between neighbouring ticks; 0 when there are none
    std::vector<double> values; // increasing, every one inside the range
};

// The ticks inside the range between a and b (either order), at most maxCount of them (at
// least 2 are asked for), with the smallest round step that keeps to the count. None for a
// range that is empty or not finite.
AxisTicks roundTicks(double a, double b, int maxCount);

// A tick's label with as many decimals as the step needs: "0", "2.5", "-0.02"; never "-0".
std::string tickLabel(double value, double step);

} // namespace znmr::plot
