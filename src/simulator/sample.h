#pragma once

// The sample and probe the virtual spectrometer measures, as an INI file:
//
//   [Probe]
//   Gates=spectrometer.gates      ; gate definition file, relative to this file
//   Transmitter=TX                ; gate(s) that put the transmitter on, comma-separated
//   Amplitude=AMP1                ; amplitude word of the transmitter (absent: full amplitude)
//   Phase=PH1                     ; phase word of the transmitter (absent: phase 0)
//   Receiver=RX                   ; the gate whose rising edge starts an acquisition
//   NutationHz=62500              ; nutation rate at full amplitude
//   Noise=2                       ; standard deviation of each part of a sample, per scan
//   DCOffsetReal=0, DCOffsetImag=0 ; receiver offset in counts, per scan
//   Gain=1000                     ; receiver counts of a full equilibrium magnetisation
//   Isochromats=201               ; per spin, spread over its line width
//   Equilibrium=Never             ; Never: each run finds the sample as the last one left it;
//                                 ; EachRun: each run starts from equilibrium
//
//   [Spin1], [Spin2], ...         ; one section a spin, in file order
//   Offset=1000                   ; Hz from the carrier
//   T1=0.15                       ; seconds
//   T2=0.05                       ; seconds
//   Amplitude=1                   ; relative to the others
//   Linewidth=50                  ; Hz, inhomogeneous (Lorentzian full width at half height)
//
// Keys compare without regard to case; a missing key keeps its default; T2 may not exceed 2 T1
// (the transverse magnetisation cannot outlive the longitudinal relaxation). Values are bounded to
// what the simulation can mean (offsets within +-20 MHz, line widths up to 1 MHz, nutation up to
// 10 MHz, T1 and T2 up to 1e6 s, counts up to 1e9, spins x isochromats up to 100000), and the
// gate file must hold every gate the probe names.

#include <string>
#include <vector>

namespace znmr::sim {

struct Spin {
    double offsetHz = 1000.0;
    double t1Seconds = 0.15;
    double t2Seconds = 0.05;
    double amplitude = 1.0;
    double linewidthHz = 50.0;

    bool operator==(const Spin&) const = default;
};

// Whether a run finds the sample at equilibrium or as the run before left it.
enum class Equilibrium { never, eachRun };

struct SampleDescription {
    std::string gateFile = "spectrometer.gates"; // as written; resolved against the sample's folder
    std::vector<std::string> transmitterGates{"TX"};
    std::string amplitudeGate = "AMP1";
    std::string phaseGate = "PH1";
    std::string receiverGate = "RX";
    double nutationHz = 62500.0;
    double noise = 2.0;
    double dcOffsetReal = 0.0;
    double dcOffsetImag = 0.0;
    double gain = 1000.0;
    int isochromats = 201;
    Equilibrium equilibrium = Equilibrium::never;
    std::vector<Spin> spins{Spin{}};
    std::string
        folder; // the folder of the file read, for the gate file (empty: the working folder)

    // The gate file's path: as written when absolute, else beside the sample file.
    std::string gateFilePath() const;
    // The longest T1 of the spins (0 without spins).
    double longestT1() const;

    bool operator==(const SampleDescription&) const = default;
};

// The built-in sample: what examples/sample.ini says.
SampleDescription defaultSample();

// Reads a sample file and the gate file it names. Throws std::runtime_error with a message
// naming the file and, for a bad value, its section and key ("sample.ini: [Spin1] T1: not a
// positive number", "sample.ini: [Probe] Receiver: RXX is not a gate of spectrometer.gates").
SampleDescription readSample(const std::string& path);

} // namespace znmr::sim
