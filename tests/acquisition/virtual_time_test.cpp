// Runs in virtual time: the repetition is the program's own, whatever the reception does in
// between, and the same run gives the same data and the same times every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "run_rig.h"
#include "sequence/sequence_timing.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;

struct Hooks final : acquisition::RunHooks {
    void showError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> errors;
};

std::string program(const std::string& pd, int na, int al) {
    return lines({"uses = gates.ini;", "TIME T90 = 5u;", "AUX PD = " + pd + ";",
                  "AUX NA = " + std::to_string(na) + ";", "AUX AL = " + std::to_string(al) + ";",
                  "AUX DW = 10u;", "start", "init", "pulse(T90; TX)", "pulse(1u; RX)",
                  "delay(ACQTIME)", "relax"});
}

class VirtualTime : public RunRig {
protected:
    // Runs the program to its end; the times the receiver sent its blocks.
    std::vector<std::chrono::nanoseconds> runToEnd(const std::string& pd, int na, int al) {
        ppg = compile(program(pd, na, al));
        EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
        build(hooks, true);
        controls.finished = 0;
        filter.chooseOff();
        openLink();
        run->runStopButtonClick();
        settle();
        EXPECT_TRUE(pump([&] { return controls.finished == 1 && run->reception()->finished(); }));
        dispatcher.runPending();
        EXPECT_EQ(run->reception()->blocksReceived(), static_cast<std::uint64_t>(na));
        // From the second block on: this thread, which does not run on the clock, starts the
        // receiver a little after the pulser, at a virtual time that depends on how it is
        // scheduled, and the first block waits for that start (znmr's main thread runs on
        // the clock: there it is exact too).
        std::vector<std::chrono::nanoseconds> sent = sim->blockSendTimes();
        EXPECT_GE(sent.size(), 2u);
        sent.erase(sent.begin());
        for (std::size_t k = sent.size(); k-- > 0;)
            sent[k] -= sent[0];
        return sent;
    }
    Hooks hooks;
};

// One block per scan: each goes out when its acquisition ends, so the time between two blocks
// (after the first, see runToEnd) is the time between two triggers, which is the scan of the
// listing (its LOOP0 body at 160 counts per microsecond) to the nanosecond it rounds to, PD short
// or long against the acquisition, and the same times from the first block on in every run.
TEST_F(VirtualTime, TheRepetitionIsTheProgramsScan) {
    struct Case {
        const char* pd;
        int al;
    };
    for (const Case c : {Case{"20m", 64}, Case{"50m", 256}, Case{"1000m", 16}, Case{"2m", 1024}}) {
        SCOPED_TRACE(c.pd);
        constexpr int na = 12;
        const auto sent = runToEnd(c.pd, na, c.al);
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(na - 1));
        const double scanNs = sim->lastSequenceTiming().scanCounts * 1000.0 / 160.0;
        for (std::size_t k = 1; k < sent.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_LT(std::abs(static_cast<double>((sent[k] - sent[k - 1]).count()) - scanNs), 1.0);
        }
        const auto first = sent;
        release();
        EXPECT_EQ(runToEnd(c.pd, na, c.al), first);
        release();
    }
}

// A train of 90° pulses, one a scan, on a line with T1 150 ms: each scan's signal is the
// magnetisation that came back since the pulse before, so the sum of N scans against the first
// alone is 1 + (N - 1)(1 - exp(-TR/T1)) with TR the program's scan (a Bloch model of the train:
// the 90° pulse leaves no z magnetisation, T2 1 ms leaves no transverse one at the next
// pulse). A repetition stretched by the reception, as a clock that other threads move made
// it, shows at once: PD 20 ms stretched to 30 ms is 40 % off.
TEST_F(VirtualTime, TheSteadyStateOfAPulseTrainIsTheBlochModels) {
    // The first point of the record after na scans, and the program's scan in seconds.
    auto firstPoint = [&](const std::string& pd, int na, double& scanSeconds) {
        ppg = compile(program(pd, na, 16));
        EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
        sim::SampleDescription sample = steadyLine(); // on the gates the program wrote
        sample.noise = 0;
        sample.spins = {sim::Spin{0.0, 0.15, 1e-3, 1.0, 0.0}};
        build(hooks, false, sample);
        controls.finished = 0;
        filter.chooseOff();
        openLink();
        run->runStopButtonClick();
        settle();
        EXPECT_TRUE(pump([&] { return controls.finished == 1 && run->reception()->finished(); }));
        dispatcher.runPending();
        scanSeconds = sim->lastSequenceTiming().scanCounts / 160.0 * 1e-6;
        const std::complex<double> z = run->acquiredData()->with([](const TFID_2D& set) {
            return std::complex<double>(set.FID[0].real.sig[0], set.FID[0].imag.sig[0]);
        });
        release();
        return z;
    };
    for (const char* pd : {"20m", "50m"}) {
        SCOPED_TRACE(pd);
        constexpr int na = 40;
        double tr = 0;
        const std::complex<double> one = firstPoint(pd, 1, tr);
        const std::complex<double> all = firstPoint(pd, na, tr);
        ASSERT_GT(std::abs(one), 1000.0);
        const double bloch = 1.0 + (na - 1) * (1.0 - std::exp(-tr / 0.15));
        EXPECT_NEAR(std::abs(all) / std::abs(one) / bloch, 1.0, 1e-3);
    }
}

// Sample j of pattern block b, as the simulated receiver counts.
std::complex<double> patternSample(std::uint32_t b, std::uint32_t j) {
    const double re = (b % 4096) * 65536.0 + j;
    return {re, -re - 1};
}

// Windows echo after echo, NST of them per scan: window w of every scan lands in record w, none
// lost and none in another record, in every run.
TEST_F(VirtualTime, EveryWindowOfAScanLandsInItsOwnRecord) {
    struct Case {
        int windows;
        int na;
        const char* pd;
    };
    for (const Case c : {Case{8, 4, "100m"}, Case{2, 6, "20m"}, Case{16, 2, "5m"}}) {
        SCOPED_TRACE(c.windows);
        constexpr std::uint32_t al = 16;
        std::vector<std::string> text = {"uses = gates.ini;",
                                         "TIME T90 = 5u;",
                                         "TIME TAU = 1m;",
                                         "AUX PD = " + std::string(c.pd) + ";",
                                         "AUX NA = " + std::to_string(c.na) + ";",
                                         "AUX AL = " + std::to_string(al) + ";",
                                         "AUX DW = 10u;",
                                         "start",
                                         "init",
                                         "pulse(T90; TX)"};
        for (int w = 0; w < c.windows; ++w)
            for (const char* line :
                 {"delay(TAU)", "pulse(10u; TX)", "delay(TAU)", "pulse(1u; RX)", "delay(ACQTIME)"})
                text.emplace_back(line);
        text.emplace_back("relax");
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ppg = compile(lines(text));
            ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
            build(hooks, true);
            controls.finished = 0;
            filter.chooseOff();
            openLink();
            run->nstComboBoxChange(c.windows - 1);
            run->runStopButtonClick();
            settle();
            ASSERT_TRUE(
                pump([&] { return controls.finished == 1 && run->reception()->finished(); }));
            dispatcher.runPending();
            const auto blocks = static_cast<std::uint32_t>(c.windows * c.na);
            EXPECT_EQ(run->reception()->blocksReceived(), blocks);
            ASSERT_EQ(records(), static_cast<std::uint32_t>(c.windows));
            for (std::uint32_t w = 0; w < static_cast<std::uint32_t>(c.windows); ++w) {
                SCOPED_TRACE(w);
                std::vector<std::complex<double>> expected(al);
                for (std::uint32_t b = w; b < blocks; b += c.windows)
                    for (std::uint32_t j = 0; j < al; ++j)
                        expected[j] += patternSample(b, j);
                const auto got = run->acquiredData()->with([&](const TFID_2D& set) {
                    std::vector<std::complex<double>> z;
                    for (std::uint32_t j = 0; j < set.FID[w].AL(); ++j)
                        z.emplace_back(set.FID[w].real.sig[j], set.FID[w].imag.sig[j]);
                    return z;
                });
                EXPECT_EQ(got, expected);
            }
            release();
        }
    }
}

// The receiver keeps the blocks of its description's buffer (4) while the host has not taken
// the one before: with the first block stalled for good, eight windows in one scan fill it,
// and what it cannot keep is lost, counted and said in the simulator's faults (the later scans
// that fill the run would put their windows in the wrong records).
TEST_F(VirtualTime, AFullBlockBufferLosesAcquisitionsAndSaysSo) {
    std::vector<std::string> text = {
        "uses = gates.ini;", "TIME T90 = 5u;", "TIME TAU = 1m;", "AUX PD = 10m;", "AUX NA = 1;",
        "AUX AL = 16;",      "AUX DW = 10u;",  "start",          "init",          "pulse(T90; TX)"};
    for (int w = 0; w < 8; ++w)
        for (const char* line : {"delay(TAU)", "pulse(1u; RX)", "delay(ACQTIME)"})
            text.emplace_back(line);
    text.emplace_back("relax");
    ppg = compile(lines(text));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    build(hooks, true);
    controls.finished = 0;
    filter.chooseOff();
    sim::SimulatedFaults faults;
    faults.stall = sim::SimulatedFaults::Stall{0, 5, std::nullopt};
    sim->setFaults(faults);
    openLink();
    run->nstComboBoxChange(7);
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1 && run->reception()->finished(); }));
    dispatcher.runPending();
    ASSERT_EQ(sim->device().blockBuffer, 4);
    // Block 0 in memory and stalled, blocks 1 to 4 waiting: windows 5 to 7 of the first scan
    // are lost. The time of the first (after the line's text) is the clock's, which this
    // thread, not on the clock, moves at its own pace before the run.
    const std::vector<std::string> found = sim->faults();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, found[0].find(", the first")),
              "The receiver's block buffer (4 blocks) was full: 3 acquisitions lost");
}

} // namespace
} // namespace znmr::test
