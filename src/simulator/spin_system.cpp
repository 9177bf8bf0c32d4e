#include "simulator/spin_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace znmr::sim {

namespace {

// The Lorentzian's tails are infinite; the line is cut off this many line widths either side
// (beyond it lies 3 % of it), so that the outermost quantiles of a large count do not land far
// outside any sensible spectral window.
constexpr double kWidestSpreadInLinewidths = 10.0;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Offsets at the K quantile midpoints of a Lorentzian line cut off at its limit: a stratified
// sample rather than an even grid, so the isochromats do not rephase periodically into false
// echoes. Quantiles of the cut-off line, not clipped ones: clipping would pile the tails' share
// onto two isochromats at the limit, whose beat shows in every FID.
std::vector<double> lineOffsets(const Spin& spin, int count) {
    if (count <= 1 || spin.linewidthHz <= 0.0)
        return {spin.offsetHz};
    const double halfWidth = spin.linewidthHz / 2.0;
    const double limit = kWidestSpreadInLinewidths * spin.linewidthHz;
    const double tail = std::atan(limit / halfWidth) / std::numbers::pi; // 0.5 less the cut-off
    std::vector<double> offsets;
    offsets.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double quantile = -tail + 2.0 * tail * (k + 0.5) / count;
        offsets.push_back(spin.offsetHz + halfWidth * std::tan(std::numbers::pi * quantile));
    }
    return offsets;
}

} // namespace

SpinSystem::SpinSystem(const SampleDescription& sample) : nutationHz_(sample.nutationHz) {
    double total = 0.0;
    for (const auto& spin : sample.spins)
        total += spin.amplitude;
    for (const auto& spin : sample.spins) {
        const auto offsets = lineOffsets(spin, sample.isochromats);
        const double share = total > 0.0 ? spin.amplitude / total : 0.0;
        const double each = share / static_cast<double>(offsets.size());
        for (const double offset : offsets)
            spins_.push_back({offset, spin.t1Seconds, spin.t2Seconds, each, 0.0, 0.0, each});
    }
}

void SpinSystem::reset() {
    for (auto& s : spins_) {
        s.mx = 0.0;
        s.my = 0.0;
        s.mz = s.equilibrium;
    }
}

void SpinSystem::precess(double seconds) {
    if (seconds <= 0.0)
        return;
    for (auto& s : spins_) {
        const std::complex<double> factor =
            std::exp(std::complex<double>(-seconds / s.t2, kTwoPi * s.offsetHz * seconds));
        const std::complex<double> m = std::complex<double>(s.mx, s.my) * factor;
        s.mx = m.real();
        s.my = m.imag();
        s.mz = s.equilibrium + (s.mz - s.equilibrium) * std::exp(-seconds / s.t1);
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
        const double bz = kTwoPi * s.offsetHz;
        const double field = std::sqrt(bx * bx + by * by + bz * bz);
        const double angle = field * seconds;
        if (angle == 0.0)
            continue;
        // Rodrigues: v cos θ + (n × v) sin θ + n (n · v)(1 − cos θ), right-handed about the
        // effective field, the same sense as free precession at a positive offset.
        const double nx = bx / field, ny = by / field, nz = bz / field;
        const double c = std::cos(angle), sn = std::sin(angle);
        const double dot = (nx * s.mx + ny * s.my + nz * s.mz) * (1.0 - c);
        const double crossX = ny * s.mz - nz * s.my;
        const double crossY = nz * s.mx - nx * s.mz;
        const double crossZ = nx * s.my - ny * s.mx;
        const double mx = s.mx * c + crossX * sn + nx * dot;
        const double my = s.my * c + crossY * sn + ny * dot;
        const double mz = s.mz * c + crossZ * sn + nz * dot;
        s.mx = mx;
        s.my = my;
        s.mz = mz;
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

std::vector<double> SpinSystem::allOffsetsHz() const {
    std::vector<double> v;
    v.reserve(spins_.size());
    for (const auto& s : spins_)
        v.push_back(s.offsetHz);
    return v;
}

std::vector<double> SpinSystem::allT2Seconds() const {
    std::vector<double> v;
    v.reserve(spins_.size());
    for (const auto& s : spins_)
        v.push_back(s.t2);
    return v;
}

std::vector<std::complex<double>> SpinSystem::allTransverse() const {
    std::vector<std::complex<double>> v;
    v.reserve(spins_.size());
    for (const auto& s : spins_)
        v.emplace_back(s.mx, s.my);
    return v;
}

} // namespace znmr::sim
