#pragma once

// Work split over a few threads started for the occasion: the record loops of the process
// elements, the copies of the matrix operations and the transforms of a set. Each thread takes the
// next chunk when it has finished one, so a thread slowed by the rest of the machine holds no one
// up, and every piece of work is done by exactly the code the serial loop would run: results do not
// depend on the number of threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "data/fft_core.h"

namespace znmr {

// Starting a thread costs some tens of microseconds, so a thread is only worth it for about this
// many points of work (a tenth of a millisecond of transform or more).
inline constexpr std::uint64_t pointsPerThread = std::uint64_t{1} << 15;

// How many threads `points` of work split into `tasks` independent pieces deserve: one per
// pointsPerThread, at most the transform threads (fft_core.h) and the pieces, at least one.
inline unsigned workersFor(std::uint64_t points, std::size_t tasks) {
    const std::uint64_t byWork = std::max<std::uint64_t>(1, points / pointsPerThread);
    const std::uint64_t n = std::min<std::uint64_t>({transformThreads(), byWork, tasks});
    return static_cast<unsigned>(std::max<std::uint64_t>(1, n));
}

// Runs work(begin, end) over [0, count) in pieces of `chunk`, on `workers` threads counting the
// calling one (1: on the caller alone, in order). All threads are joined before it returns; the
// first exception any of them threw is rethrown then, and the others stop at their next piece.
template <typename Work>
void parallelChunks(std::size_t count, std::size_t chunk, unsigned workers, const Work& work) {
    chunk = std::max<std::size_t>(1, chunk);
    if (workers <= 1 || count <= chunk) {
        for (std::size_t begin = 0; begin < count; begin += chunk)
            work(begin, std::min(count, begin + chunk));
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr firstError;
    const auto run = [&] {
        try {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
                if (begin >= count)
                    return;
                work(begin, std::min(count, begin + chunk));
            }
        } catch (...) {
            const std::lock_guard lock(errorMutex);
            if (!firstError)
                firstError = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    {
        const std::size_t pieces = (count + chunk - 1) / chunk;
        const unsigned helpersWanted =
            static_cast<unsigned>(std::min<std::size_t>(workers, pieces)) - 1;
        std::vector<std::jthread> helpers;
        helpers.reserve(helpersWanted);
        try {
            for (unsigned i = 0; i < helpersWanted; ++i)
                helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one share the work.
        }
        run();
    } // the helpers are joined here
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace znmr
