// Faults on the link, committed by the simulated devices and met by the whole acquisition path
// in virtual time: a block that stalls, garbage before and after a run, a byte lost in a block,
// a receiver that never answers, a pulser that never reports the end, and devices that are gone
// in mid-run. Every run counts a known pattern, so what was kept is checked sample by sample.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/data_set.h"
#include "acquisition/run_controller.h"
#include "run_rig.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using sim::SimulatedFaults;
using sim::SimulatedPort;

using Texts = std::vector<std::string>;

const std::string started = "Sequence started at 2013/5/13 9:5:0.";
const std::string finished = "Sequence FINISHED at 2013/5/13 9:5:0.";

struct Hooks final : acquisition::RunHooks {
    void showError(const std::string& t) override { errors.push_back(t); }
    Texts errors;
};

// PD 1 s: the pulser's scans take long enough that its sequence cannot end before the
// receiver's start, however the threads that move the virtual clock are scheduled.
std::string program(int na, int al) {
    return lines({"uses = gates.ini;", "TIME T90 = 5u;", "AUX PD = 1000m;",
                  "AUX NA = " + std::to_string(na) + ";", "AUX AL = " + std::to_string(al) + ";",
                  "AUX DW = 10u;", "start", "init", "pulse(T90; TX)", "pulse(1u; RX)",
                  "delay(ACQTIME)", "relax"});
}

// Sample j of pattern block b, as the simulated receiver counts.
std::complex<double> patternSample(std::uint32_t b, std::uint32_t j) {
    const double re = (b % 4096) * 65536.0 + j;
    return {re, -re - 1};
}

class LinkFaults : public RunRig {
protected:
    void rig(int na, int al, const SimulatedFaults& faults) {
        ppg = compile(program(na, al));
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        build(hooks, true);
        controls.finished = 0;
        heard.clear();
        filter.chooseOff();
        sim->setFaults(faults);
        openLink();
    }
    std::vector<std::complex<double>> record(std::uint32_t k) const {
        return run->acquiredData()->with([k](const TFID_2D& set) {
            std::vector<std::complex<double>> z;
            for (std::uint32_t i = 0; i < set.FID[k].AL(); ++i)
                z.emplace_back(set.FID[k].real.sig[i], set.FID[k].imag.sig[i]);
            return z;
        });
    }
    // The sum of the blocks' patterns, block b bringing its first points(b) samples.
    static std::vector<std::complex<double>>
    patternSum(std::uint32_t blocks, std::uint32_t al,
               const std::function<std::uint32_t(std::uint32_t)>& points) {
        std::vector<std::complex<double>> z(al);
        for (std::uint32_t b = 0; b < blocks; ++b)
            for (std::uint32_t j = 0; j < std::min(al, points(b)); ++j)
                z[j] += patternSample(b, j);
        return z;
    }
    static std::uint32_t whole(std::uint32_t) { return 1u << 20; }
    // The memo opens with the run's start; the reception's lines come through a notification of
    // their own, so among the lines after it only their presence is certain, not their order.
    void expectMemo(const Texts& expected) const {
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(Texts(heard.begin(), heard.begin() + 2), (Texts{"", started}));
        EXPECT_THAT(Texts(heard.begin() + 2, heard.end()),
                    ::testing::UnorderedElementsAreArray(expected));
    }
    bool heardLine(const std::string& line) const {
        return std::find(heard.begin(), heard.end(), line) != heard.end();
    }

    Hooks hooks;
};

// A stalled block that resumes within the timeout arrives whole; one whose rest never comes is
// cut short after 3 s, keeps the points that came and the run takes the next blocks whole.
TEST_F(LinkFaults, AStalledBlockIsWaitedForOrCutShortAndTheRunGoesOn) {
    constexpr std::uint32_t al = 8;
    constexpr std::uint32_t stalled = 1;
    struct Case {
        const char* name;
        std::optional<std::chrono::nanoseconds> resumeAfter;
        std::uint32_t pointsKept; // of the stalled block
        std::uint64_t cutShort;
        Texts memo; // after the start
    };
    const std::vector<Case> cases = {
        {"resumes after 1 s", 1s, al, 0, {finished}},
        {"never resumes",
         std::nullopt,
         3,
         1,
         {"Block 2 cut short: 3 of 8 points received.", finished}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedFaults faults;
        faults.stall = SimulatedFaults::Stall{stalled, 3 * 8 + 5, c.resumeAfter};
        rig(3, al, faults);
        run->runStopButtonClick();
        settle();
        ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
        dispatcher.runPending();
        EXPECT_EQ(run->reception()->blocksReceived(), 3u);
        EXPECT_EQ(run->reception()->blocksCutShort(), c.cutShort);
        expectMemo(c.memo);
        const auto sent = sim->blockSendTimes();
        ASSERT_EQ(sent.size(), 3u);
        // In virtual time the reception reads the rest the moment it comes, and acknowledges
        // at once: a block that resumes within the timeout leaves the repetition as it was
        // (the next block is due one scan later, as the one before), and one that never does
        // is cut at the first nanosecond past the timeout.
        const auto gap = sent[stalled + 1] - sent[stalled];
        const auto scan = sent[stalled] - sent[stalled - 1];
        if (c.resumeAfter)
            EXPECT_EQ(gap, scan);
        else
            EXPECT_EQ(gap, acquisition::TReceiveFIDThread::blockTimeout + 1ns);
        EXPECT_EQ(record(0), patternSum(3, al, [&](std::uint32_t b) {
                      return b == stalled ? c.pointsKept : whole(b);
                  }));
        release();
    }
}

// Bytes waiting before the run are discarded when it starts, bytes after its last block when
// the reception ends; each drain says how many it found and read, and the data stay whole.
TEST_F(LinkFaults, GarbageBeforeAndAfterARunIsDrainedAndCounted) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"before", "12345", "", "Garbage data in the buffer discarded (5/5)."},
        {"after", "", std::string("OK\r\xFF\0 noise", 11),
         "Garbage data in the buffer discarded (11/11)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedFaults faults;
        faults.garbageAfterRun = c.after;
        rig(3, 8, faults);
        sim->inject(SimulatedPort::receiver, c.before);
        run->runStopButtonClick();
        settle();
        ASSERT_TRUE(pump([&] { return controls.finished == 1 && run->reception()->finished(); }));
        dispatcher.runPending();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), c.line), 1)
            << ::testing::PrintToString(heard);
        EXPECT_TRUE(heardLine(finished));
        EXPECT_EQ(run->reception()->blocksCutShort(), 0u);
        EXPECT_EQ(record(0), patternSum(3, 8, whole));
        EXPECT_EQ(sim->hostQueueStatus(SimulatedPort::receiver), 0u);
        release();
    }
}

// What the pulser sent before the run is dropped at its start, also while the terminal thread
// waits for the main thread with the echo of an earlier byte: a "*" among it neither shows
// nor ends the run, which takes all its scans.
TEST_F(LinkFaults, APulserStarBeforeTheRunIsDroppedAndDoesNotEndIt) {
    rig(3, 8, {});
    sim->inject(SimulatedPort::pulser, "x");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sim->hostQueueStatus(SimulatedPort::pulser) != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    sim->inject(SimulatedPort::pulser, "*");
    run->runStopButtonClick();
    EXPECT_EQ(sim->hostQueueStatus(SimulatedPort::pulser), 0u);
    ASSERT_TRUE(pump([&] { return controls.finished == 1 && run->reception()->finished(); }));
    dispatcher.runPending();
    EXPECT_EQ(run->reception()->blocksReceived(), 3u);
    EXPECT_EQ(record(0), patternSum(3, 8, whole));
    const Texts& terminal = pulser->terminal().lines();
    ASSERT_FALSE(terminal.empty());
    EXPECT_EQ(terminal.front().substr(0, 2), "Gx") << ::testing::PrintToString(terminal);
    release();
}

// A block one byte short is cut short at its last, incomplete sample: the samples before the
// lost byte are exact, the run ends normally and the next block is read in step again.
TEST_F(LinkFaults, ALostByteCutsItsBlockShortAndTheRunGoesOn) {
    constexpr std::uint32_t al = 8;
    SimulatedFaults faults;
    faults.lostByte = SimulatedFaults::LostByte{1, 2 * 8 + 3};
    rig(4, al, faults);
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    dispatcher.runPending();
    expectMemo({"Block 2 cut short: 7 of 8 points received.", finished});
    EXPECT_EQ(run->reception()->blocksReceived(), 4u);
    EXPECT_EQ(run->reception()->blocksCutShort(), 1u);
    EXPECT_EQ(run->controls().acqCountText, "4/4 scans");
    // The blocks before and after whole; of the broken one the two samples before the lost byte
    // and nothing at its last point.
    const auto z = record(0);
    const auto others = patternSum(4, al, [](std::uint32_t b) { return b == 1 ? 0u : whole(b); });
    for (std::uint32_t j = 0; j < 2; ++j)
        EXPECT_EQ(z[j], others[j] + patternSample(1, j)) << j;
    EXPECT_EQ(z[al - 1], others[al - 1]);
}

// A receiver that takes no command and sends nothing: the commands go out unanswered, the
// sequence still ends, and the run says that no block came instead of looking complete.
TEST_F(LinkFaults, AReceiverThatNeverAnswersEndsTheRunWithAMessage) {
    SimulatedFaults faults;
    faults.receiverSilent = true;
    rig(3, 8, faults);
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    dispatcher.runPending();
    // The reception's line follows the end of the sequence it waited for.
    EXPECT_EQ(heard,
              (Texts{"", started, finished, "The sequence ended with 0 of 3 blocks received."}));
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->reception()->blocksReceived(), 0u);
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(record(0), patternSum(0, 8, whole));
}

// A pulser that never reports "*": every block is taken, the run waits, and Stop ends it with
// the data kept.
TEST_F(LinkFaults, APulserWithoutEndMarkIsStoppedByTheOperator) {
    SimulatedFaults faults;
    faults.noEndMark = true;
    rig(3, 8, faults);
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return run->reception()->finished(); }));
    dispatcher.runUntil([] { return false; }, 20ms);
    EXPECT_TRUE(run->running());
    EXPECT_EQ(controls.finished, 0);
    EXPECT_EQ(run->controls().runStopCaption, "Stop");
    const auto mark = sim->writtenText(SimulatedPort::pulser).size();
    run->runStopButtonClick();
    settle();
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->controls().runStopCaption, "Run");
    EXPECT_EQ(heard.back(), "Sequence aborted (3/3 scans) at 2013/5/13 9:5:0.");
    EXPECT_EQ(sim->writtenText(SimulatedPort::pulser).substr(mark), "I\r");
    EXPECT_EQ(record(0), patternSum(3, 8, whole));
}

// Both devices gone after a few blocks: the reception ends with the D2XX text, the run ends as
// a Stop would, the blocks that came are kept and the set saves and reads back; the next Run
// fails the same way instead of hanging.
TEST_F(LinkFaults, DevicesGoneInMidRunEndTheRunAndKeepTheData) {
    constexpr std::uint32_t al = 8;
    struct Case {
        link::FTStatus status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {link::ft::IO_ERROR, "Failed to read USB B - General IO error..."},
        {link::ft::DEVICE_NOT_FOUND, "Failed to read USB B - Device not found..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SimulatedFaults faults;
        faults.lostBeforeBlock = 3;
        faults.lostStatus = c.status;
        rig(10000, al, faults);
        hooks.errors.clear();
        run->runStopButtonClick();
        settle();
        ASSERT_TRUE(pump([&] { return !run->running(); }));
        EXPECT_EQ(heard, (Texts{"", started, c.message,
                                "Sequence aborted (3/10000 scans) at 2013/5/13 9:5:0."}));
        EXPECT_EQ(hooks.errors, Texts{c.message});
        EXPECT_EQ(controls.finished, 0);
        EXPECT_EQ(run->controls().runStopCaption, "Run");
        EXPECT_TRUE(run->controls().saveEnabled);
        EXPECT_EQ(run->reception()->blocksReceived(), 3u);
        const auto kept = patternSum(3, al, whole);
        EXPECT_EQ(record(0), kept);

        acquisition::DataSetRequest request;
        request.dataFilePath = (dir.path() / "kept").string();
        request.dataBaseName = "kept";
        request.program = ppg.get();
        request.editorFileName = ppg->ppgFileName;
        request.carrierFrequencyText = "100.5";
        run->acquiredData()->with([&](const TFID_2D& set) {
            request.acquiredData = &set;
            acquisition::saveDataSet(request);
        });
        TFID_2D back(1, 1);
        back.Readsm2pFile(request.dataFilePath + "/kept");
        back.Readsm2dFile(request.dataFilePath + "/kept");
        ASSERT_EQ(back.length_2D(), 1u);
        for (std::uint32_t j = 0; j < al; ++j) {
            EXPECT_EQ(back.FID[0].real.sig[j], kept[j].real()) << j;
            EXPECT_EQ(back.FID[0].imag.sig[j], kept[j].imag()) << j;
        }

        heard.clear();
        run->runStopButtonClick();
        settle();
        ASSERT_TRUE(pump([&] { return !run->running(); }));
        EXPECT_EQ(heard.size(), 4u);
        EXPECT_EQ(heard.at(2), c.message);
        release();
    }
}

} // namespace
} // namespace znmr::test
