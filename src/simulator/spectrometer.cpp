#include "simulator/spectrometer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "common/ascii.h"
#include "compiler/instruction_line.h"

namespace znmr::sim {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
// No line the host sends comes near this; a longer one is refused as a whole.
constexpr std::size_t kMaxLineLength = 65536;

bool allHex(const std::string& s, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (hexDigit(s[i]) < 0) {
            return false;
        }
    }
    return true;
}

std::uint64_t hexValue(const std::string& s, std::size_t from, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const int d = hexDigit(s[i]);
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
}

std::string generalNumber(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", x);
    return buf;
}

void appendBigEndian(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    out.push_back(static_cast<char>(u >> 24));
    out.push_back(static_cast<char>((u >> 16) & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
    out.push_back(static_cast<char>(u & 0xFF));
}

// The block index in the high bits and the sample index in the low 16 (AL is at most 16384),
// so every sample of a run up to block 4095 is unique; the imaginary part is distinct from the
// real one and checks the sign handling.
std::string patternBlock(std::uint32_t index, std::uint32_t points) {
    std::string block;
    block.reserve(static_cast<std::size_t>(points) * 8);
    const auto base = static_cast<std::int32_t>(index % 4096) * 65536;
    for (std::uint32_t j = 0; j < points; ++j) {
        const std::int32_t re = base + static_cast<std::int32_t>(j);
        appendBigEndian(block, re);
        appendBigEndian(block, -re - 1);
    }
    return block;
}

} // namespace

std::chrono::nanoseconds countsDuration(std::uint64_t counts, double clockMHz) {
    const long double ns = std::ceil(static_cast<long double>(counts) * 1000.0L / clockMHz);
    // Far beyond any run, and still safe to add to a clock reading.
    constexpr long double limit =
        static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 4);
    return std::chrono::nanoseconds{static_cast<std::int64_t>(std::min(ns, limit))};
}

std::chrono::nanoseconds sequenceDuration(const std::vector<std::string>& listing,
                                          double clockMHz) {
    return countsDuration(sequence::sequenceTiming(listing).totalCounts, clockMHz);
}

SimulatedSpectrometer::SimulatedSpectrometer(std::shared_ptr<Clock> clock,
                                             SimulatedSpectrometerOptions options)
    : clock_(std::move(clock)), options_(std::move(options)),
      listings_(static_cast<std::size_t>(kSimulatedChannels)), injected_(options_.faults) {
    if (options_.device) {
        device_ = *options_.device;
    } else {
        try {
            device_ = deviceFor(options_.sample.gateFilePath());
        } catch (const std::runtime_error& e) {
            faults_.push_back(e.what());
        }
    }
    std::string error;
    if (std::optional<sequence::GateMap> map =
            sequence::GateMap::fromFile(options_.sample.gateFilePath(), error)) {
        gates_ = std::move(*map);
    } else {
        faults_.push_back(error);
    }
    probe_ = ProbeGates::resolve(options_.sample, gates_);
    for (const std::string& name : probe_.missing) {
        faults_.push_back("The gate " + name + " of the sample is not in the gate file.");
    }
    alarm_ = clock_->addAlarm([this] {
        std::lock_guard lock(mutex_);
        catchUp();
    });
}

SimulatedSpectrometer::~SimulatedSpectrometer() {
    clock_->removeAlarm(alarm_);
}

const char* SimulatedSpectrometer::description(SimulatedPort port) {
    return port == SimulatedPort::pulser ? kSimulatedPulserDescription
                                         : kSimulatedReceiverDescription;
}

bool SimulatedSpectrometer::tryOpen(SimulatedPort p) {
    std::lock_guard lock(mutex_);
    Port& d = port(p);
    if (d.open) {
        return false;
    }
    d.open = true;
    return true;
}

void SimulatedSpectrometer::release(SimulatedPort p) {
    std::lock_guard lock(mutex_);
    port(p).open = false;
}

void SimulatedSpectrometer::hostWrite(SimulatedPort p, const std::uint8_t* data, std::size_t n) {
    std::lock_guard lock(mutex_);
    catchUp();
    Port& d = port(p);
    d.written.insert(d.written.end(), data, data + n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        if (b == LF) {
            continue; // the host never sends one; a stray one does not spoil the line
        }
        if (b != CR) {
            if (d.line.size() < kMaxLineLength) {
                d.line.push_back(static_cast<char>(b));
            } else {
                d.lineTooLong = true;
            }
            continue;
        }
        std::string line = std::move(d.line);
        d.line.clear();
        if (std::exchange(d.lineTooLong, false)) {
            if (p == SimulatedPort::pulser) {
                rejected_.push_back(line);
            }
            continue;
        }
        if (p == SimulatedPort::pulser) {
            pulserLine(line);
        } else {
            receiverLine(line);
        }
    }
    // A line may have made something due at once: the next block after an acknowledgement,
    // and with the last block the end of the run.
    catchUp();
}

std::size_t SimulatedSpectrometer::hostRead(SimulatedPort p, std::uint8_t* data, std::size_t n) {
    std::lock_guard lock(mutex_);
    catchUp();
    Port& d = port(p);
    const std::size_t got = std::min(n, d.output.size());
    std::copy_n(d.output.begin(), got, data);
    d.output.erase(d.output.begin(), d.output.begin() + static_cast<std::ptrdiff_t>(got));
    return got;
}

std::uint32_t SimulatedSpectrometer::hostQueueStatus(SimulatedPort p) {
    std::lock_guard lock(mutex_);
    catchUp();
    return static_cast<std::uint32_t>(port(p).output.size());
}

void SimulatedSpectrometer::hostSetBaudRate(SimulatedPort p, std::uint32_t baud) {
    std::lock_guard lock(mutex_);
    port(p).baud = baud;
}

// The devices go when a block finds them gone (sendDueBlock), so the first call after that
// fails.
link::FTStatus SimulatedSpectrometer::hostStatus(int /*port*/) {
    std::lock_guard lock(mutex_);
    return lost_ ? injected_.lostStatus : link::ft::OK;
}

void SimulatedSpectrometer::setFaults(SimulatedFaults faults) {
    std::lock_guard lock(mutex_);
    injected_ = std::move(faults);
}

void SimulatedSpectrometer::setReply(SimulatedPort p, const std::string& line,
                                     const std::string& reply) {
    std::lock_guard lock(mutex_);
    port(p).replies[line] = reply;
}

void SimulatedSpectrometer::inject(SimulatedPort p, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    send(port(p), bytes);
}

std::vector<std::uint8_t> SimulatedSpectrometer::written(SimulatedPort p) const {
    std::lock_guard lock(mutex_);
    return port(p).written;
}

std::string SimulatedSpectrometer::writtenText(SimulatedPort p) const {
    std::lock_guard lock(mutex_);
    const auto& w = port(p).written;
    return std::string(w.begin(), w.end());
}

std::uint32_t SimulatedSpectrometer::baudRate(SimulatedPort p) const {
    std::lock_guard lock(mutex_);
    return port(p).baud;
}

std::size_t SimulatedSpectrometer::droppedBytes(SimulatedPort p) const {
    std::lock_guard lock(mutex_);
    return port(p).dropped;
}

std::vector<std::string> SimulatedSpectrometer::listing(int channel) const {
    std::lock_guard lock(mutex_);
    if (channel < 1 || channel > kSimulatedChannels) {
        return {};
    }
    return listings_[static_cast<std::size_t>(channel - 1)];
}

std::vector<std::string> SimulatedSpectrometer::rejectedLines() const {
    std::lock_guard lock(mutex_);
    return rejected_;
}

bool SimulatedSpectrometer::sequenceRunning() {
    std::lock_guard lock(mutex_);
    catchUp();
    return running_;
}

std::chrono::nanoseconds SimulatedSpectrometer::lastSequenceDuration() const {
    std::lock_guard lock(mutex_);
    return sequenceDuration_;
}

ReceiverSettings SimulatedSpectrometer::receiverSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

sequence::SequenceTiming SimulatedSpectrometer::lastSequenceTiming() const {
    std::lock_guard lock(mutex_);
    return sequenceTiming_;
}

std::uint32_t SimulatedSpectrometer::blocksSent() {
    std::lock_guard lock(mutex_);
    catchUp();
    return blocksSent_;
}

std::vector<std::chrono::nanoseconds> SimulatedSpectrometer::blockSendTimes() {
    std::lock_guard lock(mutex_);
    catchUp();
    return receiving_ ? receiving_->sendTimes : lastSendTimes_;
}

std::vector<std::string> SimulatedSpectrometer::faults() {
    std::lock_guard lock(mutex_);
    catchUp();
    std::vector<std::string> all = faults_;
    if (run_) {
        all.insert(all.end(), run_->faults().begin(), run_->faults().end());
    }
    return all;
}

std::complex<double> SimulatedSpectrometer::currentSignal() {
    std::lock_guard lock(mutex_);
    catchUp();
    return run_ ? run_->spins().signal() : std::complex<double>{};
}

void SimulatedSpectrometer::send(Port& p, const std::string& bytes) {
    if (&p == &receiver_ && injected_.receiverSilent) {
        return;
    }
    const std::size_t room =
        kSimulatedOutputCapacity - std::min(kSimulatedOutputCapacity, p.output.size());
    const std::size_t taken = std::min(room, bytes.size());
    p.output.insert(p.output.end(), bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    p.dropped += bytes.size() - taken;
    if (taken > 0)
        clock_->notify();
}

// The receiver and the pulser take turns until neither can move: a block that goes out frees
// the pulser's wait for the receiver, and the pulser's next scan makes the next block.
void SimulatedSpectrometer::catchUp() {
    const std::chrono::nanoseconds now = clock_->now();
    if (!stalled_.empty() && stalledUntil_ <= now) {
        send(receiver_, std::exchange(stalled_, {}));
    }
    for (;;) {
        bool moved = sendDueBlock(now);
        if (running_ && run_) {
            moved = run_->advance(now, [this](Acquisition&& a) { acquire(std::move(a)); }) || moved;
        }
        if (!moved) {
            break;
        }
    }
    if (running_ && endMarkDue(now)) {
        running_ = false;
        unclaimed_.clear();
        if (!injected_.noEndMark) {
            send(pulser_, "*");
        }
    }
    clock_->setAlarm(alarm_, nextEvent(now));
}

std::optional<std::chrono::nanoseconds>
SimulatedSpectrometer::nextEvent(std::chrono::nanoseconds now) {
    std::optional<std::chrono::nanoseconds> next;
    auto consider = [&](std::chrono::nanoseconds t) {
        if (t > now && (!next || t < *next))
            next = t;
    };
    if (!stalled_.empty())
        consider(stalledUntil_);
    if (const ReceiverRun* r = receiving_.get();
        r && !r->awaitingAck && !r->waiting.empty() && !lost_ && stalled_.empty())
        consider(std::max(r->notBefore, r->waiting.front().ready));
    if (running_ && run_) {
        if (const auto start = run_->nextStart())
            consider(*start);
        if (const auto end = run_->endTime())
            consider(*end);
    }
    return next;
}

bool SimulatedSpectrometer::endMarkDue(std::chrono::nanoseconds now) const {
    return run_ && run_->endedBy(now);
}

std::string SimulatedSpectrometer::replyFor(Port& p, const std::string& line,
                                            const std::string& own) const {
    const auto it = p.replies.find(line);
    return it != p.replies.end() ? it->second : own;
}

// Pulser replies start a new terminal line, say their text and end with the prompt ">" on a
// line of its own, so the host's terminal always ends in a prompt.
void SimulatedSpectrometer::pulserLine(const std::string& line) {
    auto answer = [](const std::string& text) { return "\r" + text + "\r>"; };
    std::string own;
    if (line.size() > 2 && line.compare(0, 2, "CH") == 0 &&
        std::all_of(line.begin() + 2, line.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int n = line.size() > 4 ? 0 : std::stoi(line.substr(2));
        channel_ = n >= 1 && n <= kSimulatedChannels ? n : 0;
        freshChannel_ = true;
    } else if (startsAsInstructionLine(line)) {
        storeInstruction(line);
    } else if (line == "G") {
        startSequence();
    } else if (line == "I") {
        stopSequence();
    } else if (line == "V") {
        own = answer("Pulse programmer build 0107");
    } else if (line == "C") {
        own = answer("CLK " + generalNumber(options_.clockMHz) + " MHz");
    } else if (line == "i") {
        own = answer("Initialized");
    } else if (line == "v") {
        own = answer("Firmware 1.07, " + std::to_string(kSimulatedChannels) + " channels");
    } else if (line.empty()) {
        own = "\r>";
    } else {
        own = answer("? " + line);
    }
    send(pulser_, replyFor(pulser_, line, own));
}

// A transfer sends "CHn" and then the channel's listing from address 000; a live update sends
// "CHn" and lines at the addresses they replace. So a line at 000 straight after the header
// begins the channel's listing afresh, and every other line overwrites its address, or extends
// the listing when it is the next address.
void SimulatedSpectrometer::storeInstruction(const std::string& line) {
    const bool fresh = std::exchange(freshChannel_, false);
    const std::optional<Instruction> in = parseInstructionLine(line);
    if (channel_ == 0 || !in) {
        rejected_.push_back(line);
        return;
    }
    auto& lines = listings_[static_cast<std::size_t>(channel_ - 1)];
    const auto address = static_cast<std::size_t>(in->address);
    if (fresh && address == 0) {
        lines.clear();
    }
    if (address >= static_cast<std::size_t>(device_.sequenceLines) || address > lines.size()) {
        rejected_.push_back(line);
        return;
    }
    if (address == lines.size()) {
        lines.push_back(line);
    } else {
        lines[address] = line;
        // A live update reaches the program that plays as well as the one kept.
        if (running_ && run_) {
            run_->replaceLine(channel_, line);
        }
    }
}

void SimulatedSpectrometer::startSequence() {
    const std::chrono::nanoseconds now = clock_->now();
    sequenceTiming_ = sequence::sequenceTiming(listings_[0]);
    sequenceDuration_ = countsDuration(sequenceTiming_.totalCounts, options_.clockMHz);
    sequenceStart_ = now;
    std::array<std::vector<std::string>, sequence::kChannels> listings;
    for (int c = 0; c < sequence::kChannels; ++c) {
        listings[static_cast<std::size_t>(c)] = listings_[static_cast<std::size_t>(c)];
    }
    sequence::ExecutorOptions board;
    board.shapeMemoryPoints = static_cast<std::size_t>(device_.shapePoints);
    board.phaseListEntries = static_cast<std::size_t>(device_.phaseListEntries);
    // A real sample keeps what the last run left it, relaxing in the time between: dummy
    // scans and steady states carry over from run to run and from array point to array point.
    SpinSystem spins(options_.sample);
    if (run_ && options_.sample.equilibrium == Equilibrium::never) {
        spins = run_->spins();
        spins.precess(std::chrono::duration<double>(now - run_->spinsTime()).count());
    }
    run_ = std::make_unique<BoardRun>(
        listings, gates_, probe_, std::move(spins), options_.clockMHz, now,
        [this](std::uint64_t since) { return receiverIdle(since); }, board);
    unclaimed_.clear();
    receiverJoined_ = false;
    running_ = true;
}

// The board's stop halts the receiver's acquisition with the sequence.
void SimulatedSpectrometer::stopSequence() {
    running_ = false;
    unclaimed_.clear();
    if (receiving_) {
        lastSendTimes_ = receiving_->sendTimes;
        receiving_.reset();
    }
}

void SimulatedSpectrometer::receiverLine(const std::string& line) {
    if (injected_.receiverSilent) {
        return;
    }
    std::string own;
    if (line.empty()) {
        acknowledge();
    } else if (line == "G") {
        startReceiving();
    } else if (line.compare(0, 4, "SET ") == 0) {
        own = adoptSetting(line) ? "OK\r" : "ERR\r";
    } else {
        own = "?\r";
    }
    send(receiver_, replyFor(receiver_, line, own));
}

bool SimulatedSpectrometer::adoptSetting(const std::string& line) {
    // "SET XX value": a two-letter name, a blank and upper-case hexadecimal.
    if (line.size() < 8 || line[6] != ' ') {
        return false;
    }
    const std::string name = line.substr(4, 2);
    const std::string value = line.substr(7);
    if (value.empty() || !allHex(value, 0, value.size())) {
        return false;
    }
    if (name == "CO") {
        if (value.size() % 3 != 0) {
            return false;
        }
        settings_.coefficients = value;
        return true;
    }
    if (value.size() > 8) {
        return false;
    }
    const auto v = static_cast<std::uint32_t>(hexValue(value, 0, value.size()));
    if (name == "AL") {
        // The value is AL - 1.
        if (v + std::uint64_t{1} > static_cast<std::uint64_t>(device_.maxAL) ||
            v + std::uint64_t{1} < static_cast<std::uint64_t>(device_.minAL)) {
            return false;
        }
        settings_.al = v + 1;
    } else if (name == "NA") {
        settings_.na = v;
    } else if (name == "DW") {
        // A dwell the description names exactly (0.1 us, 4 counts) is within it, whatever the
        // rounding of the product.
        constexpr double slack = 1e-12;
        const double us = v * ReceiverSettings::secondsPerDwellCount * 1e6;
        if (v == 0 || us < device_.minDWUs * (1 - slack) || us > device_.maxDWUs * (1 + slack)) {
            return false;
        }
        settings_.dwCount = v;
    } else if (name == "ST") {
        if (v == 0) {
            return false;
        }
        settings_.step = v;
    } else if (name == "AF") {
        settings_.filter = v;
    } else {
        return false;
    }
    return true;
}

void SimulatedSpectrometer::startReceiving() {
    const std::chrono::nanoseconds now = clock_->now();
    auto r = std::make_unique<ReceiverRun>();
    r->settings = settings_;
    r->blockCount = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(r->settings.na) + r->settings.step - 1) / r->settings.step);
    r->notBefore = now;
    if (!options_.pattern) {
        const SpinSystem spins(options_.sample);
        r->model = std::make_unique<ReceiverModel>(
            options_.sample, r->settings, spins.allOffsetsHz(), spins.allT2Seconds(),
            options_.seed + runsStarted_, spins.allBandWidthsHz());
    }
    ++runsStarted_;
    receiving_ = std::move(r);
    if (receiving_->blockCount == 0) {
        receiving_.reset();
        return;
    }
    if (!running_) {
        // No sequence runs: the receiver triggers itself, and makes each block when the host
        // is ready for it.
        receiving_->freeRunning = true;
        return;
    }
    // Armed by the pulser's start: what it acquired since then belongs to this run, however
    // many blocks that makes at once.
    receiverJoined_ = true;
    std::deque<Acquisition> earlier = std::move(unclaimed_);
    unclaimed_.clear();
    for (Acquisition& a : earlier) {
        acquire(std::move(a), true);
    }
}

void SimulatedSpectrometer::makeFreeRunningBlock() {
    ReceiverRun& r = *receiving_;
    const std::uint32_t scans = std::min(r.settings.step, r.settings.na - r.acquisitions);
    if (r.model) {
        const Acquisition a = freeRunningAcquisition(options_.sample, r.notBefore);
        for (std::uint32_t k = 0; k < scans; ++k) {
            r.model->addCoherences(a.coherences, a.acqPhase);
        }
    }
    r.acquisitions += scans;
    finishBlock(r.acquiringUntil);
}

// Acquisitions the pulser makes before the receiver's "G", kept for it. On the board that is a
// few microseconds; a virtual clock that other threads move may let more scans pass first.
constexpr std::size_t kUnclaimedAcquisitions = 1024;

void SimulatedSpectrometer::acquire(Acquisition&& a, bool claimed) {
    ReceiverRun* r = receiving_.get();
    if (r == nullptr) {
        // Kept for a receiver "G" still to come; once this run's receiver has come and gone,
        // further triggers find it idle.
        if (running_ && !receiverJoined_ && unclaimed_.size() < kUnclaimedAcquisitions) {
            unclaimed_.push_back(std::move(a));
        }
        return;
    }
    // The blocks the receiver keeps may wait for the host; beyond them a trigger finds its
    // memory full.
    const auto blockBuffer = static_cast<std::size_t>(device_.blockBuffer);
    if (r->acquisitions >= r->settings.na || a.at < r->acquiringUntil) {
        return; // all taken, or still acquiring the one before
    }
    if (!claimed && r->waiting.size() >= blockBuffer) {
        // The memory is full: the acquisition is lost, and the fault list says so.
        if (r->lost++ == 0) {
            r->lostFirstAt = a.at;
            faults_.emplace_back();
            r->lostLine = faults_.size() - 1;
        }
        char first[32];
        std::snprintf(first, sizeof first, "%.6g",
                      std::chrono::duration<double, std::milli>(r->lostFirstAt).count());
        faults_[r->lostLine] = "The receiver's block buffer (" +
                               std::to_string(device_.blockBuffer) +
                               " blocks) was full: " + std::to_string(r->lost) +
                               " acquisitions lost, the first at " + first + " ms.";
        return;
    }
    const auto window = std::chrono::nanoseconds{
        static_cast<std::int64_t>(std::ceil(r->settings.al * r->settings.dwellSeconds() * 1e9))};
    r->acquiringUntil = a.at + window;
    if (r->model) {
        r->model->addCoherences(a.coherences, a.acqPhase);
    }
    ++r->acquisitions;
    if (r->acquisitions % r->settings.step == 0 || r->acquisitions == r->settings.na) {
        finishBlock(r->acquiringUntil);
    }
}

void SimulatedSpectrometer::finishBlock(std::chrono::nanoseconds ready) {
    ReceiverRun& r = *receiving_;
    std::string bytes = r.model ? r.model->takeBlock() : patternBlock(r.blocksMade, r.settings.al);
    r.waiting.push_back({ready, std::move(bytes)});
    ++r.blocksMade;
}

std::optional<std::uint64_t> SimulatedSpectrometer::receiverIdle(std::uint64_t since) const {
    if (!run_) {
        return since;
    }
    std::chrono::nanoseconds idle = run_->timeOf(since);
    // An acquisition no receiver run has taken yet keeps the receiver busy until its "G",
    // however far a virtual clock runs in between.
    if (!receiving_ && !unclaimed_.empty() && !injected_.receiverSilent) {
        return std::nullopt;
    }
    if (const ReceiverRun* r = receiving_.get()) {
        if (!r->waiting.empty()) {
            return std::nullopt; // decided when the block goes out
        }
        idle = std::max(idle, r->acquiringUntil);
        if (!r->sendTimes.empty()) {
            idle = std::max(idle, r->sendTimes.back());
        }
    }
    std::uint64_t counts = run_->countsAt(idle);
    if (run_->timeOf(counts) < idle) {
        ++counts;
    }
    return std::max(counts, since);
}

// The acknowledgement of a block, or the CR after a drain when no block awaits one.
void SimulatedSpectrometer::acknowledge() {
    ReceiverRun* r = receiving_.get();
    if (r == nullptr || !r->awaitingAck) {
        return;
    }
    r->awaitingAck = false;
    r->notBefore = clock_->now();
    if (r->sendTimes.size() >= r->blockCount) {
        lastSendTimes_ = r->sendTimes;
        receiving_.reset();
        send(receiver_, injected_.garbageAfterRun);
    }
}

bool SimulatedSpectrometer::sendDueBlock(std::chrono::nanoseconds now) {
    ReceiverRun* r = receiving_.get();
    if (r == nullptr || r->awaitingAck || lost_ || !stalled_.empty()) {
        return false;
    }
    if (r->freeRunning && r->waiting.empty() && r->blocksMade < r->blockCount) {
        makeFreeRunningBlock();
    }
    if (r->waiting.empty()) {
        return false;
    }
    const std::chrono::nanoseconds due = std::max(r->notBefore, r->waiting.front().ready);
    if (due > now) {
        return false;
    }
    if (injected_.lostBeforeBlock == blocksSent_) {
        lost_ = true;
        clock_->notify(); // every call of the host fails from now on
        return false;
    }
    sendBlock(std::move(r->waiting.front().bytes), due);
    r->waiting.pop_front();
    r->sendTimes.push_back(due);
    r->awaitingAck = true;
    ++blocksSent_;
    return true;
}

void SimulatedSpectrometer::sendBlock(std::string bytes, std::chrono::nanoseconds due) {
    const auto& lost = injected_.lostByte;
    if (lost && lost->block == blocksSent_ && lost->byte < bytes.size()) {
        bytes.erase(lost->byte, 1);
    }
    const auto& stall = injected_.stall;
    if (stall && stall->block == blocksSent_ && stall->afterBytes < bytes.size()) {
        if (stall->resumeAfter) {
            stalled_ = bytes.substr(stall->afterBytes);
            stalledUntil_ = due + *stall->resumeAfter;
        }
        bytes.resize(stall->afterBytes);
    }
    send(receiver_, bytes);
}

std::string SimulatedSpectrometer::description(int port) const {
    return description(toPort(port));
}

std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<Clock> clock) {
    return makeSimulatedBus(std::make_shared<SimulatedSpectrometer>(std::move(clock)));
}

std::unique_ptr<DeviceBus> makeSimulatedBus(std::shared_ptr<SimulatedSpectrometer> spectrometer) {
    return link::makeLocalBus(std::move(spectrometer), "simulated spectrometer");
}

} // namespace znmr::sim
