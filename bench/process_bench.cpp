// Apodization and zero-order phase over an array of 256 records of 65536 points, and the
// automatic phase of 256 spectra of 2048 points (one phase for the set, and each record its own),
// on one thread unless --threads says otherwise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "data/fft_core.h"
#include "data/process_1d.h"
#include "data/spectrum_ops.h"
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

// 256 spectra of 2048 points: a dozen Lorentzian lines (doublets and singlets 1 to 4 points
// wide) scaled as an inversion recovery's records are, turned by one phase error, with noise.
znmr::TFID_2D spectraSet() {
    constexpr std::uint32_t n = 2048;
    znmr::TFID_2D set(10, n);
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 0.002);
    const double lines[][3] = {{150, 1.0, 1.5},  {162, 1.0, 1.5}, {400, 0.6, 3},  {700, 0.8, 1},
                               {712, 0.8, 1},    {980, 0.4, 4},   {1200, 1.5, 2}, {1420, 0.5, 1.2},
                               {1431, 0.5, 1.2}, {1650, 0.7, 2},  {1800, 0.3, 3}, {1950, 0.9, 1.5}};
    for (int r = 0; r < 256; ++r) {
        set.add();
        auto& fid = set.FID.back();
        fid.domain = znmr::TDomain::dmFrequency;
        const double scale = 1 - 2 * std::exp(-0.02 * (r + 1));
        for (std::uint32_t k = 0; k < n; ++k) {
            std::complex<double> z = 0;
            for (const auto& l : lines)
                z += scale * l[1] * l[2] / std::complex<double>(l[2], l[0] - k);
            z *= std::polar(1.0, (30 + 40.0 * k / n) * std::numbers::pi / 180);
            fid.real.sig[k] = z.real() + noise(random);
            fid.imag.sig[k] = z.imag() + noise(random);
        }
        fid.updateAbs();
    }
    return set;
}

void autoPhase(benchmark::State& state, bool each) {
    const znmr::TFID_2D original = spectraSet();
    for (auto _ : state) {
        state.PauseTiming();
        znmr::TFID_2D set = original;
        state.ResumeTiming();
        znmr::TAutoPhase phase;
        phase.setEachRecord(each);
        phase.Process(set);
        benchmark::DoNotOptimize(set.FID.data());
    }
}

void BM_AutoPhaseSet(benchmark::State& state) {
    autoPhase(state, false);
}
BENCHMARK(BM_AutoPhaseSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoPhaseEachRecord(benchmark::State& state) {
    autoPhase(state, true);
}
BENCHMARK(BM_AutoPhaseEachRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return znmr::bench::runWithThreadsFlag(argc, argv);
}
