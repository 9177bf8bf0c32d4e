#pragma once

// The main of a benchmark that runs at a chosen number of the program's threads: --threads N or
// --threads=N, read as znmr reads its option (common/thread_count.h), is taken off the arguments
// before the benchmark library reads them. Without it a benchmark runs on one thread, so that
// its times do not depend on the machine it runs on; the comparisons give the number they want.

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/thread_count.h"
#include "data/fft_core.h"

namespace znmr::bench {

inline int runWithThreadsFlag(int argc, char** argv) {
    unsigned threads = 1;
    std::vector<char*> rest;
    try {
        for (int i = 0; i < argc; ++i) {
            if (std::strncmp(argv[i], "--threads=", 10) == 0)
                threads = parseThreadCount("--threads", argv[i] + 10);
            else if (std::strcmp(argv[i], "--threads") == 0)
                threads = parseThreadCount("--threads", i + 1 < argc ? argv[++i] : "");
            else
                rest.push_back(argv[i]);
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << argv[0] << ": " << e.what() << '\n';
        return 2;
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
