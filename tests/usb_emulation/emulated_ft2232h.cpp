#include "emulated_ft2232h.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include <libusb.h>

namespace znmr::usbemu {
namespace {

using Clock = std::chrono::steady_clock;

// The modem and line status the chip puts at the head of every IN packet: CTS and DSR high,
// the transmitter empty.
constexpr std::uint8_t kModemStatus = 0x31;
constexpr std::uint8_t kLineStatus = 0x60;

// The vendor requests of the chip's serial engine.
enum Request : std::uint8_t {
    reset = 0x00,
    setBaudRate = 0x03,
    pollModemStatus = 0x05,
    setLatencyTimer = 0x09,
    getLatencyTimer = 0x0A,
};
// Values of the reset request: the whole port, the buffer toward the host, the one from it.
constexpr std::uint16_t kResetPort = 0;
constexpr std::uint16_t kFlushToHost = 2;

// The baud rate a divisor stands for: 14 bits of whole divisor and 3 bits of eighths (in the
// chip's own order of codes), over 12 MHz when bit 17 selects the high-speed clock, else 3 MHz.
std::uint32_t baudOf(std::uint16_t value, std::uint16_t index) {
    const std::uint32_t encoded = value | (static_cast<std::uint32_t>(index & 0xFF00) << 8);
    constexpr std::array<std::uint32_t, 8> eighthOfCode = {0, 4, 2, 1, 3, 5, 6, 7};
    const std::uint32_t eighths = (encoded & 0x3FFF) * 8 + eighthOfCode[(encoded >> 14) & 7];
    const std::uint32_t base = (encoded & 0x20000) != 0 ? 12'000'000 : 3'000'000;
    return eighths == 0 ? base : static_cast<std::uint32_t>(base * 8ULL / eighths);
}

struct Bus {
    std::mutex mutex;
    std::vector<std::shared_ptr<EmulatedChip>> chips;
};
Bus& bus() {
    static Bus b;
    return b;
}

} // namespace

EmulatedChip::EmulatedChip(ChipOptions options, std::shared_ptr<link::LocalDevices> board)
    : options_(std::move(options)), board_(std::move(board)) {}

void EmulatedChip::unplug() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
}

bool EmulatedChip::unplugged() {
    std::lock_guard lock(mutex_);
    return goneLocked();
}

bool EmulatedChip::goneLocked() {
    // A board that reports itself gone (its cable pulled in the middle of a block) takes the
    // chip with it: on the bench the two go together.
    if (!unplugged_ && board_ && board_->hostStatus(0) != link::ft::OK)
        unplugged_ = true;
    return unplugged_;
}

std::vector<ControlRequest> EmulatedChip::controlRequests(int channel) const {
    std::lock_guard lock(mutex_);
    return channels_[channel].controls;
}
std::uint8_t EmulatedChip::latencyMs(int channel) const {
    std::lock_guard lock(mutex_);
    return channels_[channel].latency;
}
std::uint32_t EmulatedChip::baudRate(int channel) const {
    std::lock_guard lock(mutex_);
    return channels_[channel].baud;
}
std::size_t EmulatedChip::packetsSent(int channel) const {
    std::lock_guard lock(mutex_);
    return channels_[channel].packets;
}
std::size_t EmulatedChip::shortPackets(int channel) const {
    std::lock_guard lock(mutex_);
    return channels_[channel].shortPackets;
}
std::size_t EmulatedChip::highWater(int channel) const {
    std::lock_guard lock(mutex_);
    return channels_[channel].highWater;
}

int EmulatedChip::claim(int channel) {
    std::lock_guard lock(mutex_);
    if (goneLocked())
        return LIBUSB_ERROR_NO_DEVICE;
    Channel& c = channels_[channel];
    if (c.claimed)
        return 0;
    if (options_.busy[channel] || (board_ && !board_->tryOpen(channel)))
        return LIBUSB_ERROR_BUSY;
    c.claimed = true;
    c.lastPacket = Clock::now();
    c.wireFree = c.lastPacket;
    return 0;
}

void EmulatedChip::release(int channel) {
    std::lock_guard lock(mutex_);
    Channel& c = channels_[channel];
    if (!c.claimed)
        return;
    c.claimed = false;
    if (board_)
        board_->release(channel);
}

int EmulatedChip::control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    std::lock_guard lock(mutex_);
    if (goneLocked())
        return LIBUSB_ERROR_NO_DEVICE;
    // The low byte of the index names the port: 1 for A, 2 for B.
    const int channel = (index & 0xFF) - 1;
    if (channel < 0 || channel >= kChannels)
        return LIBUSB_ERROR_PIPE; // the chip stalls a request for a port it lacks
    Channel& c = channels_[channel];
    c.controls.push_back({requestType, request, value, index});
    switch (request) {
    case reset:
        if (value == kResetPort || value == kFlushToHost)
            c.buffer.clear();
        return 0;
    case setBaudRate:
        c.baud = baudOf(value, index);
        if (board_)
            board_->hostSetBaudRate(channel, c.baud);
        return 0;
    case setLatencyTimer:
        c.latency = static_cast<std::uint8_t>(std::max<std::uint16_t>(1, value & 0xFF));
        return 0;
    case getLatencyTimer:
        if (length < 1)
            return LIBUSB_ERROR_OVERFLOW;
        data[0] = c.latency;
        return 1;
    case pollModemStatus:
        if (length < 2)
            return LIBUSB_ERROR_OVERFLOW;
        data[0] = kModemStatus;
        data[1] = kLineStatus;
        return 2;
    default: // flow control, data format, bit mode, modem lines: taken, nothing to emulate
        return 0;
    }
}

int EmulatedChip::bulkOut(int channel, const std::uint8_t* data, int length, int* transferred) {
    std::lock_guard lock(mutex_);
    *transferred = 0;
    if (goneLocked())
        return LIBUSB_ERROR_NO_DEVICE;
    if (board_ && length > 0)
        board_->hostWrite(channel, data, static_cast<std::size_t>(length));
    *transferred = length;
    return 0;
}

void EmulatedChip::fill(int channel) {
    Channel& c = channels_[channel];
    if (!board_ || c.buffer.size() >= kReceiveBuffer)
        return;
    std::array<std::uint8_t, kReceiveBuffer> chunk{};
    const std::size_t got =
        board_->hostRead(channel, chunk.data(), kReceiveBuffer - c.buffer.size());
    c.buffer.insert(c.buffer.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(got));
    c.highWater = std::max(c.highWater, c.buffer.size());
}

// The host's IN transfer ends when its buffer is full or a short packet came. The chip sends a
// full packet as soon as it holds a packet's worth of data, and a short one (perhaps of the
// status bytes alone) when the latency timer runs out, so a transfer never waits longer than
// one latency period while the cable is in.
int EmulatedChip::bulkIn(int channel, std::uint8_t* data, int length, int* transferred,
                         unsigned int timeoutMs) {
    *transferred = 0;
    const auto start = Clock::now();
    std::size_t out = 0;
    const auto room = static_cast<std::size_t>(std::max(length, 0));
    for (;;) {
        auto wake = Clock::now() + std::chrono::microseconds(100);
        {
            std::lock_guard lock(mutex_);
            if (goneLocked())
                return LIBUSB_ERROR_NO_DEVICE;
            Channel& c = channels_[channel];
            fill(channel);
            auto packet = [&](std::size_t n) {
                data[out] = kModemStatus;
                data[out + 1] = kLineStatus;
                std::copy_n(c.buffer.begin(), n, data + out + kStatusBytes);
                c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(n));
                out += kStatusBytes + n;
                c.lastPacket = Clock::now();
                // A wire left idle gives no credit beyond a millisecond's worth, so the rate
                // holds on average while the emulation polls every 100 us.
                if (options_.bytesPerSecond > 0)
                    c.wireFree =
                        std::max(c.wireFree, c.lastPacket - std::chrono::milliseconds(1)) +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            (kStatusBytes + n) / options_.bytesPerSecond));
                ++c.packets;
                fill(channel);
            };
            constexpr std::size_t payload = kPacketSize - kStatusBytes;
            // The wire's rate: a packet goes out once its time has come.
            const auto mayPass = [&] { return Clock::now() >= c.wireFree; };
            while (c.buffer.size() >= payload && room - out >= kPacketSize && mayPass())
                packet(payload);
            if (room - out < kPacketSize) {
                *transferred = static_cast<int>(out);
                return 0;
            }
            if (Clock::now() - c.lastPacket >= std::chrono::milliseconds(c.latency) && mayPass()) {
                ++c.shortPackets;
                packet(std::min(c.buffer.size(), payload - 1));
                *transferred = static_cast<int>(out);
                return 0;
            }
            // Held back by the rate alone: the next packet may go when the wire is free.
            if (c.buffer.size() >= payload && c.wireFree > Clock::now())
                wake = std::min(wake, c.wireFree);
        }
        if (timeoutMs != 0 && Clock::now() - start >= std::chrono::milliseconds(timeoutMs)) {
            *transferred = static_cast<int>(out);
            return LIBUSB_ERROR_TIMEOUT;
        }
        std::this_thread::sleep_until(wake);
    }
}

void plug(std::shared_ptr<EmulatedChip> chip) {
    std::lock_guard lock(bus().mutex);
    bus().chips.push_back(std::move(chip));
}

void unplugAll() {
    std::lock_guard lock(bus().mutex);
    bus().chips.clear();
}

std::vector<std::shared_ptr<EmulatedChip>> pluggedChips() {
    std::lock_guard lock(bus().mutex);
    return bus().chips;
}

} // namespace znmr::usbemu
