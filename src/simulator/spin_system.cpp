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
            spins_.push_back({b.offsetHz, spin.t1Seconds, spin.t2Seconds, each,
                              std::numbers::pi * band, 0.0, 0.0, each, 0.0});
        }
    }
}

void SpinSystem::reset() {
    for (auto& s : spins_) {
        s.mx = 0.0;
        s.my = 0.0;
        s.mz = s.equilibrium;
        s.dephasing = 0.0;
    }
}

void SpinSystem::precess(double seconds) {
    if (seconds <= 0.0)
        return;
    for (auto& s : spins_) {
        // The band's part: it loses coherence while |T| grows and regains it while a
        // refocused T runs back to 0.
        const double later = s.dephasing + seconds;
        const double band = s.bandPiHz * (std::fabs(later) - std::fabs(s.dephasing));
        const std::complex<double> exponent(-seconds / s.t2 - band, kTwoPi * s.offsetHz * seconds);
        std::complex<double> m(s.mx, s.my);
        if (exponent.real() < 700.0) {
            m *= std::exp(exponent);
        } else if (m != std::complex<double>()) {
            // A refocusing that gives back more than a double holds: the magnetisation it
            // grows from is as small, so the product is formed by logarithms.
            m = std::polar(std::exp(std::log(std::abs(m)) + exponent.real()),
                           std::arg(m) + exponent.imag());
        }
        s.mx = m.real();
        s.my = m.imag();
        s.mz = s.equilibrium + (s.mz - s.equilibrium) * std::exp(-seconds / s.t1);
        s.dephasing = later;
    }
}

// dM/dt = Ω × M − R (M − M0), R = diag(1/T2, 1/T2, 1/T1): M(t) = M∞ + exp(A t)(M(0) − M∞)
// with A = [Ω×] − R and M∞ = −A⁻¹ R M0 the magnetisation the pulse drives towards.
void SpinSystem::relaxingPulse(Isochromat& s, double seconds, double bx, double by) const {
    const double bz = kTwoPi * s.offsetHz;
    const double r2 = 1.0 / s.t2, r1 = 1.0 / s.t1;
    const Matrix a{{{-r2, -bz, by}, {bz, -r2, -bx}, {-by, bx, -r1}}};
    Matrix at = a;
    for (auto& row : at)
        for (double& x : row)
            x *= seconds;
    const Matrix e = exponential(at);
    // A · M∞ = −(0, 0, M0/T1), by Cramer's rule.
    const double rhs[3] = {0.0, 0.0, -s.equilibrium * r1};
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
    const double v[3] = {s.mx - steady[0], s.my - steady[1], s.mz - steady[2]};
    s.mx = steady[0] + e[0][0] * v[0] + e[0][1] * v[1] + e[0][2] * v[2];
    s.my = steady[1] + e[1][0] * v[0] + e[1][1] * v[1] + e[1][2] * v[2];
    s.mz = steady[2] + e[2][0] * v[0] + e[2][1] * v[1] + e[2][2] * v[2];
}

void SpinSystem::pulse(double seconds, double amplitude, double phaseDegrees) {
    if (seconds <= 0.0)
        return;
    const double phase = phaseDegrees * std::numbers::pi / 180.0;
    const double omega1 = kTwoPi * nutationHz_ * amplitude;
    const double bx = omega1 * std::cos(phase);
    const double by = omega1 * std::sin(phase);
    // The isochromats of a spin share its band: its factors for the half pulse are made once.
    BandStep half{seconds / 2.0};
    for (auto& s : spins_) {
        // The band dephases through the pulse as between pulses: half before the turn, half
        // after it (the isochromat's own offset turns exactly, within the rotation).
        half.apply(s);
        turn(s, seconds, bx, by);
        half.apply(s);
    }
}

void SpinSystem::BandStep::apply(Isochromat& s) {
    const double later = s.dephasing + seconds;
    if (s.bandPiHz > 0.0) {
        if (s.bandPiHz != bandPiHz) {
            bandPiHz = s.bandPiHz;
            dephasing = std::exp(-bandPiHz * seconds);
            refocusing = 1.0 / dephasing;
        }
        double factor;
        if (s.dephasing >= 0.0)
            factor = dephasing;
        else if (later <= 0.0)
            factor = refocusing;
        else
            factor = std::exp(-bandPiHz * (later + s.dephasing)); // through the echo's top
        s.mx *= factor;
        s.my *= factor;
    }
    s.dephasing = later;
}

void SpinSystem::turn(Isochromat& s, double seconds, double bx, double by) const {
    const double bz = kTwoPi * s.offsetHz;
    const double field = std::sqrt(bx * bx + by * by + bz * bz);
    const double angle = field * seconds;
    const bool relaxing = s.t2 <= seconds / kRelaxingPulseShareOfT2;
    if (angle == 0.0 && !relaxing)
        return;
    // Which pathway the transverse magnetisation follows afterwards, for the band: the part
    // kept (dephasing time T), the part turned over (−T), which will refocus to its full size
    // exp(π·band·|T|) times its present one, or the part newly tipped from z (0). They are
    // M+ → A·M+ + B·M− + C·Mz for the rotation, and the largest wins. A refocusing part is kept
    // alone: the others, which the band has no way of following, would grow with it.
    const double nz = angle == 0.0 ? 1.0 : bz / field;
    const double c = std::cos(angle), sn = std::sin(angle);
    const std::complex<double> before(s.mx, s.my);
    bool refocusing = false;
    if (s.bandPiHz > 0.0) {
        // Squared weights: |A|², |B|², |C|² times the squared parts they act on.
        const double across = 1.0 - nz * nz;
        const double keptAmplitude = c + 0.5 * (1.0 - c) * across;
        const double kept = (keptAmplitude * keptAmplitude + nz * nz * sn * sn) * std::norm(before);
        const double turnedAmplitude = 0.5 * (1.0 - c) * across;
        const double turned = turnedAmplitude * turnedAmplitude * std::norm(before);
        const double tipped = across * (sn * sn + (1.0 - c) * (1.0 - c) * nz * nz) * s.mz * s.mz;
        const double stays = std::max(kept, tipped);
        refocusing = turned > 0.0 &&
                     (turned >= stays ||
                      0.5 * std::log(turned / stays) + s.bandPiHz * std::fabs(s.dephasing) > 0.0);
        if (refocusing)
            s.dephasing = -s.dephasing;
        else if (tipped > kept)
            s.dephasing = 0.0;
    }

    if (relaxing) {
        relaxingPulse(s, seconds, bx, by);
        return;
    }
    // Rodrigues: v cos θ + (n × v) sin θ + n (n · v)(1 − cos θ), right-handed about the
    // effective field, the same sense as free precession at a positive offset.
    const double nx = bx / field, ny = by / field;
    const double dot = (nx * s.mx + ny * s.my + nz * s.mz) * (1.0 - c);
    const double crossX = ny * s.mz - nz * s.my;
    const double crossY = nz * s.mx - nx * s.mz;
    const double crossZ = nx * s.my - ny * s.mx;
    const double mx = s.mx * c + crossX * sn + nx * dot;
    const double my = s.my * c + crossY * sn + ny * dot;
    const double mz = s.mz * c + crossZ * sn + nz * dot;
    s.mz = mz;
    if (refocusing) {
        // B·M−, B = (1 − cos θ)/2 · (nx + i·ny)².
        const std::complex<double> axis(nx, ny);
        const std::complex<double> m = 0.5 * (1.0 - c) * axis * axis * std::conj(before);
        s.mx = m.real();
        s.my = m.imag();
    } else {
        s.mx = mx;
        s.my = my;
    }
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

double SpinSystem::dephasingSeconds(std::size_t k) const {
    return spins_.at(k).dephasing;
}

std::complex<double> SpinSystem::transverse(std::size_t k) const {
    const auto& s = spins_.at(k);
    return {s.mx, s.my};
}

double SpinSystem::longitudinal(std::size_t k) const {
    return spins_.at(k).mz;
}

std::complex<double> SpinSystem::signal() const {
    std::complex<double> sum;
    for (const auto& s : spins_)
        sum += std::complex<double>(s.mx, s.my);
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

std::vector<double> SpinSystem::allDephasingSeconds() const {
    return each(spins_, [](const Isochromat& s) { return s.dephasing; });
}

std::vector<std::complex<double>> SpinSystem::allTransverse() const {
    std::vector<std::complex<double>> v;
    v.reserve(spins_.size());
    for (const auto& s : spins_)
        v.emplace_back(s.mx, s.my);
    return v;
}

} // namespace znmr::sim
