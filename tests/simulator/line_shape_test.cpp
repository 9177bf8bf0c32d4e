// The inhomogeneous line against the Lorentzian it stands for: the FID decays as
// exp(−π·LW·t) to far below 1e-4 and stays there, the spectrum follows the Lorentzian out to ten
// line widths, a Hahn echo refocuses the whole line (its top follows T2, not T2*), and a pulse
// whose length comes near T2 relaxes while it turns, as the Bloch equations say.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "simulator/receiver_model.h"
#include "simulator/spin_system.h"

namespace znmr::test {
namespace {

using sim::ReceiverModel;
using sim::ReceiverSettings;
using sim::SampleDescription;
using sim::Spin;
using sim::SpinSystem;
using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;

SampleDescription lineOf(double offsetHz, double linewidthHz, double t1, double t2,
                         double nutationHz, int isochromats) {
    SampleDescription s;
    s.nutationHz = nutationHz;
    s.isochromats = isochromats;
    s.noise = 0;
    s.gain = 1e6;
    s.spins = {Spin{offsetHz, t1, t2, 1.0, linewidthHz}};
    return s;
}

double quarterTurn(const SampleDescription& s) {
    return 0.25 / s.nutationHz;
}

std::int32_t wordAt(const std::string& block, std::size_t byte) {
    std::uint32_t u = 0;
    for (std::size_t b = 0; b < 4; ++b)
        u = (u << 8) | static_cast<unsigned char>(block[byte + b]);
    return static_cast<std::int32_t>(u);
}

// One scan of the spins as they stand, through the receiver: the block in counts.
std::vector<Complex> acquire(const SampleDescription& sample, const SpinSystem& spins,
                             std::uint32_t al, double dwellSeconds) {
    ReceiverSettings settings;
    settings.al = al;
    settings.dwCount = static_cast<std::uint32_t>(std::lround(dwellSeconds / 25e-9));
    ReceiverModel rx(sample, settings, spins.allOffsetsHz(), spins.allT2Seconds(), 1,
                     spins.allBandWidthsHz());
    rx.addCoherences(spins.allCoherences(), 0);
    const std::string block = rx.takeBlock();
    std::vector<Complex> z;
    for (std::size_t p = 0; p + 8 <= block.size(); p += 8)
        z.emplace_back(wordAt(block, p), wordAt(block, p + 4));
    return z;
}

TEST(LineShapeTest, TheIsochromatsLieEvenlyAboutTheLineAndShareItsMagnetisation) {
    struct Case {
        int isochromats;
        double linewidth;
        std::size_t count;
        double band; // each isochromat's
    };
    const Case cases[] = {
        {201, 50, 201, 25}, {31, 500, 31, 250}, {2, 10, 2, 5}, {1, 50, 1, 50}, {201, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isochromats << " over " << c.linewidth << " Hz");
        const SpinSystem s(lineOf(1000, c.linewidth, 1, 1, 62500, c.isochromats));
        ASSERT_EQ(s.size(), c.count);
        double total = 0;
        for (std::size_t k = 0; k < s.size(); ++k) {
            total += s.longitudinal(k);
            EXPECT_DOUBLE_EQ(s.bandWidthHz(k), c.band);
            EXPECT_EQ(s.pathways(k), 0u); // all along z
            // Symmetric about the line's offset, in ascending order.
            EXPECT_NEAR(s.offsetHz(k) - 1000, 1000 - s.offsetHz(s.size() - 1 - k), 1e-9);
            EXPECT_NEAR(s.longitudinal(k), s.longitudinal(s.size() - 1 - k), 1e-15);
            if (k > 0) {
                EXPECT_LT(s.offsetHz(k - 1), s.offsetHz(k));
            }
        }
        EXPECT_NEAR(total, 1.0, 1e-14);
    }
}

// With a nutation far above the line's spread every isochromat tips alike, so the FID is the
// line's own: exp(−π·LW·t) of the first value, and below 1e-4 from 12 T2* (where the Lorentzian
// is at 6e-6) on for a thousand T2*. The wings beyond ten line widths (3 % of the line) sit on
// coarser cells: the start of the FID, which carries them, is within 5e-3.
TEST(LineShapeTest, TheFidDecaysAsItsLorentzianWithoutAFloor) {
    for (const double lw : {50.0, 500.0}) {
        SCOPED_TRACE(testing::Message() << lw << " Hz");
        const auto sample = lineOf(1000, lw, 1e6, 1e6, 1e7, 201);
        SpinSystem s(sample);
        s.pulse(quarterTurn(sample), 1.0, 0);
        const Complex start = s.signal();
        const double t2star = 1 / (kPi * lw);
        double worstEarly = 0, worstLate = 0;
        double t = 0;
        // Finely over the decay, then every half T2* (not a multiple of any grid period).
        while (t < 1000 * t2star) {
            const double step = t < 12 * t2star ? t2star / 20 : 0.4987 * t2star;
            s.precess(step);
            t += step;
            const Complex relative = s.signal() / start;
            const Complex expected = std::exp(Complex(-kPi * lw * t, 2 * kPi * 1000 * t));
            if (t < 12 * t2star)
                worstEarly = std::max(worstEarly, std::abs(relative - expected));
            else
                worstLate = std::max(worstLate, std::abs(relative));
        }
        EXPECT_LT(worstEarly, 5e-3);
        EXPECT_LT(worstLate, 1e-4);
        // The receiver's samples are those of the spins, to the rounding to counts.
        SpinSystem fresh(sample);
        fresh.pulse(quarterTurn(sample), 1.0, 0);
        const double dw = std::round(t2star / 10 / 25e-9) * 25e-9; // in the receiver's steps
        const auto z = acquire(sample, fresh, 1200, dw);
        for (std::size_t j = 0; j < z.size(); ++j) {
            EXPECT_LT(std::abs(z[j] - sample.gain * fresh.signal()), 1.0) << j;
            fresh.precess(dw);
        }
    }
}

// The spectrum of the acquired FID (a direct DFT) against the DFT of the analytic one,
// exp((i·2π·offset − π·LW − 1/T2)·t) sampled alike: within 1 % of it at every frequency out
// to ten line widths, with the example's nutation.
TEST(LineShapeTest, TheSpectrumIsLorentzianOutToTenLineWidths) {
    const double offset = 1000, lw = 50, t2 = 0.05;
    const auto sample = lineOf(offset, lw, 0.15, t2, 62500, 201);
    SpinSystem s(sample);
    s.pulse(quarterTurn(sample), 1.0, 0);
    const double dw = 50e-6;
    const auto z = acquire(sample, s, 16384, dw);
    const Complex start = z[0];
    double worst = 0, worstAt = 0;
    for (double f = offset - 10 * lw; f <= offset + 10 * lw; f += lw / 8) {
        Complex measured, expected;
        for (std::size_t j = 0; j < z.size(); ++j) {
            const double t = static_cast<double>(j) * dw;
            const Complex turn = std::polar(1.0, -2 * kPi * f * t);
            measured += z[j] * turn;
            expected +=
                start * std::exp(Complex(-kPi * lw * t - t / t2, 2 * kPi * offset * t)) * turn;
        }
        const double error = std::abs(measured - expected) / std::abs(expected);
        if (error > worst) {
            worst = error;
            worstAt = f;
        }
    }
    EXPECT_LT(worst, 0.01) << "at " << worstAt << " Hz";
}

// 90° − τ − 180° − acquisition over the echo: on a 500 Hz line (T2* 0.64 ms) the echo's top is
// exp(−2τ/T2) of the full magnetisation for every τ, and it falls off either side as the
// Lorentzian's exp(−π·LW·|t − 2τ|).
TEST(LineShapeTest, AHahnEchoTopFollowsT2AndItsFlanksTheLine) {
    const double lw = 500, t2 = 0.02;
    const auto sample = lineOf(2000, lw, 0.05, t2, 1e6, 201);
    const double dw = 1e-6, t2star = 1 / (kPi * lw);
    for (const double tau : {2e-3, 5e-3, 10e-3, 20e-3}) {
        SCOPED_TRACE(testing::Message() << "tau " << tau);
        SpinSystem s(sample);
        s.pulse(quarterTurn(sample), 1.0, 0);
        s.precess(tau);
        s.pulse(2 * quarterTurn(sample), 1.0, 90);
        s.precess(tau - 2 * t2star); // the window opens 2 T2* before the echo
        const auto z = acquire(sample, s, 4000, dw);
        std::size_t top = 0;
        for (std::size_t j = 0; j < z.size(); ++j)
            if (std::abs(z[j]) > std::abs(z[top]))
                top = j;
        const double topTime = static_cast<double>(top) * dw;
        EXPECT_NEAR(topTime, 2 * t2star, 2 * dw);
        const double full = sample.gain;
        // The top falls between samples by up to half a dwell: π·LW·DW/2 = 8e-4 of it.
        EXPECT_NEAR(std::abs(z[top]) / full, std::exp(-2 * tau / t2), 1.5e-3);
        for (const double away : {-1.0, 1.0, 2.0}) {
            const auto j = static_cast<std::size_t>(std::lround((topTime + away * t2star) / dw));
            const double dt = static_cast<double>(j) * dw - topTime;
            EXPECT_NEAR(std::abs(z[j]) / std::abs(z[top]),
                        std::exp(-kPi * lw * std::fabs(dt) - dt / t2), 2e-3)
                << away << " T2*";
        }
    }
}

// One isochromat on resonance-offset f under hard pulses (relaxation neglected within them)
// and free precession: the Bloch equations solved step by step.
struct BlochIsochromat {
    double offsetHz, t1, t2;
    double mx = 0, my = 0, mz = 1;
    void pulse(double seconds, double nutationHz) {
        const double w1 = 2 * kPi * nutationHz, dz = 2 * kPi * offsetHz;
        const double field = std::sqrt(w1 * w1 + dz * dz);
        const double nx = w1 / field, nz = dz / field, angle = field * seconds;
        const double c = std::cos(angle), sn = std::sin(angle);
        const double dot = (nx * mx + nz * mz) * (1 - c);
        const double x = mx * c - nz * my * sn + nx * dot;
        const double y = my * c + (nz * mx - nx * mz) * sn;
        const double z = mz * c + nx * my * sn + nz * dot;
        mx = x;
        my = y;
        mz = z;
    }
    void precess(double seconds) {
        const Complex m =
            Complex(mx, my) * std::exp(Complex(-seconds / t2, 2 * kPi * offsetHz * seconds));
        mx = m.real();
        my = m.imag();
        mz = 1 + (mz - 1) * std::exp(-seconds / t1);
    }
};

// A train of 90° pulses every TR on the example's line (T2 50 ms, T2* 6.4 ms): the echoes of
// earlier pulses meet each later one, so the signal after each pulse is a sum over pathways
// that only the whole line gets right. The reference integrates isochromats over the
// Lorentzian, f = offset + LW/2 · tan(θ/2) at the midpoints of 100000 even steps of θ.
TEST(LineShapeTest, ASteadyStateTrainAgreesWithTheWholeLine) {
    const double lw = 50, offset = 1000, t1 = 0.15, t2 = 0.05, pulse = 4e-6, nutation = 62500;
    for (const double tr : {0.02, 0.05}) {
        SCOPED_TRACE(testing::Message() << "TR " << tr);
        const std::size_t scans = 12;
        SpinSystem s(lineOf(offset, lw, t1, t2, nutation, 201));
        std::vector<Complex> simulated;
        for (std::size_t n = 0; n < scans; ++n) {
            s.pulse(pulse, 1.0, 0);
            simulated.push_back(s.signal());
            s.precess(tr - pulse);
        }
        std::vector<Complex> expected(scans);
        const int steps = 100000;
        for (int i = 0; i < steps; ++i) {
            const double theta = -kPi + 2 * kPi * (i + 0.5) / steps;
            BlochIsochromat one{offset + lw / 2 * std::tan(theta / 2), t1, t2};
            for (std::size_t n = 0; n < scans; ++n) {
                one.pulse(pulse, nutation);
                expected[n] += Complex(one.mx, one.my) / static_cast<double>(steps);
                one.precess(tr - pulse);
            }
        }
        for (std::size_t n = 0; n < scans; ++n) {
            SCOPED_TRACE(n);
            EXPECT_LT(std::abs(simulated[n] - expected[n]), 1e-3);
        }
    }
}

// dM/dt = Ω × M − R(M − M0), integrated by the classical Runge-Kutta method in small steps.
std::array<double, 3> blochIntegration(std::array<double, 3> m, double seconds, double omega1,
                                       double phaseDegrees, double offsetHz, double t1, double t2) {
    const double phase = phaseDegrees * kPi / 180;
    const double wx = omega1 * std::cos(phase), wy = omega1 * std::sin(phase),
                 wz = 2 * kPi * offsetHz;
    auto derivative = [&](const std::array<double, 3>& v) {
        return std::array<double, 3>{wy * v[2] - wz * v[1] - v[0] / t2,
                                     wz * v[0] - wx * v[2] - v[1] / t2,
                                     wx * v[1] - wy * v[0] - (v[2] - 1) / t1};
    };
    const int steps = 20000;
    const double h = seconds / steps;
    for (int n = 0; n < steps; ++n) {
        auto shifted = [&](const std::array<double, 3>& k, double f) {
            return std::array<double, 3>{m[0] + f * k[0], m[1] + f * k[1], m[2] + f * k[2]};
        };
        const auto k1 = derivative(m);
        const auto k2 = derivative(shifted(k1, h / 2));
        const auto k3 = derivative(shifted(k2, h / 2));
        const auto k4 = derivative(shifted(k3, h));
        for (int i = 0; i < 3; ++i)
            m[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    return m;
}

TEST(LineShapeTest, APulseNearT2RelaxesAsTheBlochEquationsSay) {
    struct Case {
        double seconds, amplitude, phase, offset, t1, t2;
    };
    const double nutation = 62500;
    const Case cases[] = {
        {4e-6, 1.0, 0, 0, 40e-6, 20e-6},         // a 90° pulse on T2 = 5 pulse lengths
        {8e-6, 1.0, 90, 15000, 30e-6, 10e-6},    // a 180° off resonance
        {50e-6, 0.3, 45, -4000, 200e-6, 100e-6}, // a long weak pulse
        {10e-6, 1.0, 0, 2000, 1e-3, 0.5e-3},     // T2 50 pulse lengths
        {20e-6, 0.0, 0, 3000, 1e-3, 1e-3},       // the transmitter at zero: relaxation alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.offset << " Hz, T2 " << c.t2);
        SpinSystem s(lineOf(c.offset, 0, c.t1, c.t2, nutation, 1));
        // From a state with all three components.
        s.pulse(1e-6, 1.0, 30);
        const std::array<double, 3> before{s.transverse(0).real(), s.transverse(0).imag(),
                                           s.longitudinal(0)};
        s.pulse(c.seconds, c.amplitude, c.phase);
        const auto expected = blochIntegration(before, c.seconds, 2 * kPi * nutation * c.amplitude,
                                               c.phase, c.offset, c.t1, c.t2);
        EXPECT_NEAR(s.transverse(0).real(), expected[0], 1e-6);
        EXPECT_NEAR(s.transverse(0).imag(), expected[1], 1e-6);
        EXPECT_NEAR(s.longitudinal(0), expected[2], 1e-6);
    }
}

} // namespace
} // namespace znmr::test
