#pragma once

#include <cstddef>
#include <cstdint>

namespace znmr {

// The transform length of a record of `al` points: the smallest power of two not below it (1 for
// 0 and 1 points). Throws std::length_error above 2^31, whose power of two would not fit.
std::uint32_t transformLength(std::uint32_t al);

// The discrete Fourier transform of n complex points held as separate real and imaginary arrays,
// in place and unscaled: forward X[k] = sum_j x[j] e^{+2 pi i kj/n} (the positive exponent is
// this program's convention for a spectrum), inverse with e^{-2 pi i kj/n}. Any n; 0 does
// nothing. Safe to call from several threads at once on different arrays.
void fftInPlace(double* re, double* im, std::size_t n, bool forward);

// The same in the spectrum layout, where point m holds frequency m - n/2: the forward transform
// exchanges the two halves of its result, the inverse those of its input before transforming.
// n is a power of two (or 0). When `magnitude` is not null it receives sqrt(re^2 + im^2) of the
// result, computed while the result is stored rather than in a second pass.
void spectrumFFTInPlace(double* re, double* im, double* magnitude, std::size_t n, bool forward);

// How FFTW chooses the algorithm for a length, once per length and process.
//   estimate (the default): by its heuristics, at once. The same plan on every run, so results
//     repeat to the last bit.
//   measure: by timing candidates. Measured here it makes 65536-point transforms about 15%
//     faster and 16384-point ones nearly twice as fast, but the first transform of each length
//     waits for the timing: about 0.1 s at 1024 points, 0.3 s at 4096, 0.7 s at 16384 and 1 to
//     2 s at 65536. It pays off only over many thousands of transforms of one length, as in
//     long batch runs; never for a few interactive ones. The plan may differ between runs.
// A change applies to the transforms that follow; plans made either way are kept.
enum class TransformPlanning { estimate, measure };
void setTransformPlanning(TransformPlanning planning);
TransformPlanning transformPlanning();

// The number of threads the transforms of whole sets may use, and with them the record loops,
// the reading of data files and the matrix library; 0 (the default) means one per CPU of the
// process's affinity mask (common/thread_count.h, where the front ends decide the number they
// set here). Small sets stay on the calling thread whatever the setting.
void setTransformThreads(unsigned n);
unsigned transformThreads();

} // namespace znmr
