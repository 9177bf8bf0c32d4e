/*
 * Stateless arithmetic in two stages: decodeSamples turns raw bytes into scaled doubles, turned by
 * what rotationFor computed, and accumulateSamples merges re/im arrays of that form into a record.
 */
#include "acquisition/sample_decoding.h"

#include <cmath>

namespace znmr::acquisition {

Rotation rotationFor(double phaseDegrees) {
    // The receiver software always used this value of pi; keep it so that phases agree with
    // data sets acquired before.
    const double a = phaseDegrees * 3.14159265358979 / 180;
    return {std::cos(a), std::sin(a)};
}

void decodeSamples(const std::uint8_t* bytes, std::size_t count, double scale, Rotation r,
                   bool rotate, double* re, double* im) {
    if (!rotate) {
        for (std::size_t i = 0; i < count; ++i, bytes += kBytesPerSample) {
            re[i] = bigEndianInt32(bytes) * scale;
            im[i] = bigEndianInt32(bytes + 4) * scale;
        }
        return;
    }
    // Both parts are read into locals first because each output needs both of them. At 90 degrees
    // c is about 0 and s is 1, so a scaled sample (3, 4) becomes (-4, 3).
    for (std::size_t i = 0; i < count; ++i, bytes += kBytesPerSample) {
        const double xr = bigEndianInt32(bytes) * scale;
        const double xi = bigEndianInt32(bytes + 4) * scale;
        re[i] = r.c * xr - r.s * xi;
        im[i] = r.c * xi + r.s * xr;
    }
}

void accumulateSamples(const double* re, const double* im, std::size_t count, TFID& target,
                       std::size_t offset, bool copy) {
    double* tr = target.real.sig.data() + offset;
    double* ti = target.imag.sig.data() + offset;
    double* ta = target.abs.sig.data() + offset;
    if (copy) {
        for (std::size_t i = 0; i < count; ++i) {
            tr[i] = re[i];
            ti[i] = im[i];
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            tr[i] += re[i];
            ti[i] += im[i];
        }
    }
    // The magnitude comes from the accumulated sums, since magnitudes do not add: (3, 4) plus (3,
    // -4) gives (6, 0) with magnitude 6, not 10.
    for (std::size_t i = 0; i < count; ++i)
        ta[i] = std::sqrt(tr[i] * tr[i] + ti[i] * ti[i]);
}

} // namespace znmr::acquisition
