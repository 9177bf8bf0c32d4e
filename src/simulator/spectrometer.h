#pragma once

// A spectrometer in software: the pulse programmer and the digital receiver as the two devices
// of a bus, doing what the link relies on of the real firmware and no more. The pulser keeps
// the transferred listings, applies live-update lines, answers its queries with short texts
// and, after "G", reports the end of the sequence with "*" once the sequence's duration has
// passed on the injected clock. The receiver adopts its SET commands and after "G" sends FID
// blocks of a damped complex exponential with noise, one block per acknowledgement.
//
// The two run together as on the board. A receiver started while the pulser runs a sequence
// acquires in step with the scans of channel 1: its acquisitions are spread evenly over the
// passes of the LOOP0 body, and a block is sent once its last acquisition is done and the host
// acknowledged the block before. The pulser's program ends every scan waiting for the receiver,
// so "*" also waits until the receiver has sent the last block of its run: the host always has
// every block before it hears that the run ended. A receiver started with no sequence running
// has all its blocks ready at once.
//
// Nothing runs by itself: the state is brought up to the clock's time whenever the host calls
// the device, so a virtual clock makes every step exact and repeatable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "link/transport/device_bus.h"
#include "link/transport/local_bus.h"
#include "simulator/receiver_model.h"

namespace znmr::sim {

using link::Clock;
using link::DeviceBus;

inline constexpr const char* kSimulatedPulserDescription = "NMR Spectrometer A";
inline constexpr const char* kSimulatedReceiverDescription = "NMR Spectrometer B";

// Channels of the pulse programmer ("CH1" to "CH3").
inline constexpr int kSimulatedChannels = 3;
// The pulser's program memory per channel: addresses 000 to 7FF.
inline constexpr std::size_t kPulserProgramLines = 2048;
// The receiver's sample memory: AL may not exceed this.
inline constexpr std::uint32_t kReceiverMaxPoints = 16384;
// Each device's transmit FIFO. The protocol never fills it (one FID block of at most 16384
// samples of 8 bytes, or a few lines of text, waits at a time); bytes beyond it are dropped and
// counted, as a real FIFO would lose them.
inline constexpr std::size_t kSimulatedOutputCapacity = 256 * 1024;

enum class SimulatedPort { pulser, receiver };

// The signal of one scan before the receiver sums a block: amplitude · exp(−t/T2) ·
// exp(i(2π·offset·t + phase)) plus Gaussian noise on each part.
struct SimulatedFid {
    double amplitude = 20000.0; // receiver counts at t = 0, filter off
    double offsetHz = 2000.0;
    double t2Seconds = 0.002;
    double phaseDegrees = 0.0;
    double noise = 100.0; // standard deviation of each part per scan
};

struct SimulatedSpectrometerOptions {
    double clockMHz = 160.0; // pulser clock: counts per microsecond
    std::uint32_t seed = 20130513;
    SimulatedFid fid;
    // Blocks carry a counting pattern instead of the FID, so that a lost, repeated or shifted
    // sample shows in the data: sample j of block b (b counted from 0 at each receiver "G") has
    // real part (b mod 4096) · 65536 + j and imaginary part −real − 1, exactly, whatever STEP,
    // the filter and the noise settings.
    bool pattern = false;
};

// The timing of a channel listing in pulser clock counts. A scan is one pass of the body of
// the first LOOP0 (the NA loop); the loops nested in it multiply as they run.
struct SequenceTiming {
    std::uint64_t preLoopCounts = 0; // from the start to the LOOP0 line
    std::uint64_t scanCounts = 0;    // one pass of the LOOP0 body
    std::uint64_t loopCount = 0;     // the LOOP0 operand; 0 when there is no LOOP0
    std::uint64_t totalCounts = 0;   // the whole sequence, as sequenceDuration counts it
};

class SimulatedSpectrometer final : public link::LocalDevices {
public:
    explicit SimulatedSpectrometer(std::shared_ptr<Clock> clock,
                                   SimulatedSpectrometerOptions options = {});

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
    SequenceTiming lastSequenceTiming() const;
    ReceiverSettings receiverSettings() const;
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
    // The schedule of a receiver run: the sequence it follows, if any, and its start.
    struct Pacing {
        bool paced = false;
        std::chrono::nanoseconds start{0};
        SequenceTiming timing;
    };

    void send(Port& p, const std::string& bytes);
    void catchUp();
    void pulserLine(const std::string& line);
    void storeInstruction(const std::string& line);
    void startSequence();
    void stopSequence();
    void receiverLine(const std::string& line);
    bool adoptSetting(const std::string& line);
    void startReceiving();
    void acknowledge();
    // Sends the next block if it is due by now.
    void sendDueBlock(std::chrono::nanoseconds now);
    std::chrono::nanoseconds blockReady(std::uint32_t block) const;
    bool endMarkDue(std::chrono::nanoseconds now) const;
    void sendBlock(std::uint32_t block);
    std::string fidBlock(std::uint32_t block);
    // A scripted reply for the line if there is one, else the device's own.
    std::string replyFor(Port& p, const std::string& line, const std::string& own) const;

    std::shared_ptr<Clock> clock_;
    SimulatedSpectrometerOptions options_;
    mutable std::mutex mutex_;
    Port pulser_;
    Port receiver_;

    // Pulser.
    std::vector<std::vector<std::string>> listings_;
    std::vector<std::string> rejected_;
    int channel_ = 0;           // 0: no "CH" line yet
    bool freshChannel_ = false; // a "CH" line came and no instruction line since
    bool running_ = false;
    std::chrono::nanoseconds sequenceStart_{0};
    std::chrono::nanoseconds sequenceEnd_{0};
    std::chrono::nanoseconds sequenceDuration_{0};
    SequenceTiming sequenceTiming_;
    bool receiverJoined_ = false; // a receiver run started since the last "G"

    // Receiver.
    ReceiverSettings settings_;
    ReceiverSettings run_; // the settings a run started with; SET commands wait for the next
    Pacing pacing_;
    bool receiving_ = false;
    bool awaitingAck_ = false;
    std::chrono::nanoseconds notBefore_{0}; // the run's "G" or the last acknowledgement
    std::uint32_t blockCount_ = 0;
    std::vector<std::chrono::nanoseconds> sendTimes_; // index: block of the run
    std::uint32_t blocksSent_ = 0;
    std::mt19937 random_;
};

// The duration of a channel listing run once at clockMHz: OUT lines last their operand + 4
// counts, loops (LOOP0 with its NA, LOOP1, LOOP2) multiply their bodies, waits and the other
// instructions take no time, and END_PPG ends it.
std::chrono::nanoseconds sequenceDuration(const std::vector<std::string>& listing, double clockMHz);
// The same walk through the listing, split at the first LOOP0.
SequenceTiming sequenceTiming(const std::vector<std::string>& listing);
// Clock counts as time at clockMHz, rounded up to whole nanoseconds: an event is due only once
// all of it has passed.
std::chrono::nanoseconds countsDuration(std::uint64_t counts, double clockMHz);

// The bus over one simulated spectrometer; the second form keeps the spectrometer reachable
// for inspection.
std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<Clock> clock);
std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<SimulatedSpectrometer> spectrometer);

} // namespace znmr::sim
