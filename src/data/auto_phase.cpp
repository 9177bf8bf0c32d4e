// Automatic phase correction from the phases of the spectrum's own multiplets. The maxima of the
// magnitude (which no phase changes) give the lines, lines near each other a multiplet, and each
// multiplet is fitted on a window about it by complex Lorentzians that share one phase, on a
// complex straight baseline that takes in the tails of the lines beyond:
//     e^(i phi) sum_j a_j w_j / (w_j - i (k - p_j)) + c0 + c1 x
// (Levenberg-Marquardt from the amplitudes that fit best at the lines' estimated places, a
// linear problem). The shared phase is what a phase correction can change; lines a few hertz
// apart trade phase between them when fitted one by one, but not their common one. The angles
// of the record are the straight line a + b (pivot - k) / AL through the multiplets' phases
// (weighted by their amplitudes): its slope from a scan of b over +-maxFirstOrder degrees that
// needs no unwrapping, then weighted least squares, multiplets that disagree by far dropped. Both
// are taken modulo 180 degrees (the phases doubled), so that lines of both signs agree; the half
// turn that remains is settled by the sign of the lines' summed absorption. Unlike a measure of
// the whole spectrum's shape (entropy, negative area) this does not depend on the digital
// resolution, the line widths or the baseline, which made the angles of such searches wander by
// tens of degrees with the zero fill and the line broadening.
//
// A record without any line above its noise keeps its phase.
#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "common/number_format.h"
#include "data/fft_core.h"
#include "data/parallel_chunks.h"
#include "data/process_1d.h"
#include "data/spectrum_ops.h"

namespace znmr {

namespace {

using Complex = std::complex<double>;
constexpr double degree = std::numbers::pi / 180;

// Lines: maxima of the magnitude above lineFraction of the strongest and noiseFactor times the
// noise that stand out by minProminence of themselves from the deeper dip beside them, at most
// maxLines of them, the strongest first.
constexpr double lineFraction = 0.005;
constexpr double noiseFactor = 10;
constexpr std::size_t maxLines = 48;
// A multiplet of more lines is left out: it is the truncation ripples beside a tall line, or a
// crowd its model cannot take apart, and its fit of four parameters a line runs its every step
// without converging, at most of the phase's cost.
constexpr std::size_t maxLinesPerMultiplet = 16;
constexpr double minProminence = 0.1;
// A multiplet's window reaches windowHalfWidths of its lines' half-width beyond its outer lines
// (at least minWindow points, at most maxWindow), but at most halfway to the next multiplet;
// lines nearer each other than joinHalfWidths of their half-widths together are one multiplet.
constexpr double windowHalfWidths = 12;
constexpr double joinHalfWidths = 8;
constexpr std::size_t minWindow = 5;
constexpr std::size_t maxWindow = 256;
// A fit whose residual rms exceeds this fraction of the window's largest magnitude fits no lines.
constexpr double maxRelativeResidual = 0.15;
// The residual rms, as a fraction of that magnitude, of a multiplet fitted as well as real ones
// are: its weight falls off beyond it.
constexpr double goodResidual = 0.02;
// The first-order scan and the least spread of the lines' positions (in records) that lets it
// be fitted at all; below it the lines sit too close to tell a slope.
constexpr double maxFirstOrder = 360;
constexpr double firstOrderStep = 0.5;
constexpr double minSpread = 0.01;
// Multiplets whose phase is this far from the fitted line (and 4 times the median distance) are
// dropped and the fit redone: a spinning sideband or a line on a broad hump can be far off.
constexpr double outlierDegrees = 10;

// A multiplet's phase: turning it by `correction` degrees makes it absorptive and positive.
struct LinePhase {
    double position = 0; // point
    double correction = 0;
    double height = 0;            // its weight: the sum of its lines' amplitudes, less for a misfit
    std::size_t from = 0, to = 0; // the window, inclusive
    // Its shape: amplitude, position and half-width of each line; and how well it fitted (1 for
    // a good fit, less for a misfit).
    std::vector<std::array<double, 3>> lines;
    double quality = 1;
};

double noiseLevel(const TFID& fid) {
    const std::size_t n = fid.AL();
    std::vector<double> steps;
    steps.reserve(2 * n);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        steps.push_back(std::abs(fid.real.sig[k + 1] - fid.real.sig[k]));
        steps.push_back(std::abs(fid.imag.sig[k + 1] - fid.imag.sig[k]));
    }
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    // The median of |x - y| for two independent normal values of deviation s is 0.954 s.
    return *middle / 0.954;
}

// A multiplet's model over points k: e^(i phi) sum_j a_j w_j / (w_j - i (k - p_j)) + c0 + c1 x,
// x = (k - centre) / half its window: one phase for all its lines, as a first-order phase moves
// lines a few hertz apart alike.
class MultipletModel {
public:
    static constexpr std::size_t fixed = 5; // phi, c0 re, c0 im, c1 re, c1 im; then a, p, w

    MultipletModel(const TFID& fid, std::size_t from, std::size_t to, std::size_t lines)
        : FFid(fid), FFrom(from), FTo(to), FLines(lines),
          FCentre(0.5 * static_cast<double>(from + to)),
          FScale(2.0 / std::max<double>(1, static_cast<double>(to - from))) {}

    std::size_t parameters() const { return fixed + 3 * FLines; }
    std::size_t residuals() const { return 2 * (FTo - FFrom + 1); }

    // The residuals (model less data, real and imaginary parts in turn) and, when asked, their
    // derivatives; the sum of squares.
    double evaluate(const Eigen::VectorXd& q, Eigen::VectorXd& r, Eigen::MatrixXd* jac) const {
        r.resize(static_cast<Eigen::Index>(residuals()));
        if (jac)
            jac->resize(static_cast<Eigen::Index>(residuals()),
                        static_cast<Eigen::Index>(parameters()));
        const Complex turn = std::polar(1.0, q[0]);
        for (std::size_t k = FFrom; k <= FTo; ++k) {
            const double x = static_cast<double>(k);
            const double xb = (x - FCentre) * FScale;
            Complex sum = 0;
            const auto row = static_cast<Eigen::Index>(2 * (k - FFrom));
            for (std::size_t j = 0; j < FLines; ++j) {
                const auto c = static_cast<Eigen::Index>(fixed + 3 * j);
                const double a = q[c], p = q[c + 1], w = q[c + 2];
                const Complex den(w, p - x);
                const Complex l = w / den;
                sum += a * l;
                if (jac) {
                    const Complex den2 = den * den;
                    const Complex dA = turn * l;
                    const Complex dP = turn * a * Complex(0, -w) / den2;
                    const Complex dW = turn * a * Complex(0, p - x) / den2;
                    (*jac)(row, c) = dA.real();
                    (*jac)(row + 1, c) = dA.imag();
                    (*jac)(row, c + 1) = dP.real();
                    (*jac)(row + 1, c + 1) = dP.imag();
                    (*jac)(row, c + 2) = dW.real();
                    (*jac)(row + 1, c + 2) = dW.imag();
                }
            }
            const Complex model = turn * sum + Complex(q[1], q[2]) + Complex(q[3], q[4]) * xb;
            const Complex z(FFid.real.sig[k], FFid.imag.sig[k]);
            r[row] = model.real() - z.real();
            r[row + 1] = model.imag() - z.imag();
            if (jac) {
                const Complex dPhi = Complex(0, 1) * turn * sum;
                (*jac)(row, 0) = dPhi.real();
                (*jac)(row + 1, 0) = dPhi.imag();
                (*jac)(row, 1) = 1;
                (*jac)(row + 1, 1) = 0;
                (*jac)(row, 2) = 0;
                (*jac)(row + 1, 2) = 1;
                (*jac)(row, 3) = xb;
                (*jac)(row + 1, 3) = 0;
                (*jac)(row, 4) = 0;
                (*jac)(row + 1, 4) = xb;
            }
        }
        return r.squaredNorm();
    }

private:
    const TFID& FFid;
    std::size_t FFrom, FTo, FLines;
    double FCentre, FScale;
};

// Levenberg-Marquardt from q; whether it came to rest (a step no longer lowers the sum of
// squares by more than 1e-9 of it), q then at the minimum and `cost` its sum of squares.
// The normal equations cost by far the most (points times parameters squared), and a refused
// step leaves them as they were: they are formed again only when a step is taken, from the
// residuals and derivatives the trial itself computed.
bool descend(const MultipletModel& model, Eigen::VectorXd& q, double& cost) {
    constexpr int maxSteps = 200;
    const auto np = static_cast<Eigen::Index>(model.parameters());
    Eigen::VectorXd r, trialR;
    Eigen::MatrixXd jac, trialJac;
    cost = model.evaluate(q, r, &jac);
    Eigen::MatrixXd jtj = jac.transpose() * jac;
    Eigen::VectorXd g = jac.transpose() * r;
    Eigen::MatrixXd a;
    double lambda = 1e-3;
    for (int it = 0; it < maxSteps; ++it) {
        a = jtj;
        for (Eigen::Index c = 0; c < np; ++c)
            a(c, c) += lambda * std::max(jtj(c, c), 1e-300);
        Eigen::VectorXd trial = q - a.ldlt().solve(g);
        for (Eigen::Index c = MultipletModel::fixed + 2; c < np; c += 3)
            trial[c] = std::abs(trial[c]);
        const double trialCost = model.evaluate(trial, trialR, &trialJac);
        if (std::isfinite(trialCost) && trialCost < cost) {
            const double gain = cost - trialCost;
            q.swap(trial);
            r.swap(trialR);
            jac.swap(trialJac);
            cost = trialCost;
            jtj = jac.transpose() * jac;
            g = jac.transpose() * r;
            lambda = std::max(lambda / 3, 1e-12);
            if (gain <= 1e-9 * cost)
                return true;
        } else {
            lambda *= 4;
            if (lambda > 1e10)
                return true; // no step lowers it: a minimum
        }
    }
    return false;
}

// A line found in the magnitude: its maximum and half-width in points.
struct Peak {
    double position;
    double halfWidth;
};

// The phases of the record's multiplets.
std::vector<LinePhase> linePhases(const TFID& fid) {
    const std::size_t n = fid.AL();
    std::vector<LinePhase> result;
    if (n < 2 * minWindow + 1)
        return result;
    std::vector<double> mag(n);
    for (std::size_t k = 0; k < n; ++k)
        mag[k] = std::hypot(fid.real.sig[k], fid.imag.sig[k]);
    const double top = *std::max_element(mag.begin(), mag.end());
    if (!(top > 0) || !std::isfinite(top))
        return result;
    const double noise = noiseLevel(fid);
    const double threshold = std::max(lineFraction * top, noiseFactor * noise);
    // A maximum stands out from the deeper of the two dips beside it (down to where the
    // magnitude rises above it again) by minProminence of itself and by the noise threshold:
    // the ripples of the noise on a tall line's tail do not.
    const auto prominent = [&](std::size_t k) {
        double left = mag[k], right = mag[k];
        for (std::size_t i = 1; i <= maxWindow && i <= k && mag[k - i] <= mag[k]; ++i)
            left = std::min(left, mag[k - i]);
        for (std::size_t i = 1; i <= maxWindow && k + i < n && mag[k + i] <= mag[k]; ++i)
            right = std::min(right, mag[k + i]);
        const double rise = mag[k] - std::max(left, right);
        return rise >= minProminence * mag[k] && rise >= noiseFactor * noise;
    };
    std::vector<std::size_t> maxima;
    for (std::size_t k = minWindow; k + minWindow < n; ++k)
        if (mag[k] >= threshold && mag[k] >= mag[k - 1] && mag[k] > mag[k + 1] && prominent(k))
            maxima.push_back(k);
    std::sort(maxima.begin(), maxima.end(),
              [&](std::size_t x, std::size_t y) { return mag[x] > mag[y]; });
    if (maxima.size() > maxLines)
        maxima.resize(maxLines);
    std::vector<Peak> peaks;
    for (std::size_t k : maxima) {
        // The half-width from where the magnitude falls to half, at sqrt(3) half-widths, on the
        // side that gets there first (the other may run into a neighbour).
        std::size_t left = 0, right = 0;
        while (left < maxWindow && k > left + 1 && mag[k - left - 1] > mag[k] / 2 &&
               mag[k - left - 1] <= mag[k - left])
            ++left;
        while (right < maxWindow && k + right + 1 < n && mag[k + right + 1] > mag[k] / 2 &&
               mag[k + right + 1] <= mag[k + right])
            ++right;
        const double below = mag[k - 1], above = mag[k + 1];
        const double curvature = below - 2 * mag[k] + above;
        const double shift =
            curvature < 0 ? std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5) : 0.0;
        peaks.push_back(
            {static_cast<double>(k) + shift,
             std::max(0.5, (static_cast<double>(std::min(left, right)) + 0.5) / std::sqrt(3.0))});
    }
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& x, const Peak& y) { return x.position < y.position; });

    // Multiplets: lines nearer each other than their windows reach.
    std::vector<std::pair<std::size_t, std::size_t>> groups; // [first, last] into peaks
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        const bool joins =
            j > 0 && peaks[j].position - peaks[j - 1].position <
                         joinHalfWidths * (peaks[j].halfWidth + peaks[j - 1].halfWidth);
        if (joins)
            groups.back().second = j;
        else
            groups.push_back({j, j});
    }

    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto [first, last] = groups[g];
        double reach = 0;
        for (std::size_t j = first; j <= last; ++j)
            reach = std::max(reach, windowHalfWidths * peaks[j].halfWidth);
        reach = std::clamp(reach, static_cast<double>(minWindow), static_cast<double>(maxWindow));
        double low = peaks[first].position - reach, high = peaks[last].position + reach;
        // Not into the neighbouring multiplets' lines: halfway to them at most.
        if (g > 0)
            low =
                std::max(low, 0.5 * (peaks[first].position + peaks[groups[g - 1].second].position));
        if (g + 1 < groups.size())
            high =
                std::min(high, 0.5 * (peaks[last].position + peaks[groups[g + 1].first].position));
        const auto from = static_cast<std::size_t>(std::max(0.0, std::ceil(low)));
        const auto to = std::min(n - 1, static_cast<std::size_t>(std::floor(high)));
        const std::size_t lines = last - first + 1;
        if (to < from + 2 * minWindow || to - from + 1 < 2 * lines + 4 ||
            lines > maxLinesPerMultiplet)
            continue;
        const MultipletModel model(fid, from, to, lines);

        // The start: each line's complex amplitude at its estimated place and width (a linear
        // problem), the phase that of their sum.
        Eigen::MatrixXcd basis(static_cast<Eigen::Index>(to - from + 1),
                               static_cast<Eigen::Index>(lines + 2));
        Eigen::VectorXcd z(static_cast<Eigen::Index>(to - from + 1));
        const double centre = 0.5 * static_cast<double>(from + to);
        const double scale = 2.0 / static_cast<double>(to - from);
        for (std::size_t k = from; k <= to; ++k) {
            const auto row = static_cast<Eigen::Index>(k - from);
            const double x = static_cast<double>(k);
            for (std::size_t j = 0; j < lines; ++j) {
                const Peak& peak = peaks[first + j];
                basis(row, static_cast<Eigen::Index>(j)) =
                    peak.halfWidth / Complex(peak.halfWidth, peak.position - x);
            }
            basis(row, static_cast<Eigen::Index>(lines)) = 1;
            basis(row, static_cast<Eigen::Index>(lines + 1)) = (x - centre) * scale;
            z[row] = Complex(fid.real.sig[k], fid.imag.sig[k]);
        }
        const Eigen::VectorXcd c = basis.colPivHouseholderQr().solve(z);
        Complex sum = 0;
        for (std::size_t j = 0; j < lines; ++j)
            sum += c[static_cast<Eigen::Index>(j)];
        const double phase = std::arg(sum);
        Eigen::VectorXd q(static_cast<Eigen::Index>(model.parameters()));
        q[0] = phase;
        const Complex c0 = c[static_cast<Eigen::Index>(lines)];
        const Complex c1 = c[static_cast<Eigen::Index>(lines + 1)];
        q[1] = c0.real();
        q[2] = c0.imag();
        q[3] = c1.real();
        q[4] = c1.imag();
        for (std::size_t j = 0; j < lines; ++j) {
            const auto col = static_cast<Eigen::Index>(MultipletModel::fixed + 3 * j);
            q[col] = (c[static_cast<Eigen::Index>(j)] * std::polar(1.0, -phase)).real();
            q[col + 1] = peaks[first + j].position;
            q[col + 2] = peaks[first + j].halfWidth;
        }
        double cost = 0;
        if (!descend(model, q, cost))
            continue;
        // A line must stay a line: in its window, narrower than it, not one of a pair on one
        // spot with large amplitudes of opposite signs (which fit any shape).
        double localTop = 0;
        for (std::size_t k = from; k <= to; ++k)
            localTop = std::max(localTop, mag[k]);
        double signedSum = 0, weight = 0, position = 0;
        bool sane = true;
        for (std::size_t j = 0; j < lines; ++j) {
            const auto col = static_cast<Eigen::Index>(MultipletModel::fixed + 3 * j);
            const double a = q[col], p = q[col + 1], w = q[col + 2];
            sane = sane && std::abs(a) <= 3 * localTop && p >= static_cast<double>(from) &&
                   p <= static_cast<double>(to) && w <= static_cast<double>(to - from);
            signedSum += a;
            weight += std::abs(a);
            position += std::abs(a) * p;
        }
        const double rms = std::sqrt(cost / static_cast<double>(to - from + 1));
        if (!sane || !(weight > 0) || !std::isfinite(rms) || rms > maxRelativeResidual * localTop)
            continue;
        double correction = -q[0] / degree;
        if (signedSum < 0)
            correction += 180;
        // A multiplet its Lorentzians fit less well (a broad hump, a strongly coupled pattern, a
        // line shape bent by the shim) counts for less, by the square of its misfit.
        const double misfit = rms / (goodResidual * localTop);
        const double quality = 1 / (1 + misfit * misfit);
        std::vector<std::array<double, 3>> shape;
        for (std::size_t j = 0; j < lines; ++j) {
            const auto col = static_cast<Eigen::Index>(MultipletModel::fixed + 3 * j);
            shape.push_back({q[col], q[col + 1], q[col + 2]});
        }
        result.push_back(
            {position / weight, correction, weight * quality, from, to, shape, quality});
    }
    return result;
}

// The angle in (-180, 180].
double wrapDegrees(double a) {
    a = std::fmod(a, 360.0);
    if (a > 180)
        a -= 360;
    else if (a <= -180)
        a += 360;
    return a;
}

// The angle in (-90, 90].
double wrapHalfTurn(double a) {
    a = std::fmod(a, 180.0);
    if (a > 90)
        a -= 180;
    else if (a <= -90)
        a += 180;
    return a;
}

struct Fitted {
    TPhaseAngles angles;
    bool found = false;
};

// The straight line phase0 + phase1 t, t = (pivot - position) / AL, through the lines'
// corrections modulo 180 degrees.
Fitted fitLines(const std::vector<LinePhase>& lines, double pivot, double n, bool firstOrder) {
    Fitted result;
    if (lines.empty())
        return result;
    std::vector<double> t(lines.size());
    double sw = 0, st = 0, stt = 0;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        t[j] = (pivot - lines[j].position) / n;
        sw += lines[j].height;
        st += lines[j].height * t[j];
        stt += lines[j].height * t[j] * t[j];
    }
    const double spread = std::sqrt(std::max(0.0, stt / sw - (st / sw) * (st / sw)));
    const bool slope = firstOrder && lines.size() >= 2 && spread >= minSpread;
    // The doubled phases' resultant for a slope b: its length says how well b fits.
    const auto resultant = [&](double b) {
        Complex sum = 0;
        for (std::size_t j = 0; j < lines.size(); ++j)
            sum += lines[j].height * std::polar(1.0, 2 * (lines[j].correction - b * t[j]) * degree);
        return sum;
    };
    double b = 0;
    if (slope) {
        double bestLength = -1;
        const int steps = static_cast<int>(std::lround(maxFirstOrder / firstOrderStep));
        // From the middle outwards, so that of equally good slopes the smallest wins.
        for (int i = 0; i <= steps; ++i)
            for (const int sign : {1, -1}) {
                const double trial = sign * i * firstOrderStep;
                const double length = std::abs(resultant(trial));
                if (length > bestLength * (1 + 1e-9)) {
                    bestLength = length;
                    b = trial;
                }
                if (i == 0)
                    break;
            }
    }
    double a = std::arg(resultant(b)) / degree / 2;

    // Weighted least squares on the residuals, which are small now; twice, and once more
    // without the lines that disagree.
    std::vector<bool> used(lines.size(), true);
    for (int pass = 0; pass < 5; ++pass) {
        double w0 = 0, w1 = 0, w2 = 0, r0 = 0, r1 = 0;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (!used[j])
                continue;
            const double h = lines[j].height;
            const double r = wrapHalfTurn(lines[j].correction - a - b * t[j]);
            w0 += h;
            w1 += h * t[j];
            w2 += h * t[j] * t[j];
            r0 += h * r;
            r1 += h * r * t[j];
        }
        if (!(w0 > 0))
            break;
        const double det = w0 * w2 - w1 * w1;
        if (slope && det > 1e-12 * w0 * w0) {
            const double db = (w0 * r1 - w1 * r0) / det;
            a += (r0 - db * w1) / w0;
            b += db;
        } else {
            a += r0 / w0;
        }
        if (pass >= 1 && pass < 3) {
            // The scale of the residuals from their median, which the far ones do not inflate.
            std::vector<double> size(lines.size());
            for (std::size_t j = 0; j < lines.size(); ++j)
                size[j] = std::abs(wrapHalfTurn(lines[j].correction - a - b * t[j]));
            std::vector<double> sorted = size;
            std::nth_element(sorted.begin(),
                             sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                             sorted.end());
            const double limit = std::max(outlierDegrees, 4 * sorted[sorted.size() / 2]);
            for (std::size_t j = 0; j < lines.size(); ++j)
                used[j] = size[j] <= limit;
        }
    }
    result.angles.phase0 = a;
    result.angles.phase1 = slope ? b : 0;
    result.found = true;
    return result;
}

// The absorption summed over the lines' windows of `fid` once turned by `angles`.
double summedAbsorption(const TFID& fid, const std::vector<LinePhase>& lines, TPhaseAngles angles) {
    const double n = fid.AL();
    double sum = 0;
    for (const LinePhase& l : lines) {
        if (l.to >= fid.AL())
            continue;
        const double theta =
            (angles.phase0 + angles.phase1 * (static_cast<double>(fid.pivot) - l.position) / n) *
            degree;
        const double c = std::cos(theta), s = std::sin(theta);
        for (std::size_t k = l.from; k <= l.to; ++k)
            sum += c * fid.real.sig[k] - s * fid.imag.sig[k];
    }
    return sum;
}

// The phases of the multiplets found in one record, in `fid` (one for each, in order; of weight 0
// where it cannot be measured): each multiplet's shape, as found,
// fitted to `fid` with one complex factor on a straight baseline (a linear problem), the
// factor's phase the multiplet's phase there and its size, times the sum of the amplitudes and
// the fit's quality, its weight.
std::vector<LinePhase> phasesIn(const TFID& fid, const std::vector<LinePhase>& found) {
    std::vector<LinePhase> result;
    for (const LinePhase& m : found) {
        if (m.to >= fid.AL()) {
            result.push_back({m.position, 0, 0, m.from, m.to, {}, 0});
            continue;
        }
        const double centre = 0.5 * static_cast<double>(m.from + m.to);
        const double scale = 2.0 / static_cast<double>(m.to - m.from);
        Eigen::Matrix3cd normal = Eigen::Matrix3cd::Zero();
        Eigen::Vector3cd rhs = Eigen::Vector3cd::Zero();
        double size = 0;
        for (const auto& line : m.lines)
            size += std::abs(line[0]);
        for (std::size_t k = m.from; k <= m.to; ++k) {
            const double x = static_cast<double>(k);
            Complex shape = 0;
            for (const auto& [a, p, w] : m.lines)
                shape += a * w / Complex(w, p - x);
            const Eigen::Vector3cd basis(shape / size, 1.0, (x - centre) * scale);
            normal += basis.conjugate() * basis.transpose();
            rhs += basis.conjugate() * Complex(fid.real.sig[k], fid.imag.sig[k]);
        }
        const Complex factor = normal.ldlt().solve(rhs)[0];
        LinePhase in = m;
        const bool usable = std::abs(factor) > 0 && std::isfinite(std::abs(factor));
        in.correction = usable ? -std::arg(factor) / degree : 0;
        in.height = usable ? std::abs(factor) * m.quality : 0;
        result.push_back(std::move(in));
    }
    return result;
}

// The angles of one record, or of a set from the multiplets of its record `reference` as they
// are in all `records` together (an inversion recovery's records near the zero crossing count
// little, by their small amplitudes), the half turn chosen so that the lines of all records
// together come out positive.
TPhaseAngles anglesFrom(const TFID& reference, const std::vector<const TFID*>& records,
                        bool firstOrder) {
    const std::vector<LinePhase> found = linePhases(reference);
    // Each multiplet's phases in the records, measured on the transform threads, then, modulo a
    // half turn (doubled), summed by weight in the records' order, so that the sum has the same
    // bits on any number of threads.
    std::vector<std::vector<LinePhase>> measured(records.size());
    std::uint64_t windowPoints = 0;
    for (const LinePhase& m : found)
        windowPoints += m.to - m.from + 1;
    parallelChunks(records.size(), 1, workersFor(windowPoints * records.size(), records.size()),
                   [&](std::size_t begin, std::size_t end) {
                       for (std::size_t r = begin; r < end; ++r)
                           measured[r] = phasesIn(*records[r], found);
                   });
    std::vector<Complex> doubled(found.size());
    for (const std::vector<LinePhase>& in : measured)
        for (std::size_t m = 0; m < in.size(); ++m)
            doubled[m] += in[m].height * std::polar(1.0, 2 * in[m].correction * degree);
    std::vector<LinePhase> lines;
    for (std::size_t m = 0; m < found.size(); ++m)
        if (std::abs(doubled[m]) > 0) {
            LinePhase combined = found[m];
            combined.correction = std::arg(doubled[m]) / degree / 2;
            combined.height = std::abs(doubled[m]);
            lines.push_back(std::move(combined));
        }
    Fitted fit = fitLines(lines, reference.pivot, reference.AL(), firstOrder);
    if (!fit.found)
        return {};
    double sum = 0;
    for (const TFID* fid : records)
        sum += summedAbsorption(*fid, found, fit.angles);
    if (sum < 0)
        fit.angles.phase0 += 180;
    fit.angles.phase0 = wrapDegrees(fit.angles.phase0);
    return fit.angles;
}

// The record whose lines the set's phase comes from: the one of the most energy, which in an
// inversion recovery is one of the two ends, where every line has the same sign.
// Each record's energy is summed on its own, on the transform threads.
std::size_t strongestRecord(const TFID_2D& set) {
    const std::size_t records = set.FID.size();
    std::vector<double> energies(records, 0.0);
    std::uint64_t points = 0;
    for (const TFID& fid : set.FID)
        points += fid.AL();
    const std::uint64_t perRecord = std::max<std::uint64_t>(1, points / records);
    const auto chunk =
        static_cast<std::size_t>(std::max<std::uint64_t>(1, pointsPerThread / perRecord));
    parallelChunks(
        records, chunk, workersFor(points, records), [&](std::size_t begin, std::size_t end) {
            for (std::size_t r = begin; r < end; ++r) {
                const TFID& fid = set.FID[r];
                double energy = 0;
                for (std::size_t k = 0; k < fid.AL(); ++k)
                    energy += fid.real.sig[k] * fid.real.sig[k] + fid.imag.sig[k] * fid.imag.sig[k];
                energies[r] = energy;
            }
        });
    std::size_t best = 0;
    double bestEnergy = -1;
    for (std::size_t r = 0; r < records; ++r)
        if (energies[r] > bestEnergy) {
            bestEnergy = energies[r];
            best = r;
        }
    return best;
}

// Applied by the phase steps themselves, so that writing the angles in a recipe instead gives
// the same numbers.
void applyAngles(TFID& fid, TPhaseAngles angles) {
    TFIDPhase0 zeroth;
    zeroth.setAngle(angles.phase0);
    zeroth.Process(fid);
    if (angles.phase1 != 0) {
        TFIDPhase1 first;
        first.setAngle(angles.phase1);
        first.Process(fid);
    }
}

// A record's search costs about as much as this many passes over its points, which is what the
// thread count is reckoned in.
constexpr std::uint64_t searchPasses = 64;

} // namespace

TPhaseAngles findAutoPhase(const TFID& spectrum, bool firstOrder) {
    return anglesFrom(spectrum, {&spectrum}, firstOrder);
}

TPhaseAngles findSetPhase(const TFID_2D& set, bool firstOrder, std::size_t* reference) {
    if (set.FID.empty())
        return {};
    const std::size_t r = strongestRecord(set);
    if (reference)
        *reference = r;
    std::vector<const TFID*> all;
    for (const TFID& fid : set.FID)
        all.push_back(&fid);
    return anglesFrom(set.FID[r], all, firstOrder);
}

int TAutoPhase::Process(TFID& fid) {
    if (fid.domain != TDomain::dmFrequency)
        return failElement(*this, "autophase: the record is not a spectrum; apply fft first");
    const TPhaseAngles angles = findAutoPhase(fid, !FZerothOnly);
    applyAngles(fid, angles);
    fid.updateAbs();
    FFound.push_back(angles);
    return 0;
}

int TAutoPhase::Process(TFID_2D& set) {
    FFound.clear();
    FReference.reset();
    error = false;
    errorMessage.clear();
    for (const TFID& fid : set.FID)
        if (fid.domain != TDomain::dmFrequency)
            return failElement(*this, "autophase: the record is not a spectrum; apply fft first");
    const std::size_t records = set.FID.size();
    if (records == 0)
        return 0;
    std::uint64_t points = 0;
    for (const TFID& fid : set.FID)
        points += fid.AL();
    if (FEach) {
        FFound.assign(records, {});
        parallelChunks(records, 1, workersFor(points * searchPasses, records),
                       [&](std::size_t begin, std::size_t end) {
                           for (std::size_t r = begin; r < end; ++r) {
                               FFound[r] = findAutoPhase(set.FID[r], !FZerothOnly);
                               applyAngles(set.FID[r], FFound[r]);
                               set.FID[r].updateAbs();
                           }
                       });
        return 0;
    }
    std::size_t reference = 0;
    const TPhaseAngles angles = findSetPhase(set, !FZerothOnly, &reference);
    if (records > 1)
        FReference = reference;
    forEveryRecord(set, [angles](TFID& fid) {
        applyAngles(fid, angles);
        fid.updateAbs();
    });
    FFound.assign(records, angles);
    return 0;
}

std::string TAutoPhase::caption() const {
    std::string what = FZerothOnly ? "Auto phase (zeroth order)" : "Auto phase";
    if (FEach)
        what += " of each record";
    else if (FReference)
        what += " for the set from record " + std::to_string(*FReference + 1);
    if (FFound.empty())
        return what;
    const auto deg = [](double x) { return formatGeneral(std::round(x * 10) / 10) + "\u00B0"; };
    std::string text = what + ": 0th " + deg(FFound[0].phase0);
    if (!FZerothOnly)
        text += ", 1st " + deg(FFound[0].phase1);
    if (FEach && FFound.size() > 1)
        text += " (record 1 of " + std::to_string(FFound.size()) + ")";
    return text;
}

namespace {

// The recipe arguments, one for each combination of the two settings.
struct AutoPhaseForm {
    const char* text;
    bool each;
    bool zerothOnly;
};
constexpr AutoPhaseForm autoPhaseForms[] = {
    {"", false, false}, {"p0", false, true}, {"each", true, false}, {"each:p0", true, true}};

} // namespace

std::string TAutoPhase::recipeArgument() const {
    for (const AutoPhaseForm& f : autoPhaseForms)
        if (f.each == FEach && f.zerothOnly == FZerothOnly)
            return f.text;
    return "";
}

std::unique_ptr<TAutoPhase> TAutoPhase::fromRecipe(const std::string& arg) {
    for (const AutoPhaseForm& f : autoPhaseForms)
        if (arg == f.text) {
            auto e = std::make_unique<TAutoPhase>();
            e->setZerothOrderOnly(f.zerothOnly);
            e->setEachRecord(f.each);
            return e;
        }
    return nullptr;
}

} // namespace znmr
