// Fitted baselines of spectra.
//
// Polynomial: the signal-free points are found as by G. Dietrich, C. Rüdel, H. Neuhaus, "Improved
// baseline recognition and modeling of FT NMR spectra", J. Magn. Reson. 91 (1991) 1-11: the
// power of the first derivative (both channels), smoothed over a few points, is compared with
// its own mean and spread over the points still taken for baseline, iterating until the set of
// baseline points no longer changes; the signal runs found are then widened, since a line's
// wings stand above the noise further out than its derivative does. The polynomial is fitted
// by least squares in the Chebyshev basis on x in [-1, 1] across the record, which keeps the
// normal problem well conditioned up to order 12 (a power basis on point numbers is not).
//
// airPLS: Z.-M. Zhang, S. Chen, Y.-Z. Liang, "Baseline correction using adaptive iteratively
// reweighted penalized least squares", Analyst 135 (2010) 1138-1146. Each pass solves the
// Whittaker problem (W + lambda D'D) z = W y, D the second difference, as a pentadiagonal
// LDL' in O(n); points above the line get weight 0, those below exp(t |d_i| / |d-|) at pass t,
// until the negative residue |d-| falls under 0.001 |y|. The line it gives hugs the lower edge
// of the noise, so it is finally moved up to the median of the residuals near it, so that what
// is subtracted runs through the middle of the noise and a flat baseline comes out at zero.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "common/number_format.h"
#include "data/integrals.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"
#include "data/spectrum_ops.h"

namespace znmr {

namespace {

// ------------------------------------------------------------------- signal-free points

// Half-width of the smoothing of the derivative power, and the least widening of a signal run.
constexpr std::size_t smoothHalfWidth = 2;
constexpr std::size_t minimumWidening = 4;
// Points whose smoothed derivative power is above mean + this many spreads are signal.
constexpr double signalSpreads = 3.5;
constexpr int maxRecognitionPasses = 50;

std::vector<double> smoothedDerivativePower(const TFID& fid) {
    const std::size_t n = fid.AL();
    std::vector<double> p(n, 0.0);
    const auto& re = fid.real.sig;
    const auto& im = fid.imag.sig;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double dr = (re[i + 1] - re[i - 1]) / 2;
        const double di = (im[i + 1] - im[i - 1]) / 2;
        p[i] = dr * dr + di * di;
    }
    if (n >= 3) {
        p[0] = p[1];
        p[n - 1] = p[n - 2];
    }
    // Running mean over 2h+1 points, narrower at the ends.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + p[i];
    std::vector<double> q(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = i >= smoothHalfWidth ? i - smoothHalfWidth : 0;
        const std::size_t hi = std::min(n, i + smoothHalfWidth + 1);
        q[i] = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    }
    return q;
}

} // namespace

std::vector<bool> signalFreePoints(const TFID& spectrum) {
    const std::size_t n = spectrum.AL();
    std::vector<bool> free(n, true);
    if (n < 3)
        return free;
    const std::vector<double> q = smoothedDerivativePower(spectrum);
    std::vector<bool> signal(n, false);
    for (int pass = 0; pass < maxRecognitionPasses; ++pass) {
        double sum = 0, sum2 = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!signal[i]) {
                sum += q[i];
                sum2 += q[i] * q[i];
                ++count;
            }
        if (count < 2)
            break;
        const double mean = sum / static_cast<double>(count);
        const double spread =
            std::sqrt(std::max(0.0, sum2 / static_cast<double>(count) - mean * mean));
        const double threshold = mean + signalSpreads * spread;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const bool s = q[i] > threshold;
            if (s != signal[i]) {
                changed = true;
                signal[i] = s;
            }
        }
        if (!changed)
            break;
    }
    // Each run of signal widened on both sides by its own length (at least minimumWidening).
    std::size_t i = 0;
    while (i < n) {
        if (!signal[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && signal[j])
            ++j;
        const std::size_t widen = std::max(minimumWidening, j - i);
        const std::size_t lo = i >= widen ? i - widen : 0;
        const std::size_t hi = std::min(n, j + widen);
        for (std::size_t k = lo; k < hi; ++k)
            free[k] = false;
        i = j;
    }
    return free;
}

// ----------------------------------------------------------------------------- airPLS

namespace {

// Solves (diag(w) + lambda D'D) z = w .* y, D the (n-2) x n second difference, by LDL'.
std::vector<double> whittaker(const std::vector<double>& y, const std::vector<double>& w,
                              double lambda) {
    const std::size_t n = y.size();
    // The bands of D'D: main, first and second off-diagonal.
    const auto rowValid = [n](std::ptrdiff_t r) {
        return r >= 0 && r <= static_cast<std::ptrdiff_t>(n) - 3;
    };
    std::vector<double> d(n), l1(n, 0.0), l2(n, 0.0), x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto si = static_cast<std::ptrdiff_t>(i);
        const double a0 = w[i] + lambda * ((rowValid(si - 2) ? 1 : 0) + (rowValid(si - 1) ? 4 : 0) +
                                           (rowValid(si) ? 1 : 0));
        double di = a0;
        if (i >= 2) {
            // A[i][i-2] = lambda when row i-2 exists.
            const double a2 = rowValid(si - 2) ? lambda : 0;
            l2[i] = a2 / d[i - 2];
            di -= l2[i] * l2[i] * d[i - 2];
        }
        if (i >= 1) {
            // A[i][i-1] = -2 lambda for each of rows i-2 and i-1 that exists.
            const double a1 =
                -2 * lambda * ((rowValid(si - 2) ? 1 : 0) + (rowValid(si - 1) ? 1 : 0));
            const double correction = i >= 2 ? l2[i] * d[i - 2] * l1[i - 1] : 0;
            l1[i] = (a1 - correction) / d[i - 1];
            di -= l1[i] * l1[i] * d[i - 1];
        }
        d[i] = di;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double v = w[i] * y[i];
        if (i >= 1)
            v -= l1[i] * x[i - 1];
        if (i >= 2)
            v -= l2[i] * x[i - 2];
        x[i] = v;
    }
    for (std::size_t i = 0; i < n; ++i)
        x[i] /= d[i];
    for (std::size_t k = n; k-- > 0;) {
        if (k + 1 < n)
            x[k] -= l1[k + 1] * x[k + 1];
        if (k + 2 < n)
            x[k] -= l2[k + 2] * x[k + 2];
    }
    return x;
}

constexpr int airplsMaxPasses = 20;
constexpr double airplsStop = 0.001;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The noise from the first differences: their median absolute value / (0.6745 sqrt 2).
double noiseOf(const std::vector<double>& y) {
    std::vector<double> d;
    d.reserve(y.size());
    for (std::size_t i = 0; i + 1 < y.size(); ++i)
        d.push_back(std::abs(y[i + 1] - y[i]));
    return median(std::move(d)) / (0.6745 * std::sqrt(2.0));
}

} // namespace

std::vector<double> airplsBaseline(const std::vector<double>& y, double lambda) {
    const std::size_t n = y.size();
    if (n < 3)
        return std::vector<double>(n, n == 0 ? 0.0 : median(y));
    double size = 0;
    for (double v : y)
        size += std::abs(v);
    std::vector<double> w(n, 1.0);
    std::vector<double> z = whittaker(y, w, lambda);
    for (int pass = 1; pass < airplsMaxPasses; ++pass) {
        double negative = 0, deepest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = y[i] - z[i];
            if (d < 0) {
                negative -= d;
                deepest = std::max(deepest, -d);
            }
        }
        if (negative < airplsStop * size || negative == 0)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = y[i] - z[i];
            w[i] = d >= 0 ? 0 : std::exp(pass * -d / negative);
        }
        // The ends keep a weight, as in the published procedure, so that the line stays tied
        // down there and the system stays positive definite.
        w[0] = w[n - 1] = std::exp(pass * deepest / negative);
        z = whittaker(y, w, lambda);
    }
    // Into the middle of the noise.
    const double sigma = noiseOf(y);
    double shift = 0;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> near;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = y[i] - z[i] - shift;
            if (std::abs(r) < 3 * sigma)
                near.push_back(y[i] - z[i]);
        }
        if (near.empty())
            break;
        shift = median(std::move(near));
    }
    for (double& v : z)
        v += shift;
    return z;
}

// --------------------------------------------------------------------------- the element

namespace {

// Least-squares polynomial of `order` through the points marked in `use`, in the Chebyshev
// basis on [-1, 1] across the record, evaluated at every point.
std::vector<double> polynomialFit(const std::vector<double>& y, const std::vector<bool>& use,
                                  int order) {
    const std::size_t n = y.size();
    const auto terms = static_cast<Eigen::Index>(order + 1);
    const auto basisRow = [&](std::size_t i, auto&& row) {
        const double x =
            n > 1 ? 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1 : 0.0;
        row(0) = 1;
        if (terms > 1)
            row(1) = x;
        for (Eigen::Index k = 2; k < terms; ++k)
            row(k) = 2 * x * row(k - 1) - row(k - 2);
    };
    Eigen::Index m = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (use[i])
            ++m;
    Eigen::MatrixXd a(m, terms);
    Eigen::VectorXd b(m);
    Eigen::Index r = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (use[i]) {
            basisRow(i, a.row(r));
            b(r) = y[i];
            ++r;
        }
    const Eigen::VectorXd c = a.colPivHouseholderQr().solve(b);
    std::vector<double> fit(n);
    Eigen::RowVectorXd row(terms);
    for (std::size_t i = 0; i < n; ++i) {
        basisRow(i, row);
        fit[i] = row.dot(c);
    }
    return fit;
}

std::string numberText(double x) {
    return formatGeneralC(x);
}

// "A-B" with A and B numbers, either possibly negative.
std::optional<TPpmRange> readRange(const std::string& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '-' || text[i - 1] == 'e' || text[i - 1] == 'E')
            continue;
        const auto a = parseNumber(std::string_view(text).substr(0, i));
        const auto b = parseNumber(std::string_view(text).substr(i + 1));
        if (a && b && *a != *b)
            return TPpmRange{*a, *b};
    }
    return std::nullopt;
}

} // namespace

void TBaselineFit::setPolynomial(int order, std::vector<TPpmRange> ranges) {
    FMethod = TBaselineMethod::polynomial;
    FOrder = order;
    FRanges = std::move(ranges);
    FText.clear();
}

void TBaselineFit::setAirpls(double lambda) {
    FMethod = TBaselineMethod::airpls;
    FLambda = lambda;
    FText.clear();
}

int TBaselineFit::fitRecord(TFID& fid, const std::optional<std::vector<bool>>& given) {
    if (fid.domain != TDomain::dmFrequency)
        return failElement(*this, "baseline: the record is not a spectrum; apply fft first");
    const std::size_t n = fid.AL();
    if (n == 0)
        return 0;
    if (FMethod == TBaselineMethod::airpls) {
        if (!(FLambda > 0) || !std::isfinite(FLambda))
            return failElement(*this, "baseline: the airPLS lambda must be above 0");
        const double scale = static_cast<double>(n) / lambdaReferencePoints;
        const std::vector<double> z =
            airplsBaseline(fid.real.sig, FLambda * scale * scale * scale * scale);
        for (std::size_t i = 0; i < n; ++i)
            fid.real.sig[i] -= z[i];
        fid.updateAbs();
        return 0;
    }
    if (FOrder < 0 || FOrder > maxOrder)
        return failElement(*this, "baseline: the polynomial order must be 0 to " +
                                      std::to_string(maxOrder));
    const std::vector<bool> use = given ? *given : signalFreePoints(fid);
    const auto count = static_cast<std::size_t>(std::count(use.begin(), use.end(), true));
    if (count < static_cast<std::size_t>(FOrder) + 1)
        return failElement(*this, "baseline: too few signal-free points (" + std::to_string(count) +
                                      ") for a polynomial of order " + std::to_string(FOrder));
    const std::vector<double> re = polynomialFit(fid.real.sig, use, FOrder);
    const std::vector<double> im = polynomialFit(fid.imag.sig, use, FOrder);
    for (std::size_t i = 0; i < n; ++i) {
        fid.real.sig[i] -= re[i];
        fid.imag.sig[i] -= im[i];
    }
    fid.updateAbs();
    return 0;
}

int TBaselineFit::Process(TFID& fid) {
    if (FMethod == TBaselineMethod::polynomial && !FRanges.empty())
        return failElement(*this, "baseline: ppm ranges need the data set's ppm axis");
    return fitRecord(fid, std::nullopt);
}

int TBaselineFit::Process(TFID_2D& set) {
    error = false;
    errorMessage.clear();
    for (const TFID& fid : set.FID)
        if (fid.domain != TDomain::dmFrequency)
            return failElement(*this, "baseline: the record is not a spectrum; apply fft first");
    std::optional<std::vector<bool>> given;
    if (FMethod == TBaselineMethod::polynomial && !FRanges.empty()) {
        if (!hasPpmAxis(set))
            return failElement(*this, "baseline: ppm ranges need a ppm axis (the data set has "
                                      "no spectrometer frequency or dwell time)");
        const std::size_t n = set.al();
        std::vector<bool> use(n, false);
        for (const TPpmRange& r : FRanges) {
            const PointRange points = pointRangeOfPpm(set, r.from, r.to);
            const double lo = std::max(0.0, std::ceil(points.from));
            const double hi = std::min(static_cast<double>(n) - 1, std::floor(points.to));
            for (double p = lo; p <= hi; ++p)
                use[static_cast<std::size_t>(p)] = true;
        }
        if (!recordsHaveLength(set, set.al()))
            return failElement(*this, lengthMismatch("baseline", set.al()));
        given = std::move(use);
    }
    // Every record is checked above, so a record fails only for a reason it shares with all.
    for (TFID& fid : set.FID)
        if (fitRecord(fid, given) != 0)
            return 1;
    return 0;
}

std::string TBaselineFit::caption() const {
    if (FMethod == TBaselineMethod::airpls)
        return "airPLS baseline, lambda " + formatGeneral(FLambda);
    std::string text = "Polynomial baseline of order " + std::to_string(FOrder);
    if (FRanges.empty())
        return text + " on the signal-free points";
    text += " on ";
    for (std::size_t i = 0; i < FRanges.size(); ++i)
        text += (i ? ", " : "") + formatGeneral(FRanges[i].from) + " to " +
                formatGeneral(FRanges[i].to);
    return text + " ppm";
}

std::string TBaselineFit::recipeArgument() const {
    if (!FText.empty())
        return FText;
    if (FMethod == TBaselineMethod::airpls)
        return FLambda == defaultLambda ? "airpls" : "airpls:" + numberText(FLambda);
    std::string text = "poly:" + std::to_string(FOrder);
    for (std::size_t i = 0; i < FRanges.size(); ++i)
        text += (i ? "," : ":") + numberText(FRanges[i].from) + "-" + numberText(FRanges[i].to);
    return text;
}

std::unique_ptr<TBaselineFit> TBaselineFit::fromRecipe(const std::string& arg) {
    auto e = std::make_unique<TBaselineFit>();
    const std::vector<std::string> parts = splitAt(arg, ':');
    if (parts[0] == "airpls") {
        if (parts.size() > 2)
            return nullptr;
        double lambda = defaultLambda;
        if (parts.size() == 2) {
            const auto v = parseNumber(parts[1]);
            if (!v || !(*v > 0))
                return nullptr;
            lambda = *v;
        }
        e->setAirpls(lambda);
    } else if (parts[0] == "poly") {
        if (parts.size() < 2 || parts.size() > 3)
            return nullptr;
        const auto order = parseInteger(parts[1]);
        if (!order || *order < 0 || *order > maxOrder)
            return nullptr;
        std::vector<TPpmRange> ranges;
        if (parts.size() == 3) {
            for (const std::string& r : splitAt(parts[2], ',')) {
                const auto range = readRange(r);
                if (!range)
                    return nullptr;
                ranges.push_back(*range);
            }
        }
        e->setPolynomial(static_cast<int>(*order), std::move(ranges));
    } else {
        return nullptr;
    }
    e->FText = arg;
    return e;
}

} // namespace znmr
