// Apodization and zero-order phase over an array of 256 records of 65536 points, on one thread
// unless --threads says otherwise.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "data/fft_core.h"
#include "data/process_1d.h"
#include "threads_flag.h"

namespace {

znmr::TFID_2D randomSet() {
    znmr::TFID_2D set(10, 65536);
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 1);
    for (int r = 0; r < 256; ++r) {
        set.add();
        auto& fid = set.FID.back();
        fid.setDW(10);
        for (std::uint32_t i = 0; i < 65536; ++i) {
            fid.real.sig[i] = noise(random);
            fid.imag.sig[i] = noise(random);
        }
        fid.updateAbs();
    }
    return set;
}

void BM_GaussianApodization(benchmark::State& state) {
    znmr::TFID_2D set = randomSet();
    znmr::TFIDApodization apodization;
    apodization.setApType(znmr::TapodizationType::Gaussian);
    // A width small enough that the data stays far from underflow over many repetitions.
    apodization.setWidth(0.001f);
    for (auto _ : state) {
        apodization.Process(set);
        benchmark::DoNotOptimize(set.FID.data());
    }
}
BENCHMARK(BM_GaussianApodization)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Phase0(benchmark::State& state) {
    znmr::TFID_2D set = randomSet();
    znmr::TFIDPhase0 phase;
    phase.setAngle(30);
    for (auto _ : state) {
        phase.Process(set);
        benchmark::DoNotOptimize(set.FID.data());
    }
}
BENCHMARK(BM_Phase0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return znmr::bench::runWithThreadsFlag(argc, argv);
}
