#pragma once

// The arithmetic of FID reception, apart from any thread or device so that it can be tested and
// measured alone: received bytes to scaled, phase-rotated samples, and the accumulation of a
// block into a record of the acquired set.
//
// A sample is 8 bytes: the real part as a 32-bit two's complement integer, most significant
// byte first, then the imaginary part likewise. Values are scaled by the filter's correction
// and then turned by the acquisition phase: (re, im) -> (c·re − s·im, c·im + s·re).

#include <cstddef>
#include <cstdint>

#include "data/fid.h"

namespace znmr::acquisition {

inline constexpr std::size_t kBytesPerSample = 8;

// The acquisition phase as cosine and sine, with the constant of the original arithmetic.
struct Rotation {
    double c = 1;
    double s = 0;
};
Rotation rotationFor(double phaseDegrees);

// One 32-bit big-endian two's complement value.
inline std::int32_t bigEndianInt32(const std::uint8_t* b) {
    const std::uint32_t u = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                            (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    return static_cast<std::int32_t>(u);
}

// Decodes `count` samples into re[0..count) and im[0..count): scaled, and rotated unless
// `rotate` is false (the spin-noise mode keeps the raw orientation).
void decodeSamples(const std::uint8_t* bytes, std::size_t count, double scale, Rotation r,
                   bool rotate, double* re, double* im);

// Adds (or, with `copy`, writes) re/im[0..count) into points offset.. of `target` and sets the
// target's magnitude at those points. The caller keeps offset + count within the record.
void accumulateSamples(const double* re, const double* im, std::size_t count, TFID& target,
                       std::size_t offset, bool copy);

} // namespace znmr::acquisition
