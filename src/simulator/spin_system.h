#pragma once

// The spins of a sample as isochromats, moved exactly from event to event: a pulse is a
// rotation about its effective field in the rotating frame (amplitude, phase and each
// isochromat's offset), the time between pulses is free precession with T1 and T2 relaxation.
// Relaxation during a pulse is neglected (pulses are microseconds, T2 milliseconds or more).
//
// Conventions: the rotating frame turns at the carrier; an isochromat at +offset Hz precesses as
// exp(+i·2π·offset·t) in the complex transverse magnetisation Mx + i·My, so it shows at +offset
// in the spectrum. A pulse of phase φ turns about the axis (cos φ, sin φ, 0); a 90° pulse of phase
// 0 takes the equilibrium magnetisation from +z to −y, i.e. transverse −i (times the amplitude).

#include <complex>
#include <cstddef>
#include <vector>

#include "simulator/sample.h"

namespace znmr::sim {

class SpinSystem {
public:
    explicit SpinSystem(const SampleDescription& sample);

    // Every isochromat at its equilibrium magnetisation along +z.
    void reset();
    // Free precession for the time given, with relaxation towards equilibrium.
    void precess(double seconds);
    // A rectangular pulse: amplitude as a fraction of full (0..1; the nutation rate scales with
    // it), phase in degrees.
    void pulse(double seconds, double amplitude, double phaseDegrees);

    std::size_t size() const;
    // Isochromat k: offset in Hz, transverse and longitudinal magnetisation (in units of the
    // sample's total equilibrium magnetisation, so all spins together start at Mz = 1 when their
    // amplitudes sum to 1), and its T2.
    double offsetHz(std::size_t k) const;
    double t2Seconds(std::size_t k) const;
    std::complex<double> transverse(std::size_t k) const;
    double longitudinal(std::size_t k) const;
    // The sum of the transverse magnetisations: what a receiver sees at this instant.
    std::complex<double> signal() const;
    // The same for every isochromat at once, in order k: what the receiver model takes.
    std::vector<double> allOffsetsHz() const;
    std::vector<double> allT2Seconds() const;
    std::vector<std::complex<double>> allTransverse() const;

private:
    struct Isochromat {
        double offsetHz, t1, t2, equilibrium;
        double mx, my, mz;
    };
    std::vector<Isochromat> spins_;
    double nutationHz_;
};

} // namespace znmr::sim
