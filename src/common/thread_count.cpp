/*
 * Settles the number of threads from the first source that is given, and counts the CPUs of the
 * affinity mask only when there is none. Texts from all three sources pass through the same
 * parser, so they obey one range and fail with one form of message.
 */
#include "common/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace znmr {

unsigned affinityCpuCount() {
    // The mask is as large as the kernel's CPU numbers go, which may be past CPU_SETSIZE: a
    // set too small is refused with EINVAL, and a larger one is tried.
    for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            return 1;
        // The size in bytes is rounded up to whole mask words; clearing, querying and counting
        // must all use this same size.
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        // errno is looked at before CPU_FREE, which might change it.
        const bool tooSmall = result != 0 && errno == EINVAL;
        CPU_FREE(set);
        if (result == 0)
            return static_cast<unsigned>(std::max(1, count));
        if (!tooSmall)
            return 1;
    }
    return 1;
}

unsigned parseThreadCount(std::string_view name, std::string_view value) {
    unsigned count = 0;
    const char* end = value.data() + value.size();
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    const auto [stop, error] = std::from_chars(value.data(), end, count);
    // "4097" parses but fails the range, "99999999999" overflows and gives an error from
    // from_chars, and "+8" or "8 " fails the digit test.
    if (!digits || error != std::errc() || stop != end || count < 1 || count > maxThreadCount)
        throw std::invalid_argument(std::string(name) + ": \"" + std::string(value) +
                                    "\" is not a number of threads (a whole number from 1 to " +
                                    std::to_string(maxThreadCount) + ")");
    return count;
}

unsigned decideThreadCount(const std::optional<ThreadCountSource>& option,
                           const std::optional<ThreadCountSource>& setting) {
    if (option)
        return parseThreadCount(option->name, option->value);
    // An empty variable counts as not given and falls through to the setting, whereas "0" is given
    // and throws.
    if (const char* variable = std::getenv(threadsVariable); variable != nullptr && *variable)
        return parseThreadCount(threadsVariable, variable);
    if (setting)
        return parseThreadCount(setting->name, setting->value);
    return affinityCpuCount();
}

} // namespace znmr
