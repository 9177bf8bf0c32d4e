#pragma once

// The shape memory of one pulser channel as its data lines fill it: each line carries five
// 20-bit points, each point a 10-bit amplitude and a 10-bit phase code.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sequence/listing.h"
#include "sequence/pulser_executor.h"

namespace znmr::sequence {

inline constexpr std::size_t kPointsPerDataLine = 5;

// The five 20-bit points of a data line: the 104-bit number operand:word, point 0 lowest.
std::array<std::uint32_t, kPointsPerDataLine> dataPoints(const Instruction& in);

// A stored point as played: the amplitude in -511..511, the phase in degrees.
ShapePoint shapePoint(std::uint32_t data);

} // namespace znmr::sequence
