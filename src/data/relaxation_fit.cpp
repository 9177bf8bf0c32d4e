/*
 * Turns the intensities of a line into a relaxation time with its standard error. fitRelaxation
 * checks and scales its input, wraps it in a Residuals functor, takes a first rate from a
 * log-linear line or, failing that, from a grid of rates, refines it by Levenberg-Marquardt and
 * converts the minimum back to the caller's units. Bad data and failed fits come back as text in
 * the result's failure field, so test ok() before reading the numbers. A new model needs a row in
 * the models table, a case in shapeOf and its parameter count. recordIntensities is independent of
 * the fit and supplies the intensities.
 */
#include "data/relaxation_fit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace znmr {

namespace {

struct ModelEntry {
    RelaxationModel model;
    const char* name;
    const char* formula;
    const char* time;
};

// entry() dereferences its search without testing for the end, so each enumerator needs a row
// here. The order of the rows is also the order relaxationModelNames returns.
constexpr std::array<ModelEntry, 4> models{{
    {RelaxationModel::inversion, "inversion", "M0 (1 - 2 exp(-t/T1))", "T1"},
    {RelaxationModel::inversion3, "inversion3", "M0 (1 - A exp(-t/T1))", "T1"},
    {RelaxationModel::saturation, "saturation", "M0 (1 - exp(-t/T1))", "T1"},
    {RelaxationModel::decay, "decay", "M0 exp(-t/T2)", "T2"},
}};

const ModelEntry& entry(RelaxationModel model) {
    return *std::find_if(models.begin(), models.end(),
                         [model](const ModelEntry& e) { return e.model == model; });
}

// The fit works on delays scaled by the longest and intensities by the largest, so that the
// parameters are all of order 1 whatever the units: x = (M0, R, A) with R = longest delay / T.
using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

// The curve is M0 (c - A e^(-R t)) (c = 1, A = 2 for the inversion, 1 for the saturation; c =
// 0, A = -1 for the decay) or, for inversion3, with A the third parameter.
struct Shape {
    double constant;
    // At delay 0 the curve is M0 (constant - depth): -M0 for the inversion, 0 for the saturation,
    // M0 for the decay.
    double depth;
};

Shape shapeOf(RelaxationModel model) {
    switch (model) {
    case RelaxationModel::inversion:
        return {1, 2};
    case RelaxationModel::inversion3:
        return {1, 0}; // depth taken from x(2)
    case RelaxationModel::saturation:
        return {1, 1};
    case RelaxationModel::decay:
        return {0, -1};
    }
    return {1, 1};
}

// The functor Eigen's minimiser calls: operator() gives curve minus measurement for each point, df
// the derivatives by M0, R and, for inversion3, A. It keeps its own copies of the scaled delays
// and intensities.
struct Residuals : Eigen::DenseFunctor<double> {
    Residuals(RelaxationModel model, const Vector& t, const Vector& y)
        : DenseFunctor<double>(relaxationParameterCount(model), static_cast<int>(t.size())),
          model_(model), shape_(shapeOf(model)), t_(t), y_(y) {}

    double depth(const Vector& x) const {
        return model_ == RelaxationModel::inversion3 ? x(2) : shape_.depth;
    }

    int operator()(const Vector& x, Vector& r) const {
        const double a = depth(x);
        for (Eigen::Index i = 0; i < t_.size(); ++i)
            r(i) = x(0) * (shape_.constant - a * std::exp(-x(1) * t_(i))) - y_(i);
        return 0;
    }

    // Analytic derivatives of operator(), column by column; a change to the curve there must be
    // repeated here, or the minimiser steps the wrong way and the standard errors are wrong too.
    // The R column is positive in M0 A because the minus before A and the one from the exponent
    // cancel.
    int df(const Vector& x, Matrix& j) const {
        const double a = depth(x);
        for (Eigen::Index i = 0; i < t_.size(); ++i) {
            const double e = std::exp(-x(1) * t_(i));
            j(i, 0) = shape_.constant - a * e;
            j(i, 1) = x(0) * a * t_(i) * e;
            if (model_ == RelaxationModel::inversion3)
                j(i, 2) = -x(0) * e;
        }
        return 0;
    }

    RelaxationModel model_;
    Shape shape_;
    Vector t_;
    Vector y_;
};

// The parameters in which the curve is linear (M0, and M0 A for inversion3) for a given rate,
// by linear least squares; with them, the sum of squared residuals.
struct LinearStart {
    Vector x;
    double rss = std::numeric_limits<double>::infinity();
};

// With the rate fixed, inversion3 reads y = M0 - (M0 A) e, linear in M0 and M0 A, so the solution
// c gives A = c(1) / c(0): c = (0.5, 0.9) means M0 = 0.5 and A = 1.8. The other models have one
// column and one unknown, M0.
LinearStart linearStart(const Residuals& f, double rate) {
    const Eigen::Index n = f.t_.size();
    const bool withDepth = f.model_ == RelaxationModel::inversion3;
    Matrix basis(n, withDepth ? 2 : 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double e = std::exp(-rate * f.t_(i));
        if (withDepth) {
            basis(i, 0) = 1;
            basis(i, 1) = -e;
        } else {
            basis(i, 0) = f.shape_.constant - f.shape_.depth * e;
        }
    }
    const Vector c = basis.colPivHouseholderQr().solve(f.y_);
    LinearStart s;
    s.x = Vector::Zero(f.inputs());
    s.x(0) = c(0);
    s.x(1) = rate;
    // Without an M0 to divide by, A starts at 2, the perfect inversion.
    if (withDepth)
        s.x(2) = c(0) != 0 ? c(1) / c(0) : 2;
    Vector r(n);
    f(s.x, r);
    s.rss = r.squaredNorm();
    // An infinite sum loses the comparison in gridStart, whereas a NaN would make it meaningless.
    if (!std::isfinite(s.rss) || !s.x.allFinite())
        s.rss = std::numeric_limits<double>::infinity();
    return s;
}

// The rate of a straight line through log|distance to the limit| against the delay: for the
// recoveries the distance from M0 (the intensity at the longest delay), for a decay the
// intensity itself. Nothing when fewer than two points give a logarithm or the line rises.
std::optional<double> logLinearRate(const Residuals& f) {
    const Eigen::Index n = f.t_.size();
    Eigen::Index longest = 0, shortest = 0;
    for (Eigen::Index i = 1; i < n; ++i) {
        if (f.t_(i) > f.t_(longest))
            longest = i;
        if (f.t_(i) < f.t_(shortest))
            shortest = i;
    }
    const bool decay = f.model_ == RelaxationModel::decay;
    const double m0 = decay ? f.y_(shortest) : f.y_(longest);
    if (m0 == 0)
        return std::nullopt;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int used = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        // For a recovery z = A exp(-R t), so log z falls with slope -R and the depth only moves
        // the intercept; one line therefore serves all three recoveries. A perfect inversion with
        // y = -m0 at delay 0 gives z = 2.
        const double z = decay ? f.y_(i) / m0 : 1 - f.y_(i) / m0;
        // Points that noise has carried past the limit have no logarithm and are left out, as is
        // the point that defined m0 in a recovery, where z is 0.
        if (!(z > 0) || (!decay && i == longest))
            continue;
        const double x = f.t_(i), y = std::log(z);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++used;
    }
    // Zero when the points used share one delay, which leaves the slope undefined.
    const double spread = used * sxx - sx * sx;
    if (used < 2 || !(spread > 0))
        return std::nullopt;
    const double rate = -(used * sxy - sx * sy) / spread;
    if (!std::isfinite(rate) || !(rate > 0))
        return std::nullopt;
    return rate;
}

// The best linear start over rates spread evenly on a logarithmic scale, T from a thousand
// times the longest delay down to a ten-thousandth of it, for data the straight line cannot
// start.
LinearStart gridStart(const Residuals& f) {
    LinearStart best;
    // 73 rates, the last about 9.5e3. Each needs only a linear solve, so the scan costs little
    // beside a poor start that leads the minimiser astray.
    for (double rate = 1e-3; rate <= 1e4; rate *= 1.25) {
        LinearStart s = linearStart(f, rate);
        if (s.rss < best.rss)
            best = std::move(s);
    }
    return best;
}

// Other outcomes, such as running out of function evaluations, count as failure.
bool converged(Eigen::LevenbergMarquardtSpace::Status status) {
    using namespace Eigen::LevenbergMarquardtSpace;
    switch (status) {
    case RelativeReductionTooSmall:
    case RelativeErrorTooSmall:
    case RelativeErrorAndReductionTooSmall:
    case CosinusTooSmall:
    // The tolerances below machine precision: no further step improves the fit.
    case FtolTooSmall:
    case XtolTooSmall:
    case GtolTooSmall:
        return true;
    default:
        return false;
    }
}

// A default one is empty and not converged, which is how fitRelaxation recognises that no fit has
// succeeded yet.
struct Minimum {
    Vector x;
    bool converged = false;
};

Minimum minimise(Residuals& f, Vector x) {
    Eigen::LevenbergMarquardt<Residuals> lm(f);
    // The budget grows with the parameters: 1200 evaluations for two, 1600 for three.
    lm.setMaxfev(400 * (f.inputs() + 1));
    const auto status = lm.minimize(x);
    // A rate of 0 or less is a minimum without a physical T; calling it not converged sends
    // fitRelaxation on to the grid start.
    return {x, converged(status) && x.allFinite() && x(1) > 0};
}

// In scaled units the limit is a rate of 0.01. An integer, so that the failure message prints it
// without decimals.
constexpr int maxTOverLongestDelay = 100;

RelaxationFit failed(std::string why) {
    RelaxationFit fit;
    fit.failure = std::move(why);
    return fit;
}

} // namespace

std::optional<RelaxationModel> relaxationModelNamed(std::string_view name) {
    for (const ModelEntry& e : models)
        if (name == e.name)
            return e.model;
    return std::nullopt;
}

const char* relaxationModelName(RelaxationModel model) {
    return entry(model).name;
}

const char* relaxationModelFormula(RelaxationModel model) {
    return entry(model).formula;
}

const char* relaxationTimeName(RelaxationModel model) {
    return entry(model).time;
}

std::vector<std::string> relaxationModelNames() {
    std::vector<std::string> names;
    for (const ModelEntry& e : models)
        names.emplace_back(e.name);
    return names;
}

int relaxationParameterCount(RelaxationModel model) {
    return model == RelaxationModel::inversion3 ? 3 : 2;
}

RelaxationFit fitRelaxation(RelaxationModel model, const std::vector<double>& t,
                            const std::vector<double>& y) {
    const auto n = static_cast<Eigen::Index>(t.size());
    const int p = relaxationParameterCount(model);
    // With n equal to p the curve could pass through the points exactly and the division by n - p
    // below would be by 0, hence at least 3 delays, or 4 for inversion3.
    if (t.size() != y.size() || n <= p)
        return failed("the fit needs more delays than its " + std::to_string(p) + " parameters");
    const auto finite = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    };
    if (!finite(t) || std::any_of(t.begin(), t.end(), [](double x) { return x < 0; }))
        return failed("the delays are not all finite numbers of 0 or more");
    const double longest = *std::max_element(t.begin(), t.end());
    double largest = 0;
    for (const double v : y)
        largest = std::max(largest, std::fabs(v));
    if (!(longest > 0))
        return failed("the delays are all 0");
    // The finite test is needed besides largest, because std::max above passes over a NaN.
    if (!finite(y) || !(largest > 0))
        return failed("the intensities are all 0 or not finite");

    // Delays now lie in 0 to 1 and intensities in -1 to 1. With a longest delay of 10 s, a fitted
    // rate of 5 means T = 2 s.
    Vector ts(n), ys(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        ts(i) = t[static_cast<std::size_t>(i)] / longest;
        ys(i) = y[static_cast<std::size_t>(i)] / largest;
    }
    Residuals f(model, ts, ys);

    Minimum best;
    if (const auto rate = logLinearRate(f))
        best = minimise(f, linearStart(f, *rate).x);
    // Reached both when the straight line gave no rate and when the fit started from it failed.
    if (!best.converged)
        best = minimise(f, gridStart(f).x);
    if (!best.converged) {
        if (best.x.size() > 1 && std::isfinite(best.x(1)) && best.x(1) <= 0)
            return failed("T came out negative or infinite");
        return failed("the fit did not converge");
    }

    const Vector& x = best.x;
    // A curve that hardly moves over the delays fits any long T equally well.
    if (x(1) < 1.0 / maxTOverLongestDelay)
        return failed("T came out more than " + std::to_string(maxTOverLongestDelay) +
                      " times the longest delay, which the delays do not determine");
    Vector r(n);
    f(x, r);
    Matrix j(n, p);
    f.df(x, j);
    const double rss = r.squaredNorm();
    const Matrix normal = j.transpose() * j;
    const Eigen::FullPivLU<Matrix> lu(normal);
    // If the columns of J are proportional, as when all delays are equal, M0 and R cannot be told
    // apart and there is no inverse to take errors from.
    if (!lu.isInvertible())
        return failed("the intensities do not determine T");
    const Vector variance = lu.inverse().diagonal() * (rss / static_cast<double>(n - p));

    RelaxationFit fit;
    const double rate = x(1);
    fit.T = longest / rate;
    // From T = longest / R follows dT = longest dR / R^2: with longest = 10 s, R = 5 and an error
    // of 0.1 in R, T is 2 s and its error 0.04 s.
    fit.TError = longest * std::sqrt(variance(1)) / (rate * rate);
    fit.M0 = x(0) * largest;
    fit.M0Error = std::sqrt(variance(0)) * largest;
    // A is a ratio and needs no scaling back.
    if (model == RelaxationModel::inversion3) {
        fit.A = x(2);
        fit.AError = std::sqrt(variance(2));
    }
    // Divided by n, not by n - p as in the variances: this is the plain scatter about the curve.
    fit.rms = std::sqrt(rss / static_cast<double>(n)) * largest;
    if (!std::isfinite(fit.T) || !std::isfinite(fit.TError) || !std::isfinite(fit.M0) ||
        !std::isfinite(fit.M0Error))
        return failed("T came out negative or infinite");
    return fit;
}

// Works in the caller's units, t in those of fit.T. Needs a successful fit, since T is 0 in a
// failed one.
double relaxationCurve(RelaxationModel model, const RelaxationFit& fit, double t) {
    const Shape s = shapeOf(model);
    const double depth = model == RelaxationModel::inversion3 ? fit.A.value_or(2) : s.depth;
    return fit.M0 * (s.constant - depth * std::exp(-t / fit.T));
}

std::vector<double> recordIntensities(const TFID_2D& set, const PointRange& range,
                                      IntensityKind kind, std::uint32_t first,
                                      std::uint32_t count) {
    std::vector<double> values;
    values.reserve(count);
    if (kind == IntensityKind::integral) {
        for (std::uint32_t k = first; k < first + count; ++k)
            values.push_back(integrate(set, k, range));
        return values;
    }
    const std::size_t last = set.al() == 0 ? 0 : set.al() - 1;
    // The 0.001 point of slack keeps a bound that rounding has pushed just past a point: from =
    // 12.0004 still starts at 12. A range of 12.3 to 12.4 gives lo = 13 and hi = 12, and the
    // fallback below picks point 12.
    auto lo = static_cast<std::size_t>(std::max(0.0, std::ceil(range.from - 1e-3)));
    auto hi = std::min<std::size_t>(static_cast<std::size_t>(std::floor(range.to + 1e-3)), last);
    // A range narrower than a point between two points: the nearer of them.
    if (lo > hi)
        lo = hi = std::min<std::size_t>(
            static_cast<std::size_t>(std::lround(std::max(0.0, (range.from + range.to) / 2))),
            last);
    std::size_t peak = lo;
    // Below any absolute value, so the first finite point takes over even in records of zeros; on
    // a tie the earlier one stays.
    double tallest = -1;
    for (std::uint32_t k = first; k < first + count; ++k) {
        const std::vector<double>& re = set.FID[k].real.sig;
        for (std::size_t i = lo; i <= hi; ++i)
            if (std::fabs(re[i]) > tallest) {
                tallest = std::fabs(re[i]);
                peak = i;
            }
    }
    for (std::uint32_t k = first; k < first + count; ++k)
        values.push_back(set.FID[k].real.sig[peak]);
    return values;
}

} // namespace znmr
