// FID reception against a scripted receiver in virtual time: the sample format, the rotation,
// accumulation and sub-acquisitions, the counter texts, repeat scan, blocks cut short by the
// 3 s rule, the operator's stop and the end of a sequence, the drain at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/fid_reception.h"
#include "acquisition/sample_decoding.h"
#include "common/dispatcher.h"
#include "scripted_device.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using acquisition::AcquiredData;
using acquisition::BlockDisplay;
using acquisition::ReceptionSettings;
using acquisition::TReceiveFIDThread;

using Samples = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(SampleDecoding, BytesToScaledRotatedSamples) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        double scale;
        double phase;
        bool rotate;
        double re, im;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}, 1, 0, true, -1, 1},
        {{0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}, 1, 0, true, -2147483648.0, 2147483647.0},
        {{0x00, 0x00, 0x01, 0x40, 0xFF, 0xFF, 0xFE, 0xC0}, 0.003125, 0, true, 1, -1},
        // 90 degrees turns (1, 0) into (0, 1); the spin-noise mode does not turn.
        {{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 1, 90, true, 0, 1},
        {{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 1, 90, false, 1, 0},
        {{0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, 1, 180, true, -2, 0},
    };
    for (const Case& c : cases) {
        double re = 7, im = 7;
        acquisition::decodeSamples(c.bytes.data(), 1, c.scale, acquisition::rotationFor(c.phase),
                                   c.rotate, &re, &im);
        EXPECT_NEAR(re, c.re, 1e-9) << c.phase;
        EXPECT_NEAR(im, c.im, 1e-9) << c.phase;
    }
}

// Block b of a run: sample j is (1000 b + j + 1, −(1000 b + j + 1) / 2), distinct everywhere.
Samples block(int b, std::uint32_t al) {
    Samples s;
    for (std::uint32_t j = 0; j < al; ++j) {
        const auto v = static_cast<std::int32_t>(1000 * b + static_cast<int>(j) + 1);
        s.push_back({v, -v / 2});
    }
    return s;
}

struct RecordingObserver final : acquisition::ReceptionObserver {
    void blockReceived(const BlockDisplay& d) override {
        texts.push_back(d.counterText);
        indices.push_back(d.fidIndex);
    }
    void receptionLog(const std::string& line) override { logs.push_back(line); }
    std::vector<std::string> texts;
    std::vector<std::uint32_t> indices;
    std::vector<std::string> logs;
};

// Time that stands still however often the thread sleeps, so that no 3 s timeout can run out
// while the test thread, perhaps slowed by a loaded machine, has yet to act.
class StillClock final : public link::Clock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds{0}; }
    void sleepFor(std::chrono::nanoseconds) override { std::this_thread::sleep_for(20us); }
};

class ReceptionTest : public ::testing::Test {
protected:
    void start(ReceptionSettings s, double phase = 0) {
        settings = s;
        data = std::make_shared<AcquiredData>(1.0f, s.al);
        data->with([&](TFID_2D& set) { set.setAcqPhase(static_cast<float>(phase)); });
        thread = std::make_unique<TReceiveFIDThread>(
            link::BlockChannel(device), still ? static_cast<link::Clock&>(stillClock) : *clock,
            dispatcher, data, s, observer);
        thread->start();
    }
    // Hands block b to the receiver and waits for its acknowledgement.
    void deliver(int b) {
        const std::size_t acks = device.crCount();
        device.receive(sampleBytes(block(b, settings.al)));
        ASSERT_TRUE(device.awaitCRs(acks + 1)) << "block " << b << " not acknowledged";
        // The display of a block is posted before its CR goes out.
        dispatcher.runPending();
    }
    // Waits for the thread to end and runs what it posted.
    void finish() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!thread->finished() && std::chrono::steady_clock::now() < deadline)
            dispatcher.runUntil([&] { return thread->finished(); }, 1ms);
        ASSERT_TRUE(thread->finished());
        thread->join();
        dispatcher.runPending();
    }
    std::vector<double> real(std::uint32_t k) {
        return data->with([&](const TFID_2D& set) { return set.FID[k].real.sig; });
    }
    std::vector<double> imag(std::uint32_t k) {
        return data->with([&](const TFID_2D& set) { return set.FID[k].imag.sig; });
    }

    std::shared_ptr<link::VirtualClock> clock = std::make_shared<link::VirtualClock>();
    StillClock stillClock;
    bool still = false;
    ScriptedDevice device;
    QueueDispatcher dispatcher;
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    ReceptionSettings settings;
    std::shared_ptr<AcquiredData> data;
    std::unique_ptr<TReceiveFIDThread> thread;
};

TEST_F(ReceptionTest, AccumulatesRotatedBlocksAndAcknowledgesEach) {
    start({.al = 4, .na = 2}, 90);
    deliver(0);
    deliver(1);
    finish();
    // (x, y) turned by 90 degrees is (−y, x), summed over both blocks.
    for (std::uint32_t j = 0; j < 4; ++j) {
        const double x = (j + 1) + (1000 + j + 1);
        const double y =
            -static_cast<double>((j + 1) / 2) - static_cast<double>((1000 + j + 1) / 2);
        EXPECT_NEAR(real(0)[j], -y, 1e-9);
        EXPECT_NEAR(imag(0)[j], x, 1e-9);
    }
    EXPECT_EQ(observer->texts, (std::vector<std::string>{"1/2 scans", "2/2 scans"}));
    EXPECT_TRUE(thread->accumFinished());
    // One CR per block, then the drain's.
    EXPECT_EQ(device.written(), "\r\r\r");
    EXPECT_TRUE(observer->logs.empty());
    data->with([](const TFID_2D& set) {
        ASSERT_EQ(set.length_2D(), 1u);
        EXPECT_EQ(set.FID[0].actualNA, 2);
        EXPECT_NEAR(set.FID[0].abs.sig[0],
                    std::hypot(set.FID[0].real.sig[0], set.FID[0].imag.sig[0]), 1e-9);
    });
}

TEST_F(ReceptionTest, SubAcquisitionsAlternateAndTheCounterCountsWholeScans) {
    start({.al = 3, .na = 2, .nst = 2});
    for (int b = 0; b < 4; ++b)
        deliver(b);
    finish();
    EXPECT_EQ(observer->texts, (std::vector<std::string>{"1 (1)/2 scans", "1 (2)/2 scans",
                                                         "2 (1)/2 scans", "2 (2)/2 scans"}));
    EXPECT_EQ(observer->indices, (std::vector<std::uint32_t>{0, 1, 0, 1}));
    // Blocks 0 and 2 went into the second-to-last record, 1 and 3 into the last.
    EXPECT_EQ(real(0)[0], 1.0 + 2001.0);
    EXPECT_EQ(real(1)[0], 1001.0 + 3001.0);
    // Each sub-acquisition's record counts its own scans.
    data->with([](const TFID_2D& set) {
        EXPECT_EQ(set.FID[0].actualNA, 2);
        EXPECT_EQ(set.FID[1].actualNA, 2);
    });
}

TEST_F(ReceptionTest, TheCounterStopsAtTheScansOfTheRun) {
    start({.al = 2, .na = 10, .step = 4});
    for (int b = 0; b < 3; ++b)
        deliver(b);
    finish();
    EXPECT_EQ(observer->texts,
              (std::vector<std::string>{"4/10 scans", "8/10 scans", "10/10 scans"}));
    EXPECT_EQ(thread->ca(), 10u);
    EXPECT_EQ(thread->blocksReceived(), 3u);
    // The last block carried only the 2 scans left.
    data->with([](const TFID_2D& set) { EXPECT_EQ(set.FID[0].actualNA, 10); });
}

TEST(AcqCountText, ShowsSubAcquisitionAndScansPerSequence) {
    struct Case {
        bool repeat;
        std::uint64_t ca, step, na, nacq;
        std::uint32_t cst, nst;
        const char* text;
    };
    const Case cases[] = {
        {false, 19, 1, 100, 1, 0, 1, "20/100 scans"},
        {false, 19, 1, 100, 1, 1, 2, "20 (2)/100 scans"},
        {false, 19, 1, 100, 4, 0, 1, "20/100 x 4 scans"},
        {false, 398, 4, 100, 4, 0, 1, "400/100 x 4 scans"},
        {true, 5, 1, 9999999, 1, 0, 1, "Repeat scan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acquisition::acqCountText(c.repeat, c.ca, c.step, c.na, c.nacq, c.cst, c.nst),
                  c.text);
}

TEST_F(ReceptionTest, RepeatScanOverwritesTheRecordWithEveryBlock) {
    start({.al = 2, .na = 9999999, .repeatScan = true});
    for (int b = 0; b < 3; ++b)
        deliver(b);
    dispatcher.runPending();
    thread->requestStop();
    finish();
    EXPECT_EQ(real(0), (std::vector<double>{2001, 2002}));
    EXPECT_EQ(observer->texts.back(), "Repeat scan");
}

TEST_F(ReceptionTest, AStalledBlockIsCutShortAfterThreeSecondsAndTheRunGoesOn) {
    start({.al = 4, .na = 3});
    deliver(0);
    const auto before = clock->now();
    // Two samples of the second block, then nothing.
    const auto bytes = sampleBytes(block(1, 4));
    device.receive({bytes.begin(), bytes.begin() + 16});
    ASSERT_TRUE(device.awaitCRs(2));
    dispatcher.runPending();
    EXPECT_GT(clock->now() - before, TReceiveFIDThread::blockTimeout);
    EXPECT_EQ(thread->blocksCutShort(), 1u);
    // The points that came count; the others keep the first block's values.
    EXPECT_EQ(real(0), (std::vector<double>{1 + 1001, 2 + 1002, 3, 4}));
    // The run takes the next block as a whole one.
    deliver(2);
    finish();
    EXPECT_EQ(observer->texts, (std::vector<std::string>{"1/3 scans", "2/3 scans", "3/3 scans"}));
    EXPECT_EQ(real(0), (std::vector<double>{1 + 1001 + 2001, 2 + 1002 + 2002, 3 + 2003, 4 + 2004}));
}

TEST_F(ReceptionTest, StopInMidBlockKeepsWhatCameAndAcknowledgesNothing) {
    still = true;
    start({.al = 4, .na = 5});
    deliver(0);
    const auto bytes = sampleBytes(block(1, 4));
    device.receive({bytes.begin(), bytes.begin() + 16});
    // Wait until the worker has taken the two samples.
    for (int i = 0; i < 50000 && device.waiting() != 0; ++i)
        std::this_thread::sleep_for(10us);
    thread->requestStop();
    finish();
    EXPECT_EQ(real(0), (std::vector<double>{1 + 1001, 2 + 1002, 3, 4}));
    // The first block's CR and the drain's; none for the broken-off block.
    EXPECT_EQ(device.written(), "\r\r");
}

TEST_F(ReceptionTest, TheEndOfTheSequenceStillTakesTheBlocksOnTheirWay) {
    start({.al = 2, .na = 5});
    deliver(0);
    device.receive(sampleBytes(block(1, 2)));
    thread->requestFinish();
    finish();
    EXPECT_EQ(thread->blocksReceived(), 2u);
    EXPECT_EQ(real(0), (std::vector<double>{1 + 1001, 2 + 1002}));
    // Nothing more came: the reception gave up after its grace time.
    EXPECT_FALSE(thread->accumFinished());
}

TEST_F(ReceptionTest, LeftoverBytesAreDrainedAndReported) {
    start({.al = 2, .na = 1});
    auto bytes = sampleBytes(block(0, 2));
    bytes.insert(bytes.end(), 12, 0xAA);
    device.receive(bytes);
    finish();
    EXPECT_EQ(observer->logs,
              (std::vector<std::string>{"Garbage data in the buffer discarded (12/12)."}));
    EXPECT_EQ(device.waiting(), 0u);
    EXPECT_EQ(device.written(), "\r\r");
}

TEST_F(ReceptionTest, FftDisplayShowsTheSpectrumOfTheBlock) {
    start({.al = 8, .na = 1, .fftRepeatScan = true});
    deliver(0);
    finish();
    TFID expected(8);
    const auto s = block(0, 8);
    for (std::uint32_t j = 0; j < 8; ++j) {
        expected.real.sig[j] = s[j].first;
        expected.imag.sig[j] = s[j].second;
    }
    expected.FFT();
    data->with([&](const TFID_2D& set) {
        EXPECT_EQ(set.FID[0].domain, TDomain::dmFrequency);
        for (std::uint32_t j = 0; j < 8; ++j) {
            EXPECT_NEAR(set.FID[0].real.sig[j], expected.real.sig[j], 1e-9);
            EXPECT_NEAR(set.FID[0].abs.sig[j], expected.abs.sig[j], 1e-9);
        }
    });
}

TEST_F(ReceptionTest, SpinNoiseAddsSpectraOfUnturnedBlocks) {
    start({.al = 4, .na = 2, .spinNoise = true}, 90);
    deliver(0);
    deliver(1);
    finish();
    // Both blocks are the same ramp plus an offset, which the DC removal takes away: each
    // adds the same spectrum.
    TFID one(4);
    for (std::uint32_t j = 0; j < 4; ++j) {
        one.real.sig[j] = block(0, 4)[j].first;
        one.imag.sig[j] = block(0, 4)[j].second;
    }
    one.imag.DCOffsetCut();
    one.real.DCOffsetCut();
    one.FFT();
    one.abs.DCOffsetCut();
    data->with([&](const TFID_2D& set) {
        for (std::uint32_t j = 0; j < 4; ++j)
            EXPECT_NEAR(set.FID[0].abs.sig[j], 2 * one.abs.sig[j], 1e-6) << j;
    });
}

} // namespace
} // namespace znmr::test
