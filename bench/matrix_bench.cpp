// The two large matrix operations: the covariance of 256 records of 4096 points (a 4096 x 4096
// result) and the root matrix of a 1024 x 1024 set, on the number of threads given by
// --threads=N (the transform threads setting, which the BLAS calls follow; 1 unless given).
// bench/run-matrix-comparison sets these times beside numpy on the same shapes and threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "data/fft_core.h"
#include "data/fid.h"
#include "data/process_matrix.h"
#include "threads_flag.h"

namespace {

using znmr::TFID_2D;

constexpr std::uint32_t kCovarianceRecords = 256;
constexpr std::uint32_t kCovariancePoints = 4096;
constexpr std::uint32_t kRootSize = 1024;

TFID_2D randomSet(std::uint32_t records, std::uint32_t points) {
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> value(-1, 1);
    TFID_2D set(2.0f, points);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        for (std::uint32_t k = 0; k < points; ++k) {
            set.FID[r].real.sig[k] = value(random);
            set.FID[r].imag.sig[k] = value(random);
        }
    }
    return set;
}

// Symmetric with entries in [-1, 1) and n on the diagonal: diagonally dominant, so positive
// definite (the numpy side builds the same kind).
TFID_2D randomPositiveDefinite(std::uint32_t n) {
    TFID_2D set = randomSet(n, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < i; ++j)
            set.FID[i].real.sig[j] = set.FID[j].real.sig[i];
        set.FID[i].real.sig[i] = n;
    }
    return set;
}

class NoProgress : public znmr::ProgressIndicator {
public:
    void show(std::uint32_t) override {}
    void position(std::uint32_t) override {}
    void hide() override {}
};

// Each set is made outside the timing rather than copied from a kept one, so that the peak
// memory of a run is that of the operation on one set.
void BM_Covariance(benchmark::State& state) {
    znmr::TCovariance covariance;
    for (auto _ : state) {
        state.PauseTiming();
        TFID_2D set = randomSet(kCovarianceRecords, kCovariancePoints);
        state.ResumeTiming();
        if (covariance.Process(set) != 0)
            state.SkipWithError(covariance.errorMessage.c_str());
        benchmark::DoNotOptimize(set.FID.data());
        state.PauseTiming(); // the 400 MB result is freed outside the timing
        set.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Covariance)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RootMatrix(benchmark::State& state) {
    znmr::THausholder element;
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        TFID_2D set = randomPositiveDefinite(kRootSize);
        state.ResumeTiming();
        if (element.hausholder_2(set, progress) != 0)
            state.SkipWithError(element.errorMessage.c_str());
        benchmark::DoNotOptimize(set.FID.data());
        state.PauseTiming(); // freed outside the timing, as the covariance's result
        set.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RootMatrix)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return znmr::bench::runWithThreadsFlag(argc, argv);
}
