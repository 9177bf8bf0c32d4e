// The spins as isochromats: their share of the magnetisation, nutation by pulses of any angle,
// phase and offset, free precession with T2, recovery with T1, and refocusing of the
// inhomogeneous line into an echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "simulator/spin_system.h"

namespace znmr::test {
namespace {

using sim::SampleDescription;
using sim::Spin;
using sim::SpinSystem;
using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;
constexpr double kNutationHz = 62500.0;

SampleDescription sampleOf(std::vector<Spin> spins, int isochromats) {
    SampleDescription s;
    s.nutationHz = kNutationHz;
    s.isochromats = isochromats;
    s.spins = std::move(spins);
    return s;
}

// One isochromat at the offset given, with relaxation too slow to matter unless set.
SampleDescription singleIsochromat(double offsetHz, double t1 = 1e6, double t2 = 1e6) {
    return sampleOf({Spin{offsetHz, t1, t2, 1.0, 0.0}}, 1);
}

// The pulse length of a flip of `degrees` at full amplitude.
double pulseFor(double degrees) {
    return degrees / 360.0 / kNutationHz;
}

TEST(SpinSystemTest, IsochromatsShareTheEquilibriumMagnetisation) {
    // Amplitudes 1 and 3: a quarter and three quarters; a line of zero width is one isochromat.
    const SpinSystem s(sampleOf({Spin{100, 1, 1, 1.0, 20.0}, Spin{-50, 1, 1, 3.0, 0.0}}, 5));
    ASSERT_EQ(s.size(), 6u);
    double first = 0, total = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        total += s.longitudinal(k);
        if (k < 5)
            first += s.longitudinal(k);
        EXPECT_EQ(s.transverse(k), Complex());
    }
    EXPECT_NEAR(total, 1.0, 1e-15);
    EXPECT_NEAR(first, 0.25, 1e-15);
    EXPECT_EQ(s.offsetHz(5), -50.0);
    EXPECT_NEAR(s.longitudinal(5), 0.75, 1e-15);
}

struct NutationCase {
    double degrees;
    double phaseDegrees;
    double amplitude;
    Complex transverse;
    double longitudinal;
};

TEST(SpinSystemTest, NutationOnResonance) {
    const NutationCase cases[] = {
        {90, 0, 1.0, {0, -1}, 0},
        {180, 0, 1.0, {0, 0}, -1},
        {270, 0, 1.0, {0, 1}, 0},
        {360, 0, 1.0, {0, 0}, 1},
        {90, 90, 1.0, {1, 0}, 0},
        {90, 180, 1.0, {0, 1}, 0},
        {90, 270, 1.0, {-1, 0}, 0},
        {45, 0, 1.0, {0, -std::sqrt(0.5)}, std::sqrt(0.5)},
        // Half the amplitude for the same time: half the angle.
        {180, 0, 0.5, {0, -1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " deg, phase " << c.phaseDegrees);
        SpinSystem s(singleIsochromat(0));
        s.pulse(pulseFor(c.degrees), c.amplitude, c.phaseDegrees);
        EXPECT_NEAR(s.signal().real(), c.transverse.real(), 1e-9);
        EXPECT_NEAR(s.signal().imag(), c.transverse.imag(), 1e-9);
        EXPECT_NEAR(s.longitudinal(0), c.longitudinal, 1e-9);
    }
}

TEST(SpinSystemTest, OffResonanceReducesTheFlip) {
    const double omega1 = 2 * kPi * kNutationHz;
    const double t = pulseFor(90);
    for (const double offset : {0.0, 5000.0, 31250.0, -62500.0, 200000.0}) {
        SCOPED_TRACE(offset);
        SpinSystem s(singleIsochromat(offset));
        s.pulse(t, 1.0, 0);
        const double delta = 2 * kPi * offset;
        const double field2 = omega1 * omega1 + delta * delta;
        const double mz =
            (delta * delta + omega1 * omega1 * std::cos(std::sqrt(field2) * t)) / field2;
        EXPECT_NEAR(s.longitudinal(0), mz, 1e-12);
        EXPECT_NEAR(std::abs(s.signal()), std::sqrt(1 - mz * mz), 1e-12);
    }
}

TEST(SpinSystemTest, PulseOfZeroAmplitudeOnlyPrecesses) {
    SpinSystem s(singleIsochromat(1000));
    s.pulse(pulseFor(90), 1.0, 0);
    SpinSystem free = s;
    s.pulse(1e-4, 0.0, 0);
    free.precess(1e-4); // and loses 1e-10 to T2
    EXPECT_NEAR(std::abs(s.signal() - free.signal()), 0.0, 2e-10);
}

TEST(SpinSystemTest, FreePrecessionTurnsAtTheOffsetAndDecaysWithT2) {
    const double offset = 1234.5, t1 = 0.3, t2 = 0.02;
    for (const double t : {0.0, 1e-4, 3.7e-3, 0.02, 0.1}) {
        SCOPED_TRACE(t);
        SpinSystem s(singleIsochromat(offset, t1, t2));
        s.pulse(pulseFor(90), 1.0, 0);
        const Complex start = s.signal();
        const double mz = s.longitudinal(0); // not quite 0 off resonance
        s.precess(t);
        const Complex expected = start * std::exp(Complex(-t / t2, 2 * kPi * offset * t));
        EXPECT_NEAR(std::abs(s.signal() - expected), 0.0, 1e-12);
        EXPECT_NEAR(s.longitudinal(0), 1 + (mz - 1) * std::exp(-t / t1), 1e-12);
    }
}

TEST(SpinSystemTest, InversionRecoveryCrossesZeroAtT1Ln2) {
    const double t1 = 0.15;
    SpinSystem s(singleIsochromat(0, t1, 0.05));
    s.pulse(pulseFor(180), 1.0, 0);
    const SpinSystem inverted = s;
    s.precess(t1 * std::numbers::ln2);
    EXPECT_NEAR(s.longitudinal(0), 0.0, 1e-12);
    SpinSystem early = inverted, late = inverted;
    early.precess(0.99 * t1 * std::numbers::ln2);
    late.precess(1.01 * t1 * std::numbers::ln2);
    EXPECT_LT(early.longitudinal(0), 0.0);
    EXPECT_GT(late.longitudinal(0), 0.0);
    // Many T1 later: back at equilibrium; reset() brings it there at once.
    late.precess(20 * t1);
    EXPECT_NEAR(late.longitudinal(0), 1.0, 1e-8);
    s.reset();
    EXPECT_EQ(s.longitudinal(0), 1.0);
    EXPECT_EQ(s.signal(), Complex());
}

TEST(SpinSystemTest, SpinEchoRefocusesTheInhomogeneousLine) {
    const double t2 = 1.0, tau = 0.05;
    SpinSystem s(sampleOf({Spin{0, 10, t2, 1.0, 50.0}}, 31));
    s.pulse(pulseFor(90), 1.0, 0);
    s.precess(tau);
    s.pulse(pulseFor(180), 1.0, 90);
    const double afterRefocusing = std::abs(s.signal());
    const double step = 1e-3;
    // A hard 90° pulse tips a narrow line as if at once, 2/π of its length before its end, so
    // the echo tops that much after τ; a Lorentzian line, whose FID falls linearly from its
    // top, has lost 4e-4 to the offsets by τ.
    const double lag = 2 / kPi * pulseFor(90);
    s.precess(tau + lag - step);
    const double before = std::abs(s.signal());
    s.precess(step);
    const Complex echo = s.signal();
    s.precess(step);
    const double after = std::abs(s.signal());
    // A 180° of phase 90 refocuses along the 90°'s own direction, −y, with only T2 lost (and
    // a little to the offsets' precession during the pulses).
    EXPECT_NEAR(echo.real(), 0.0, 1e-4);
    EXPECT_NEAR(echo.imag(), -std::exp(-2 * tau / t2), 1e-4);
    EXPECT_GT(std::abs(echo), 10 * afterRefocusing);
    EXPECT_GT(std::abs(echo), before);
    EXPECT_GT(std::abs(echo), after);
}

} // namespace
} // namespace znmr::test
