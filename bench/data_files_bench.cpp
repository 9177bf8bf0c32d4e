// Reading and writing the data file of a 256 x 65536 set (128 MiB of .sm2d), the size of a
// long arrayed experiment, on --threads N threads (1 unless given). bench/run-io-comparison
// sets these times beside cat and dd.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <malloc.h>

#include "data/fid.h"
#include "temp_dir.h"
#include "threads_flag.h"

namespace {

using znmr::TFID_2D;
using znmr::test::TempDir;

constexpr std::uint32_t kRecords = 256;
constexpr std::uint32_t kPoints = 65536;
constexpr std::int64_t kFileBytes = std::int64_t{kRecords} * kPoints * 8;

// A decaying, turning signal: values of every magnitude, as a real FID has.
TFID_2D makeSet() {
    TFID_2D set(2.0f, kPoints);
    for (std::uint32_t r = 0; r < kRecords; ++r) {
        set.add();
        znmr::TFID& f = set.FID.back();
        for (std::uint32_t i = 0; i < kPoints; ++i) {
            const double decay = 1000.0 * std::exp(-1e-4 * i);
            f.real.sig[i] = decay * std::cos(0.01 * i + r);
            f.imag.sig[i] = decay * std::sin(0.01 * i + r);
        }
    }
    return set;
}

// The usual read: into a set emptied before, whose freed memory the allocator hands out again.
// Reads the set again and again from the page cache. With newMemory the freed records go back
// to the system first, so every page the 384 MiB take is new, as on a program's first read.
void readRepeatedly(benchmark::State& state, bool newMemory) {
    const TempDir dir;
    const std::string fn = (dir.path() / "set").string();
    makeSet().SaveToFile(fn);
    TFID_2D set(2.0f, kPoints);
    set.Readsm2dFile(fn); // the page cache now holds the file, as it does for cat
    for (auto _ : state) {
        state.PauseTiming();
        set.clear();
        if (newMemory)
            ::malloc_trim(0);
        state.ResumeTiming();
        set.Readsm2dFile(fn);
        benchmark::DoNotOptimize(set.FID.data());
    }
    if (set.length_2D() != kRecords)
        state.SkipWithError("the data file did not read back as 256 records");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_ReadSm2d(benchmark::State& state) {
    readRepeatedly(state, false);
}
BENCHMARK(BM_ReadSm2d)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSm2dIntoNewMemory(benchmark::State& state) {
    readRepeatedly(state, true);
}
BENCHMARK(BM_ReadSm2dIntoNewMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSm2d(benchmark::State& state) {
    const TempDir dir;
    const std::string fn = (dir.path() / "set").string();
    const TFID_2D set = makeSet();
    set.SaveToFile(fn); // each timed save replaces a file, as dd's truncation does
    for (auto _ : state)
        set.SaveToFile(fn);
    if (std::filesystem::file_size(dir.path() / "set.sm2d") !=
        static_cast<std::uintmax_t>(kFileBytes))
        state.SkipWithError("the data file is not 128 MiB");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_WriteSm2d)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return znmr::bench::runWithThreadsFlag(argc, argv);
}
