/*
 * Writes chosen records of a data set to memory, as CSV text with an axis column or as the bytes
 * of a NumPy array file without one. Both forms first call isSpectrum, which throws when spectra
 * and time signals are mixed, since the records share one axis. The record list holds indices from
 * 0 and must not be empty.
 */
#include "data/table_export.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "common/errors.h"
#include "data/spectral_axis.h"

namespace znmr {

namespace {

// std::to_chars gives the fewest digits that read back as the same double, with a decimal point
// whatever the locale, so a comma never splits a CSV field.
std::string shortest(double x) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// Narrowing first keeps the digits short: a sample stored as the float nearest 0.1 prints as 0.1,
// not 0.10000000149011612.
std::string shortestFloat(double x) {
    char buffer[64];
    return std::string(buffer,
                       std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(x)).ptr);
}

bool isSpectrum(const TFID_2D& set, const std::vector<std::uint32_t>& records) {
    const bool spectra = set.FID[records.front()].domain == TDomain::dmFrequency;
    for (const std::uint32_t r : records)
        if ((set.FID[r].domain == TDomain::dmFrequency) != spectra)
            throw ConversionError("Cannot export records " + std::to_string(records.front() + 1) +
                                  " and " + std::to_string(r + 1) +
                                  " together: one is a spectrum and the other a time signal");
    return spectra;
}

void putFloat(std::string& out, double x) {
    auto u = std::bit_cast<std::uint32_t>(static_cast<float>(x));
    // The file declares little-endian numbers, so 1.0 (0x3F800000) must go out as 00 00 80 3F on
    // either kind of machine.
    if constexpr (std::endian::native == std::endian::big)
        u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
    char bytes[4];
    std::memcpy(bytes, &u, 4);
    out.append(bytes, 4);
}

} // namespace

std::string csvText(const TFID_2D& set, const std::vector<std::uint32_t>& records) {
    const bool spectra = isSpectrum(set, records);
    const bool ppm = spectra && hasPpmAxis(set);
    std::string text = spectra ? (ppm ? "frequency (Hz),ppm" : "frequency (Hz)") : "time (s)";
    const bool numbered = records.size() > 1;
    for (const std::uint32_t r : records) {
        const std::string n = numbered ? " " + std::to_string(r + 1) : "";
        text += ",real" + n + ",imaginary" + n;
    }
    text += "\r\n";
    for (std::uint32_t i = 0; i < set.al(); ++i) {
        if (spectra) {
            text += shortest(pointOffsetHz(set, i));
            if (ppm)
                text += "," + shortest(pointPpm(set, i));
        } else {
            // The dwell time is in microseconds: point 3 at 50 is 0.00015 s.
            text += shortest(i * static_cast<double>(set.dw()) / 1e6);
        }
        for (const std::uint32_t r : records) {
            text += ',';
            text += shortestFloat(set.FID[r].real.sig[i]);
            text += ',';
            text += shortestFloat(set.FID[r].imag.sig[i]);
        }
        text += "\r\n";
    }
    return text;
}

std::string npyBytes(const TFID_2D& set, const std::vector<std::uint32_t>& records) {
    // Called only for its exception; the array does not say which domain it holds.
    isSpectrum(set, records);
    std::string header = "{'descr': '<c8', 'fortran_order': False, 'shape': (" +
                         std::to_string(records.size()) + ", " + std::to_string(set.al()) + "), }";
    // magic (6) + version (2) + length (2) + header, ending in '\n', a multiple of 64.
    const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
    // For 2 records of 1024 points the dictionary has 62 characters, total is 128, and 55 spaces
    // plus the newline fill it.
    header.append(total - 10 - header.size() - 1, ' ');
    header += '\n';
    // The explicit length keeps the zero byte of the version, where a plain C string would end.
    std::string out("\x93NUMPY\x01\x00", 8);
    // Length of the padded header, low byte first: 118 gives 0x76, 0x00.
    out += static_cast<char>(header.size() & 0xFF);
    out += static_cast<char>(header.size() >> 8);
    out += header;
    out.reserve(out.size() + std::size_t{8} * set.al() * records.size());
    // Row by row, one record after another, matching the declared order and shape.
    for (const std::uint32_t r : records)
        for (std::uint32_t i = 0; i < set.al(); ++i) {
            putFloat(out, set.FID[r].real.sig[i]);
            putFloat(out, set.FID[r].imag.sig[i]);
        }
    return out;
}

} // namespace znmr
