#include "data/peak_list.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "data/spectral_axis.h"

namespace znmr {

namespace {

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1)
        return upper;
    // After nth_element the lower half lies in front of mid; its largest is the lower middle.
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return 0.5 * (lower + upper);
}

// How far y[i] rises above the higher of the two lowest points between it and the nearest
// strictly higher point on each side (or the end of the record).
double prominence(const std::vector<double>& y, std::size_t i) {
    const double top = y[i];
    double leftLow = top;
    for (std::size_t j = i; j-- > 0;) {
        if (y[j] > top)
            break;
        leftLow = std::min(leftLow, y[j]);
    }
    double rightLow = top;
    for (std::size_t j = i + 1; j < y.size(); ++j) {
        if (y[j] > top)
            break;
        rightLow = std::min(rightLow, y[j]);
    }
    return top - std::max(leftLow, rightLow);
}

struct Vertex {
    double offset; // from the middle point, within [-1/2, 1/2]
    double height;
};

// The vertex of the parabola through (-1, a), (0, b), (1, c), b the largest.
Vertex parabolaVertex(double a, double b, double c) {
    const double curvature = a - 2 * b + c;
    if (curvature == 0)
        return {0, b};
    const double t = 0.5 * (a - c) / curvature;
    return {t, b - 0.25 * (a - c) * t};
}

// The same through the reciprocals, exact for a Lorentzian. A neighbour at or below zero, or
// one so small that the reciprocal parabola would put the top above twice the largest point (a
// spike beside an empty point, not a line), leaves the plain parabola.
Vertex lineVertex(double a, double b, double c) {
    if (a > 0 && b > 0 && c > 0) {
        const double ua = 1 / a, ub = 1 / b, uc = 1 / c;
        const double curvature = ua - 2 * ub + uc;
        if (curvature <= 0)
            return {0, b};
        const double t = 0.5 * (ua - uc) / curvature;
        const double bottom = ub - 0.25 * (ua - uc) * t;
        if (bottom > 0.5 * ub)
            return {t, 1 / bottom};
    }
    return parabolaVertex(a, b, c);
}

// Where the real part falls below `level` walking from point i by `step` (-1 or +1), linearly
// interpolated; nothing when it reaches the end of the record or a point above `ceiling` (a
// taller line) first.
std::optional<double> crossing(const std::vector<double>& y, std::size_t i, int step, double level,
                               double ceiling) {
    std::size_t prev = i;
    while (true) {
        if ((step < 0 && prev == 0) || (step > 0 && prev + 1 >= y.size()))
            return std::nullopt;
        const std::size_t j = step < 0 ? prev - 1 : prev + 1;
        if (y[j] > ceiling)
            return std::nullopt;
        if (y[j] < level) {
            const double fraction = (y[prev] - level) / (y[prev] - y[j]);
            return static_cast<double>(prev) + step * fraction;
        }
        prev = j;
    }
}

} // namespace

NoiseLevel noiseLevel(const std::vector<double>& all) {
    // A point that is not a number says nothing of the noise, and would upset the sorting.
    std::vector<double> values;
    values.reserve(all.size());
    std::copy_if(all.begin(), all.end(), std::back_inserter(values),
                 [](double v) { return std::isfinite(v); });
    NoiseLevel noise;
    noise.median = median(values);
    if (values.size() < 2)
        return noise;
    const std::size_t length =
        std::max(minimumNoiseSegmentPoints, (values.size() + noiseSegments - 1) / noiseSegments);
    std::vector<double> sigmas;
    for (std::size_t start = 0; start < values.size(); start += length) {
        const std::size_t end = std::min(values.size(), start + length);
        // A short tail joins no count; the segments before it speak for the noise.
        if (end - start < 2 || (end - start < length && start > 0))
            continue;
        // The least-squares line over x = 0 .. n-1 about its centre.
        const auto n = static_cast<double>(end - start);
        const double centre = (n - 1) / 2;
        double mean = 0, slope = 0, xx = 0;
        for (std::size_t i = start; i < end; ++i)
            mean += values[i];
        mean /= n;
        for (std::size_t i = start; i < end; ++i) {
            const double x = static_cast<double>(i - start) - centre;
            slope += x * (values[i] - mean);
            xx += x * x;
        }
        slope /= xx;
        std::vector<double> residuals;
        for (std::size_t i = start; i < end; ++i)
            residuals.push_back(values[i] - mean -
                                slope * (static_cast<double>(i - start) - centre));
        const double middle = median(residuals);
        for (double& r : residuals)
            r = std::abs(r - middle);
        sigmas.push_back(1.4826 * median(std::move(residuals)));
    }
    noise.sigma = median(std::move(sigmas));
    return noise;
}

PeakList pickPeaks(const std::vector<double>& y, const PeakOptions& options) {
    PeakList list;
    list.noise = noiseLevel(y);
    if (options.threshold) {
        list.threshold = *options.threshold;
    } else {
        const double tallest = y.empty() ? 0 : *std::max_element(y.begin(), y.end());
        list.threshold =
            list.noise.median + std::max(defaultThresholdFactor * list.noise.sigma,
                                         defaultRelativeThreshold * (tallest - list.noise.median));
    }
    const double minimumProminence = minimumProminenceFactor * list.noise.sigma;
    // The end points have no neighbour on one side to place a vertex with.
    for (std::size_t i = 1; i + 1 < y.size(); ++i) {
        // The first point of a flat top counts; one followed by a rise has no prominence.
        if (!(y[i] > y[i - 1] && y[i] >= y[i + 1]) || !(y[i] > list.threshold))
            continue;
        if (!(prominence(y, i) > minimumProminence))
            continue;
        const Vertex v = lineVertex(y[i - 1], y[i], y[i + 1]);
        Peak peak;
        peak.point = static_cast<double>(i) + v.offset;
        peak.height = v.height;
        const double half = 0.5 * v.height;
        const auto left = crossing(y, i, -1, half, v.height);
        const auto right = crossing(y, i, +1, half, v.height);
        // A line whose other side runs into a taller one is taken as symmetric.
        if (left && right)
            peak.widthPoints = *right - *left;
        else if (left)
            peak.widthPoints = 2 * (peak.point - *left);
        else if (right)
            peak.widthPoints = 2 * (*right - peak.point);
        list.peaks.push_back(peak);
    }
    return list;
}

PeakList pickPeaks(const TFID_2D& set, std::uint32_t k, const PeakOptions& options) {
    PeakList list = pickPeaks(set.FID[k].real.sig, options);
    const bool ppm = hasPpmAxis(set);
    for (Peak& peak : list.peaks) {
        peak.hz = pointOffsetHz(set, peak.point);
        peak.widthHz = pointsToHz(set, peak.widthPoints);
        if (ppm)
            peak.ppm = pointPpm(set, peak.point);
    }
    return list;
}

} // namespace znmr
