#pragma once

// The main of a benchmark that runs at a chosen number of the program's threads: --threads=N
// (1 unless given) is taken off the arguments before the benchmark library reads them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/fft_core.h"

namespace znmr::bench {

inline int runWithThreadsFlag(int argc, char** argv) {
    unsigned threads = 1;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = static_cast<unsigned>(std::strtoul(argv[i] + 10, nullptr, 10));
        else
            rest.push_back(argv[i]);
    }
    setTransformThreads(threads);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace znmr::bench
