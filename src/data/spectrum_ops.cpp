// Magnitude and power modes. The automatic phase is in auto_phase.cpp, the fitted baselines in
// baseline_fit.cpp.
#include "data/spectrum_ops.h"

#include <cstddef>

namespace znmr {

namespace {

// Replaces the real channel by f(re, im), clears the imaginary one and refreshes abs.
template <class F> void intoRealChannel(TFID& fid, F f) {
    const std::size_t n = fid.AL();
    for (std::size_t i = 0; i < n; ++i) {
        fid.real.sig[i] = f(fid.real.sig[i], fid.imag.sig[i]);
        fid.imag.sig[i] = 0;
    }
    fid.updateAbs();
}

} // namespace

int TMagnitudeMode::Process(TFID& fid) {
    // updateAbs computes the same square root, so the real channel and abs agree to the bit.
    fid.updateAbs();
    const std::size_t n = fid.AL();
    for (std::size_t i = 0; i < n; ++i) {
        fid.real.sig[i] = fid.abs.sig[i];
        fid.imag.sig[i] = 0;
    }
    return 0;
}

int TMagnitudeMode::Process(TFID_2D& set) {
    return processRecordsConcurrently(set);
}

std::string TMagnitudeMode::caption() const {
    return "Magnitude mode: |z| into the real part";
}

std::unique_ptr<TMagnitudeMode> TMagnitudeMode::fromRecipe(const std::string& arg) {
    return arg.empty() ? std::make_unique<TMagnitudeMode>() : nullptr;
}

int TPowerMode::Process(TFID& fid) {
    intoRealChannel(fid, [](double re, double im) { return re * re + im * im; });
    return 0;
}

int TPowerMode::Process(TFID_2D& set) {
    return processRecordsConcurrently(set);
}

std::string TPowerMode::caption() const {
    return "Power mode: |z|^2 into the real part";
}

std::unique_ptr<TPowerMode> TPowerMode::fromRecipe(const std::string& arg) {
    return arg.empty() ? std::make_unique<TPowerMode>() : nullptr;
}

} // namespace znmr
