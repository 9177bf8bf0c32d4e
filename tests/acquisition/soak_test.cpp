// Long runs on the simulator in virtual time, every sample a known pattern: ten thousand scans
// and a hundred-point array lose no sample, and the process's memory stays flat over them. The
// memory figures (resident and peak, from /proc/self/status) go into the test's properties and
// onto stdout.
//
// The address sanitizer keeps freed memory aside for a while (its quarantine, up to 256 MB), so
// that resident memory would grow with every block freed; this program turns the quarantine
// off to see what the run itself keeps. Use after free is still caught by the other tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/array_panel.h"
#include "acquisition/run_controller.h"
#include "run_rig.h"
#include "simulator/spectrometer.h"

extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}

namespace znmr::test {
namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 where there is none.
long statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// The memory a soak began and ended with, reported under its name.
class MemoryFigures {
public:
    explicit MemoryFigures(std::string name)
        : name_(std::move(name)), rss_(statusKiB("VmRSS")), hwm_(statusKiB("VmHWM")) {}
    // Resident growth over the soak, in kB.
    long report() const {
        const long rss = statusKiB("VmRSS");
        const long hwm = statusKiB("VmHWM");
        ::testing::Test::RecordProperty(name_ + "_rss_kib_before", std::to_string(rss_));
        ::testing::Test::RecordProperty(name_ + "_rss_kib_after", std::to_string(rss));
        ::testing::Test::RecordProperty(name_ + "_peak_kib_before", std::to_string(hwm_));
        ::testing::Test::RecordProperty(name_ + "_peak_kib_after", std::to_string(hwm));
        std::cout << name_ << ": resident " << rss_ << " -> " << rss << " kB, peak " << hwm_
                  << " -> " << hwm << " kB\n";
        return rss - rss_;
    }

private:
    std::string name_;
    long rss_;
    long hwm_;
};

// What a run may add to the resident memory once it is under way: its bookkeeping (a send time
// and a CR per block in the simulator) is some 100 bytes a scan. A run that kept its blocks
// would add 2 kB a scan (AL 256), 16 MB over the 8000 scans measured.
constexpr long kFlatGrowthKiB = 4 * 1024;
// A whole array run from its start: the hundred records (600 kB at AL 256), the threads and
// buffers of its runs and the simulator's bookkeeping; a point that kept its blocks or its
// reception would add a megabyte and more each.
constexpr long kArrayGrowthKiB = 16 * 1024;

// Sample j of pattern block b, as the simulated receiver counts.
double patternReal(std::uint32_t b, std::uint32_t j) {
    return (b % 4096) * 65536.0 + j;
}

// The sums of the first `blocks` pattern blocks a record of one scan per block holds.
void expectPatternSums(const TFID& fid, std::uint32_t blocks, std::uint32_t al) {
    ASSERT_EQ(fid.AL(), al);
    for (std::uint32_t j = 0; j < al; ++j) {
        double re = 0;
        for (std::uint32_t b = 0; b < blocks; ++b)
            re += patternReal(b, j);
        EXPECT_EQ(fid.real.sig[j], re) << j;
        EXPECT_EQ(fid.imag.sig[j], -re - blocks) << j;
    }
}

// The array part of the run goes to the panel, as the window passes it on.
struct ArrayHooks final : acquisition::RunHooks {
    acquisition::ArrayPanel* panel = nullptr;
    std::vector<std::string> arrayedVariableNames() const override {
        return panel->arrayedVariableNames();
    }
    int arrayLength() const override { return panel->arrayLength(); }
    void arrayStep() override { panel->arrayStep(); }
    void resetArrayToFirst() override { panel->resetArrayToFirst(); }
};

struct QuietArrayPanelHooks final : acquisition::ArrayPanelHooks {};

class Soak : public RunRig {
protected:
    void rig(int na, int al) {
        ppg = compile(
            lines({"uses = gates.ini;", "TIME T90 = 5u;", "TIME TAU = 1m;", "AUX PD = 1m;",
                   "AUX NA = " + std::to_string(na) + ";", "AUX AL = " + std::to_string(al) + ";",
                   "AUX DW = 2u;", "start", "init", "pulse(T90; TX)", "delay(TAU)", "pulse(1u; RX)",
                   "delay(ACQTIME)", "relax"}));
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        build(hooks, true);
        filter.chooseOff();
        array = std::make_unique<acquisition::ArrayPanel>(*variables, *pulser, *clock, wall,
                                                          arrayPanelHooks);
        hooks.panel = array.get();
        array->setProgram(ppg.get());
        array->setRunController(run.get());
        openLink();
    }
    void release() override {
        array.reset();
        RunRig::release();
    }

    ArrayHooks hooks;
    QuietArrayPanelHooks arrayPanelHooks;
    std::unique_ptr<acquisition::ArrayPanel> array;
};

TEST_F(Soak, TenThousandScansKeepEverySampleAndTheMemoryFlat) {
    constexpr int na = 10000;
    constexpr std::uint32_t al = 256;
    rig(na, static_cast<int>(al));
    run->runStopButtonClick();
    settle();
    // Measured from the 2000th scan on, when every buffer of the run has been made.
    std::unique_ptr<MemoryFigures> memory;
    ASSERT_TRUE(pump([&] {
        if (!memory && run->reception()->blocksReceived() >= 2000)
            memory = std::make_unique<MemoryFigures>("scans");
        return controls.finished == 1;
    }));
    ASSERT_TRUE(memory);
    EXPECT_EQ(run->reception()->blocksReceived(), static_cast<std::uint64_t>(na));
    EXPECT_EQ(run->reception()->blocksCutShort(), 0u);
    EXPECT_EQ(sim->droppedBytes(sim::SimulatedPort::receiver), 0u);
    EXPECT_EQ(heard.size(), 3u) << "no garbage, no missing block";
    run->acquiredData()->with([&](const TFID_2D& set) {
        ASSERT_EQ(set.length_2D(), 1u);
        expectPatternSums(set.FID[0], na, al);
    });
    EXPECT_LT(memory->report(), kFlatGrowthKiB);
}

TEST_F(Soak, AHundredPointArrayKeepsEveryPointAndTheMemoryFlat) {
    constexpr int points = 100;
    constexpr int na = 4;
    constexpr std::uint32_t al = 256;
    rig(na, static_cast<int>(al));
    ASSERT_EQ(array->setLinearArray("TAU", "1", TUnitOfTime::milliSeconds, "10",
                                    TUnitOfTime::microSeconds, std::to_string(points)),
              std::nullopt);
    const MemoryFigures memory("array");
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == points; }));
    EXPECT_EQ(sim->blocksSent(), static_cast<std::uint32_t>(points * na));
    EXPECT_EQ(sim->droppedBytes(sim::SimulatedPort::receiver), 0u);
    // The blocks count from 0 at each point's receiver start: every record holds the same sums.
    run->acquiredData()->with([&](const TFID_2D& set) {
        ASSERT_EQ(set.length_2D(), static_cast<std::uint32_t>(points));
        for (std::uint32_t k = 0; k < set.length_2D(); ++k) {
            SCOPED_TRACE("point " + std::to_string(k + 1));
            expectPatternSums(set.FID[k], na, al);
        }
    });
    EXPECT_EQ(run->arrayIndex(), 1);
    EXPECT_FALSE(run->running());
    EXPECT_LT(memory.report(), kArrayGrowthKiB);
}

} // namespace
} // namespace znmr::test
