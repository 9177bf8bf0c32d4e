#include "plot/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace znmr::plot {

AxisTicks roundTicks(double a, double b, int maxCount) {
    AxisTicks t;
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double span = hi - lo;
    if (!std::isfinite(span) || !(span > 0))
        return t;
    const int count = std::max(2, maxCount);
    // The smallest round step with at most `count` ticks: from the power of ten below span /
    // count, try 1, 2 and 5 of it and then of the next powers; a step that divides the span
    // exactly puts a tick on both ends, one more than span / step.
    const double decade = std::pow(10.0, std::floor(std::log10(span / count)));
    const double slack = span * 1e-9; // values on the ends up to rounding count as inside
    for (double d = decade; std::isfinite(d) && d > 0; d *= 10)
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * d;
            const double first = std::ceil((lo - slack) / step);
            const double last = std::floor((hi + slack) / step);
            if (last - first + 1 > count)
                continue;
            t.step = step;
            for (double k = first; k <= last; k += 1)
                t.values.push_back(k * step);
            return t;
        }
    return t;
}

std::string tickLabel(double value, double step) {
    int decimals = 0;
    if (step > 0 && step < 1)
        decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    decimals = std::clamp(decimals, 0, 12);
    // A value within rounding of zero is zero: no "-0" and no "1e-17".
    if (std::abs(value) < step * 1e-6)
        value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace znmr::plot
