#pragma once

// A spectrometer in software: the pulse programmer and the digital receiver as the two devices
// of a bus, doing what the link relies on of the real firmware and no more. The pulser keeps
// the transferred listings, applies live-update lines, answers its queries with short texts
// and, after "G", reports the end of the sequence with "*" once the sequence's duration has
// passed on the injected clock. The receiver adopts its SET commands and after "G" sends FID
// blocks of a damped complex exponential with noise, one block per acknowledgement.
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

namespace znmr::link {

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
};

// What the receiver holds after its SET commands, decoded (AL is the point count, not AL − 1).
struct ReceiverSettings {
    std::uint32_t al = 1024;
    std::uint32_t na = 1;       // scans of the whole run
    std::uint32_t dwCount = 40; // dwell time in 25 ns units
    std::uint32_t step = 1;     // scans summed per block
    std::uint32_t filter = 0;   // SET AF value: 0 off, 4 the 135-tap FIR
    std::string coefficients;   // SET CO text
};

class SimulatedSpectrometer {
public:
    explicit SimulatedSpectrometer(std::shared_ptr<Clock> clock,
                                   SimulatedSpectrometerOptions options = {});

    static const char* description(SimulatedPort port);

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
    // The duration of the sequence started by the last "G".
    std::chrono::nanoseconds lastSequenceDuration() const;
    ReceiverSettings receiverSettings() const;
    std::uint32_t blocksSent() const;

private:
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
    void send(Port& p, const std::string& bytes);
    void catchUp();
    void pulserLine(const std::string& line);
    void storeInstruction(const std::string& line);
    void startSequence();
    void receiverLine(const std::string& line);
    bool adoptSetting(const std::string& line);
    void sendBlock();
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
    std::chrono::nanoseconds sequenceEnd_{0};
    std::chrono::nanoseconds sequenceDuration_{0};

    // Receiver.
    ReceiverSettings settings_;
    bool receiving_ = false;
    std::uint32_t nextBlock_ = 0;
    std::uint32_t blockCount_ = 0;
    std::uint32_t blocksSent_ = 0;
    std::mt19937 random_;
};

// The duration of a channel listing run once at clockMHz: OUT lines last their operand + 4
// counts, loops (LOOP0 with its NA, LOOP1, LOOP2) multiply their bodies, waits and the other
// instructions take no time, and END_PPG ends it.
std::chrono::nanoseconds sequenceDuration(const std::vector<std::string>& listing, double clockMHz);

// The bus over one simulated spectrometer; the second form keeps the spectrometer reachable
// for inspection.
std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<Clock> clock);
std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<SimulatedSpectrometer> spectrometer);

} // namespace znmr::link
