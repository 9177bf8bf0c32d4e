#pragma once

// How much memory one processing step may ask for before it starts: the steps whose size comes
// from the data (a covariance matrix grows with the square of the points, a root matrix with
// the square of the records, a 2D zero fill with the records asked for) check it first and
// refuse with the step's name rather than run the machine out of memory half way through.

#include <cstdint>
#include <string>

namespace znmr {

// Half of the physical memory, and never more than 16 GiB: the rest is the program's own and the
// display's, and a step past 16 GiB would take minutes anyway.
std::uint64_t memoryLimitBytes();

// Replaces the limit with `bytes` (0 gives the machine's back), so that tests can see a refusal
// without allocating anything large.
void setMemoryLimitForTesting(std::uint64_t bytes);

// Empty when `bytes` fit the limit; otherwise the refusal, e.g. "Covariance: The result would
// need 8.0 GiB, more than the 6.0 GiB limit (half the memory of this machine)." `what` names the
// allocation ("The result", "The new records"); sizes below 1 GiB are given in MiB. The estimates
// count the samples and the matrices, not the few bytes of bookkeeping of each record.
std::string memoryRefusal(const std::string& step, const std::string& what, std::uint64_t bytes);

// The memory `records` records of `al` points take in a data set: three channels of doubles and
// what each record and channel costs besides (its object and the allocator's header). For short
// records the latter is most of it: a record of one point holds 16 bytes of a file in some 250.
std::uint64_t recordsMemoryBytes(std::uint64_t records, std::uint32_t al);

// Throws FileError "Cannot read {file}: its N records would need ..., more than the ... limit
// (...)" when a file's records would not fit the limit, before any is made.
void checkRecordsFit(const std::string& shownFile, std::uint64_t records, std::uint32_t al);

} // namespace znmr
