#pragma once

// One coherence pathway of one isochromat's band (spin_system.h): its transverse magnetisation
// now, as the band averages it, and its dephasing time T, from which the band decays as
// exp(−π·band·|T + t|) relative to now. The receiver takes these at each trigger.

#include <complex>
#include <cstddef>

namespace znmr::sim {

struct Coherence {
    std::size_t isochromat = 0;
    std::complex<double> transverse;
    double dephasingSeconds = 0.0;
};

} // namespace znmr::sim
