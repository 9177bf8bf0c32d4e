/*
 * Estimates what a set of records will take in memory and refuses it before reading when that
 * exceeds a limit. The limit is worked out afresh on each call, from the machine's memory and a
 * fixed cap, unless an override is stored. A refusal travels as text, empty when the request fits,
 * and the check for records turns it into a FileError.
 */
#include "data/memory_limit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <unistd.h>

#include "common/errors.h"
#include "data/fid.h"

namespace znmr {

namespace {

constexpr std::uint64_t cap = std::uint64_t{16} << 30;

// 0 means no override, so a limit of zero bytes cannot be forced.
std::atomic<std::uint64_t> testLimit{0};

std::uint64_t halfOfPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it cannot tell; this must be caught before the casts, which would
    // make it a huge unsigned number.
    if (pages <= 0 || pageSize <= 0)
        return cap; // not known: the cap alone
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

// To a tenth: in GiB from 1 GiB on, in MiB below.
std::string size(std::uint64_t bytes) {
    const bool large = bytes >= (std::uint64_t{1} << 30);
    char text[32];
    std::snprintf(text, sizeof text, large ? "%.1f GiB" : "%.1f MiB",
                  static_cast<double>(bytes) / (large ? 1u << 30 : 1u << 20));
    return text;
}

} // namespace

std::uint64_t memoryLimitBytes() {
    if (const std::uint64_t forced = testLimit.load(std::memory_order_relaxed); forced != 0)
        return forced;
    return std::min(cap, halfOfPhysicalMemory());
}

void setMemoryLimitForTesting(std::uint64_t bytes) {
    testLimit.store(bytes, std::memory_order_relaxed);
}

std::string memoryRefusal(const std::string& step, const std::string& what, std::uint64_t bytes) {
    const std::uint64_t limit = memoryLimitBytes();
    // A request of exactly the limit still fits.
    if (bytes <= limit)
        return {};
    // The reason follows the order in which the limit was chosen: override first, then cap, then
    // half of memory.
    const char* reason = testLimit.load(std::memory_order_relaxed) != 0 ? "set for testing"
                         : limit == cap ? "the most one step may take"
                                        : "half the memory of this machine";
    return step + ": " + what + " would need " + size(bytes) + ", more than the " + size(limit) +
           " limit (" + reason + ").";
}

std::uint64_t recordsMemoryBytes(std::uint64_t records, std::uint32_t al) {
    // glibc's chunk header and rounding, per channel.
    constexpr std::uint64_t allocationOverhead = 16;
    // Widening al first keeps the product in 64 bits. With 8-byte doubles, 1024 points give 8192 +
    // 16 = 8208 bytes a channel.
    const std::uint64_t channel = std::uint64_t{al} * sizeof(double) + allocationOverhead;
    return records * (sizeof(TFID) + 3 * channel);
}

void checkRecordsFit(const std::string& shownFile, std::uint64_t records, std::uint32_t al) {
    const std::string refusal =
        memoryRefusal("Cannot read " + shownFile, "its " + std::to_string(records) + " records",
                      recordsMemoryBytes(records, al));
    if (!refusal.empty())
        throw FileError(refusal);
}

} // namespace znmr
