/*
 * Turns ranges of a spectrum into areas and finds such ranges around peaks. Positions are
 * fractional point indices, so ppm limits are converted to points first and put in ascending
 * order. Integration sums trapezoids in point units and converts to Hz once at the end.
 * Normalising is a separate pass over integrals already computed.
 */
#include "data/integrals.h"

#include <algorithm>
#include <cmath>

#include "data/spectral_axis.h"

namespace znmr {

PointRange pointRange(double a, double b) {
    return a <= b ? PointRange{a, b} : PointRange{b, a};
}

PointRange pointRangeOfPpm(const TFID_2D& set, double a, double b) {
    return pointRange(pointOfPpm(set, a), pointOfPpm(set, b));
}

bool withinSpectrum(const TFID_2D& set, const PointRange& range) {
    constexpr double slack = 1e-3;
    const double last = static_cast<double>(set.al()) - 1;
    return set.al() > 0 && range.from >= -slack && range.to <= last + slack;
}

double integrate(const TFID_2D& set, std::uint32_t k, const PointRange& range) {
    const std::vector<double>& y = set.FID[k].real.sig;
    if (y.size() < 2)
        return 0;
    const double last = static_cast<double>(y.size() - 1);
    const double from = std::clamp(range.from, 0.0, last);
    const double to = std::clamp(range.to, 0.0, last);
    // The value on the straight line between the points at x.
    const auto at = [&](double x) {
        // At the last point the index is held one lower, so that j + 1 stays inside the record:
        // with 5 points, x = 4 gives j = 3 and f = 1, which is y[4].
        const auto j = std::min(static_cast<std::size_t>(x), y.size() - 2);
        const double f = x - static_cast<double>(j);
        return y[j] + f * (y[j + 1] - y[j]);
    };
    double area = 0;
    double x = from;
    while (x < to) {
        // Each piece ends at the next whole point, since the line bends only there: 1.25 to 3.5 is
        // summed as 1.25-2, 2-3 and 3-3.5.
        const double next = std::min(std::floor(x) + 1, to);
        area += 0.5 * (at(x) + at(next)) * (next - x);
        x = next;
    }
    return area * pointsToHz(set, 1);
}

std::vector<PointRange> autoRanges(const TFID_2D& set, const std::vector<Peak>& peaks,
                                   double widths) {
    std::vector<PointRange> windows;
    const double last = set.al() > 0 ? static_cast<double>(set.al()) - 1 : 0;
    for (const Peak& peak : peaks) {
        const double width = peak.widthPoints > 0 ? peak.widthPoints : 1;
        windows.push_back({std::max(0.0, peak.point - widths * width),
                           std::min(last, peak.point + widths * width)});
    }
    std::sort(windows.begin(), windows.end(),
              [](const PointRange& a, const PointRange& b) { return a.from < b.from; });
    std::vector<PointRange> merged;
    for (const PointRange& w : windows) {
        // Sorting by lower end means only the last merged range can meet the next window; the max
        // keeps its end when the window lies wholly inside it.
        if (!merged.empty() && w.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, w.to);
        else
            merged.push_back(w);
    }
    return merged;
}

bool normaliseIntegrals(std::vector<Integral>& integrals, double total) {
    double sum = 0;
    for (const Integral& i : integrals)
        sum += i.value;
    if (sum == 0 || !std::isfinite(sum))
        return false;
    // Signs are kept: values 3 and -1 with a total of 100 scale by 50 to 150 and -50.
    const double scale = total / sum;
    for (Integral& i : integrals)
        i.value *= scale;
    return true;
}

} // namespace znmr
