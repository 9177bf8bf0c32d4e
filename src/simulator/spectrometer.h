#pragma once

// A spectrometer in software: the pulse programmer and the digital receiver as the two devices
// of a bus. The pulser keeps the transferred listings, applies live-update lines, answers its
// queries with short texts and, after "G", plays its listings as the board does (see
// pulser_executor.h): the spins of the sample follow every transmitter pulse exactly and every
// rising edge of the receiver gate starts an acquisition. When channel 1's program has ended it
// reports "*". The receiver adopts its SET commands and after "G" sums STEP acquisitions into a
// block (receiver_model.h) and sends each block once its last acquisition is done and the host
// acknowledged the block before.
//
// The two run together as on the board. The pulser's start arms the receiver: a receiver "G"
// that follows during the run takes the acquisitions since the pulser's start, so the order in
// which the host sends the two does not cost the first scan; until that "G" the receiver counts
// as busy with what it acquired. The receiver is busy while it acquires and while a finished
// block waits to go out; the pulser's WAIT_LOW(RCVR_BUSY) at the
// end of every scan holds it until then, so the host has every block before it hears "*". While
// blocks wait to go out the receiver takes no new trigger beyond a few blocks' worth, as a full
// buffer would. A receiver started with no sequence running triggers itself: each scan is a 90°
// pulse on the sample at equilibrium, and all its blocks are ready at once. Each run of the
// pulser finds the sample as the run before left it, relaxed over the time between, unless the
// sample asks for equilibrium before each run.
//
// Nothing runs by itself: the state is brought up to the clock's time whenever the host calls
// the device, and at the clock's alarm for the next event (a segment of the sequence, a block
// due, the end), so a virtual clock makes every step exact and repeatable; bytes that go out
// tell the clock, so that a host awaiting them wakes when they come.

#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/transport/device_bus.h"
#include "link/transport/local_bus.h"
#include "sequence/gate_map.h"
#include "sequence/sequence_timing.h"
#include "simulator/board_run.h"
#include "simulator/device_description.h"
#include "simulator/receiver_model.h"
#include "simulator/sample.h"

namespace znmr::sim {

using link::Clock;
using link::DeviceBus;

inline constexpr const char* kSimulatedPulserDescription = "NMR Spectrometer A";
inline constexpr const char* kSimulatedReceiverDescription = "NMR Spectrometer B";

// Channels of the pulse programmer ("CH1" to "CH3").
inline constexpr int kSimulatedChannels = 3;
// Each device's transmit FIFO. The protocol never fills it (one FID block of at most 16384
// samples of 8 bytes, or a few lines of text, waits at a time); bytes beyond it are dropped and
// counted, as a real FIFO would lose them.
inline constexpr std::size_t kSimulatedOutputCapacity = 256 * 1024;

enum class SimulatedPort { pulser, receiver };

// Faults the devices commit on purpose, for the tests of the host's recovery; none by default.
// Blocks are counted from 0 over all the receiver runs of the spectrometer, as blocksSent
// counts them.
struct SimulatedFaults {
    // The receiver stops in the middle of a block: the first `afterBytes` of it go out, the
    // rest `resumeAfter` later (nothing goes out in between) or, without a time, never.
    struct Stall {
        std::uint32_t block = 0;
        std::size_t afterBytes = 0;
        std::optional<std::chrono::nanoseconds> resumeAfter;
    };
    std::optional<Stall> stall;
    // One byte of a block (its index in the block) is lost on the way.
    struct LostByte {
        std::uint32_t block = 0;
        std::size_t byte = 0;
    };
    std::optional<LostByte> lostByte;
    // Bytes the receiver sends once the last block of a run has been acknowledged.
    std::string garbageAfterRun;
    // The receiver takes no command and sends nothing at all; its busy line reads idle.
    bool receiverSilent = false;
    // The pulser ends its sequences without reporting "*".
    bool noEndMark = false;
    // Both devices are gone when this block would go out: from then on every call of the host
    // fails with lostStatus.
    std::optional<std::uint32_t> lostBeforeBlock;
    link::FTStatus lostStatus = link::ft::IO_ERROR;
};

struct SimulatedSpectrometerOptions {
    double clockMHz = 160.0; // pulser clock: counts per microsecond
    std::uint32_t seed = 20130513;
    // The sample and probe; its gate file tells the simulator which output lines are the
    // transmitter, the receiver gate and the phase-list machinery.
    SampleDescription sample = defaultSample();
    // The board's memories, the receiver's AL and DW ranges and its block buffer. Without one,
    // the description beside the sample's gate file (device_description.h), else the built-in
    // one; a description that cannot be read is a fault and leaves the built-in one.
    std::optional<DeviceDescription> device;
    // Blocks carry a counting pattern instead of the FID, so that a lost, repeated or shifted
    // sample shows in the data: sample j of block b (b counted from 0 at each receiver "G") has
    // real part (b mod 4096) · 65536 + j and imaginary part −real − 1, exactly, whatever STEP,
    // the filter and the noise settings.
    bool pattern = false;
    SimulatedFaults faults;
};

class SimulatedSpectrometer final : public link::LocalDevices {
public:
    explicit SimulatedSpectrometer(std::shared_ptr<Clock> clock,
                                   SimulatedSpectrometerOptions options = {});
    ~SimulatedSpectrometer() override;
    SimulatedSpectrometer(const SimulatedSpectrometer&) = delete;
    SimulatedSpectrometer& operator=(const SimulatedSpectrometer&) = delete;

    static const char* description(SimulatedPort port);

    // The device pair as the bus sees it: port 0 is the pulser, 1 the receiver.
    std::string description(int port) const override;
    bool tryOpen(int port) override { return tryOpen(toPort(port)); }
    void release(int port) override { release(toPort(port)); }
    void hostWrite(int port, const std::uint8_t* data, std::size_t n) override {
        hostWrite(toPort(port), data, n);
    }
    std::size_t hostRead(int port, std::uint8_t* data, std::size_t n) override {
        return hostRead(toPort(port), data, n);
    }
    std::uint32_t hostQueueStatus(int port) override { return hostQueueStatus(toPort(port)); }
    void hostSetBaudRate(int port, std::uint32_t baud) override {
        hostSetBaudRate(toPort(port), baud);
    }
    link::FTStatus hostStatus(int port) override;

    // Host side, used by the bus's devices. Opening an open port fails, as a busy D2XX device
    // does.
    bool tryOpen(SimulatedPort port);
    void release(SimulatedPort port);
    void hostWrite(SimulatedPort port, const std::uint8_t* data, std::size_t n);
    std::size_t hostRead(SimulatedPort port, std::uint8_t* data, std::size_t n);
    std::uint32_t hostQueueStatus(SimulatedPort port);
    void hostSetBaudRate(SimulatedPort port, std::uint32_t baud);

    // Scripting, for tests and demonstrations: the reply to one exact line replaces the
    // device's own answer (the line still takes effect), and injected bytes wait to be read at
    // once.
    void setReply(SimulatedPort port, const std::string& line, const std::string& reply);
    void inject(SimulatedPort port, const std::string& bytes);
    // Faults from now on, replacing those of the options.
    void setFaults(SimulatedFaults faults);

    // Inspection.
    std::vector<std::uint8_t> written(SimulatedPort port) const;
    std::string writtenText(SimulatedPort port) const;
    std::uint32_t baudRate(SimulatedPort port) const;
    std::size_t droppedBytes(SimulatedPort port) const;
    std::vector<std::string> listing(int channel) const;
    // Lines that looked like instruction lines but were refused (bad form, address beyond the
    // program memory or past the end of the listing, no channel selected).
    std::vector<std::string> rejectedLines() const;
    bool sequenceRunning();
    // The duration and timing of the sequence started by the last "G".
    std::chrono::nanoseconds lastSequenceDuration() const;
    sequence::SequenceTiming lastSequenceTiming() const;
    ReceiverSettings receiverSettings() const;
    // The description the devices hold to.
    const DeviceDescription& device() const { return device_; }
    // Faults met: gates of the sample the gate file lacks, and what the pulser met while playing.
    std::vector<std::string> faults();
    // Where the spins stand, for tests: the sum of the transverse magnetisation now.
    std::complex<double> currentSignal();
    // Blocks sent since the spectrometer was made, over all runs.
    std::uint32_t blocksSent();
    // When each block of the current (or last) receiver run was sent, on the clock: the later
    // of the moment it was ready and the acknowledgement of the block before.
    std::vector<std::chrono::nanoseconds> blockSendTimes();

private:
    static SimulatedPort toPort(int port) {
        return port == 0 ? SimulatedPort::pulser : SimulatedPort::receiver;
    }
    struct Port {
        bool open = false;
        std::uint32_t baud = 0;
        std::vector<std::uint8_t> written;
        std::string line;
        bool lineTooLong = false;
        std::deque<std::uint8_t> output;
        std::size_t dropped = 0;
        std::map<std::string, std::string> replies;
    };

    Port& port(SimulatedPort p) { return p == SimulatedPort::pulser ? pulser_ : receiver_; }
    const Port& port(SimulatedPort p) const {
        return p == SimulatedPort::pulser ? pulser_ : receiver_;
    }
    // A receiver run: from its "G" until its last block was acknowledged, or a stop.
    struct ReceiverRun {
        ReceiverSettings settings;
        std::unique_ptr<ReceiverModel> model; // none in pattern mode
        std::uint32_t blockCount = 0;
        std::uint32_t acquisitions = 0; // taken into blocks so far
        std::uint32_t blocksMade = 0;
        struct Block {
            std::chrono::nanoseconds ready;
            std::string bytes;
        };
        std::deque<Block> waiting; // finished, not yet sent
        std::chrono::nanoseconds acquiringUntil{0};
        bool awaitingAck = false;
        std::chrono::nanoseconds notBefore{0}; // the run's "G" or the last acknowledgement
        std::vector<std::chrono::nanoseconds> sendTimes; // index: block of the run
        bool freeRunning = false;                        // started with no sequence running
        // Acquisitions a full block buffer lost, and the fault line that counts them.
        std::uint32_t lost = 0;
        std::chrono::nanoseconds lostFirstAt{0};
        std::size_t lostLine = 0;
    };

    void send(Port& p, const std::string& bytes);
    // A block as it goes out, with the faults it meets.
    void sendBlock(std::string bytes, std::chrono::nanoseconds due);
    void catchUp();
    // The next time after `now` at which something may change for the host.
    std::optional<std::chrono::nanoseconds> nextEvent(std::chrono::nanoseconds now);
    void pulserLine(const std::string& line);
    void storeInstruction(const std::string& line);
    void startSequence();
    void stopSequence();
    void receiverLine(const std::string& line);
    bool adoptSetting(const std::string& line);
    void startReceiving();
    void acknowledge();
    // Takes one acquisition into the receiver run, if there is one that wants it; a claimed one
    // (made before the receiver's "G") is taken whatever waits to go out.
    void acquire(Acquisition&& a, bool claimed = false);
    void finishBlock(std::chrono::nanoseconds ready);
    void makeFreeRunningBlock();
    // Sends the next block if it is due by now; true when it did.
    bool sendDueBlock(std::chrono::nanoseconds now);
    // The pulser's WAIT_LOW(RCVR_BUSY) at `since` counts of the run: when the receiver is idle.
    std::optional<std::uint64_t> receiverIdle(std::uint64_t since) const;
    bool endMarkDue(std::chrono::nanoseconds now) const;
    // A scripted reply for the line if there is one, else the device's own.
    std::string replyFor(Port& p, const std::string& line, const std::string& own) const;

    std::shared_ptr<Clock> clock_;
    Clock::AlarmId alarm_ = 0;
    SimulatedSpectrometerOptions options_;
    mutable std::mutex mutex_;
    Port pulser_;
    Port receiver_;

    DeviceDescription device_;
    sequence::GateMap gates_;
    ProbeGates probe_;
    std::vector<std::string> faults_;

    // Pulser.
    std::vector<std::vector<std::string>> listings_;
    std::vector<std::string> rejected_;
    int channel_ = 0;           // 0: no "CH" line yet
    bool freshChannel_ = false; // a "CH" line came and no instruction line since
    bool running_ = false;
    std::unique_ptr<BoardRun> run_;
    std::chrono::nanoseconds sequenceStart_{0};
    std::chrono::nanoseconds sequenceDuration_{0};
    sequence::SequenceTiming sequenceTiming_;
    // Acquisitions of this run that no receiver run took yet (the receiver's "G" may follow the
    // pulser's); a few scans' worth at most.
    std::deque<Acquisition> unclaimed_;
    bool receiverJoined_ = false; // a receiver run started during this pulser run

    // Receiver.
    ReceiverSettings settings_;
    std::unique_ptr<ReceiverRun> receiving_;
    std::uint32_t runsStarted_ = 0; // seeds each run's noise afresh
    std::uint32_t blocksSent_ = 0;
    std::vector<std::chrono::nanoseconds> lastSendTimes_; // of the receiver run that ended last

    // Faults.
    SimulatedFaults injected_;
    std::string stalled_; // the rest of a stalled block, due at stalledUntil_
    std::chrono::nanoseconds stalledUntil_{0};
    bool lost_ = false;
};

// The duration of channel 1's listing at clockMHz (sequence::sequenceTiming): OUT lines last
// their operand + 4 counts, loops (LOOP0 with its NA, LOOP1, LOOP2) multiply their bodies,
// waits and the other instructions take no time, and END_PPG ends it.
std::chrono::nanoseconds sequenceDuration(const std::vector<std::string>& listing, double clockMHz);
// Clock counts as time at clockMHz, rounded up to whole nanoseconds: an event is due only once
// all of it has passed.
std::chrono::nanoseconds countsDuration(std::uint64_t counts, double clockMHz);

// The bus over one simulated spectrometer; the second form keeps the spectrometer reachable
// for inspection.
std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<Clock> clock);
std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<SimulatedSpectrometer> spectrometer);

} // namespace znmr::sim
