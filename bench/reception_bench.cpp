// The reception path from the receiver's byte stream to accumulated FIDs, for blocks of 16384
// samples (128 KiB): the arithmetic alone on one core, and the whole reception thread over an
// in-memory receiver that answers each CR with the next block, with its lock and its one
// notification per block to a main thread, without and with the run journal. Bytes per second are
// those of the sample stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

#include "acquisition/fid_reception.h"
#include "acquisition/run_journal.h"
#include "acquisition/sample_decoding.h"
#include "common/dispatcher.h"

namespace {

using namespace znmr;
using namespace znmr::acquisition;

constexpr std::uint32_t kPoints = 16384;
constexpr std::size_t kBlockBytes = std::size_t{kPoints} * kBytesPerSample;

std::vector<std::uint8_t> randomStream(std::size_t blocks) {
    std::vector<std::uint8_t> bytes(blocks * kBlockBytes);
    std::mt19937 random(1);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Decode, scale, rotate and add 64 blocks (8 MiB) into one record, as the reception does.
void BM_DecodeRotateAccumulate(benchmark::State& state) {
    constexpr std::size_t blocks = 64;
    const auto stream = randomStream(blocks);
    TFID block(kPoints);
    TFID target(kPoints);
    const Rotation r = rotationFor(30);
    for (auto _ : state) {
        for (std::size_t b = 0; b < blocks; ++b) {
            decodeSamples(stream.data() + b * kBlockBytes, kPoints, 0.003125, r, true,
                          block.real.sig.data(), block.imag.sig.data());
            accumulateSamples(block.real.sig.data(), block.imag.sig.data(), kPoints, target, 0,
                              false);
        }
        benchmark::DoNotOptimize(target.abs.sig.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks * kBlockBytes));
}
BENCHMARK(BM_DecodeRotateAccumulate)->Unit(benchmark::kMillisecond);

// A receiver that hands out `blocks` copies of one block, the next after each CR. The reception
// thread is its only user, so it needs no lock.
class StreamingReceiver final : public link::Device {
public:
    StreamingReceiver(std::vector<std::uint8_t> block, std::size_t blocks)
        : block_(std::move(block)), left_(blocks) {}
    link::FTStatus write(const std::uint8_t* data, std::size_t n, std::size_t& written) override {
        for (std::size_t i = 0; i < n; ++i)
            if (data[i] == 0x0D && position_ == block_.size() && left_ > 0)
                position_ = 0;
        written = n;
        return link::ft::OK;
    }
    link::FTStatus read(std::uint8_t* data, std::size_t n, std::size_t& got) override {
        got = std::min(n, block_.size() - position_);
        std::memcpy(data, block_.data() + position_, got);
        position_ += got;
        if (position_ == block_.size() && got > 0)
            --left_;
        return link::ft::OK;
    }
    link::FTStatus queueStatus(std::uint32_t& count) override {
        count = static_cast<std::uint32_t>(block_.size() - position_);
        return link::ft::OK;
    }
    link::FTStatus setBaudRate(std::uint32_t) override { return link::ft::OK; }

private:
    std::vector<std::uint8_t> block_;
    std::size_t position_ = 0;
    std::size_t left_;
};

struct CountingObserver final : ReceptionObserver {
    void blockReceived(const BlockDisplay&) override { ++shown; }
    std::size_t shown = 0;
};

// The reception thread for a run of 256 blocks (32 MiB), the main thread taking its
// notifications as a window would; with `journal`, every block also goes into a run journal on
// the disk of the temporary folder before its CR, as in a run of the program.
void receptionRun(benchmark::State& state, bool journal) {
    constexpr std::size_t blocks = 256;
    const auto block = randomStream(1);
    link::SteadyClock clock;
    const std::string journalFile =
        (std::filesystem::temp_directory_path() /
         ("znmr-reception-bench-" + std::to_string(::getpid()) + ".journal"))
            .string();
    for (auto _ : state) {
        QueueDispatcher dispatcher;
        StreamingReceiver receiver(block, blocks);
        // The receiver has the first block waiting when the run starts.
        auto data = std::make_shared<AcquiredData>(1.0f, kPoints);
        auto observer = std::make_shared<CountingObserver>();
        ReceptionSettings settings;
        settings.al = kPoints;
        settings.na = blocks;
        settings.dfScaleCorrection = 0.003125f;
        TReceiveFIDThread thread(receiver, clock, dispatcher, data, settings, observer);
        if (journal) {
            JournalSettings head;
            head.al = kPoints;
            head.reception = settings;
            // The last iteration's journal goes outside the timing: a run finds none.
            state.PauseTiming();
            std::filesystem::remove(journalFile);
            state.ResumeTiming();
            thread.setJournal(std::make_shared<RunJournal>(journalFile, head, clock));
        }
        thread.start();
        while (!thread.finished())
            dispatcher.runUntil([&] { return thread.finished(); }, std::chrono::milliseconds(1));
        thread.join();
        dispatcher.runPending();
        if (thread.blocksReceived() != blocks)
            state.SkipWithError("blocks were lost");
        benchmark::DoNotOptimize(observer->shown);
    }
    std::filesystem::remove(journalFile);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks * kBlockBytes));
}

void BM_ReceptionThread(benchmark::State& state) {
    receptionRun(state, false);
}
BENCHMARK(BM_ReceptionThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReceptionThreadWithJournal(benchmark::State& state) {
    receptionRun(state, true);
}
BENCHMARK(BM_ReceptionThreadWithJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
