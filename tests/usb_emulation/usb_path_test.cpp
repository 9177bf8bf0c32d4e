// The program's real USB path, libftdi1 and the FTDI backend of the backend table, against an
// emulated FT2232H with the simulated board behind its two channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulated_ft2232h.h"
#include "link/transport/ftdi_bus.h"
#include "link/usb_link.h"
#include "recorded_messages.h"
#include "simulator/backends.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using usbemu::ChipOptions;
using usbemu::ControlRequest;
using usbemu::EmulatedChip;
using Texts = std::vector<std::string>;

class UsbPath : public ::testing::Test {
protected:
    void TearDown() override { usbemu::unplugAll(); }

    // A chip with a simulated spectrometer behind it, plugged in.
    std::shared_ptr<EmulatedChip> plugBoard(ChipOptions options = {},
                                            sim::SimulatedSpectrometerOptions board = {}) {
        auto spectrometer = std::make_shared<sim::SimulatedSpectrometer>(clock, board);
        boards.push_back(spectrometer);
        auto chip = std::make_shared<EmulatedChip>(std::move(options), spectrometer);
        usbemu::plug(chip);
        return chip;
    }

    Texts listed(link::DeviceBus& bus) {
        std::uint32_t count = 0;
        EXPECT_EQ(bus.deviceCount(count), link::ft::OK);
        Texts t;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string d;
            EXPECT_EQ(bus.description(i, d), link::ft::OK);
            t.push_back(d);
        }
        return t;
    }

    std::shared_ptr<link::Clock> clock = std::make_shared<link::SteadyClock>();
    std::vector<std::shared_ptr<sim::SimulatedSpectrometer>> boards;
};

TEST_F(UsbPath, ListsTheChannelsOfEveryChipInBusOrder) {
    struct Case {
        const char* name;
        std::vector<ChipOptions> chips;
        Texts expected;
    };
    ChipOptions second;
    second.product = "Second Board";
    ChipOptions locked;
    locked.noPermission = true;
    ChipOptions single;
    single.productId = 0x6001;
    single.product = "FT232R USB UART";
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one chip", {ChipOptions{}}, {"NMR Spectrometer A", "NMR Spectrometer B"}},
        {"two chips",
         {ChipOptions{}, second},
         {"NMR Spectrometer A", "NMR Spectrometer B", "Second Board A", "Second Board B"}},
        // Without permission its strings cannot be read, so it cannot be opened either.
        {"no permission", {locked}, {}},
        {"a single-channel chip", {single}, {"FT232R USB UART"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ChipOptions& o : c.chips)
            plugBoard(o);
        auto bus = link::makeFtdiBus();
        EXPECT_EQ(listed(*bus), c.expected);
        usbemu::unplugAll();
        EXPECT_EQ(usbemu::openContexts(), 0) << "every libusb context is given back";
    }
}

// The divisor the FT2232H takes for a baud rate: its 12 MHz serial clock over the rate in
// eighths, the whole part in bits 0 to 13, the eighths as the chip's code in bits 14 to 16
// and bit 17 choosing that clock; value and index of the request carry the low 16 bits and
// (in the index's high byte) the rest, the index's low byte the port.
ControlRequest baudRequest(std::uint32_t eighthsOf12MHz, int port) {
    constexpr std::uint32_t codeOfEighth[8] = {0, 3, 2, 4, 1, 5, 6, 7};
    const std::uint32_t encoded =
        (eighthsOf12MHz / 8) | (codeOfEighth[eighthsOf12MHz % 8] << 14) | 0x20000;
    return {0x40, 0x03, static_cast<std::uint16_t>(encoded & 0xFFFF),
            static_cast<std::uint16_t>(((encoded >> 8) & 0xFF00) | port)};
}

// libftdi1's open resets the port and sets its 9600 baud; the backend then sets a 2 ms latency
// timer; the link sets the pulser's 38400 baud and nothing on the receiver.
TEST_F(UsbPath, OpeningSendsResetLatencyAndThePulsersBaudRate) {
    auto chip = plugBoard();
    auto backend = sim::openBackend("usb", {clock, {}});
    RecordedLinkMessages messages;
    link::UsbLink usb(*backend.bus, messages);
    ASSERT_TRUE(usb.openUSB()) << ::testing::PrintToString(messages.errors);
    const ControlRequest resetA{0x40, 0x00, 0, 1};
    const ControlRequest resetB{0x40, 0x00, 0, 2};
    // 12 MHz / 9600 = 1250 exactly; 12 MHz / 38400 = 312.5, four eighths.
    EXPECT_EQ(chip->controlRequests(0),
              (std::vector<ControlRequest>{resetA, baudRequest(1250 * 8, 1),
                                           ControlRequest{0x40, 0x09, 2, 1},
                                           baudRequest(312 * 8 + 4, 1)}));
    EXPECT_EQ(chip->controlRequests(1),
              (std::vector<ControlRequest>{resetB, baudRequest(1250 * 8, 2),
                                           ControlRequest{0x40, 0x09, 2, 2}}));
    EXPECT_EQ(chip->baudRate(0), 38400u);
    EXPECT_EQ(boards[0]->baudRate(sim::SimulatedPort::pulser), 38400u);
    EXPECT_EQ(chip->latencyMs(1), 2);
    EXPECT_EQ(messages.logs, Texts{"USB link opened (FTDI (libftdi1))"});
    usb.closeUSB();
    EXPECT_EQ(usbemu::openContexts(), 0);
}

// Every request of a run crossed the chip: the pulser's start-up query through the real
// write path, and its reply back through 512-byte packets with their status bytes.
TEST_F(UsbPath, ABoardReplyComesBackThroughTheChip) {
    auto chip = plugBoard();
    auto backend = sim::openBackend("usb", {clock, {}});
    std::unique_ptr<link::Device> pulser;
    ASSERT_EQ(backend.bus->openByDescription("NMR Spectrometer A", pulser), link::ft::OK);
    boards[0]->setReply(sim::SimulatedPort::pulser, "V", "build 42\r");
    std::size_t written = 0;
    ASSERT_EQ(pulser->write(reinterpret_cast<const std::uint8_t*>("V\r"), 2, written),
              link::ft::OK);
    EXPECT_EQ(written, 2u);
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.find('\r') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::uint32_t waiting = 0;
        ASSERT_EQ(pulser->queueStatus(waiting), link::ft::OK);
        std::vector<std::uint8_t> bytes(waiting);
        std::size_t got = 0;
        pulser->read(bytes.data(), waiting, got);
        reply.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(reply, "build 42\r");
    EXPECT_EQ(boards[0]->writtenText(sim::SimulatedPort::pulser), "V\r");
    EXPECT_GE(chip->shortPackets(0), 1u) << "the latency timer sent the short reply";
}

// At its rate limit the chip paces its packets: 512 KiB from a free-running receiver take at
// least their time at 40 MB/s, and arrive whole.
TEST_F(UsbPath, TheChipHoldsItsRateLimit) {
    ChipOptions paced;
    paced.bytesPerSecond = 40e6;
    sim::SimulatedSpectrometerOptions counting;
    counting.pattern = true;
    plugBoard(paced, counting);
    auto backend = sim::openBackend("usb", {clock, {}});
    std::unique_ptr<link::Device> receiver;
    ASSERT_EQ(backend.bus->openByDescription("NMR Spectrometer B", receiver), link::ft::OK);
    const auto send = [&](const std::string& text) {
        std::size_t written = 0;
        receiver->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), written);
    };
    // The settings' answers are read and dropped before the start.
    send("SET AL 00003FFF\rSET NA 00000004\rSET ST 00000001\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::uint32_t answers = 0;
    receiver->queueStatus(answers);
    std::vector<std::uint8_t> dropped(answers);
    std::size_t got = 0;
    receiver->read(dropped.data(), answers, got);
    EXPECT_EQ(std::string(dropped.begin(), dropped.end()), "OK\rOK\rOK\r");
    send("G\r");
    constexpr std::size_t blockBytes = 16384 * 8;
    std::vector<std::uint8_t> all;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(5);
    std::size_t acknowledged = 0;
    while (all.size() < 4 * blockBytes && std::chrono::steady_clock::now() < deadline) {
        std::uint32_t waiting = 0;
        receiver->queueStatus(waiting);
        const std::size_t wanted =
            std::min<std::size_t>(waiting, (acknowledged + 1) * blockBytes - all.size());
        std::vector<std::uint8_t> bytes(wanted);
        receiver->read(bytes.data(), wanted, got);
        all.insert(all.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got));
        if (all.size() == (acknowledged + 1) * blockBytes) {
            send("\r");
            ++acknowledged;
        }
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(all.size(), 4 * blockBytes);
    // 8 bytes per point, each part most significant byte first: block b, point j.
    for (std::uint32_t b = 0; b < 4; ++b)
        for (std::uint32_t j = 0; j < 16384; j += 1021) {
            const std::uint8_t* p = all.data() + b * blockBytes + j * 8;
            const std::int32_t re = static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) |
                                                              (std::uint32_t{p[1]} << 16) |
                                                              (std::uint32_t{p[2]} << 8) | p[3]);
            ASSERT_EQ(re, static_cast<std::int32_t>(b * 65536 + j)) << b << " " << j;
        }
    const double bytesOnWire = 4.0 * blockBytes * 512 / 510;
    EXPECT_GE(seconds, bytesOnWire / 40e6 - 0.001) << "1 ms of credit at the start";
    RecordProperty("megabytesPerSecond", std::to_string(4.0 * blockBytes / seconds / 1e6));
}

// What the window shows when the pair cannot be opened.
TEST_F(UsbPath, ABusyChannelOrAMissingChannelIsRefusedWithTheWindowsMessages) {
    struct Case {
        const char* name;
        std::vector<ChipOptions> chips;
        Texts errors;
    };
    ChipOptions busyA;
    busyA.busy[0] = true;
    ChipOptions busyB;
    busyB.busy[1] = true;
    ChipOptions single;
    single.productId = 0x6001;
    const std::vector<Case> cases = {
        {"no chip", {}, {"USB connection failed."}},
        {"one channel only", {single}, {"USB connection failed."}},
        {"the pulser's channel busy", {busyA}, {"Failed to Open USB A", "Failed to set baud rate"}},
        {"the receiver's channel busy", {busyB}, {"Failed to Open USB B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ChipOptions& o : c.chips)
            plugBoard(o);
        auto backend = sim::openBackend("usb", {clock, {}});
        RecordedLinkMessages messages;
        link::UsbLink usb(*backend.bus, messages);
        EXPECT_FALSE(usb.openUSB());
        EXPECT_EQ(messages.errors, c.errors);
        EXPECT_EQ(usb.buttonCaption(), "Open");
        EXPECT_EQ(usbemu::openContexts(), 0) << "a failed open gives its context back";
        usbemu::unplugAll();
    }
}

// The automatic choice takes the chip when its two channels are there, else the simulator.
TEST_F(UsbPath, TheAutomaticChoiceTakesTheChipWhenItIsPluggedIn) {
    EXPECT_EQ(sim::openBackend("auto", {clock, {}}).backend->name, "simulator");
    plugBoard();
    EXPECT_EQ(sim::openBackend("auto", {clock, {}}).backend->name, "usb");
}

} // namespace
} // namespace znmr::test
