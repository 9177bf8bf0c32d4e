#pragma once

// FID reception: the thread that, during a run, is the only reader of the receiver device. It
// reads each block of AL samples, scales and rotates it into its own record, adds it (or, in
// repeat-scan mode, copies it) into the record of the current sub-acquisition of the acquired
// set, has the receiver link's block channel acknowledge the block and tells the window what to
// show. The bytes it writes (the acknowledgement, the drain at its end) are the channel's.
//
// Threads. The block is read, decoded and rotated on the worker without any hand-off; only the
// accumulation touches the acquired set, under the set's lock, so a save during a run simply
// waits for the block being added. The window hears of each block through the dispatcher: the
// worker keeps the newest display (counter text, record to draw) in a slot and posts at most one
// notification at a time, so a slow window sees the latest state and the worker never waits
// for it. Nothing the worker does waits on the main thread, so the main thread may join it
// (the end of a sequence does, to save a complete set). From start() until it ends, the worker
// is the channel's only reader, and once the run's "G" has gone out its only writer: the
// receiver link sends nothing more until the run controller has joined the reception.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/sample_decoding.h"
#include "common/dispatcher.h"
#include "data/fid.h"
#include "link/receiver_link.h"
#include "link/transport/device_bus.h"

namespace znmr::acquisition {

class RunJournal;

// The acquired set (acquiredData) and the lock every writer and every reader during a run
// takes. A run replaces the whole object, so a reception that outlives its run writes into its
// own set and never into the next one's.
class AcquiredData {
public:
    AcquiredData(float dw, std::uint32_t al) : set_(dw, al) {}
    explicit AcquiredData(TFID_2D set) : set_(std::move(set)) {}

    // Runs fn(set) under the lock and returns its result.
    template <class Fn> decltype(auto) with(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(set_);
    }
    template <class Fn> decltype(auto) with(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return fn(set_);
    }

private:
    mutable std::mutex mutex_;
    TFID_2D set_;
};

// The counter text of acqCountEdit after a block: "Repeat scan" in repeat-scan mode, else the
// scans done (capped at nacq × NA), " (sub-acquisition)" when NST > 1, "/", NA, " x nacq" when
// nacq > 1 and " scans": "20/100 scans", "20 (2)/100 scans", "20/100 x 4 scans".
std::string acqCountText(bool repeatScan, std::uint64_t ca, std::uint64_t step, std::uint64_t na,
                         std::uint64_t nacq, std::uint32_t cst, std::uint32_t nst);

// What the window is told after a block, on the main thread.
struct BlockDisplay {
    std::string counterText;
    std::uint32_t fidIndex = 0; // the record to draw with its cursor
};

// The window's side of a reception; every call is made on the main thread.
class ReceptionObserver {
public:
    virtual ~ReceptionObserver() = default;
    virtual void blockReceived(const BlockDisplay& /*display*/) {}
    // A line for the information memo (the drain at the end of the reception).
    virtual void receptionLog(const std::string& /*line*/) {}
    // The receiver device failed (it is gone, most likely); the reception has ended and kept
    // what it had. Told after the log lines that came before it.
    virtual void receptionFailed(const std::string& /*message*/) {}
};

// The numbers a run gives its reception, decided by the run start.
struct ReceptionSettings {
    std::uint32_t al = 1024; // points per block
    std::uint32_t na = 1;    // scans per single sequence
    std::uint32_t step = 1;  // scans the receiver sums per block
    std::uint32_t nst = 1;   // sub-acquisitions per scan, 1..16
    std::uint32_t nacq = 1;  // scans per single sequence
    bool repeatScan = false; // copy each block instead of adding it
    bool fftRepeatScan = false;
    bool spinNoise = false;
    float dfScaleCorrection = 1.0f;
};

// One block as the reception takes it: the sub-acquisition it belongs to, the scans taken
// before it, the samples it brought and whether it is whole (a stopped block is not) and shown
// as a spectrum.
struct BlockStep {
    std::uint32_t cst = 0;
    std::uint64_t ca = 0;
    std::uint32_t count = 0;
    bool whole = true;
    bool fft = false;
};

// What a block does to the acquired set, apart from the thread, so that a recovery from the run
// journal replays it exactly. The treatments of a block (its spectrum, its spin-noise spectrum)
// are computed outside the set's lock; applyBlock then adds the block into the record of its
// sub-acquisition and returns that record's index (0 when the set has fewer than NST records).
struct BlockTreatments {
    TFID spectrum;
    TFID noise;
};
BlockTreatments blockTreatments(const TFID& block, const ReceptionSettings& settings,
                                const BlockStep& step);
std::uint32_t applyBlock(TFID_2D& set, const TFID& block, const BlockTreatments& treatments,
                         const ReceptionSettings& settings, const BlockStep& step);

class TReceiveFIDThread {
public:
    // A block that stops arriving for longer than this is cut short.
    static constexpr std::chrono::milliseconds blockTimeout{3000};
    // After the pulser reported the end of the sequence, how long the reception still waits
    // for a block that has not begun to arrive.
    static constexpr std::chrono::milliseconds finishGrace{100};

    // The thread does not start until start(); everything it is given must outlive it except
    // the data set and the observer, which it shares.
    TReceiveFIDThread(link::BlockChannel receiver, link::Clock& clock, Dispatcher& dispatcher,
                      std::shared_ptr<AcquiredData> data, ReceptionSettings settings,
                      std::shared_ptr<ReceptionObserver> observer);
    // Asks the thread to stop and joins it.
    ~TReceiveFIDThread();
    TReceiveFIDThread(const TReceiveFIDThread&) = delete;
    TReceiveFIDThread& operator=(const TReceiveFIDThread&) = delete;

    // Every block is written to the journal before it is acknowledged; set before start().
    void setJournal(std::shared_ptr<RunJournal> journal) { journal_ = std::move(journal); }

    void start();
    // The operator's stop: the thread leaves at the next sample or between blocks.
    void requestStop();
    // The end of the sequence: the blocks already on their way are still read (a started block
    // until it is complete or cut short), then the thread ends.
    void requestFinish();
    // Waits for the thread to end.
    void join();
    bool finished() const { return finished_.load(); }

    // "FFT" may be toggled during the run; it applies from the next block.
    void setFftRepeatScan(bool on) { fftRepeatScan_ = on; }

    std::uint32_t al() const { return settings_.al; }
    std::uint32_t na() const { return settings_.na; }
    std::uint32_t step() const { return settings_.step; }
    // Scans accumulated so far.
    std::uint64_t ca() const { return ca_.load(); }
    bool accumFinished() const { return accumFinished_.load(); }
    bool transferBusy() const { return transferBusy_.load(); }
    // Blocks taken in (complete or cut short) and blocks that were cut short.
    std::uint64_t blocksReceived() const { return blocksReceived_.load(); }
    std::uint64_t blocksCutShort() const { return blocksCutShort_.load(); }

private:
    struct Mailbox;
    enum class BlockEnd { complete, cutShort, stopped, failed };

    void execute(std::stop_token stop);
    // Which of the three it was: a block begins, the reception is to end, or the device failed.
    enum class Wait { block, end, failed };
    Wait waitForBlock(const std::stop_token& stop);
    BlockEnd readBlock(const std::stop_token& stop, std::uint32_t& count);
    void takeBlock(std::uint32_t count, bool whole);
    void journalBlock(const BlockStep& step, std::uint32_t setLength);
    void show(BlockDisplay display);
    void log(std::string line);
    void fail(link::FTStatus status);
    void deliverLater();
    bool finishing() const { return finishRequested_.load(); }
    // The blocks a complete run brings: every sub-acquisition of every STEP scans.
    std::uint64_t expectedBlocks() const;

    link::BlockChannel receiver_;
    link::Clock& clock_;
    Dispatcher& dispatcher_;
    std::shared_ptr<AcquiredData> data_;
    ReceptionSettings settings_;
    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<RunJournal> journal_;

    std::atomic<bool> fftRepeatScan_;
    std::atomic<bool> finishRequested_{false};
    std::atomic<std::int64_t> finishRequestedAt_{0};
    std::atomic<std::uint64_t> ca_{0};
    std::atomic<bool> accumFinished_{false};
    std::atomic<bool> transferBusy_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> blocksReceived_{0};
    std::atomic<std::uint64_t> blocksCutShort_{0};

    // Worker only.
    std::uint32_t cst_ = 0;
    Rotation rotation_;
    TFID fid_; // the latest block, scaled and rotated
    // The latest block's bytes as received, in place: the journal takes them as they are.
    std::vector<std::uint8_t> bytes_;
    link::FTStatus failure_ = link::ft::OK;

    std::jthread thread_; // last: joined before the members it uses go
};

} // namespace znmr::acquisition
