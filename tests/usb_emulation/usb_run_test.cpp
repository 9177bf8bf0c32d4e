// Whole runs over the real USB path (the FTDI backend, libftdi1, the emulated FT2232H and the
// simulated board behind it) against the same runs over the in-process pair: the data, the
// memo, the counter and the messages must be the same, fault for fault. The board counts a
// pattern, so a byte lost, doubled or shifted on the way through the chip shows in the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulated_ft2232h.h"
#include "ppg_fixture.h"
#include "simulator/backends.h"
#include "simulator/spectrometer.h"
#include "usb_station.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using sim::SimulatedFaults;
using Texts = std::vector<std::string>;

const std::string started = "Sequence started at 2013/5/13 9:5:0.";
const std::string finished = "Sequence FINISHED at 2013/5/13 9:5:0.";

// PD 1 ms keeps a scan short in real time.
std::string program(int na, int al, const std::string& dw = "10u") {
    return lines({"uses = gates.ini;", "TIME T90 = 5u;", "AUX PD = 1m;",
                  "AUX NA = " + std::to_string(na) + ";", "AUX AL = " + std::to_string(al) + ";",
                  "AUX DW = " + dw + ";", "start", "init", "pulse(T90; TX)", "pulse(1u; RX)",
                  "delay(ACQTIME)", "relax"});
}

// Sample j of pattern block b, as the board counts.
std::complex<double> patternSample(std::uint32_t b, std::uint32_t j) {
    const double re = (b % 4096) * 65536.0 + j;
    return {re, -re - 1};
}

enum class Path { inProcess, usb };

class UsbRun : public PpgFixture {
protected:
    void TearDown() override { usbemu::unplugAll(); }

    // Each run compiles the program afresh, as a run on a new day would: an array leaves its
    // variables changed in the compiled program.
    void compileProgram(const std::string& text, const std::string& name = "test.ppg") {
        source = text;
        sourceName = name;
        ppg = compile(text, name);
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    }
    // The spin-echo example as it stands but for a short PD, on the examples' gates.
    void compileSpinEcho() {
        const std::filesystem::path examples = std::filesystem::path(ZNMR_SOURCE_DIR) / "examples";
        std::filesystem::copy_file(examples / "spectrometer.gates",
                                   dir.path() / "spectrometer.gates");
        std::ifstream in(examples / "spin-echo.ppg");
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const std::string pd = "AUX PD = 1s;";
        ASSERT_NE(s.find(pd), std::string::npos);
        s.replace(s.find(pd), pd.size(), "AUX PD = 5m;");
        compileProgram(s, "spin-echo.ppg");
    }

    sim::SimulatedSpectrometerOptions boardOptions(const SimulatedFaults& faults) const {
        sim::SimulatedSpectrometerOptions o;
        o.pattern = true;
        o.faults = faults;
        const auto testGates = dir.path() / "gates.ini";
        if (std::filesystem::exists(testGates)) {
            o.sample.gateFile = testGates.string();
            o.sample.amplitudeGate.clear();
            o.sample.phaseGate = "PH";
        }
        return o;
    }

    // One run of the compiled program over the path, prepared by `before` (after the transfer).
    RunOutcome runOver(Path path, const SimulatedFaults& faults = {},
                       const std::function<void(Station&)>& before = {},
                       const std::function<void(Station&)>& drive = {}) {
        compileProgram(source, sourceName);
        auto board = std::make_shared<sim::SimulatedSpectrometer>(clock, boardOptions(faults));
        std::unique_ptr<link::DeviceBus> bus;
        if (path == Path::usb) {
            chip = std::make_shared<usbemu::EmulatedChip>(chipOptions, board);
            usbemu::plug(chip);
            bus = std::move(sim::openBackend("usb", {clock, {}}).bus);
        } else {
            bus = sim::makeSimulatedBus(board);
        }
        RunOutcome o;
        {
            Station station(*bus, *clock, *ppg);
            EXPECT_TRUE(station.openAndTransfer(*ppg));
            if (before)
                before(station);
            if (drive)
                drive(station);
            else
                EXPECT_TRUE(station.runToItsEnd());
            o = station.outcome();
        }
        EXPECT_EQ(usbemu::openContexts(), 0) << "the closed link gave its contexts back";
        usbemu::unplugAll();
        return o;
    }

    std::shared_ptr<link::Clock> clock = std::make_shared<link::SteadyClock>();
    std::unique_ptr<TnmrPPG> ppg;
    std::string source;
    std::string sourceName;
    std::shared_ptr<usbemu::EmulatedChip> chip;
    usbemu::ChipOptions chipOptions;
};

TEST_F(UsbRun, TheSpinEchoExampleGivesTheInProcessDataBitForBit) {
    compileSpinEcho();
    const RunOutcome usb = runOver(Path::usb);
    ASSERT_EQ(usb.records.size(), 1u);
    EXPECT_EQ(usb.blocks, 4u);
    EXPECT_EQ(usb.memo, (Texts{"", started, finished}));
    // Four blocks of 1024 points, each 8 KiB: every one crossed the chip in 510-byte packets.
    std::vector<std::complex<double>> expected(1024);
    for (std::uint32_t b = 0; b < 4; ++b)
        for (std::uint32_t j = 0; j < 1024; ++j)
            expected[j] += patternSample(b, j);
    EXPECT_EQ(usb.records[0], expected);
    EXPECT_GE(chip->packetsSent(1), 4u * 8192 / 510);
    EXPECT_EQ(usb, runOver(Path::inProcess));
}

// The largest block the receiver holds, 16384 points (128 KiB), through a 4 KiB chip buffer:
// the board waits while the buffer is full and nothing is lost.
TEST_F(UsbRun, TheLargestBlockCrossesTheFourKibBufferWhole) {
    compileProgram(program(2, 16384));
    const RunOutcome usb = runOver(Path::usb);
    ASSERT_EQ(usb.records.size(), 1u);
    EXPECT_EQ(usb.blocks, 2u);
    EXPECT_EQ(usb.cutShort, 0u);
    std::vector<std::complex<double>> expected(16384);
    for (std::uint32_t b = 0; b < 2; ++b)
        for (std::uint32_t j = 0; j < 16384; ++j)
            expected[j] += patternSample(b, j);
    EXPECT_EQ(usb.records[0], expected);
    EXPECT_EQ(chip->highWater(1), usbemu::kReceiveBuffer);
}

// An array of three delays: a record per point, each its own scans, as over the in-process pair.
TEST_F(UsbRun, AnArrayRunGivesTheInProcessDataBitForBit) {
    compileProgram(
        lines({"uses = gates.ini;", "TIME T90 = 5u;", "TIME VD = 100u;", "AUX PD = 1m;",
               "AUX NA = 2;", "AUX AL = 32;", "AUX DW = 10u;", "start", "init", "pulse(T90; TX)",
               "delay(VD)", "pulse(1u; RX)", "delay(ACQTIME)", "relax"}));
    const auto arrayed = [](Station& s) {
        ASSERT_EQ(s.array->setLinearArray("VD", "100", TUnitOfTime::microSeconds, "50",
                                          TUnitOfTime::microSeconds, "3"),
                  std::nullopt);
    };
    // Between two points the run is not running for a moment: the end is the last point's.
    const auto toTheLastPoint = [](Station& s) {
        s.run->runStopButtonClick();
        EXPECT_TRUE(s.pump([&s] {
            const std::uint32_t records = s.run->acquiredData()->with(
                [](const TFID_2D& set) { return set.length_2D(); });
            return records == 3 && !s.run->running();
        }));
        s.dispatcher.runUntil([] { return false; }, std::chrono::milliseconds(20));
    };
    const RunOutcome usb = runOver(Path::usb, {}, arrayed, toTheLastPoint);
    ASSERT_EQ(usb.records.size(), 3u);
    EXPECT_EQ(usb.blocks, 2u) << "the last point's reception";
    EXPECT_TRUE(usb.errors.empty()) << ::testing::PrintToString(usb.errors);
    EXPECT_EQ(usb, runOver(Path::inProcess, {}, arrayed, toTheLastPoint));
}

TEST_F(UsbRun, AHypercomplexRunGivesTheInProcessDataBitForBit) {
    compileProgram(program(3, 64));
    const auto hypercomplex = [](Station& s) {
        s.run->stepRadioButton2Click();
        s.run->nstComboBoxChange(1);
    };
    const RunOutcome usb = runOver(Path::usb, {}, hypercomplex);
    EXPECT_EQ(usb.records.size(), 2u);
    EXPECT_EQ(usb.blocks, 6u);
    EXPECT_EQ(usb.counter, "3 (2)/3 scans");
    EXPECT_EQ(usb, runOver(Path::inProcess, {}, hypercomplex));
}

// The receiver at 32 MB/s (blocks of 16384 points acquired at 0.25 us, one every 4.1 ms) over
// a chip that sends at most the FT2232H's 40 MB/s: the reception keeps up, no block is cut
// short or lost, and the data are the in-process pair's.
TEST_F(UsbRun, TheReceptionKeepsUpAtTheChipsRateLimit) {
    constexpr int scans = 24;
    compileProgram(program(scans, 16384, "0.25u"));
    chipOptions.bytesPerSecond = 40e6;
    const auto timed = [this](Path path, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        RunOutcome o = runOver(path);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return o;
    };
    double usbSeconds = 0;
    double localSeconds = 0;
    const RunOutcome usb = timed(Path::usb, usbSeconds);
    EXPECT_EQ(usb.blocks, static_cast<std::uint64_t>(scans));
    EXPECT_EQ(usb.cutShort, 0u);
    EXPECT_EQ(usb.memo, (Texts{"", started, finished}));
    EXPECT_EQ(usb, timed(Path::inProcess, localSeconds));
    // Open, transfer, run and close, for the record beside the in-process pair's.
    RecordProperty("usbSeconds", std::to_string(usbSeconds));
    RecordProperty("inProcessSeconds", std::to_string(localSeconds));
}

// The faults the board commits reach the host through the chip and the real code as they do
// over the in-process pair: the same data kept, the same memo and the same messages.
TEST_F(UsbRun, AStallThatResumesEndsAsOverTheInProcessPair) {
    compileProgram(program(3, 8));
    SimulatedFaults faults;
    faults.stall = SimulatedFaults::Stall{1, 29, 300ms};
    const RunOutcome usb = runOver(Path::usb, faults);
    EXPECT_EQ(usb.memo, (Texts{"", started, finished}));
    EXPECT_EQ(usb.cutShort, 0u);
    EXPECT_EQ(usb, runOver(Path::inProcess, faults));
}

// The cable pulled out when the fourth block would go out: the reception ends with the D2XX
// text of the failing read, the run ends as a Stop would and the three blocks stay.
TEST_F(UsbRun, TheCablePulledInMidRunEndsTheRunAndKeepsTheData) {
    compileProgram(program(10000, 8));
    SimulatedFaults faults;
    faults.lostBeforeBlock = 3;
    const RunOutcome usb = runOver(Path::usb, faults);
    EXPECT_EQ(usb.memo, (Texts{"", started, "Failed to read USB B - General IO error...",
                               "Sequence aborted (3/10000 scans) at 2013/5/13 9:5:0."}));
    EXPECT_EQ(usb.errors, Texts{"Failed to read USB B - General IO error..."});
    EXPECT_EQ(usb.blocks, 3u);
    ASSERT_EQ(usb.records.size(), 1u);
    std::vector<std::complex<double>> kept(8);
    for (std::uint32_t b = 0; b < 3; ++b)
        for (std::uint32_t j = 0; j < 8; ++j)
            kept[j] += patternSample(b, j);
    EXPECT_EQ(usb.records[0], kept);
    EXPECT_TRUE(chip->unplugged());
    EXPECT_EQ(usb, runOver(Path::inProcess, faults));
}

// A byte lost inside the chip's stream: the block is cut short at its last sample after the
// 3 s wait, the samples before the lost byte are exact and the next block is in step again.
TEST_F(UsbRun, ALostByteCutsItsBlockShortAndTheRunGoesOn) {
    compileProgram(program(3, 8));
    SimulatedFaults faults;
    faults.lostByte = SimulatedFaults::LostByte{1, 2 * 8 + 3};
    const RunOutcome usb = runOver(Path::usb, faults);
    EXPECT_EQ(usb.memo,
              (Texts{"", started, "Block 2 cut short: 7 of 8 points received.", finished}));
    EXPECT_EQ(usb.blocks, 3u);
    EXPECT_EQ(usb.cutShort, 1u);
    ASSERT_EQ(usb.records.size(), 1u);
    const auto& z = usb.records[0];
    for (std::uint32_t j = 0; j < 2; ++j)
        EXPECT_EQ(z[j], patternSample(0, j) + patternSample(1, j) + patternSample(2, j)) << j;
    EXPECT_EQ(z[7], patternSample(0, 7) + patternSample(2, 7));
}

// Bytes the receiver sends after its last block are still inside the chip (one latency period)
// when the reception drains at its end, unlike on the in-process pair where they wait at once;
// the next run's start finds and discards them, and its data are whole.
TEST_F(UsbRun, GarbageAfterARunIsDiscardedAtTheLatestByTheNextStart) {
    compileProgram(program(3, 8));
    SimulatedFaults faults;
    faults.garbageAfterRun = "xyz";
    const RunOutcome usb = runOver(Path::usb, faults, {}, [](Station& s) {
        EXPECT_TRUE(s.runToItsEnd());
        EXPECT_TRUE(s.runToItsEnd());
    });
    const std::string line = "Garbage data in the buffer discarded (3/3).";
    EXPECT_GE(std::count(usb.memo.begin(), usb.memo.end(), line), 1);
    EXPECT_EQ(std::count(usb.memo.begin(), usb.memo.end(), finished), 2);
    EXPECT_EQ(usb.cutShort, 0u);
    ASSERT_EQ(usb.records.size(), 1u);
    std::vector<std::complex<double>> whole(8);
    for (std::uint32_t b = 0; b < 3; ++b)
        for (std::uint32_t j = 0; j < 8; ++j)
            whole[j] += patternSample(b, j);
    EXPECT_EQ(usb.records[0], whole);
}

// A receiver that never answers, and a pulser that never reports the end, over the chip.
TEST_F(UsbRun, ASilentReceiverAndAMissingEndMarkEndAsOverTheInProcessPair) {
    compileProgram(program(3, 8));
    SimulatedFaults silent;
    silent.receiverSilent = true;
    const RunOutcome quiet = runOver(Path::usb, silent);
    EXPECT_EQ(quiet.memo,
              (Texts{"", started, finished, "The sequence ended with 0 of 3 blocks received."}));
    EXPECT_EQ(quiet, runOver(Path::inProcess, silent));

    SimulatedFaults noEnd;
    noEnd.noEndMark = true;
    const auto stopWhenAllCame = [](Station& s) {
        s.run->runStopButtonClick();
        EXPECT_TRUE(s.pump([&s] { return s.run->reception()->finished(); }));
        s.dispatcher.runUntil([] { return false; }, 20ms);
        EXPECT_TRUE(s.run->running());
        s.run->runStopButtonClick();
        EXPECT_FALSE(s.run->running());
    };
    const RunOutcome stopped = runOver(Path::usb, noEnd, {}, stopWhenAllCame);
    EXPECT_EQ(stopped.memo,
              (Texts{"", started, "Sequence aborted (3/3 scans) at 2013/5/13 9:5:0."}));
    EXPECT_EQ(stopped.blocks, 3u);
    EXPECT_EQ(stopped, runOver(Path::inProcess, noEnd, {}, stopWhenAllCame));
}

} // namespace
} // namespace znmr::test
