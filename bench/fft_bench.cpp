// horizontalFFT of a 256 x 65536 set of complex points, the largest records a set holds, on one
// thread and on every CPU the process may run on (its affinity mask), with FFTW's estimated plans
// (the default) and with measured ones. bench/run-fft-comparison sets these times beside numpy.fft
// and scipy.fft transforming a batch of the same shape.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "common/thread_count.h"
#include "data/fft_core.h"
#include "data/fid.h"

namespace {

using znmr::TFID_2D;

constexpr std::uint32_t kRecords = 256;
constexpr std::uint32_t kPoints = 65536;

// Random points in [-1, 1), made once for every run.
const TFID_2D& timeSignals() {
    static const TFID_2D set = [] {
        TFID_2D s(1.0f, kPoints);
        std::mt19937_64 gen(2024);
        std::uniform_real_distribution<double> value(-1, 1);
        for (std::uint32_t r = 0; r < kRecords; ++r) {
            s.add();
            znmr::TFID& f = s.FID.back();
            for (std::uint32_t i = 0; i < kPoints; ++i) {
                f.real.sig[i] = value(gen);
                f.imag.sig[i] = value(gen);
            }
            f.updateAbs();
        }
        return s;
    }();
    return set;
}

// Arguments: threads, and 1 for measured planning. The transform works in place, so each run
// first puts the time signals back; only the transform itself is timed.
void BM_HorizontalFFT(benchmark::State& state) {
    znmr::setTransformThreads(static_cast<unsigned>(state.range(0)));
    znmr::setTransformPlanning(state.range(1) != 0 ? znmr::TransformPlanning::measure
                                                   : znmr::TransformPlanning::estimate);
    const TFID_2D& original = timeSignals();
    TFID_2D set = original;
    set.horizontalFFT(); // plans the length, which no run should pay for
    for (auto _ : state) {
        for (std::uint32_t r = 0; r < kRecords; ++r) {
            set.FID[r].real.sig = original.FID[r].real.sig;
            set.FID[r].imag.sig = original.FID[r].imag.sig;
        }
        const auto start = std::chrono::steady_clock::now();
        set.horizontalFFT();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(set.FID.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    znmr::setTransformThreads(0);
    znmr::setTransformPlanning(znmr::TransformPlanning::estimate);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_HorizontalFFT)
    ->ArgNames({"threads", "measured"})
    ->ArgsProduct({{1, static_cast<std::int64_t>(znmr::affinityCpuCount())}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
