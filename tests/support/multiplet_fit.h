#pragma once

// The phase of one multiplet of a spectrum, measured independently of the program's own phase
// search: complex Lorentzians, one per line of the multiplet (amplitude, position, width), all
// turned by one common phase, on a complex straight baseline (the tails of the lines beyond),
// fitted by damped least squares (Levenberg-Marquardt) to both channels of the points of the
// region. A line is Lorentzian in this program's layout as A w / (w + i (k - p)) over point k:
// its real part the absorption, positive for A > 0. The fitted phase is the angle by which the
// region still lies turned away from absorption.

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "data/fid.h"

namespace znmr::test {

struct MultipletFit {
    double phaseDegrees = 0; // in (-90, 90]: the sign of the lines is in their amplitudes
    double rmsRelative = 0;  // residual rms over the largest magnitude of the region
    std::size_t lines = 0;
    bool converged = false;
    double strongestAmplitude = 0; // signed: negative for an inverted multiplet
};

namespace multiplet_fit_detail {

using Complex = std::complex<double>;

struct Model {
    std::size_t from = 0;
    double middle = 0;
    std::size_t lines = 0;
    double dispersionSign = -1;
    // Parameters: phase (radians), baseline c0 re, c0 im, c1 re, c1 im, then per line A, p, w.
    static constexpr std::size_t fixed = 5;

    std::size_t parameters() const { return fixed + 3 * lines; }

    // The model at point k and its derivatives by every parameter.
    Complex value(const Eigen::VectorXd& q, double k, std::vector<Complex>* d) const {
        const Complex turn = std::polar(1.0, q[0]);
        Complex sum = 0;
        if (d)
            d->assign(parameters(), 0);
        for (std::size_t j = 0; j < lines; ++j) {
            const double a = q[fixed + 3 * j], p = q[fixed + 3 * j + 1], w = q[fixed + 3 * j + 2];
            const Complex den(w, dispersionSign * (k - p));
            const Complex l = w / den;
            sum += a * l;
            if (d) {
                const Complex den2 = den * den;
                (*d)[fixed + 3 * j] = turn * l;
                (*d)[fixed + 3 * j + 1] = turn * a * Complex(0, dispersionSign * w) / den2;
                (*d)[fixed + 3 * j + 2] = turn * a * Complex(0, dispersionSign * (k - p)) / den2;
            }
        }
        const double x = k - middle;
        if (d) {
            (*d)[0] = Complex(0, 1) * turn * sum;
            (*d)[1] = 1;
            (*d)[2] = Complex(0, 1);
            (*d)[3] = x;
            (*d)[4] = Complex(0, x);
        }
        return turn * sum + Complex(q[1], q[2]) + Complex(q[3], q[4]) * x;
    }
};

} // namespace multiplet_fit_detail

// Fits the multiplet in points [from, to] of `spectrum`. Its lines start at the maxima of the
// magnitude above `lineFraction` of the region's largest; the fit has converged when a step
// changes the sum of squares by less than 1e-10 of it.
inline MultipletFit fitMultiplet(const TFID& spectrum, std::size_t from, std::size_t to,
                                 double lineFraction = 0.03) {
    using namespace multiplet_fit_detail;
    MultipletFit result;
    to = std::min<std::size_t>(to, spectrum.AL() - 1);
    if (to < from + 8)
        return result;
    const auto& re = spectrum.real.sig;
    const auto& im = spectrum.imag.sig;
    const auto magnitude = [&](std::size_t k) { return std::hypot(re[k], im[k]); };
    double top = 0;
    for (std::size_t k = from; k <= to; ++k)
        top = std::max(top, magnitude(k));
    if (!(top > 0))
        return result;

    Model model;
    model.from = from;
    model.middle = 0.5 * static_cast<double>(from + to);
    struct Guess {
        std::size_t point;
        double halfWidth;
    };
    std::vector<Guess> guesses;
    for (std::size_t k = from + 1; k < to; ++k) {
        const double m = magnitude(k);
        if (m < lineFraction * top || m < magnitude(k - 1) || m < magnitude(k + 1))
            continue;
        // The magnitude of a Lorentzian falls to half at sqrt(3) half-widths.
        std::size_t right = k;
        while (right < to && magnitude(right) > m / 2)
            ++right;
        guesses.push_back({k, std::max(0.5, static_cast<double>(right - k) / std::sqrt(3.0))});
    }
    model.lines = guesses.size();
    if (model.lines == 0)
        return result;
    const std::size_t np = model.parameters();
    const std::size_t points = to - from + 1;

    const auto residuals = [&](const Eigen::VectorXd& p, Eigen::VectorXd& r, Eigen::MatrixXd* j) {
        r.resize(2 * points);
        if (j)
            j->resize(2 * points, np);
        std::vector<Complex> d;
        for (std::size_t i = 0; i < points; ++i) {
            const double k = static_cast<double>(from + i);
            const Complex z = model.value(p, k, j ? &d : nullptr);
            r[2 * i] = z.real() - re[from + i];
            r[2 * i + 1] = z.imag() - im[from + i];
            if (j)
                for (std::size_t c = 0; c < np; ++c) {
                    (*j)(2 * i, c) = d[c].real();
                    (*j)(2 * i + 1, c) = d[c].imag();
                }
        }
    };

    // Damped Gauss-Newton from q; the final sum of squares, q left at the minimum.
    const auto descend = [&](Eigen::VectorXd& q, bool& converged) {
        Eigen::VectorXd r;
        Eigen::MatrixXd jac;
        residuals(q, r, &jac);
        double cost = r.squaredNorm();
        double lambda = 1e-3;
        converged = false;
        for (int it = 0; it < 3000 && !converged; ++it) {
            const Eigen::MatrixXd jtj = jac.transpose() * jac;
            const Eigen::VectorXd g = jac.transpose() * r;
            Eigen::MatrixXd a = jtj;
            for (std::size_t c = 0; c < np; ++c)
                a(c, c) += lambda * std::max(jtj(c, c), 1e-30);
            Eigen::VectorXd trial = q + a.ldlt().solve(-g);
            for (std::size_t j = 0; j < model.lines; ++j)
                trial[Model::fixed + 3 * j + 2] = std::abs(trial[Model::fixed + 3 * j + 2]);
            Eigen::VectorXd rt;
            residuals(trial, rt, nullptr);
            const double trialCost = rt.squaredNorm();
            if (std::isfinite(trialCost) && trialCost < cost) {
                const double gain = cost - trialCost;
                q = trial;
                residuals(q, r, &jac);
                cost = trialCost;
                lambda = std::max(lambda / 3, 1e-12);
                converged = gain < 1e-10 * cost;
            } else {
                lambda *= 4;
                converged = lambda > 1e12; // no step lowers the cost: a minimum
            }
        }
        return cost;
    };

    // From eight phases an eighth of a half turn apart (the amplitudes' signs take the other
    // half), each with the amplitudes and the baseline that fit best at that phase (a linear
    // problem); the best fit that converged.
    Eigen::VectorXd q;
    double cost = 0;
    for (int s = 0; s < 8; ++s) {
        Eigen::VectorXd trial = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(np));
        trial[0] = s * std::numbers::pi / 8;
        for (std::size_t j = 0; j < model.lines; ++j) {
            trial[Model::fixed + 3 * j + 1] = static_cast<double>(guesses[j].point);
            trial[Model::fixed + 3 * j + 2] = guesses[j].halfWidth;
        }
        Eigen::VectorXd r;
        Eigen::MatrixXd jac;
        residuals(trial, r, &jac);
        std::vector<Eigen::Index> linear = {1, 2, 3, 4};
        for (std::size_t j = 0; j < model.lines; ++j)
            linear.push_back(static_cast<Eigen::Index>(Model::fixed + 3 * j));
        Eigen::MatrixXd a(jac.rows(), static_cast<Eigen::Index>(linear.size()));
        for (std::size_t c = 0; c < linear.size(); ++c)
            a.col(static_cast<Eigen::Index>(c)) = jac.col(linear[c]);
        const Eigen::VectorXd x = a.colPivHouseholderQr().solve(-r);
        for (std::size_t c = 0; c < linear.size(); ++c)
            trial[linear[c]] = x[static_cast<Eigen::Index>(c)];
        bool converged = false;
        const double c = descend(trial, converged);
        // Two lines on one spot with large amplitudes of opposite sign fit any shape: not lines.
        for (std::size_t j = 0; j < model.lines; ++j)
            if (std::abs(trial[Model::fixed + 3 * j]) > 3 * top ||
                trial[Model::fixed + 3 * j + 2] > static_cast<double>(points))
                converged = false;
        if (converged && (q.size() == 0 || c < cost)) {
            q = trial;
            cost = c;
        }
    }
    if (q.size() == 0)
        return result;
    result.converged = true;
    // One phase for the multiplet, in (-90, 90]: 180 degrees more is the same fit with every
    // amplitude negated.
    double phase = std::remainder(q[0], 2 * std::numbers::pi);
    double sign = 1;
    if (phase > std::numbers::pi / 2) {
        phase -= std::numbers::pi;
        sign = -1;
    } else if (phase <= -std::numbers::pi / 2) {
        phase += std::numbers::pi;
        sign = -1;
    }
    result.phaseDegrees = phase * 180 / std::numbers::pi;
    result.rmsRelative = std::sqrt(cost / static_cast<double>(points)) / top;
    result.lines = model.lines;
    double strongest = 0;
    for (std::size_t j = 0; j < model.lines; ++j) {
        const double a = sign * q[Model::fixed + 3 * j];
        if (std::abs(a) > std::abs(strongest))
            strongest = a;
    }
    result.strongestAmplitude = strongest;
    return result;
}

} // namespace znmr::test
