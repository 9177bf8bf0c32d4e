// The virtual spectrometer on a whole run in virtual time: a 1000-scan spin echo with AL 16384,
// the receiver's FIR filter on, played through the device interface as a host plays it (the
// listings, the receiver settings, "G" to both, each block read and acknowledged), on one core.
// The count per iteration is one whole run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "link/digital_filter.h"
#include "simulator/spectrometer.h"

namespace {

using namespace znmr;

// The receiver settings in the benchmark below spell this count and the next one out as hex
// literals, so a change here needs the same change there.
constexpr std::uint32_t kPoints = 16384;
constexpr std::uint32_t kScans = 1000;

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// spin-echo.ppg with NA 1000 and AL 16384, compiled from a scratch folder beside its gates.
std::vector<std::vector<std::string>> spinEchoListings() {
    const std::filesystem::path examples = std::filesystem::path(ZNMR_SOURCE_DIR) / "examples";
    const auto dir = std::filesystem::temp_directory_path() / "znmr-simulator-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "spectrometer.gates") << readAll(examples / "spectrometer.gates");
    std::string text = readAll(examples / "spin-echo.ppg");
    // When the searched text is absent, find gives npos and std::string::replace throws
    // std::out_of_range, so an example whose AUX lines were reworded stops the benchmark instead
    // of running with other counts.
    auto replace = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    replace("AUX NA = 4;", "AUX NA = " + std::to_string(kScans) + ";");
    replace("AUX AL = 1024;", "AUX AL = " + std::to_string(kPoints) + ";");
    const auto file = dir / "bench-echo.ppg";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // compiler opens the file.
    std::ofstream(file) << text;
    TnmrPPG ppg(3);
    ppg.loadFromFile(file.string());
    ppg.compile();
    std::filesystem::remove_all(dir);
    return ppg.compiledPPG;
}

void writeLine(sim::SimulatedSpectrometer& s, sim::SimulatedPort port, const std::string& line) {
    const std::string bytes = line + "\r";
    s.hostWrite(port, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Takes only what is queued at this moment and never waits, so the result may be empty or end in
// the middle of a block.
std::string take(sim::SimulatedSpectrometer& s, sim::SimulatedPort port) {
    std::string bytes(s.hostQueueStatus(port), '\0');
    s.hostRead(port, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

// The listings and the filter are prepared once, outside the timing; each iteration builds a new
// clock and spectrometer, so loading the listings and settings is timed with the run.
void BM_SpinEchoRun1000ScansAl16384(benchmark::State& state) {
    const auto listings = spinEchoListings();
    znmr::link::TDigitalFilter filter;
    filter.setCutOff(0.01375f); // the automatic cutoff of DW 10 us
    char dw[16];
    std::snprintf(dw, sizeof dw, "%08X", 400u);
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<link::VirtualClock>();
        sim::SimulatedSpectrometer s(clock);
        for (int c = 0; c < 3; ++c) {
            writeLine(s, sim::SimulatedPort::pulser, "CH" + std::to_string(c + 1));
            for (const std::string& line : listings[static_cast<std::size_t>(c)])
                writeLine(s, sim::SimulatedPort::pulser, line);
        }
        writeLine(s, sim::SimulatedPort::pulser, "CH1");
        // AL goes out as the point count less one (3FFF is 16383), NA as the count itself (3E8 is
        // 1000), and DW as 400 in eight hex digits, 00000190.
        for (const std::string& line :
             {std::string("SET AL 00003FFF"), std::string("SET NA 000003E8"),
              "SET DW " + std::string(dw), std::string("SET ST 00000001"),
              std::string("SET AF 00000004"), "SET CO " + filter.HexCoeffArray()})
            writeLine(s, sim::SimulatedPort::receiver, line);
        // Empties both queues before the start, so that no earlier reply is counted as sample
        // bytes or searched for the end mark.
        take(s, sim::SimulatedPort::pulser);
        take(s, sim::SimulatedPort::receiver);
        writeLine(s, sim::SimulatedPort::pulser, "G");
        writeLine(s, sim::SimulatedPort::receiver, "G");
        std::string pending;
        for (;;) {
            pending += take(s, sim::SimulatedPort::receiver);
            // A block is 16384 points of 8 bytes, 131072 in all; shorter reads gather in pending
            // until it is whole.
            if (pending.size() >= kPoints * 8u) {
                benchmark::DoNotOptimize(pending.data());
                pending.erase(0, kPoints * 8u);
                ++blocks;
                // An empty line sends a lone CR, the acknowledgement. The loop then reads again
                // before it moves the clock.
                writeLine(s, sim::SimulatedPort::receiver, "");
                continue;
            }
            // Looked for only when no whole block is pending, so complete blocks are taken before
            // the run ends.
            if (take(s, sim::SimulatedPort::pulser).find('*') != std::string::npos)
                break;
            clock->advance(std::chrono::milliseconds(50));
        }
    }
    // An average over the iterations: 3000 blocks in 3 runs show as 1000.
    state.counters["blocks/run"] =
        benchmark::Counter(static_cast<double>(blocks) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpinEchoRun1000ScansAl16384)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
