#pragma once

// How many threads the work of this process uses: the transforms and the record loops, the
// reading of data files and the matrix library. Every front end decides it here, in one order:
// the command's --threads, else the environment's ZNMR_THREADS, else the window's setting, else
// one per CPU the process may run on. That last is the CPUs of the affinity mask, not the
// machine's: under taskset, in a container limited to some CPUs or in a batch system's
// allocation, threads beyond those only take turns on the same CPUs and wait for each other.

#include <optional>
#include <string>
#include <string_view>

namespace znmr {

// The name of the environment variable.
inline constexpr const char* threadsVariable = "ZNMR_THREADS";

// The largest count accepted: past it a value is a mistake rather than a choice.
inline constexpr unsigned maxThreadCount = 4096;

// The CPUs in the calling thread's affinity mask, which every thread it starts inherits; 1 when
// the system cannot tell.
unsigned affinityCpuCount();

// A count as given by `name` (an option, a variable or a setting): a whole decimal number from
// 1 to maxThreadCount. Anything else throws std::invalid_argument with the text
//   <name>: "<value>" is not a number of threads (a whole number from 1 to 4096)
unsigned parseThreadCount(std::string_view name, std::string_view value);

// A count and where it came from, for a setting that the front end reads itself.
struct ThreadCountSource {
    std::string name;  // as a message names it: "--threads", "nmr.ini [Processing] Threads"
    std::string value; // the text given
};

// The count: the option's when given, else ZNMR_THREADS's when set and not empty, else the
// setting's when given, else affinityCpuCount(). The first of these that is given must be a
// count (parseThreadCount, whose exception it throws); the ones after it are not looked at.
unsigned decideThreadCount(const std::optional<ThreadCountSource>& option,
                           const std::optional<ThreadCountSource>& setting = std::nullopt);

} // namespace znmr
