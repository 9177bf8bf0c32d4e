// The Fourier and damped transforms of records and sets. The arithmetic is in fft_core; here are
// the conventions around it: automatic zero fill to a power of two, the spectrum layout, the
// magnitude channel, the domain flag, and the spreading of a set's transforms over threads.
#include "data/fid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/fft_core.h"
#include "data/parallel_chunks.h"

namespace znmr {

namespace {

// Point columns are gathered along the records this many at a time, so that one cache line of a
// record's channel serves several columns instead of one.
constexpr std::size_t columnsPerTile = 8;
// Columns a thread takes at once: whole tiles, and enough that threads writing neighbouring
// columns of the same record rarely share a cache line.
constexpr std::size_t columnsPerChunk = 8 * columnsPerTile;

void flip(TDomain& domain) {
    domain = domain == TDomain::dmTime ? TDomain::dmFrequency : TDomain::dmTime;
}

// Records of fewer than two points keep their values, abs included, and only change domain:
// one point is its own transform and there are no two halves to exchange. Flipping the domain
// all the same keeps callers that pair forward and inverse transforms consistent.
void transformRecord(TFID& fid, bool forward) {
    if (fid.AL() >= 2) {
        const std::uint32_t n = transformLength(fid.AL());
        if (fid.AL() < n)
            fid.setAL(n); // the new points of every channel are 0
        spectrumFFTInPlace(fid.real.sig.data(), fid.imag.sig.data(), fid.abs.sig.data(), n,
                           forward);
    }
    flip(fid.domain);
}

// Transforms point columns [first, last) of the set along its records (at least two), in place.
// A column of n records is padded with zeros to the power of two M >= n and the first n of the
// M output points are kept.
void transformColumns(std::vector<TFID>& records, std::size_t first, std::size_t last) {
    const std::size_t n = records.size();
    const std::size_t m = transformLength(static_cast<std::uint32_t>(n));
    std::vector<double> re(columnsPerTile * m), im(columnsPerTile * m), ab(columnsPerTile * m);
    for (std::size_t k0 = first; k0 < last; k0 += columnsPerTile) {
        const std::size_t width = std::min(columnsPerTile, last - k0);
        for (std::size_t t = 0; t < width; ++t) {
            // The padding: a previous tile left its transform there.
            std::fill(re.begin() + t * m + n, re.begin() + (t + 1) * m, 0.0);
            std::fill(im.begin() + t * m + n, im.begin() + (t + 1) * m, 0.0);
        }
        for (std::size_t r = 0; r < n; ++r) {
            const TFID& fid = records[r];
            for (std::size_t t = 0; t < width; ++t) {
                re[t * m + r] = fid.real.sig[k0 + t];
                im[t * m + r] = fid.imag.sig[k0 + t];
            }
        }
        for (std::size_t t = 0; t < width; ++t)
            spectrumFFTInPlace(&re[t * m], &im[t * m], &ab[t * m], m, true);
        for (std::size_t r = 0; r < n; ++r) {
            TFID& fid = records[r];
            for (std::size_t t = 0; t < width; ++t) {
                fid.real.sig[k0 + t] = re[t * m + r];
                fid.imag.sig[k0 + t] = im[t * m + r];
                fid.abs.sig[k0 + t] = ab[t * m + r];
            }
        }
    }
}

} // namespace

void TFID::FFT() {
    transformRecord(*this, true);
}

void TFID::inverseFFT() {
    transformRecord(*this, false);
}

void TFID::LT() {
    const std::uint32_t n = FAL; // the length before the zero fill of the transform
    for (std::uint32_t k = 0; k < n; ++k) {
        const double w = std::exp(-2.0 * k / n);
        real.sig[k] *= w;
        imag.sig[k] *= w;
    }
    FFT();
}

void TFID::InverseLT() {
    inverseFFT();
    const std::uint32_t n = FAL; // the length after it
    for (std::uint32_t k = 0; k < n; ++k) {
        const double w = std::exp(2.0 * k / n);
        real.sig[k] *= w;
        imag.sig[k] *= w;
        abs.sig[k] *= w;
    }
}

int TFID_2D::horizontalFFT() {
    // Every record's transform is independent of the others', so they are shared out.
    std::uint64_t points = 0;
    for (const TFID& fid : FID)
        if (fid.AL() >= 2)
            points += transformLength(fid.AL());
    parallelChunks(FID.size(), 1, workersFor(points, FID.size()),
                   [this](std::size_t begin, std::size_t end) {
                       for (std::size_t r = begin; r < end; ++r)
                           FID[r].FFT();
                   });
    // An automatic zero fill has grown every record alike; the set's length follows, so that
    // what reads the set by its length (longitudinalFFT, saving) sees the whole spectra.
    if (!FID.empty()) {
        const std::uint32_t n = FID.front().AL();
        if (n != FAL &&
            std::all_of(FID.begin(), FID.end(), [n](const TFID& fid) { return fid.AL() == n; }))
            setAl(n);
    }
    return 0;
}

int TFID_2D::horizontalFFT(std::uint32_t k) {
    if (k >= FID.size())
        return -1;
    FID[k].FFT();
    return 0;
}

namespace {

// The points every record of the set has: its length, or that of a shorter record should one be
// shorter, so that a column never reads past the end of a record.
std::uint32_t columnCount(const std::vector<TFID>& records, std::uint32_t al) {
    for (const TFID& fid : records)
        al = std::min(al, fid.AL());
    return al;
}

} // namespace

int TFID_2D::longitudinalFFT(std::uint32_t k) {
    if (FID.size() < 2 || k >= columnCount(FID, FAL))
        return -1;
    transformColumns(FID, k, std::size_t{k} + 1);
    dropArrayedDelays(); // the records are no longer the acquired ones
    return 0;
}

int TFID_2D::longitudinalFFT() {
    const std::uint32_t columns = columnCount(FID, FAL);
    if (columns == 0)
        return 0; // no column to transform, so none failed
    if (FID.size() < 2)
        return -1; // the first column already fails
    const std::uint64_t points =
        std::uint64_t{columns} * transformLength(static_cast<std::uint32_t>(FID.size()));
    const std::size_t chunks = (columns + columnsPerChunk - 1) / columnsPerChunk;
    parallelChunks(
        columns, columnsPerChunk, workersFor(points, chunks),
        [this](std::size_t begin, std::size_t end) { transformColumns(FID, begin, end); });
    // The dimension along the records is now a frequency (a transpose makes its records spectra).
    flip(indirect.domain);
    dropArrayedDelays(); // the records are no longer the acquired ones
    return 0;
}

} // namespace znmr
