#pragma once

// An independent fit of relaxation curves for the tests: for a trial T the curves are linear in
// M0 (and in M0 A), which least squares gives exactly, and a golden-section search over log T
// finds the T of the smallest residual.

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/relaxation_fit.h"

namespace znmr::test {

// The curve written out again: M0 (1 - A e^(-t/T)) for the recoveries, M0 e^(-t/T) for a decay.
inline double curve(RelaxationModel model, double m0, double t1, double a, double t) {
    const double e = std::exp(-t / t1);
    switch (model) {
    case RelaxationModel::inversion:
        return m0 * (1 - 2 * e);
    case RelaxationModel::inversion3:
        return m0 * (1 - a * e);
    case RelaxationModel::saturation:
        return m0 * (1 - e);
    case RelaxationModel::decay:
        return m0 * e;
    }
    return 0;
}

struct Reference {
    double T, M0, A, rss;
};

// For a fixed T: M0 (and A) by the normal equations of the one or two linear terms.
inline Reference linearPart(RelaxationModel model, const std::vector<double>& t,
                            const std::vector<double>& y, double T) {
    if (model == RelaxationModel::inversion3) {
        // y = p - q e, p = M0, q = M0 A.
        double n = 0, se = 0, see = 0, sy = 0, sye = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double e = std::exp(-t[i] / T);
            n += 1;
            se += e;
            see += e * e;
            sy += y[i];
            sye += y[i] * e;
        }
        const double det = n * see - se * se;
        const double p = (sy * see - se * sye) / det;
        const double q = (se * sy - n * sye) / det;
        Reference r{T, p, q / p, 0};
        for (std::size_t i = 0; i < t.size(); ++i)
            r.rss += std::pow(curve(model, r.M0, T, r.A, t[i]) - y[i], 2);
        return r;
    }
    double sgg = 0, sgy = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double g = curve(model, 1, T, 0, t[i]);
        sgg += g * g;
        sgy += g * y[i];
    }
    Reference r{T, sgy / sgg, 0, 0};
    for (std::size_t i = 0; i < t.size(); ++i)
        r.rss += std::pow(curve(model, r.M0, T, 0, t[i]) - y[i], 2);
    return r;
}

inline Reference independentFit(RelaxationModel model, const std::vector<double>& t,
                                const std::vector<double>& y) {
    // A T so short that every exponential underflows determines nothing.
    const auto cost = [&](double logT) {
        const double rss = linearPart(model, t, y, std::exp(logT)).rss;
        return std::isfinite(rss) ? rss : INFINITY;
    };
    // A coarse scan from a thousandth of the shortest delay to a thousand times the longest
    // brackets the minimum; golden sections narrow it to 1e-12 in log T.
    const double lowest = std::log(1e-3 * *std::min_element(t.begin(), t.end()));
    const double highest = std::log(1e3 * *std::max_element(t.begin(), t.end()));
    double best = lowest;
    for (double logT = lowest; logT < highest; logT += 0.05)
        if (cost(logT) < cost(best))
            best = logT;
    double a = best - 0.05, b = best + 0.05;
    const double g = (std::sqrt(5.0) - 1) / 2;
    while (b - a > 1e-12) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (cost(c) < cost(d))
            b = d;
        else
            a = c;
    }
    return linearPart(model, t, y, std::exp((a + b) / 2));
}

} // namespace znmr::test
