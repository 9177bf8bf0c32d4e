#include "data/process_element.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "data/fft_core.h"
#include "data/parallel_chunks.h"

namespace znmr {

namespace {

// The record form of the two transforms without the element, so that records can be transformed
// on several threads at once: the forward one scaled by 1/N with the magnitudes made, the inverse
// unscaled. The length the record had before, to tell an automatic zero fill.
std::uint32_t transformOne(TFID& fid, bool forward) {
    const std::uint32_t before = fid.AL();
    if (!forward) {
        fid.inverseFFT();
        return before;
    }
    fid.FFT();
    const std::uint32_t n = fid.AL();
    if (n > 0) {
        const double scale = 1.0 / n;
        for (std::uint32_t i = 0; i < n; ++i) {
            fid.real.sig[i] *= scale;
            fid.imag.sig[i] *= scale;
        }
        fid.updateAbs();
    }
    return before;
}

// Records the automatic zero fill of a transform as the element's warning.
void noteZeroFill(TProcessElement& element, std::uint32_t before, std::uint32_t after) {
    if (after == before)
        return;
    element.warning = true;
    element.warningMessage =
        "Warning: The data was automatically zero-filled to " + std::to_string(after) + " points.";
}

} // namespace

void forEveryRecord(TFID_2D& set, const std::function<void(TFID&)>& work) {
    const std::size_t records = set.FID.size();
    if (records == 0)
        return;
    std::uint64_t points = 0;
    for (const TFID& fid : set.FID)
        points += fid.AL();
    const unsigned workers = workersFor(points, records);
    const std::size_t perRecord = std::max<std::uint64_t>(1, points / records);
    const auto chunk =
        static_cast<std::size_t>(std::max<std::uint64_t>(1, pointsPerThread / perRecord));
    parallelChunks(records, chunk, workers, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            work(set.FID[r]);
    });
}

int TProcessElement::Process(TFID&) {
    // Kinds that work on whole sets only have no record form.
    error = true;
    errorMessage = caption() + ": this operation works on whole data sets only.";
    return 1;
}

int TProcessElement::Process(TFID_2D& set) {
    return processEveryRecord(set);
}

// Record by record on this thread: the record forms set the element's error and warning flags,
// which concurrent calls would race on.
int TProcessElement::processEveryRecord(TFID_2D& set) {
    for (TFID& fid : set.FID)
        Process(fid);
    return 0;
}

// The transforms' record work touches nothing but its record, so the records are spread over the
// transform threads (forEveryRecord). The element's warning is then the one of the last record,
// as when the records are transformed in turn.
int TProcessElement::processRecordsConcurrently(TFID_2D& set) {
    forEveryRecord(set, [this](TFID& fid) { Process(fid); });
    return 0;
}

int TProcessElement::transformEveryRecord(TFID_2D& set, bool forward) {
    if (!set.FID.empty()) {
        const std::uint32_t lastBefore = set.FID.back().AL();
        forEveryRecord(set, [forward](TFID& fid) { transformOne(fid, forward); });
        warning = false;
        warningMessage.clear();
        noteZeroFill(*this, lastBefore, set.FID.back().AL());
    }
    if (set.length_2D() > 0 && set.FID[0].AL() != set.al())
        set.setAl(set.FID[0].AL());
    // The delay counts points of a time signal from its start; a spectrum has none (grpdly
    // refuses it), and the signal an inverse transform gives back starts where that spectrum's
    // phase puts it, which the delay no longer tells.
    set.groupDelayPoints = -1;
    return 0;
}

int TFIDFFT::Process(TFID& fid) {
    warning = false;
    warningMessage.clear();
    const std::uint32_t before = transformOne(fid, true);
    noteZeroFill(*this, before, fid.AL());
    return 0;
}

std::string TFIDFFT::caption() const {
    return warning ? "[FFT] " + warningMessage : "Fast Fourier transformation (FFT)";
}

int TFIDInverseFFT::Process(TFID& fid) {
    warning = false;
    warningMessage.clear();
    const std::uint32_t before = transformOne(fid, false);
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
