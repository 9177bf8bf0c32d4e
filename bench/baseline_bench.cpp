// The fitted baselines over a set of 256 spectra of 2048 points (lines of both signs on a rolling
// baseline), on one thread unless --threads says otherwise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "data/fid.h"
#include "data/process_recipe.h"
#include "threads_flag.h"

namespace {

constexpr std::uint32_t points = 2048;

znmr::TFID_2D spectra() {
    znmr::TFID_2D set(10, points);
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 0.001);
    for (int r = 0; r < 256; ++r) {
        set.add();
        auto& fid = set.FID.back();
        fid.domain = znmr::TDomain::dmFrequency;
        // Inversion recovery: the lines pass through zero from the first record to the last.
        const double m = 1 - 2 * std::exp(-r / 60.0);
        for (std::uint32_t k = 0; k < points; ++k) {
            std::complex<double> z = 0;
            for (const double at : {400.0, 900.0, 1000.0, 1600.0})
                z += m * 3.0 / std::complex<double>(3.0, k - at);
            const double x = 2.0 * k / (points - 1) - 1;
            fid.real.sig[k] = z.real() + 0.02 * x - 0.01 * x * x + noise(random);
            fid.imag.sig[k] = z.imag() + noise(random);
        }
        fid.updateAbs();
    }
    return set;
}

void run(benchmark::State& state, const std::string& text) {
    const znmr::TFID_2D input = spectra();
    std::string fault;
    auto step = znmr::parseRecipeStep(text, fault);
    for (auto _ : state) {
        state.PauseTiming();
        znmr::TFID_2D set = input;
        state.ResumeTiming();
        if (step->element->Process(set) != 0)
            state.SkipWithError(step->element->errorMessage.c_str());
        benchmark::DoNotOptimize(set.FID.data());
    }
}

void BM_PolynomialBaseline(benchmark::State& state) {
    run(state, "baseline=poly:3");
}
BENCHMARK(BM_PolynomialBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AirplsBaseline(benchmark::State& state) {
    run(state, "baseline=airpls");
}
BENCHMARK(BM_AirplsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return znmr::bench::runWithThreadsFlag(argc, argv);
}
