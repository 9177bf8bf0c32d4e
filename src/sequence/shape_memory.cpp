/*
 * Unpacks the points of a data line and turns a stored point into a signed amplitude and a phase.
 */
#include "sequence/shape_memory.h"

namespace znmr::sequence {

namespace {

constexpr std::uint64_t kPointMask = 0xFFFFF;

} // namespace

std::array<std::uint32_t, kPointsPerDataLine> dataPoints(const Instruction& in) {
    const std::uint64_t w = in.word;
    const std::uint64_t o = in.operand;
    // Point 3 straddles both fields: its low 4 bits are the word's top, its upper 16 the operand's
    // lowest.
    return {static_cast<std::uint32_t>(w & kPointMask),
            static_cast<std::uint32_t>((w >> 20) & kPointMask),
            static_cast<std::uint32_t>((w >> 40) & kPointMask),
            static_cast<std::uint32_t>(((w >> 60) | (o << 4)) & kPointMask),
            static_cast<std::uint32_t>((o >> 16) & kPointMask)};
}

ShapePoint shapePoint(std::uint32_t data) {
    constexpr int kTenBits = 0x3FF;
    const int rawAmplitude = static_cast<int>(data) & kTenBits;
    const int phaseCode = static_cast<int>(data >> 10) & kTenBits;
    ShapePoint p;
    // Ten-bit two's complement: 511 stays 511, 1023 becomes -1.
    p.amplitude = rawAmplitude >= 512 ? rawAmplitude - 1024 : rawAmplitude;
    p.phaseDegrees = phaseCode * 360.0 / 1023.0;
    return p;
}

} // namespace znmr::sequence
