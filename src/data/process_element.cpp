#include "data/process_element.h"

#include <cmath>

namespace znmr {

namespace {

// Records the automatic zero fill of a transform as the element's warning.
void noteZeroFill(TProcessElement& element, std::uint32_t before, std::uint32_t after) {
    if (after == before)
        return;
    element.warning = true;
    element.warningMessage =
        "Warning: The data was automatically zero-filled to " + std::to_string(after) + " points.";
}

} // namespace

int TProcessElement::Process(TFID&) {
    // Kinds that work on whole sets only have no record form.
    error = true;
    errorMessage = caption() + ": this operation works on whole data sets only.";
    return 1;
}

int TProcessElement::Process(TFID_2D& set) {
    return processEveryRecord(set);
}

int TProcessElement::processEveryRecord(TFID_2D& set) {
    for (TFID& fid : set.FID)
        Process(fid);
    return 0;
}

int TProcessElement::transformEveryRecord(TFID_2D& set) {
    processEveryRecord(set);
    if (set.length_2D() > 0 && set.FID[0].AL() != set.al())
        set.setAl(set.FID[0].AL());
    return 0;
}

int TFIDFFT::Process(TFID& fid) {
    warning = false;
    warningMessage.clear();
    const std::uint32_t before = fid.AL();
    fid.FFT();
    const std::uint32_t n = fid.AL();
    noteZeroFill(*this, before, n);
    if (n > 0) {
        const double scale = 1.0 / n;
        for (std::uint32_t i = 0; i < n; ++i) {
            fid.real.sig[i] *= scale;
            fid.imag.sig[i] *= scale;
        }
        fid.updateAbs();
    }
    return 0;
}

std::string TFIDFFT::caption() const {
    return warning ? "[FFT] " + warningMessage : "Fast Fourier transformation (FFT)";
}

int TFIDInverseFFT::Process(TFID& fid) {
    warning = false;
    warningMessage.clear();
    const std::uint32_t before = fid.AL();
    fid.inverseFFT();
    noteZeroFill(*this, before, fid.AL());
    return 0;
}

std::string TFIDInverseFFT::caption() const {
    return warning ? "[Inverse FFT] " + warningMessage
                   : "Inverse Fast Fourier transformation (IFFT)";
}

int failElement(TProcessElement& element, std::string message) {
    element.error = true;
    element.errorMessage = std::move(message);
    return 1;
}

bool recordsHaveLength(const TFID_2D& set, std::uint32_t al) {
    for (const TFID& record : set.FID)
        if (record.AL() != al)
            return false;
    return true;
}

std::string lengthMismatch(const std::string& prefix, std::uint32_t al) {
    return prefix + ": The records of the data set are not all " + std::to_string(al) +
           " points long.";
}

std::uint32_t nextZeroFillSize(const TFID& fid) {
    std::uint64_t n = 1;
    while (n <= fid.AL())
        n *= 2;
    return static_cast<std::uint32_t>(n);
}

} // namespace znmr
