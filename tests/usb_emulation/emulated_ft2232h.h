#pragma once

// An FT2232H as libusb sees it, for the tests of the real USB path: the program's libftdi1
// calls go through the libusb functions of libusb_emulation.cpp, which this test executable
// defines in place of the system's libusb, and reach these chips.
//
// A chip behaves as the hardware does where the host can tell: vendor 0403, product 6010, two
// interfaces (A and B) with their bulk endpoints, the strings its EEPROM would hold, 512-byte
// high-speed packets each headed by the two modem-status bytes, a 4 KiB receive buffer per
// channel that takes no more from the board while it is full, a latency timer that sends what
// is buffered (or only the status bytes) once it expires, purges that drop the buffer, and a
// cable that can be pulled: from then on every call on the chip fails with
// LIBUSB_ERROR_NO_DEVICE and the chip is gone from the device list.
//
// Behind each channel sits a board: the pulser on channel A and the receiver on channel B of
// one LocalDevices pair (the simulated spectrometer), so the bytes are those the in-process
// pair carries.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/transport/local_bus.h"

namespace znmr::usbemu {

inline constexpr std::uint16_t kVendor = 0x0403;
inline constexpr std::uint16_t kProduct = 0x6010;
inline constexpr std::size_t kPacketSize = 512;     // high speed bulk
inline constexpr std::size_t kStatusBytes = 2;      // at the head of every IN packet
inline constexpr std::size_t kReceiveBuffer = 4096; // per channel, board to host
inline constexpr int kChannels = 2;

// One control transfer the chip took, as it came over the wire.
struct ControlRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    bool operator==(const ControlRequest&) const = default;
};

struct ChipOptions {
    std::string manufacturer = "FTDI";
    // D2XX describes the channels as the product string and the channel letter.
    std::string product = "NMR Spectrometer";
    std::string serial = "ZN2013A1";
    std::uint16_t productId = kProduct;
    // Claimed by another program: claiming the interface fails with LIBUSB_ERROR_BUSY.
    bool busy[kChannels] = {false, false};
    // The device node is not the user's: opening fails with LIBUSB_ERROR_ACCESS.
    bool noPermission = false;
    // The most the chip sends toward the host per second and channel (packets with their
    // status bytes); 0 for no limit. The FT2232H's FIFO mode manages about 40 MB/s.
    double bytesPerSecond = 0;
};

class EmulatedChip {
public:
    // board port 0 stands behind channel A, port 1 behind channel B; a board may be null (a
    // chip with nothing wired behind it reads nothing and swallows what it is sent).
    EmulatedChip(ChipOptions options, std::shared_ptr<link::LocalDevices> board);

    const ChipOptions& options() const { return options_; }

    // Pulls the cable out.
    void unplug();
    bool unplugged();

    // What the host did, per channel (0 = A).
    std::vector<ControlRequest> controlRequests(int channel) const;
    std::uint8_t latencyMs(int channel) const;
    // The baud rate the last divisor the host set stands for (0 before any).
    std::uint32_t baudRate(int channel) const;
    std::size_t packetsSent(int channel) const;
    std::size_t shortPackets(int channel) const;
    // The most the receive buffer held at any time.
    std::size_t highWater(int channel) const;

    // The libusb layer's side. Each returns a libusb status.
    int claim(int channel);
    void release(int channel);
    int control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                std::uint16_t index, std::uint8_t* data, std::uint16_t length);
    int bulkOut(int channel, const std::uint8_t* data, int length, int* transferred);
    int bulkIn(int channel, std::uint8_t* data, int length, int* transferred,
               unsigned int timeoutMs);

private:
    struct Channel {
        std::deque<std::uint8_t> buffer; // board to host, at most kReceiveBuffer
        std::uint8_t latency = 16;       // the chip's default
        std::uint32_t baud = 0;
        std::chrono::steady_clock::time_point lastPacket{};
        std::vector<ControlRequest> controls;
        std::size_t packets = 0;
        std::size_t shortPackets = 0;
        std::size_t highWater = 0;
        bool claimed = false;
        // When the wire is free for the next packet, at the rate limit.
        std::chrono::steady_clock::time_point wireFree{};
    };
    // Takes from the board what the buffer has room for; notices a board that is gone.
    void fill(int channel);
    bool goneLocked();

    ChipOptions options_;
    std::shared_ptr<link::LocalDevices> board_;
    mutable std::mutex mutex_;
    Channel channels_[kChannels];
    bool unplugged_ = false;
};

// The machine's USB bus as the emulated libusb lists it: the chips plugged in, in bus order.
// Tests plug in what they need and clear it when they are done.
void plug(std::shared_ptr<EmulatedChip> chip);
void unplugAll();
std::vector<std::shared_ptr<EmulatedChip>> pluggedChips();
// libusb contexts alive now: libftdi1 makes and frees one per ftdi_new/ftdi_free.
int openContexts();

} // namespace znmr::usbemu
