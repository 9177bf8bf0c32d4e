/*
 * Orders pairs of ppm or point positions into ranges, sums the area under a record's real part
 * over a range, and proposes ranges from a peak list. The proposal takes three passes: peaks
 * sorted by position are grouped into multiplets, each multiplet gets the span its lines reach,
 * and overlapping neighbours are then cut apart. No state is kept between calls, and
 * normaliseIntegrals alone changes its input.
 */
#include "data/integrals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    // Converted to double before the subtraction, so a length of 0 gives -1 instead of wrapping
    // round to a huge unsigned value.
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
        // At the last point the segment before it is used with f = 1, so y[j + 1] stays inside the
        // record.
        const auto j = std::min(static_cast<std::size_t>(x), y.size() - 2);
        const double f = x - static_cast<double>(j);
        return y[j] + f * (y[j + 1] - y[j]);
    };
    double area = 0;
    double x = from;
    while (x < to) {
        // Each step ends at the next whole point, so a trapezoid never spans a bend. For y = 0, 2,
        // 4 from 0.5 to 1.5 the pieces are 0.75 and 1.25, together 2.
        const double next = std::min(std::floor(x) + 1, to);
        area += 0.5 * (at(x) + at(next)) * (next - x);
        x = next;
    }
    return area * pointsToHz(set, 1);
}

namespace {

double widthOf(const Peak& peak) {
    return peak.widthPoints > 0 ? peak.widthPoints : 1;
}

// How far to either side of its centre a range reaches for a line: to where it falls to one
// noise level, at most to where it holds autoRangeShare, at least multipletWidths widths.
double reachOf(const Peak& peak, const NoiseLevel& noise) {
    const double halfWidth = 0.5 * widthOf(peak);
    const double most = halfWidth * std::tan(0.5 * std::numbers::pi * autoRangeShare);
    double reach = most;
    if (noise.sigma > 0) {
        const double levels = (peak.height - noise.median) / noise.sigma;
        // The inner maximum keeps the root defined for a peak less than one noise level above the
        // median. The floor below decides up to 101 levels, where the root is 10 half-widths.
        reach = std::min(most, halfWidth * std::sqrt(std::max(0.0, levels - 1)));
    }
    return std::max(reach, 2 * multipletWidths * halfWidth);
}

double medianWidth(std::vector<double> widths) {
    // Reorders the widths, hence the copy; they must not be empty. An even count gives the upper
    // middle value: 3 for 2 and 3.
    std::nth_element(widths.begin(),
                     widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

struct Multiplet {
    std::vector<const Peak*> peaks; // by position
    std::vector<double> widths;
    double windowEnd = 0; // the right end of the multipletWidths windows
    PointRange range;
};

bool joins(const Multiplet& m, const Peak& peak) {
    const double width = widthOf(peak);
    if (peak.point - multipletWidths * width > m.windowEnd)
        return false;
    const double lines = medianWidth(m.widths);
    // Against a median of 2, a width of 8 still joins and 9 does not.
    return std::max(width, lines) <= broadLineRatio * std::min(width, lines);
}

} // namespace

std::vector<PointRange> autoRanges(const std::vector<double>& y, const PeakList& list) {
    if (y.empty() || list.peaks.empty())
        return {};
    std::vector<const Peak*> peaks;
    for (const Peak& p : list.peaks)
        peaks.push_back(&p);
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak* a, const Peak* b) { return a->point < b->point; });

    std::vector<Multiplet> multiplets;
    for (const Peak* p : peaks) {
        // Only the latest multiplet is tried, which is why the peaks must be sorted. A sharp line
        // after a broad hump therefore starts a new multiplet, even if its window reaches the
        // sharp lines before the hump.
        if (multiplets.empty() || !joins(multiplets.back(), *p))
            multiplets.emplace_back();
        Multiplet& m = multiplets.back();
        m.peaks.push_back(p);
        m.widths.push_back(widthOf(*p));
        m.windowEnd = std::max(m.windowEnd, p->point + multipletWidths * widthOf(*p));
    }

    const double last = static_cast<double>(y.size() - 1);
    for (Multiplet& m : multiplets) {
        // Starts inside out, so that the first peak sets both ends.
        m.range = {last, 0};
        for (const Peak* p : m.peaks) {
            const double reach = reachOf(*p, list.noise);
            m.range.from = std::min(m.range.from, std::max(0.0, p->point - reach));
            m.range.to = std::max(m.range.to, std::min(last, p->point + reach));
        }
    }
    // Neighbours that reach into each other part at the lowest point between them.
    for (std::size_t i = 0; i + 1 < multiplets.size(); ++i) {
        Multiplet& a = multiplets[i];
        Multiplet& b = multiplets[i + 1];
        if (a.range.to <= b.range.from)
            continue;
        const auto first = static_cast<std::size_t>(std::ceil(a.peaks.back()->point));
        const auto end = static_cast<std::size_t>(std::floor(b.peaks.front()->point));
        std::size_t lowest = first;
        for (std::size_t j = first; j <= end && j < y.size(); ++j)
            if (y[j] < y[lowest])
                lowest = j;
        const auto split = static_cast<double>(lowest);
        a.range.to = std::min(a.range.to, split);
        b.range.from = std::max(b.range.from, split);
    }
    std::vector<PointRange> ranges;
    for (const Multiplet& m : multiplets)
        ranges.push_back(m.range);
    return ranges;
}

std::vector<PointRange> autoRanges(const TFID_2D& set, std::uint32_t k, const PeakList& list) {
    return autoRanges(set.FID[k].real.sig, list);
}

bool normaliseIntegrals(std::vector<Integral>& integrals, double total) {
    double sum = 0;
    for (const Integral& i : integrals)
        sum += i.value;
    // Tested before anything is scaled; an empty list also ends here, as does 3 with -3.
    if (sum == 0 || !std::isfinite(sum))
        return false;
    const double scale = total / sum;
    for (Integral& i : integrals)
        i.value *= scale;
    return true;
}

} // namespace znmr
