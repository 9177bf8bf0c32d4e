// A run of the simulated spectrometer as the host drives it: the timing of a listing split at
// its NA loop, receiver blocks paced by the scans and by the host's acknowledgements, "*"
// waiting for the last block, live updates of the loop count, the stop, and the counting
// pattern that shows a lost or shifted sample.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device_io.h"
#include "link/transport/device_bus.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using link::Device;
using link::DeviceBus;
using link::VirtualClock;
using sequence::SequenceTiming;
using sim::SimulatedSpectrometer;
using sim::SimulatedSpectrometerOptions;
namespace ft = link::ft;

using Lines = std::vector<std::string>;
using Micros = std::vector<std::int64_t>;

std::string instruction(int address, const char* op, std::uint64_t operand) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%03X = %s %02X%08X 00000000 00000000", address, op,
                  static_cast<unsigned>(operand >> 32),
                  static_cast<unsigned>(operand & 0xFFFFFFFFu));
    return buf;
}

// An OUT lasting the given microseconds at the 160 MHz clock: the pulser adds 4 counts.
std::string out(int address, std::uint64_t micros) {
    return instruction(address, "A1", micros * 160 - 4);
}

// The same with output lines set: line 1 of channel 1 is the receiver gate of the examples'
// gates, which the built-in sample uses.
std::string out(int address, std::uint64_t micros, std::uint32_t lines) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%03X = A1 %010llX 00000000 %08X", address,
                  static_cast<unsigned long long>(micros * 160 - 4), lines);
    return buf;
}
constexpr std::uint32_t kReceiverGate = 0x2;

// 10 µs, then the given number of scans of 100 µs, then 7 µs. A scan opens the receiver at
// its start (or at 0 and 20 µs into it with two acquisitions) and ends waiting for the
// receiver, as RELAX does: scan k starts at 10 + 100·k µs and the sequence ends at
// 17 + 100·scans µs unless the receiver holds it.
Lines scanProgram(std::uint64_t scans, int acquisitions = 1) {
    Lines p = {instruction(0, "FF", 0), out(1, 10), instruction(2, "10", scans)};
    if (acquisitions == 0) {
        p.insert(p.end(), {out(3, 10), out(4, 90)});
    } else if (acquisitions == 1) {
        p.insert(p.end(), {out(3, 10, kReceiverGate), out(4, 90)});
    } else {
        p.insert(p.end(),
                 {out(3, 10, kReceiverGate), out(4, 10), out(5, 10, kReceiverGate), out(6, 70)});
    }
    const int a = static_cast<int>(p.size());
    p.insert(p.end(), {instruction(a, "A3", 2), instruction(a + 1, "18", 0), out(a + 2, 7),
                       instruction(a + 3, "00", 0)});
    return p;
}

std::string setCommand(const char* name, std::uint32_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "SET %s %08X", name, value);
    return buf;
}

// The bytes of a hexadecimal text, two digits each.
std::string bytesOf(const std::string& hex) {
    std::string b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        b.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return b;
}

struct Rig {
    explicit Rig(SimulatedSpectrometerOptions options = {})
        : clock(std::make_shared<VirtualClock>(7s)),
          sim(std::make_shared<SimulatedSpectrometer>(clock, options)),
          bus(sim::makeSimulatedBus(sim)) {
        EXPECT_EQ(bus->openByDescription(sim::kSimulatedPulserDescription, pulser), ft::OK);
        EXPECT_EQ(bus->openByDescription(sim::kSimulatedReceiverDescription, receiver), ft::OK);
    }

    void transfer(const Lines& ch1) {
        Lines all{"CH1"};
        all.insert(all.end(), ch1.begin(), ch1.end());
        all.insert(all.end(), {"CH2", "CH3", "CH1"});
        sendLines(*pulser, all);
    }

    void setReceiver(std::uint32_t al, std::uint32_t na, std::uint32_t step) {
        sendLines(*receiver,
                  {setCommand("AL", al - 1), setCommand("NA", na), setCommand("ST", step)});
        EXPECT_EQ(readWaiting(*receiver), "OK\rOK\rOK\r");
    }

    // What the host does at the start of every run.
    void startRun(std::uint32_t al, std::uint32_t na, std::uint32_t step) {
        readWaiting(*pulser);
        readWaiting(*receiver);
        write(*receiver, "\r");
        setReceiver(al, na, step);
        start = clock->now();
        write(*pulser, "G\r");
        write(*receiver, "G\r");
    }

    // Moves the clock to this long after the run's start.
    void advanceTo(std::chrono::nanoseconds sinceStart) {
        clock->advance(start + sinceStart - clock->now());
    }

    std::vector<std::chrono::nanoseconds> sinceStart(std::vector<std::chrono::nanoseconds> t) {
        for (auto& x : t) {
            x -= start;
        }
        return t;
    }

    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<SimulatedSpectrometer> sim;
    std::unique_ptr<DeviceBus> bus;
    std::unique_ptr<Device> pulser;
    std::unique_ptr<Device> receiver;
    std::chrono::nanoseconds start{0};
};

std::vector<std::chrono::nanoseconds> asDurations(const Micros& micros) {
    std::vector<std::chrono::nanoseconds> d;
    for (const std::int64_t m : micros) {
        d.push_back(std::chrono::microseconds{m});
    }
    return d;
}

// Host side of a started run with blocks of al points, acknowledging each block as soon as it
// is there: each block must appear exactly at its time and not a nanosecond before. The last
// block is acknowledged only after "*", which needs the block sent, not acknowledged.
void expectPacedRun(Rig& rig, std::uint32_t al, const Micros& ready, std::int64_t endMicros) {
    for (std::size_t b = 0; b < ready.size(); ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const auto due = std::chrono::microseconds{ready[b]};
        if (rig.clock->now() < rig.start + due) {
            rig.advanceTo(due - 1ns);
            EXPECT_EQ(readWaiting(*rig.receiver), "") << "not before its last scan ended";
            rig.advanceTo(due);
        }
        EXPECT_EQ(readWaiting(*rig.receiver).size(), al * 8u);
        EXPECT_EQ(readWaiting(*rig.pulser), "");
        if (b + 1 < ready.size()) {
            write(*rig.receiver, "\r");
        }
    }
    rig.advanceTo(std::chrono::microseconds{endMicros} - 1ns);
    EXPECT_EQ(readWaiting(*rig.pulser), "");
    EXPECT_TRUE(rig.sim->sequenceRunning());
    rig.advanceTo(std::chrono::microseconds{endMicros});
    EXPECT_EQ(readWaiting(*rig.pulser), "*");
    write(*rig.receiver, "\r");
    rig.clock->advance(1s);
    EXPECT_EQ(readWaiting(*rig.receiver), "") << "the run has no more blocks";
    EXPECT_EQ(rig.sinceStart(rig.sim->blockSendTimes()), asDurations(ready));
}

TEST(SequenceTiming, SplitsTheListingAtTheFirstNaLoop) {
    struct Case {
        const char* what;
        Lines listing;
        SequenceTiming timing;
    };
    const Case cases[] = {
        {"no loop", {instruction(0, "FF", 0), out(1, 5), instruction(2, "00", 0)}, {0, 0, 0, 800}},
        {"the scan program", scanProgram(3), {1600, 16000, 3, 1600 + 3 * 16000 + 1120}},
        {"a loop count of 0 runs no scan", scanProgram(0), {1600, 16000, 0, 1600 + 1120}},
        {"loops before it and inside it multiply",
         {instruction(0, "11", 2), out(1, 1), instruction(2, "19", 0), instruction(3, "10", 3),
          out(4, 1), instruction(5, "12", 4), out(6, 2), instruction(7, "1A", 0),
          instruction(8, "18", 0), instruction(9, "00", 0)},
         {320, 160 + 4 * 320, 3, 320 + 3 * 1440}},
        {"inside another loop: the time before it on the first pass",
         {out(0, 3), instruction(1, "11", 2), out(2, 1), instruction(3, "10", 3), out(4, 1),
          instruction(5, "18", 0), instruction(6, "19", 0), instruction(7, "00", 0)},
         {480 + 160, 160, 3, 480 + 2 * (160 + 3 * 160)}},
        {"a later LOOP0 is not the scan",
         {instruction(0, "10", 2), out(1, 1), instruction(2, "18", 0), instruction(3, "10", 5),
          out(4, 2), instruction(5, "18", 0), instruction(6, "00", 0)},
         {0, 160, 2, 2 * 160 + 5 * 320}},
        {"no END_LOOP0 before END_PPG",
         {out(0, 1), instruction(1, "10", 4), out(2, 2), instruction(3, "00", 0), out(4, 9)},
         {160, 320, 4, 160 + 4 * 320}},
    };
    for (const Case& c : cases) {
        const SequenceTiming t = sequence::sequenceTiming(c.listing);
        EXPECT_EQ(t.preLoopCounts, c.timing.preLoopCounts) << c.what;
        EXPECT_EQ(t.scanCounts, c.timing.scanCounts) << c.what;
        EXPECT_EQ(t.loopCount, c.timing.loopCount) << c.what;
        EXPECT_EQ(t.totalCounts, c.timing.totalCounts) << c.what;
        // 6.25 ns a count at 160 MHz; the totals are multiples of 4 counts.
        EXPECT_EQ(
            sim::sequenceDuration(c.listing, 160.0),
            std::chrono::nanoseconds{static_cast<std::int64_t>(c.timing.totalCounts) * 25 / 4})
            << c.what;
    }
    EXPECT_EQ(sim::countsDuration(3, 160.0), 19ns) << "18.75 ns: due once all of it passed";
}

// A block goes out when its last acquisition ends: the receiver gate's rising edge plus AL
// points of the 1 µs dwell (the receiver's default), here 4 µs.
TEST(SimulatedRun, SendsEachBlockWhenItsLastAcquisitionEnds) {
    struct Case {
        const char* what;
        std::uint64_t scans; // the LOOP0 count
        int perScan;         // acquisitions in a scan
        std::uint32_t na;    // the receiver's acquisitions
        std::uint32_t step;
        Micros ready; // after the run's start
        std::int64_t end;
    };
    const Case cases[] = {
        {"a block per scan", 4, 1, 4, 1, {14, 114, 214, 314}, 417},
        {"blocks of 4 of 10 scans, the last one short", 10, 1, 10, 4, {314, 714, 914}, 1017},
        {"two acquisitions a scan (NST 2)", 3, 2, 6, 1, {14, 34, 114, 134, 214, 234}, 317},
        // The receiver waits for an acquisition that never comes; the run ends without it.
        {"more acquisitions than the program makes", 3, 1, 4, 1, {14, 114, 214}, 317},
        {"fewer acquisitions than scans", 4, 1, 2, 1, {14, 114}, 417},
        {"no scans: nothing to acquire", 0, 1, 3, 1, {}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.transfer(scanProgram(c.scans, c.perScan));
        rig.startRun(4, c.na, c.step);
        EXPECT_EQ(rig.sim->lastSequenceTiming().loopCount, c.scans);
        expectPacedRun(rig, 4, c.ready, c.end);
        EXPECT_EQ(rig.sim->blocksSent(), c.ready.size());
    }
}

TEST(SimulatedRun, TheReceiverHoldsThePulserWhileABlockWaitsForItsAcknowledgement) {
    Rig rig;
    rig.transfer(scanProgram(4));
    rig.startRun(2, 4, 1);
    rig.advanceTo(12us);
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 16u);

    // Block 1 is done at 112 µs but the host acknowledges block 0 only at 350 µs: scan 1's
    // closing wait holds the pulser from 210 µs until the block goes out.
    rig.advanceTo(350us);
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    write(*rig.receiver, "\r");
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 16u);
    // Scan 2 starts then: its block is done 2 µs later.
    rig.advanceTo(352us - 1ns);
    write(*rig.receiver, "\r");
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    rig.advanceTo(352us);
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 16u);

    // Scan 3 (from 450 µs) waits at its end, 550 µs, for block 3 to go out.
    rig.advanceTo(600us);
    EXPECT_EQ(readWaiting(*rig.pulser), "");
    EXPECT_TRUE(rig.sim->sequenceRunning());
    write(*rig.receiver, "\r");
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 16u);
    rig.advanceTo(607us - 1ns);
    EXPECT_EQ(readWaiting(*rig.pulser), "");
    rig.advanceTo(607us);
    EXPECT_EQ(readWaiting(*rig.pulser), "*");
    EXPECT_FALSE(rig.sim->sequenceRunning());
    EXPECT_EQ(rig.sinceStart(rig.sim->blockSendTimes()), asDurations({12, 350, 352, 600}));
}

TEST(SimulatedRun, TheNextRunFollowsALiveUpdateOfTheLoopCount) {
    Rig rig;
    rig.transfer(scanProgram(2));
    rig.startRun(4, 2, 1);
    EXPECT_EQ(rig.sim->lastSequenceDuration(), 217us);
    expectPacedRun(rig, 4, {14, 114}, 217);

    // The live update's form: the header, the changed line, a final "CH1" and an empty line.
    sendLines(*rig.pulser, {"CH1", instruction(2, "10", 5), "CH1", ""});
    rig.startRun(4, 5, 1);
    const SequenceTiming t = rig.sim->lastSequenceTiming();
    EXPECT_EQ(t.loopCount, 5u);
    EXPECT_EQ(t.preLoopCounts, 1600u);
    EXPECT_EQ(t.scanCounts, 16000u);
    EXPECT_EQ(rig.sim->lastSequenceDuration(), 517us);
    expectPacedRun(rig, 4, {14, 114, 214, 314, 414}, 517);
    EXPECT_EQ(rig.sim->blocksSent(), 7u);
}

// A live update during the run: scan 0 already plays its 90 µs line, so the scans after it
// take the new 190 µs.
TEST(SimulatedRun, ALiveUpdateReachesTheRunningSequenceAtItsNextRead) {
    Rig rig;
    rig.transfer(scanProgram(4));
    rig.startRun(4, 4, 1);
    rig.advanceTo(50us);
    sendLines(*rig.pulser, {"CH1", out(4, 190), "CH1", ""});
    readWaiting(*rig.pulser);
    EXPECT_EQ(rig.sim->listing(1)[4], out(4, 190));
    expectPacedRun(rig, 4, {14, 114, 314, 514}, 717);
}

TEST(SimulatedRun, StopEndsTheSequenceAndTheReceiversRun) {
    Rig rig;
    rig.transfer(scanProgram(4));
    rig.startRun(4, 4, 1);
    rig.advanceTo(14us);
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 32u);
    write(*rig.receiver, "\r");
    // Stopped in scan 1, before its acquisition (from 110 µs) is done.
    rig.advanceTo(112us);
    write(*rig.pulser, "I\r");
    EXPECT_FALSE(rig.sim->sequenceRunning());
    rig.clock->advance(10s);
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    EXPECT_EQ(readWaiting(*rig.pulser), "");
    write(*rig.receiver, "\r"); // the drain's CR
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    EXPECT_EQ(rig.sim->blocksSent(), 1u);

    // The next run starts afresh.
    rig.startRun(4, 4, 1);
    expectPacedRun(rig, 4, {14, 114, 214, 314}, 417);
}

// Until the receiver's "G" it counts as busy with what the pulser acquired, however late the
// "G" comes: the pulser holds at the end of its first scan, and goes on once the block is out.
TEST(SimulatedRun, AnAcquisitionHoldsThePulserUntilTheReceiversG) {
    Rig rig;
    rig.transfer(scanProgram(2));
    readWaiting(*rig.pulser);
    rig.setReceiver(4, 2, 1);
    rig.start = rig.clock->now();
    write(*rig.pulser, "G\r");
    rig.advanceTo(10s);
    EXPECT_EQ(readWaiting(*rig.pulser), "");
    EXPECT_TRUE(rig.sim->sequenceRunning());
    write(*rig.receiver, "G\r");
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 32u) << "block 0, acquired 10 s ago";
    write(*rig.receiver, "\r");
    // Scan 1 starts at 10 s and its block is done 4 us in; the sequence ends 107 us in.
    rig.advanceTo(10s + 4us);
    EXPECT_EQ(readWaiting(*rig.receiver).size(), 32u);
    rig.advanceTo(10s + 107us);
    EXPECT_EQ(readWaiting(*rig.pulser), "*");
}

TEST(SimulatedRun, AReceiverStartedWithoutASequenceHasItsBlocksReadyAtOnce) {
    Rig rig;
    rig.transfer(scanProgram(4, 0));
    write(*rig.pulser, "G\r");
    rig.clock->advance(417us);
    EXPECT_EQ(readWaiting(*rig.pulser), "*") << "a program without acquisitions waits for nobody";

    rig.setReceiver(4, 3, 1);
    rig.start = rig.clock->now();
    write(*rig.receiver, "G\r");
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(readWaiting(*rig.receiver).size(), 32u) << b;
        rig.clock->advance(5us);
        write(*rig.receiver, "\r");
    }
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    EXPECT_EQ(rig.sinceStart(rig.sim->blockSendTimes()), asDurations({0, 5, 10}));
}

TEST(SimulatedRun, PatternModeCountsBlocksAndSamplesExactly) {
    SimulatedSpectrometerOptions options;
    options.pattern = true; // the FID's amplitude and noise stay at their defaults
    Rig rig(options);
    sendLines(*rig.receiver, {setCommand("AF", 4)});
    EXPECT_EQ(readWaiting(*rig.receiver), "OK\r");
    rig.setReceiver(2, 4, 2);

    const std::string block0 = bytesOf("00000000FFFFFFFF00000001FFFFFFFE");
    const std::string block1 = bytesOf("00010000FFFEFFFF00010001FFFEFFFE");
    write(*rig.receiver, "G\r");
    EXPECT_EQ(readWaiting(*rig.receiver), block0);
    write(*rig.receiver, "\r");
    EXPECT_EQ(readWaiting(*rig.receiver), block1);
    write(*rig.receiver, "\r");
    EXPECT_EQ(readWaiting(*rig.receiver), "");

    write(*rig.receiver, "G\r");
    EXPECT_EQ(readWaiting(*rig.receiver), block0) << "blocks count from each G";
    write(*rig.receiver, "\r");
    EXPECT_EQ(readWaiting(*rig.receiver), block1);
    write(*rig.receiver, "\r");

    // The block number takes 12 bits and then starts over.
    rig.setReceiver(1, 4097, 1);
    write(*rig.receiver, "G\r");
    std::vector<std::string> blocks;
    for (int b = 0; b < 4097; ++b) {
        blocks.push_back(readWaiting(*rig.receiver));
        write(*rig.receiver, "\r");
    }
    EXPECT_EQ(blocks[1], bytesOf("00010000FFFEFFFF"));
    EXPECT_EQ(blocks[4095], bytesOf("0FFF0000F000FFFF"));
    EXPECT_EQ(blocks[4096], bytesOf("00000000FFFFFFFF"));
}

} // namespace
} // namespace znmr::test
