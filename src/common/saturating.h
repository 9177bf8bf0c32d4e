#pragma once

// Clock counts that stand for "never" or for a run of billions of scans must not wrap around
// into a short time: these stop at the largest value instead.

#include <cstdint>
#include <limits>

namespace znmr {

constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    return a > top - b ? top : a + b;
}

constexpr std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    return a != 0 && b > top / a ? top : a * b;
}

} // namespace znmr
