#pragma once

// Exports for spreadsheets and NumPy: CSV text with the axis, and the .npy format's complex64
// array of records x points.

#include <cstdint>
#include <string>
#include <vector>

#include "data/fid.h"

namespace znmr {

// One row per point: the axis (time in seconds; or the offset from the carrier in Hz, and the
// ppm value when the set has a ppm axis), then the real and imaginary parts of each record of
// `records` (indices, one column pair each). The records must be of one kind; throws
// ConversionError naming two that are not. Values are the shortest decimals that give back the
// 32-bit floats, with '.' as the decimal point whatever the locale; lines end with CR LF.
std::string csvText(const TFID_2D& set, const std::vector<std::uint32_t>& records);

// A version 1.0 .npy file: the magic, the header dictionary ('<c8', C order, shape (records,
// AL)) padded to a multiple of 64 bytes, then the points as little-endian float pairs.
std::string npyBytes(const TFID_2D& set, const std::vector<std::uint32_t>& records);

} // namespace znmr
