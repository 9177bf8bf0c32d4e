#pragma once

// The spins of a sample as isochromats, moved exactly from event to event: a pulse is a
// rotation about its effective field in the rotating frame (amplitude, phase and each
// isochromat's offset), the time between pulses is free precession with T1 and T2 relaxation.
// A pulse whose length comes within a hundredth of an isochromat's T2 is the exact solution of
// the Bloch equations with relaxation; shorter ones are pure rotations, since relaxation moves
// them by less than 1 % of the magnetisation.
//
// The line. A finite set of isochromats cannot decay as a Lorentzian: their sum keeps about
// 1/sqrt(count) of its amplitude for ever and shows as spikes in the wings. So each isochromat
// stands for a narrow Lorentzian band of its own (its "band width", half the line's), and the
// isochromats sample the other half of the line on an even grid fine enough against that band
// for their sum to be the whole Lorentzian (a Lorentzian convolved with a Lorentzian is one of
// the summed widths). The band's free precession is exact: a coherence pathway of it decays as
// exp(−π·band·|T|), T its dephasing time, which free precession advances. A pulse turns each
// pathway of an isochromat into the ones it makes: kept (T), turned round (−T, which refocuses),
// stored along z (|T|) or tipped from z (the stored ones' ±|T|, 0 from the undephased part), as
// extended phase graphs do; pathways of one dephasing time merge, and those that can no longer
// reach a billionth of the isochromat are dropped. So echoes, stimulated echoes and steady
// states refocus the band as they do the line. Pulses act on a band by its isochromat's offset,
// and it dephases through a pulse as between pulses, half before the turn and half after it.
//
// Conventions: the rotating frame turns at the carrier; an isochromat at +offset Hz precesses as
// exp(+i·2π·offset·t) in the complex transverse magnetisation Mx + i·My, so it shows at +offset
// in the spectrum. A pulse of phase φ turns about the axis (cos φ, sin φ, 0); a 90° pulse of phase
// 0 takes the equilibrium magnetisation from +z to −y, i.e. transverse −i (times the amplitude).

#include <complex>
#include <cstddef>
#include <vector>

#include "simulator/coherence.h"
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
    // amplitudes sum to 1; both as its band averages them), its T2, the Lorentzian width of its
    // band (Hz, full width at half height) and its coherence pathways.
    double offsetHz(std::size_t k) const;
    double t2Seconds(std::size_t k) const;
    double bandWidthHz(std::size_t k) const;
    std::size_t pathways(std::size_t k) const;
    std::complex<double> transverse(std::size_t k) const;
    double longitudinal(std::size_t k) const;
    // The sum of the transverse magnetisations: what a receiver sees at this instant.
    std::complex<double> signal() const;
    // The same for every isochromat at once, in order k: what the receiver model takes.
    std::vector<double> allOffsetsHz() const;
    std::vector<double> allT2Seconds() const;
    std::vector<double> allBandWidthsHz() const;
    std::vector<std::complex<double>> allTransverse() const;
    // Every pathway of every isochromat with transverse magnetisation.
    std::vector<Coherence> allCoherences() const;

private:
    // A pathway of the band: m(u) = amplitude · exp(i·2π·u·dephasing) for the band's offset u,
    // the amplitude without the band's loss (which only the average over u has).
    struct Path {
        std::complex<double> amplitude;
        double dephasing;
    };
    struct Isochromat {
        double offsetHz, t1, t2, equilibrium;
        double bandPiHz;              // π · band width: the decay rate per second of dephasing
        std::vector<Path> transverse; // Mx + i·My
        double mz;                    // the longitudinal part that is not dephased
        std::vector<Path> stored;     // Mz(u) += amplitude·exp(i·2π·u·S) + conjugate, S > 0
    };
    void turn(Isochromat& s, double seconds, double bx, double by);
    void tidy(Isochromat& s) const;
    void prune(Isochromat& s) const;
    double average(const Isochromat& s, const Path& p) const;

    std::vector<Isochromat> spins_;
    std::vector<Path> transverseScratch_, storedScratch_; // kept: no allocation per pulse
    double nutationHz_;
};

} // namespace znmr::sim
