// Compiling a program that fills the pulser's 2048 lines on every channel.
#include <benchmark/benchmark.h>

#include "compiler/ppg_compiler.h"
#include "ppg_fixture.h"

namespace {

using znmr::test::TempDir;

// READY, the phase-pointer pulse, INIT and six relax lines come with every program.
constexpr int fixedLines = 9;

// The body lines and the fixed ones add up to the full length: 2048 - 9 = 2039 passes of the loop,
// the even ones pulses (1020) and the odd ones delays (1019).
std::string fullProgram() {
    std::string text = "uses = gates.ini;\nTIME T = 2.5u (pulse);\nAMP A = 75;\nPHASE P = 90;\n"
                       "AUX NA = 16;\nAUX AL = 4096;\nAUX DW = 2u;\nAUX PD = 1s;\nstart\ninit\n";
    for (int i = 0; i < znmr::TnmrPPG::maxLinesPerChannel - fixedLines; ++i)
        text += (i % 2 == 0) ? "pulse(T; TX, AMP(A), PH(P), TX2)\n" : "delay(1.25u)\n";
    return text + "relax\n";
}

void BM_Compile2048Lines(benchmark::State& state) {
    const TempDir dir;
    // The program's uses line names gates.ini, so the gate file has to stand in the folder of
    // full.ppg before the first compile.
    dir.write("gates.ini", znmr::test::fullGates());
    const std::string file = dir.write("full.ppg", fullProgram()).string();
    for (auto _ : state) {
        znmr::TnmrPPG ppg(3, file);
        ppg.loadFromFile(file);
        ppg.compile();
        // Only the first channel's length is checked. SkipWithError does not leave the loop by
        // itself, hence the break.
        if (!ppg.compiled || ppg.compiledPPG[0].size() != 2048) {
            state.SkipWithError("the benchmark program did not compile to 2048 lines");
            break;
        }
        benchmark::DoNotOptimize(ppg.compiledPPG.data());
    }
    state.SetItemsProcessed(state.iterations() * 3 * 2048);
}
BENCHMARK(BM_Compile2048Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
