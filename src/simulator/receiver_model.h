#pragma once

// The digital receiver of the virtual spectrometer: it digitises AL points at DW from each
// trigger, applies the acquisition phase, filters with the FIR coefficients it was sent and sums
// STEP scans into a block, which it sends in the wire format (AL samples of 8 bytes: real then
// imaginary, 32-bit two's complement, most significant byte first).
//
// Each isochromat's band (spin_system.h) decays through the window as exp(−π·band·|T + t|)
// against its value at the trigger, T its dephasing time then, so an echo that refocuses
// inside the window rises and falls with its band too.
//
// A block is linear in the transverse magnetisation of each isochromat at each trigger, so a
// scan costs one multiply-add per isochromat; the AL points are made once per block from the
// summed coefficients (and reused while successive blocks differ only by a complex factor, as in
// a steady state). The FIR filter acts on each isochromat as its complex frequency response at
// that offset (the coefficients run at the receiver's 4 MHz input rate), which is what the
// hardware filter does to a signal whose last pulse lies more than the filter's length back.
// Noise is Gaussian on each part, with the filter's noise gain; a DC offset is added to every
// scan before the acquisition phase, so a matching phase cycle cancels it.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/coherence.h"
#include "simulator/sample.h"

namespace znmr::sim {

// What the receiver holds after its SET commands, decoded (AL is the point count, not AL − 1).
struct ReceiverSettings {
    std::uint32_t al = 1024;
    std::uint32_t na = 1;       // scans of the whole run
    std::uint32_t dwCount = 40; // dwell time in 25 ns units
    std::uint32_t step = 1;     // scans summed per block
    std::uint32_t filter = 0;   // SET AF value: 0 off, otherwise the FIR of SET CO is on
    std::string coefficients;   // SET CO text: 3 hexadecimal digits a tap, 12-bit two's complement

    static constexpr double secondsPerDwellCount = 25e-9;
    double dwellSeconds() const { return dwCount * secondsPerDwellCount; }
};

// The receiver's input sample rate in Hz: the FIR coefficients run at this rate.
inline constexpr double kReceiverInputRateHz = 4.0e6;
// The filter's coefficient scale (a 10-bit coefficient of 511 is 1.0) and its fixed output
// gain, which the host's 0.003125 while the filter is on undoes.
inline constexpr double kFilterCoefficientScale = 511.0;
inline constexpr double kFilterGain = 320.0;

class ReceiverModel {
public:
    // offsets[k], t2[k] and bandWidths[k]: isochromat k as the spin system has it (no band
    // widths: bands of no width).
    ReceiverModel(const SampleDescription& sample, const ReceiverSettings& settings,
                  std::vector<double> offsetsHz, std::vector<double> t2Seconds, std::uint32_t seed,
                  std::vector<double> bandWidthsHz = {});

    // One acquisition: the isochromats' transverse magnetisation at the trigger (each with
    // dephasing time 0) and the acquisition phase code (0 X, 1 Y, 2 -X, 3 -Y). It joins the
    // block being summed.
    void addScan(const std::vector<std::complex<double>>& transverse, int acqPhase);
    // The same by coherence pathway: several may belong to one isochromat.
    void addCoherences(const std::vector<Coherence>& coherences, int acqPhase);
    // Scans summed into the current block so far.
    std::uint32_t scansInBlock() const;
    // The current block in the wire format, with the noise of its scans; starts the next block.
    std::string takeBlock();

private:
    // ... implementation state
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The FIR taps of a SET CO text as fractions (each 3-digit field read as a 12-bit two's
// complement number over kFilterCoefficientScale); empty when the text is malformed.
std::vector<double> filterTaps(const std::string& coefficients);
// Σ taps[m] · exp(−i·2π·f·m / kReceiverInputRateHz) at the complex frequency
// f = frequency + i·decay: the filter's factor on exp((i·2π·frequency − 2π·decay)·t).
std::complex<double> filterResponse(const std::vector<double>& taps, double frequencyHz,
                                    double decayHz = 0.0);

} // namespace znmr::sim
