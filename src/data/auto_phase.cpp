// Automatic phase correction by entropy minimisation (L. Chen, Z. Weng, L. Goh, M. Garland,
// "An efficient algorithm for automatic phase correction of NMR spectra based on entropy
// minimization", J. Magn. Reson. 158 (2002) 164-168). The phased real part R is judged by
// the entropy of its normalised first derivative, h_k = |R_k+1 - R_k| / sum |R_j+1 - R_j|,
// E = -sum h_k ln h_k, which is smallest when the lines are pure absorption (narrow, one-signed
// derivative lobes), plus a penalty on negative intensity that tells absorption from its
// negative. Here the penalty is gamma * (energy of the negative part of R) / (energy of z), so
// that it does not depend on the scale of the data nor on its length.
//
// The search: a grid over the whole circle for the zeroth order and over +-maxFirstOrder for
// the first order on a decimated copy (complex means of consecutive points, which commute with
// the phase), Nelder-Mead from the best grid cells on that copy, then Nelder-Mead on the full
// spectrum from the best of them. The first order is searched about the strongest point, where
// it moves that peak least, which keeps the two angles nearly independent; the result is then
// re-expressed about the record's pivot. Last, 180 degrees are added when the strongest peaks
// come out negative, which the penalty alone may not settle on a spectrum with large
// dispersive baselines.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "common/number_format.h"
#include "data/process_1d.h"
#include "data/spectrum_ops.h"

namespace znmr {

namespace {

constexpr double degree = std::numbers::pi / 180;

// Weight of the negative-intensity penalty against the entropy. The entropy of a spectrum of a
// few lines changes by a few tenths between absorption and dispersion; a 10 degree error puts
// about 1% of the energy into negative lobes, which this makes worth as much.
constexpr double negativePenalty = 20;
// The decimated copy has at least this many points; shorter spectra are searched whole.
constexpr std::size_t decimatedPoints = 2048;
// The grid: zeroth order over the circle, first order over +-maxFirstOrder degrees.
constexpr double zerothStep = 10;
constexpr double firstStep = 15;
constexpr double maxFirstOrder = 360;
// Grid cells refined on the decimated copy.
constexpr std::size_t refinedCells = 4;
// Points at least this fraction of the strongest magnitude make up the strongest peaks.
constexpr double strongFraction = 0.25;

// A spectrum, or a decimated copy of it: value j stands at point x0 + j * dx of a record of
// `length` points.
struct Samples {
    std::vector<double> re, im;
    double x0 = 0, dx = 1;
    double length = 1;
    double energy = 0; // sum of |z|^2
};

Samples decimate(const TFID& fid, std::size_t bin) {
    Samples s;
    const std::size_t n = fid.AL();
    const std::size_t m = n / bin;
    s.re.resize(m);
    s.im.resize(m);
    for (std::size_t j = 0; j < m; ++j) {
        double sr = 0, si = 0;
        for (std::size_t i = j * bin; i < (j + 1) * bin; ++i) {
            sr += fid.real.sig[i];
            si += fid.imag.sig[i];
        }
        s.re[j] = sr / static_cast<double>(bin);
        s.im[j] = si / static_cast<double>(bin);
        s.energy += s.re[j] * s.re[j] + s.im[j] * s.im[j];
    }
    s.x0 = (static_cast<double>(bin) - 1) / 2;
    s.dx = static_cast<double>(bin);
    s.length = static_cast<double>(n);
    return s;
}

// The angles of the search: the point at x turns by a + b (pivot - x) / length degrees.
struct Turn {
    double a = 0, b = 0;
};

// The real part of the samples turned by t, into `out`. The rotation steps by a complex
// multiplication and is set afresh every `resync` values, so rounding cannot build up.
void turnedReal(const Samples& s, double pivot, Turn t, std::vector<double>& out) {
    constexpr std::size_t resync = 256;
    const std::size_t m = s.re.size();
    out.resize(m);
    const double stepAngle = -t.b * s.dx / s.length * degree;
    const double cs = std::cos(stepAngle), ss = std::sin(stepAngle);
    double c = 1, sn = 0;
    for (std::size_t j = 0; j < m; ++j) {
        if (j % resync == 0) {
            const double x = s.x0 + static_cast<double>(j) * s.dx;
            const double theta = (t.a + t.b * (pivot - x) / s.length) * degree;
            c = std::cos(theta);
            sn = std::sin(theta);
        }
        out[j] = c * s.re[j] - sn * s.im[j];
        const double nc = c * cs - sn * ss;
        sn = sn * cs + c * ss;
        c = nc;
    }
}

class Objective {
public:
    Objective(const Samples& s, double pivot) : FS(s), FPivot(pivot) {}

    double operator()(Turn t) {
        turnedReal(FS, FPivot, t, FR);
        const std::size_t m = FR.size();
        double sum = 0, sumHLogH = 0, negative = 0;
        for (std::size_t j = 0; j + 1 < m; ++j) {
            const double h = std::abs(FR[j + 1] - FR[j]);
            if (h > 0) {
                sum += h;
                sumHLogH += h * std::log(h);
            }
        }
        for (double r : FR)
            if (r < 0)
                negative += r * r;
        // -sum p ln p with p = h / sum, without dividing every h.
        const double entropy = sum > 0 ? std::log(sum) - sumHLogH / sum : 0;
        const double penalty = FS.energy > 0 ? negativePenalty * negative / FS.energy : 0;
        return entropy + penalty;
    }

private:
    const Samples& FS;
    double FPivot;
    std::vector<double> FR;
};

// Nelder-Mead over (a, b), or over a alone with b held, from `start` with the first simplex
// `step` degrees wide; stops when the simplex is narrower than `tolerance` degrees.
// GCC 12's loop vectoriser crashes on this function at -O3 (an internal compiler error); it gains
// nothing from vectorising loops of one or two.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
Turn nelderMead(Objective& f, Turn start, double step, double tolerance, bool firstOrder) {
    const std::size_t dim = firstOrder ? 2 : 1;
    using Point = std::array<double, 2>;
    const auto value = [&](const Point& p) { return f(Turn{p[0], firstOrder ? p[1] : start.b}); };
    std::array<Point, 3> v{};
    std::array<double, 3> fv{};
    v[0] = {start.a, start.b};
    for (std::size_t i = 1; i <= dim; ++i) {
        v[i] = v[0];
        v[i][i - 1] += step;
    }
    for (std::size_t i = 0; i <= dim; ++i)
        fv[i] = value(v[i]);
    constexpr int maxSteps = 400;
    for (int it = 0; it < maxSteps; ++it) {
        // Order: best first, worst last.
        // An insertion sort of at most three: std::sort over a range of run-time length in a
        // three-element array trips GCC 12's array-bounds warning at -O3.
        std::array<std::size_t, 3> order{0, 1, 2};
        for (std::size_t i = 1; i <= dim; ++i)
            for (std::size_t j = i; j > 0 && fv[order[j]] < fv[order[j - 1]]; --j)
                std::swap(order[j], order[j - 1]);
        std::array<Point, 3> sv{};
        std::array<double, 3> sf{};
        for (std::size_t i = 0; i <= dim; ++i) {
            sv[i] = v[order[i]];
            sf[i] = fv[order[i]];
        }
        v = sv;
        fv = sf;
        double width = 0;
        for (std::size_t i = 1; i <= dim; ++i)
            for (std::size_t k = 0; k < dim; ++k)
                width = std::max(width, std::abs(v[i][k] - v[0][k]));
        if (width < tolerance)
            break;
        const std::size_t worst = dim;
        Point centre{0, 0};
        for (std::size_t i = 0; i < dim; ++i)
            for (std::size_t k = 0; k < dim; ++k)
                centre[k] += v[i][k] / static_cast<double>(dim);
        const auto along = [&](double t) {
            Point p = v[worst];
            for (std::size_t k = 0; k < dim; ++k)
                p[k] = centre[k] + t * (v[worst][k] - centre[k]);
            return p;
        };
        const Point reflected = along(-1);
        const double fr = value(reflected);
        if (fr < fv[0]) {
            const Point expanded = along(-2);
            const double fe = value(expanded);
            if (fe < fr) {
                v[worst] = expanded;
                fv[worst] = fe;
            } else {
                v[worst] = reflected;
                fv[worst] = fr;
            }
            continue;
        }
        if (fr < fv[worst - 1]) {
            v[worst] = reflected;
            fv[worst] = fr;
            continue;
        }
        const Point contracted = fr < fv[worst] ? along(-0.5) : along(0.5);
        const double fc = value(contracted);
        if (fc < std::min(fr, fv[worst])) {
            v[worst] = contracted;
            fv[worst] = fc;
            continue;
        }
        for (std::size_t i = 1; i <= dim; ++i) {
            for (std::size_t k = 0; k < dim; ++k)
                v[i][k] = v[0][k] + 0.5 * (v[i][k] - v[0][k]);
            fv[i] = value(v[i]);
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i <= dim; ++i)
        if (fv[i] < fv[best])
            best = i;
    return Turn{v[best][0], firstOrder ? v[best][1] : start.b};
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

// The refinement by peak regions. Over a stretch symmetric about a line's centre the
// dispersion integrates to zero and the absorption does not, so the argument of the sum of z
// over it is the phase error at that line, free of the few degrees by which the entropy's
// minimum can sit off the true phase when lines differ in width or noise is strong. The
// errors of the strongest lines are fitted by a straight line over the points (weighted by
// the lines' sums), relative to the entropy's answer so that no unwrapping is needed.
struct PeakPhase {
    double position;
    double error; // degrees, after the current turn
    double weight;
};

std::vector<PeakPhase> peakPhases(const TFID& fid, double pivot, Turn t) {
    constexpr std::size_t maxPeaks = 32;
    constexpr double peakFraction = 0.05; // of the strongest magnitude
    constexpr double edgeFraction = 0.3;  // of the peak's own magnitude
    const std::size_t n = fid.AL();
    std::vector<double> mag(n);
    for (std::size_t i = 0; i < n; ++i)
        mag[i] = std::hypot(fid.real.sig[i], fid.imag.sig[i]);
    const double top = *std::max_element(mag.begin(), mag.end());
    std::vector<std::size_t> maxima;
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (mag[i] >= peakFraction * top && mag[i] > mag[i - 1] && mag[i] >= mag[i + 1])
            maxima.push_back(i);
    std::sort(maxima.begin(), maxima.end(),
              [&](std::size_t x, std::size_t y) { return mag[x] > mag[y]; });
    if (maxima.size() > maxPeaks)
        maxima.resize(maxPeaks);
    std::vector<PeakPhase> peaks;
    for (std::size_t c : maxima) {
        const double edge = edgeFraction * mag[c];
        std::size_t left = 0, right = 0;
        while (left < c && mag[c - left - 1] > edge && mag[c - left - 1] <= mag[c - left])
            ++left;
        while (c + right + 1 < n && mag[c + right + 1] > edge &&
               mag[c + right + 1] <= mag[c + right])
            ++right;
        const std::size_t half = std::min(left, right);
        if (half < 1)
            continue;
        double sr = 0, si = 0;
        const auto turned = [&](std::size_t i, double& re, double& im) {
            const double theta =
                (t.a + t.b * (pivot - static_cast<double>(i)) / static_cast<double>(n)) * degree;
            const double cs = std::cos(theta), sn = std::sin(theta);
            re = cs * fid.real.sig[i] - sn * fid.imag.sig[i];
            im = cs * fid.imag.sig[i] + sn * fid.real.sig[i];
        };
        for (std::size_t i = c - half; i <= c + half; ++i) {
            double re = 0, im = 0;
            turned(i, re, im);
            sr += re;
            si += im;
        }
        // Less the straight line between the ends: the line's own absorption ends are equal
        // and its dispersion ends opposite, so this keeps its phase, while it removes the
        // nearly straight dispersion tails of the other lines, which would bias it.
        double lr = 0, li = 0, rr = 0, ri = 0;
        turned(c - half, lr, li);
        turned(c + half, rr, ri);
        const double count = static_cast<double>(2 * half + 1);
        sr -= count * (lr + rr) / 2;
        si -= count * (li + ri) / 2;
        peaks.push_back({static_cast<double>(c), std::atan2(si, sr) / degree, std::hypot(sr, si)});
    }
    return peaks;
}

// The turn corrected by the peaks' phase errors; unchanged when they disagree too much to be
// trusted (a correction larger than the entropy's answer could be off).
Turn refineByPeaks(const TFID& fid, double pivot, Turn t, bool firstOrder) {
    constexpr double maxZerothChange = 15, maxFirstChange = 30;
    Turn result = t;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<PeakPhase> peaks = peakPhases(fid, pivot, result);
        if (peaks.empty())
            return result;
        const double n = fid.AL();
        // Weighted least squares of error = da + db (pivot - x) / n.
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const PeakPhase& p : peaks) {
            const double x = (pivot - p.position) / n;
            sw += p.weight;
            sx += p.weight * x;
            sy += p.weight * p.error;
            sxx += p.weight * x * x;
            sxy += p.weight * x * p.error;
        }
        double da = sy / sw, db = 0;
        const double det = sw * sxx - sx * sx;
        if (firstOrder && peaks.size() >= 2 && det > 1e-12 * sw * sw) {
            db = (sw * sxy - sx * sy) / det;
            da = (sy - db * sx) / sw;
        }
        // The error is what remains to be removed: turning by -error more brings it to zero.
        result.a -= da;
        result.b -= db;
    }
    if (std::abs(result.a - t.a) > maxZerothChange || std::abs(result.b - t.b) > maxFirstChange)
        return t;
    return result;
}

} // namespace

TPhaseAngles findAutoPhase(const TFID& spectrum, bool firstOrder) {
    const std::size_t n = spectrum.AL();
    if (n < 4)
        return {};
    std::size_t strongest = 0;
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double re = spectrum.real.sig[i], im = spectrum.imag.sig[i];
        const double m2 = re * re + im * im;
        if (m2 > largest) {
            largest = m2;
            strongest = i;
        }
    }
    if (!(largest > 0) || !std::isfinite(largest))
        return {};
    const double pivot = static_cast<double>(strongest);

    const std::size_t bin = std::max<std::size_t>(1, n / decimatedPoints);
    const Samples coarse = decimate(spectrum, bin);
    const Samples full = bin == 1 ? coarse : decimate(spectrum, 1);
    Objective onCoarse(coarse, pivot);
    Objective onFull(full, pivot);

    // The grid, keeping the best cells.
    struct Cell {
        Turn t;
        double value;
    };
    std::vector<Cell> cells;
    const int firstSteps =
        firstOrder ? static_cast<int>(std::lround(maxFirstOrder / firstStep)) : 0;
    const int zerothSteps = static_cast<int>(std::lround(360 / zerothStep));
    for (int j = -firstSteps; j <= firstSteps; ++j)
        for (int i = 0; i < zerothSteps; ++i) {
            const Turn t{i * zerothStep - 180, j * firstStep};
            cells.push_back({t, onCoarse(t)});
        }
    const std::size_t keep = std::min(refinedCells, cells.size());
    std::partial_sort(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(keep), cells.end(),
                      [](const Cell& x, const Cell& y) { return x.value < y.value; });

    Turn best;
    double bestValue = 0;
    for (std::size_t c = 0; c < keep; ++c) {
        const Turn t = nelderMead(onCoarse, cells[c].t, zerothStep / 2, 0.05, firstOrder);
        const double v = onCoarse(t);
        if (c == 0 || v < bestValue) {
            best = t;
            bestValue = v;
        }
    }
    if (bin > 1)
        best = nelderMead(onFull, best, 2, 0.005, firstOrder);
    best = refineByPeaks(spectrum, pivot, best, firstOrder);

    // The strongest peaks positive.
    std::vector<double> real;
    turnedReal(full, pivot, best, real);
    double strongSum = 0;
    const double threshold = strongFraction * strongFraction * largest;
    for (std::size_t i = 0; i < n; ++i) {
        const double re = spectrum.real.sig[i], im = spectrum.imag.sig[i];
        if (re * re + im * im >= threshold)
            strongSum += real[i];
    }
    if (strongSum < 0)
        best.a += 180;

    // About the record's pivot: a + b (s - k)/n = [a + b (s - p)/n] + b (p - k)/n.
    const double recordPivot = spectrum.pivot;
    TPhaseAngles result;
    result.phase1 = firstOrder ? best.b : 0;
    result.phase0 =
        wrapDegrees(best.a + result.phase1 * (pivot - recordPivot) / static_cast<double>(n));
    return result;
}

int TAutoPhase::Process(TFID& fid) {
    if (fid.domain != TDomain::dmFrequency)
        return failElement(*this, "autophase: the record is not a spectrum; apply fft first");
    const TPhaseAngles angles = findAutoPhase(fid, !FZerothOnly);
    // Applied by the phase steps themselves, so that writing them in a recipe instead gives
    // the same numbers.
    TFIDPhase0 zeroth;
    zeroth.setAngle(angles.phase0);
    zeroth.Process(fid);
    if (angles.phase1 != 0) {
        TFIDPhase1 first;
        first.setAngle(angles.phase1);
        first.Process(fid);
    }
    fid.updateAbs();
    FFound.push_back(angles);
    return 0;
}

int TAutoPhase::Process(TFID_2D& set) {
    FFound.clear();
    error = false;
    errorMessage.clear();
    for (const TFID& fid : set.FID)
        if (fid.domain != TDomain::dmFrequency)
            return failElement(*this, "autophase: the record is not a spectrum; apply fft first");
    for (TFID& fid : set.FID)
        Process(fid);
    return 0;
}

std::string TAutoPhase::caption() const {
    const std::string what = FZerothOnly ? "Auto phase (zeroth order)" : "Auto phase";
    if (FFound.empty())
        return what;
    const auto deg = [](double x) { return formatGeneral(std::round(x * 10) / 10) + "\u00B0"; };
    std::string text = what + ": 0th " + deg(FFound[0].phase0);
    if (!FZerothOnly)
        text += ", 1st " + deg(FFound[0].phase1);
    if (FFound.size() > 1)
        text += " (record 1 of " + std::to_string(FFound.size()) + ")";
    return text;
}

std::string TAutoPhase::recipeArgument() const {
    return FZerothOnly ? "p0" : "";
}

std::unique_ptr<TAutoPhase> TAutoPhase::fromRecipe(const std::string& arg) {
    if (!arg.empty() && arg != "p0")
        return nullptr;
    auto e = std::make_unique<TAutoPhase>();
    e->setZerothOrderOnly(arg == "p0");
    return e;
}

} // namespace znmr
