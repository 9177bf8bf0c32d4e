#include "simulator/spin_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace znmr::sim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Each isochromat's band takes this share of the line width; the grid samples a Lorentzian of
// the rest.
constexpr double kBandShareOfLine = 0.5;
// The grid's spacing against the band width: the sum over the grid differs from the
// continuous line by its alias one inverse spacing later, damped by exp(−π·band/spacing)
// (below 1e-5 here), and the sampled spectrum is smooth to a few 1e-4 of the Lorentzian. With
// the default 201 isochromats the grid reaches ten line widths either side.
constexpr double kSpacingPerBandWidth = 0.27;
// The line's far wings take this share of the isochromats, on cells growing geometrically out
// to this many line widths from the centre: they carry the wings' area (a few percent) without
// spending the fine spacing on them, and end where the line has long fallen below any noise
// rather than far outside every spectral window.
constexpr double kWingShare = 0.1;
constexpr double kWingReachInGridWidths = 200.0; // a hundred line widths

// The ratio r with step · (r + r² + … + r^n) = span (at least 1: an even continuation).
double wingGrowth(double step, int n, double span) {
    auto reach = [&](double r) {
        double sum = 0.0, power = 1.0;
        for (int i = 0; i < n; ++i) {
            power *= r;
            sum += power;
        }
        return step * sum;
    };
    if (n <= 0 || reach(1.0) >= span)
        return 1.0;
    double low = 1.0, high = 2.0;
    while (reach(high) < span)
        high *= 2.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        (reach(mid) < span ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

struct Band {
    double offsetHz;
    double weight; // share of the spin's magnetisation
};

// The isochromats of one spin's line. An even grid over the core, weighted by the narrowed
// Lorentzian's height (the trapezoid rule, which for a smooth line errs only by the alias
// above), then cells growing outwards carrying the area beyond; the weights are scaled to sum
// to 1 exactly so that the FID starts at the full magnetisation.
std::vector<Band> lineBands(double centreHz, double gridWidthHz, int count) {
    if (count <= 1 || gridWidthHz <= 0.0)
        return {{centreHz, 1.0}};
    const double halfWidth = gridWidthHz / 2.0;
    const double spacing =
        kSpacingPerBandWidth * gridWidthHz * kBandShareOfLine / (1.0 - kBandShareOfLine);
    const int wings =
        count >= 3 ? std::max(1, static_cast<int>(std::lround(kWingShare * count))) : 0;
    const int core = count - 2 * wings;
    std::vector<double> offsets; // relative to the centre, ascending
    offsets.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < core; ++k)
        offsets.push_back(spacing * (k - (core - 1) / 2.0));
    double edge = offsets.back();
    double step = spacing;
    const double growth = wingGrowth(spacing, wings, kWingReachInGridWidths * gridWidthHz - edge);
    std::vector<double> outer;
    for (int k = 0; k < wings; ++k) {
        step *= growth;
        edge += step;
        outer.push_back(edge);
    }
    for (const double x : outer)
        offsets.insert(offsets.begin(), -x);
    offsets.insert(offsets.end(), outer.begin(), outer.end());

    auto height = [&](double x) {
        return halfWidth / std::numbers::pi / (x * x + halfWidth * halfWidth);
    };
    auto below = [&](double x) { return 0.5 + std::atan(x / halfWidth) / std::numbers::pi; };
    const double coreEdge = spacing * (core - 1) / 2.0 + 1e-9 * spacing;
    std::vector<Band> bands;
    bands.reserve(offsets.size());
    double total = 0.0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        double weight;
        if (std::fabs(offsets[k]) <= coreEdge) {
            weight = spacing * height(offsets[k]);
        } else {
            const double lower = k == 0 ? 0.0 : below((offsets[k - 1] + offsets[k]) / 2.0);
            const double upper =
                k + 1 == offsets.size() ? 1.0 : below((offsets[k] + offsets[k + 1]) / 2.0);
            weight = upper - lower;
        }
        bands.push_back({centreHz + offsets[k], weight});
        total += weight;
    }
    for (auto& b : bands)
        b.weight /= total;
    return bands;
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return c;
}

// exp(a) by scaling and squaring a Taylor series: the scaled matrix has a norm below 1/2, where
// 16 terms are exact to rounding.
Matrix exponential(Matrix a) {
    double norm = 0.0;
    for (const auto& row : a)
        norm = std::max(norm, std::fabs(row[0]) + std::fabs(row[1]) + std::fabs(row[2]));
    int squarings = 0;
    if (norm > 0.5)
        squarings = static_cast<int>(std::ceil(std::log2(norm / 0.5)));
    const double scale = std::ldexp(1.0, -squarings);
    for (auto& row : a)
        for (double& x : row)
            x *= scale;
    Matrix result{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Matrix term = result;
    for (int n = 1; n <= 16; ++n) {
        term = multiply(term, a);
        for (auto& row : term)
            for (double& x : row)
                x /= n;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                result[i][j] += term[i][j];
    }
    for (int s = 0; s < squarings; ++s)
        result = multiply(result, result);
    return result;
}

// A pulse shorter than this share of T2 is a pure rotation.
constexpr double kRelaxingPulseShareOfT2 = 0.01;
// Pathways of one isochromat whose dephasing times differ by less than this are one.
constexpr double kSameDephasingSeconds = 1e-10;
// A pathway smaller than this share of its isochromat's magnetisation can no longer matter:
// nothing makes a pathway larger than it is.
constexpr double kNegligibleShare = 1e-8;
// An isochromat follows at most this many pathways (the largest), against a train of pulses
// on a sample that never relaxes.
constexpr std::size_t kMostPathways = 48;

// The map of a pulse on the magnetisation, M → R·M + offset, in the complex form
// M+ → A·M+ + B·M− + C·Mz + offset+, Mz → D·M+ + D*·M− + E·Mz + offsetZ.
struct PulseMap {
    std::complex<double> a, b, c, d;
    double e;
    std::complex<double> offsetPlus;
    double offsetZ;
};

PulseMap mapOf(const Matrix& r, const double offset[3]) {
    using C = std::complex<double>;
    return {0.5 * C(r[0][0] + r[1][1], r[1][0] - r[0][1]),
            0.5 * C(r[0][0] - r[1][1], r[1][0] + r[0][1]),
            C(r[0][2], r[1][2]),
            0.5 * C(r[2][0], -r[2][1]),
            r[2][2],
            C(offset[0], offset[1]),
            offset[2]};
}

// Rodrigues: R = cos θ·I + sin θ·[n×] + (1 − cos θ)·n·nᵀ, right-handed about the effective
// field, the same sense as free precession at a positive offset.
Matrix rotation(double nx, double ny, double nz, double angle) {
    const double c = std::cos(angle), sn = std::sin(angle), k = 1.0 - c;
    return {{{c + k * nx * nx, -sn * nz + k * nx * ny, sn * ny + k * nx * nz},
             {sn * nz + k * ny * nx, c + k * ny * ny, -sn * nx + k * ny * nz},
             {-sn * ny + k * nz * nx, sn * nx + k * nz * ny, c + k * nz * nz}}};
}

// dM/dt = Ω × M − R (M − M0), R = diag(1/T2, 1/T2, 1/T1): M(t) = exp(A t)·M(0) + (I −
// exp(A t))·M∞ with A = [Ω×] − R and M∞ = −A⁻¹ R M0 the magnetisation the pulse drives towards.
Matrix relaxingMap(double bx, double by, double bz, double t1, double t2, double equilibrium,
                   double seconds, double offset[3]) {
    const double r2 = 1.0 / t2, r1 = 1.0 / t1;
    const Matrix a{{{-r2, -bz, by}, {bz, -r2, -bx}, {-by, bx, -r1}}};
    Matrix at = a;
    for (auto& row : at)
        for (double& x : row)
            x *= seconds;
    const Matrix e = exponential(at);
    // A · M∞ = −(0, 0, M0/T1), by Cramer's rule.
    const double rhs[3] = {0.0, 0.0, -equilibrium * r1};
    auto det = [](const Matrix& m) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    double steady[3];
    for (int c = 0; c < 3; ++c) {
        Matrix m = a;
        for (int r = 0; r < 3; ++r)
            m[r][c] = rhs[r];
        steady[c] = det(m) / d;
    }
    for (int i = 0; i < 3; ++i)
        offset[i] = steady[i] - (e[i][0] * steady[0] + e[i][1] * steady[1] + e[i][2] * steady[2]);
    return e;
}

} // namespace

SpinSystem::SpinSystem(const SampleDescription& sample) : nutationHz_(sample.nutationHz) {
    double total = 0.0;
    for (const auto& spin : sample.spins)
        total += spin.amplitude;
    for (const auto& spin : sample.spins) {
        const double share = total > 0.0 ? spin.amplitude / total : 0.0;
        const bool single = sample.isochromats <= 1;
        const double band = single ? spin.linewidthHz : kBandShareOfLine * spin.linewidthHz;
        for (const Band& b :
             lineBands(spin.offsetHz, spin.linewidthHz - band, sample.isochromats)) {
            const double each = share * b.weight;
            spins_.push_back({b.offsetHz,
                              spin.t1Seconds,
                              spin.t2Seconds,
                              each,
                              std::numbers::pi * band,
                              {},
                              each,
                              {}});
        }
    }
}

void SpinSystem::reset() {
    for (auto& s : spins_) {
        s.transverse.clear();
        s.stored.clear();
        s.mz = s.equilibrium;
    }
}

void SpinSystem::precess(double seconds) {
    if (seconds <= 0.0)
        return;
    double lastT1 = -1.0, recovery = 1.0; // the isochromats of a spin share their T1
    // The core of a line lies on an even grid: there each isochromat's factor is the one
    // before times the grid step's turn, made exactly again every so many isochromats.
    constexpr int kExactEvery = 32;
    std::complex<double> factor, turn;
    double lastOffset = 0.0, lastStep = 0.0, lastT2 = -1.0;
    int chained = kExactEvery;
    for (auto& s : spins_) {
        const double step = s.offsetHz - lastOffset;
        if (s.t2 == lastT2 && chained < kExactEvery &&
            std::fabs(step - lastStep) <= 1e-9 * std::fabs(lastStep)) {
            factor *= turn;
            ++chained;
        } else {
            factor = std::exp(std::complex<double>(-seconds / s.t2, kTwoPi * s.offsetHz * seconds));
            turn = std::polar(1.0, kTwoPi * step * seconds);
            chained = s.t2 == lastT2 ? 0 : kExactEvery;
        }
        lastStep = step;
        lastOffset = s.offsetHz;
        lastT2 = s.t2;
        if (!s.transverse.empty()) {
            const double dephases = s.bandPiHz > 0.0 ? seconds : 0.0;
            for (auto& p : s.transverse) {
                p.amplitude *= factor;
                p.dephasing += dephases;
            }
        }
        if (s.t1 != lastT1) {
            lastT1 = s.t1;
            recovery = std::exp(-seconds / s.t1);
        }
        s.mz = s.equilibrium + (s.mz - s.equilibrium) * recovery;
        for (auto& p : s.stored)
            p.amplitude *= recovery;
        // Pathways fall below the negligible only by decaying: a short step leaves them be
        // until a longer one or the next pulse.
        if (seconds > 0.1 * std::min(s.t1, s.t2))
            prune(s);
    }
}

void SpinSystem::pulse(double seconds, double amplitude, double phaseDegrees) {
    if (seconds <= 0.0)
        return;
    const double phase = phaseDegrees * std::numbers::pi / 180.0;
    const double omega1 = kTwoPi * nutationHz_ * amplitude;
    const double bx = omega1 * std::cos(phase);
    const double by = omega1 * std::sin(phase);
    for (auto& s : spins_) {
        // The band dephases through the pulse as between pulses: half before the turn, half
        // after it (the isochromat's own offset turns exactly, within the rotation).
        const double half = s.bandPiHz > 0.0 ? seconds / 2.0 : 0.0;
        for (auto& p : s.transverse)
            p.dephasing += half;
        turn(s, seconds, bx, by);
        for (auto& p : s.transverse)
            p.dephasing += half;
        tidy(s);
    }
}

void SpinSystem::turn(Isochromat& s, double seconds, double bx, double by) {
    const double bz = kTwoPi * s.offsetHz;
    const double field = std::sqrt(bx * bx + by * by + bz * bz);
    const double angle = field * seconds;
    const bool relaxing = s.t2 <= seconds / kRelaxingPulseShareOfT2;
    if (angle == 0.0 && !relaxing)
        return;
    double offset[3] = {0.0, 0.0, 0.0};
    const Matrix r = relaxing ? relaxingMap(bx, by, bz, s.t1, s.t2, s.equilibrium, seconds, offset)
                              : rotation(bx / field, by / field, bz / field, angle);
    const PulseMap m = mapOf(r, offset);

    // Each pathway makes the ones the map's terms give it; the undephased longitudinal part
    // and the pulse's own drive start from dephasing 0. Pathways of one dephasing time become
    // one as they are made, and negligible contributions are not made at all.
    const double negligible = kNegligibleShare * s.equilibrium;
    const double negligibleNorm = negligible * negligible;
    auto add = [negligibleNorm](std::vector<Path>& paths, std::complex<double> amplitude,
                                double dephasing) {
        if (std::norm(amplitude) < negligibleNorm)
            return;
        for (Path& p : paths) {
            if (std::fabs(p.dephasing - dephasing) < kSameDephasingSeconds) {
                p.amplitude += amplitude;
                return;
            }
        }
        paths.push_back({amplitude, dephasing});
    };
    std::vector<Path>& transverse = transverseScratch_;
    std::vector<Path>& stored = storedScratch_;
    transverse.clear();
    stored.clear();
    double mz = m.e * s.mz + m.offsetZ;
    add(transverse, m.c * s.mz + m.offsetPlus, 0.0);
    for (const Path& p : s.transverse) {
        add(transverse, m.a * p.amplitude, p.dephasing);
        add(transverse, m.b * std::conj(p.amplitude), -p.dephasing);
        const std::complex<double> z = m.d * p.amplitude;
        if (std::fabs(p.dephasing) < kSameDephasingSeconds)
            mz += 2.0 * z.real(); // a stored pathway of dephasing 0 is the undephased part
        else if (p.dephasing > 0.0)
            add(stored, z, p.dephasing);
        else
            add(stored, std::conj(z), -p.dephasing);
    }
    for (const Path& p : s.stored) {
        add(transverse, m.c * p.amplitude, p.dephasing);
        add(transverse, m.c * std::conj(p.amplitude), -p.dephasing);
        add(stored, m.e * p.amplitude, p.dephasing);
    }
    std::swap(s.transverse, transverse);
    std::swap(s.stored, stored);
    s.mz = mz;
}

// Pathways that cancelled or decayed go; free precession keeps the others' order and merges
// none.
void SpinSystem::prune(Isochromat& s) const {
    const double negligible = kNegligibleShare * s.equilibrium;
    const double negligibleNorm = negligible * negligible;
    auto small = [&](const Path& p) { return std::norm(p.amplitude) < negligibleNorm; };
    s.transverse.erase(std::remove_if(s.transverse.begin(), s.transverse.end(), small),
                       s.transverse.end());
    s.stored.erase(std::remove_if(s.stored.begin(), s.stored.end(), small), s.stored.end());
}

// After a pulse (which makes no negligible contribution): at most the largest kMostPathways
// stay.
void SpinSystem::tidy(Isochromat& s) const {
    for (auto* paths : {&s.transverse, &s.stored}) {
        if (paths->size() > kMostPathways) {
            std::nth_element(paths->begin(), paths->begin() + kMostPathways, paths->end(),
                             [](const Path& x, const Path& y) {
                                 return std::norm(x.amplitude) > std::norm(y.amplitude);
                             });
            paths->resize(kMostPathways);
        }
    }
}

double SpinSystem::average(const Isochromat& s, const Path& p) const {
    return s.bandPiHz > 0.0 ? std::exp(-s.bandPiHz * std::fabs(p.dephasing)) : 1.0;
}

std::size_t SpinSystem::size() const {
    return spins_.size();
}

double SpinSystem::offsetHz(std::size_t k) const {
    return spins_.at(k).offsetHz;
}

double SpinSystem::t2Seconds(std::size_t k) const {
    return spins_.at(k).t2;
}

double SpinSystem::bandWidthHz(std::size_t k) const {
    return spins_.at(k).bandPiHz / std::numbers::pi;
}

std::size_t SpinSystem::pathways(std::size_t k) const {
    return spins_.at(k).transverse.size();
}

std::complex<double> SpinSystem::transverse(std::size_t k) const {
    const auto& s = spins_.at(k);
    std::complex<double> sum;
    for (const Path& p : s.transverse)
        sum += p.amplitude * average(s, p);
    return sum;
}

double SpinSystem::longitudinal(std::size_t k) const {
    const auto& s = spins_.at(k);
    double mz = s.mz;
    for (const Path& p : s.stored)
        mz += 2.0 * p.amplitude.real() * average(s, p);
    return mz;
}

std::complex<double> SpinSystem::signal() const {
    std::complex<double> sum;
    for (const Coherence& c : allCoherences())
        sum += c.transverse;
    return sum;
}

namespace {
template <typename Field> std::vector<double> each(const auto& spins, Field field) {
    std::vector<double> v;
    v.reserve(spins.size());
    for (const auto& s : spins)
        v.push_back(field(s));
    return v;
}
} // namespace

std::vector<double> SpinSystem::allOffsetsHz() const {
    return each(spins_, [](const Isochromat& s) { return s.offsetHz; });
}

std::vector<double> SpinSystem::allT2Seconds() const {
    return each(spins_, [](const Isochromat& s) { return s.t2; });
}

std::vector<double> SpinSystem::allBandWidthsHz() const {
    return each(spins_, [](const Isochromat& s) { return s.bandPiHz / std::numbers::pi; });
}

std::vector<std::complex<double>> SpinSystem::allTransverse() const {
    std::vector<std::complex<double>> v(spins_.size());
    for (const Coherence& c : allCoherences())
        v[c.isochromat] += c.transverse;
    return v;
}

std::vector<Coherence> SpinSystem::allCoherences() const {
    std::size_t count = 0;
    for (const auto& s : spins_)
        count += s.transverse.size();
    std::vector<Coherence> v;
    v.reserve(count);
    // The isochromats of a line share their band and, pathway by pathway, their dephasing
    // times: the band's loss is made once for each of the few pairs.
    struct Loss {
        double band, dephasing, loss;
    };
    std::array<Loss, 8> losses{};
    std::size_t known = 0, next = 0;
    auto lossOf = [&](const Isochromat& s, const Path& p) {
        for (std::size_t i = 0; i < known; ++i)
            if (losses[i].band == s.bandPiHz && losses[i].dephasing == p.dephasing)
                return losses[i].loss;
        const Loss fresh{s.bandPiHz, p.dephasing, average(s, p)};
        losses[next] = fresh;
        next = (next + 1) % losses.size();
        known = std::min(known + 1, losses.size());
        return fresh.loss;
    };
    for (std::size_t k = 0; k < spins_.size(); ++k) {
        const Isochromat& s = spins_[k];
        for (const Path& p : s.transverse)
            v.push_back({k, p.amplitude * lossOf(s, p), p.dephasing});
    }
    return v;
}

} // namespace znmr::sim
