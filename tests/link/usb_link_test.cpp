// The USB link: opening the pair (which index is which, the pulser's baud rate, every step
// running after a failure, nothing left open after one), closing, the open-name buffer, the
// listing failures and the status texts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/usb_link.h"
#include "recorded_messages.h"
#include "simulator/spectrometer.h"

namespace znmr::link {
// The devices are the links' own; the tests look at them to see which is which.
class UsbLinkTestAccess {
public:
    // Static forwarders to the two handles inside the link. The pulser's is null as long as the
    // link is closed, so a test has to open the link before it writes through either.
    static Device* pulser(UsbLink& link) { return link.pulser(); }
    static Device* receiver(UsbLink& link) { return link.receiver(); }
};
} // namespace znmr::link

namespace znmr::test {
namespace {

using link::UsbLinkTestAccess;

using link::Device;
using link::DeviceBus;
using link::FTStatus;
using link::UsbLink;
using sim::SimulatedPort;
namespace ft = link::ft;
namespace text = link::usb_text;

using Texts = std::vector<std::string>;

// A device without any behaviour of its own: writes report every byte as taken, and reads and the
// queue are always empty. Only the answer to the baud rate can be chosen, and it is fixed when the
// device is made.
struct FakeDevice final : Device {
    explicit FakeDevice(FTStatus baud) : baudStatus(baud) {}
    FTStatus write(const std::uint8_t*, std::size_t n, std::size_t& written) override {
        written = n;
        return ft::OK;
    }
    FTStatus read(std::uint8_t*, std::size_t, std::size_t& got) override {
        got = 0;
        return ft::OK;
    }
    FTStatus queueStatus(std::uint32_t& count) override {
        count = 0;
        return ft::OK;
    }
    FTStatus setBaudRate(std::uint32_t) override { return baudStatus; }
    FTStatus baudStatus;
};

// A bus whose every answer the test sets.
struct FakeBus final : DeviceBus {
    FTStatus deviceCount(std::uint32_t& c) override {
        // The count is written only on success, so a caller that ignores the status does not get a
        // number from a failed call.
        if (countStatus == ft::OK)
            c = count;
        return countStatus;
    }
    FTStatus description(std::uint32_t index, std::string& text) override {
        // A preset failure returns before the text is touched. The "description fails" case
        // depends on this, because the link must then still hold the previous description.
        if (descriptionStatus.count(index))
            return descriptionStatus[index];
        // at() throws for an index beyond the list, so a link that asks for too many descriptions
        // fails the test loudly.
        text = descriptions.at(index);
        return ft::OK;
    }
    FTStatus openByDescription(const std::string& text, std::unique_ptr<Device>& d) override {
        // The attempt is recorded before its outcome is known, so the list shows what the link
        // tried and in which order, failed opens included.
        opened.push_back(text);
        if (openStatus.count(text))
            return openStatus[text];
        // An open device is busy, as with D2XX.
        if (!busy.insert(text).second)
            return ft::DEVICE_NOT_OPENED;
        d = std::make_unique<FakeDevice>(baudStatus);
        return ft::OK;
    }
    std::string backendName() const override { return "fake"; }

    // The defaults describe two devices that open without trouble, so a test sets only what should
    // go wrong.
    std::uint32_t count = 2;
    FTStatus countStatus = ft::OK;
    std::vector<std::string> descriptions = {"A", "B"};
    std::map<std::uint32_t, FTStatus> descriptionStatus;
    std::map<std::string, FTStatus> openStatus;
    FTStatus baudStatus = ft::OK;
    Texts opened;
    std::set<std::string> busy;
};

TEST(UsbLinkTest, StatusTextsAsOperatorsKnowThem) {
    // The texts are compared to the letter, with their irregular spots: 8 and 9 have no dash, and
    // 17 has a blank before the dots. A code beyond 17 still produces one message, an empty text
    // without the prefix, whereas OK produces none.
    const std::vector<std::pair<FTStatus, std::string>> cases = {
        {1, "X - Invalid handle..."},
        {2, "X - Device not found..."},
        {3, "X - Device not opened..."},
        {4, "X - General IO error..."},
        {5, "X - Insufficient resources..."},
        {6, "X - Invalid parameter..."},
        {7, "X - Invalid baud rate..."},
        {8, "X Device not opened for erase..."},
        {9, "X Device not opened for write..."},
        {10, "X - Failed to write..."},
        {11, "X - EEPROM read failed..."},
        {12, "X - EEPROM write failed..."},
        {13, "X - EEPROM erase failed..."},
        {14, "X - EEPROM not present..."},
        {15, "X - EEPROM not programmed..."},
        {16, "X - Invalid arguments..."},
        {17, "X - Other error ..."},
        {18, ""},
        {1000, ""},
    };
    FakeBus bus;
    for (const auto& [status, expected] : cases) {
        // The recorder is new for each status, so exactly one text is expected in it. It is
        // declared before the link because the link reports to it and must not outlive it.
        RecordedLinkMessages messages;
        UsbLink link(bus, messages);
        link.reportFTStatus("X", status);
        EXPECT_EQ(messages.errors, Texts{expected}) << status;
    }
    RecordedLinkMessages messages;
    UsbLink link(bus, messages);
    link.reportFTStatus("X", ft::OK);
    EXPECT_TRUE(messages.errors.empty());
}

TEST(UsbLinkTest, OpensIndexZeroAsPulserAtItsBaudRateAndTogglesClosed) {
    auto clock = std::make_shared<link::VirtualClock>();
    // The test keeps its own pointer to the instrument, so it can still look at the ports after
    // the link has closed.
    auto sim = std::make_shared<sim::SimulatedSpectrometer>(clock);
    auto bus = sim::makeSimulatedBus(sim);
    RecordedLinkMessages messages;
    UsbLink link(*bus, messages);
    EXPECT_EQ(link.buttonCaption(), text::openCaption);
    EXPECT_EQ(UsbLinkTestAccess::pulser(link), nullptr);

    link.toggle();
    ASSERT_TRUE(link.usbOpened());
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(link.buttonCaption(), text::closeCaption);
    EXPECT_EQ(link.deviceCount(), 2u);
    EXPECT_EQ(link.backendName(), "simulated spectrometer");
    EXPECT_EQ(sim->baudRate(SimulatedPort::pulser), link::kPulserBaudRate);
    EXPECT_EQ(sim->baudRate(SimulatedPort::receiver), 0u) << "the receiver gets no baud rate";

    // The handles went to the right devices.
    std::size_t written = 0;
    const std::uint8_t a = 'a';
    const std::uint8_t b = 'b';
    // One different byte through each handle; if the two were swapped, the records below would be
    // swapped as well.
    UsbLinkTestAccess::pulser(link)->write(&a, 1, written);
    UsbLinkTestAccess::receiver(link)->write(&b, 1, written);
    EXPECT_EQ(sim->writtenText(SimulatedPort::pulser), "a");
    EXPECT_EQ(sim->writtenText(SimulatedPort::receiver), "b");

    link.toggle();
    EXPECT_FALSE(link.usbOpened());
    EXPECT_EQ(link.buttonCaption(), text::openCaption);
    EXPECT_EQ(UsbLinkTestAccess::pulser(link), nullptr);
    EXPECT_TRUE(messages.errors.empty());
    // Both devices were released.
    EXPECT_TRUE(sim->tryOpen(SimulatedPort::pulser));
    EXPECT_TRUE(sim->tryOpen(SimulatedPort::receiver));
}

TEST(UsbLinkTest, BusyDevicesFailEveryStepAndLeaveNothingOpen) {
    struct Case {
        SimulatedPort busy;
        Texts errors;
    };
    // A busy pulser costs two messages, because the baud rate step still runs and fails without a
    // device. A busy receiver costs one, since the pulser has opened and taken its rate by then.
    const std::vector<Case> cases = {
        {SimulatedPort::pulser,
         {std::string(text::openAFailed), std::string(text::baudRateFailed)}},
        {SimulatedPort::receiver, {std::string(text::openBFailed)}},
    };
    for (const Case& c : cases) {
        auto clock = std::make_shared<link::VirtualClock>();
        auto sim = std::make_shared<sim::SimulatedSpectrometer>(clock);
        auto bus = sim::makeSimulatedBus(sim);
        // The test itself occupies the port before the link tries to, and the link then finds the
        // device busy.
        ASSERT_TRUE(sim->tryOpen(c.busy));
        RecordedLinkMessages messages;
        UsbLink link(*bus, messages);
        EXPECT_FALSE(link.openUSB());
        EXPECT_EQ(messages.errors, c.errors);
        EXPECT_FALSE(link.usbOpened());
        EXPECT_EQ(link.buttonCaption(), text::openCaption);
        const SimulatedPort other =
            c.busy == SimulatedPort::pulser ? SimulatedPort::receiver : SimulatedPort::pulser;
        // Can only succeed if the link gave back the device it had managed to open before the
        // other one failed.
        EXPECT_TRUE(sim->tryOpen(other)) << "the device that did open was closed again";
    }
}

TEST(UsbLinkTest, FakeBusFailures) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing and
        // convert to it.
        void (*setUp)(FakeBus&);
        Texts errors;
        Texts opened;
    };
    // Each row lists the messages in order and the names the link tried to open. Fewer than two
    // devices stop it before any open. When the second description fails, "A" is opened twice, and
    // the second attempt is refused as busy, hence the message for B. The last row shows the order
    // of the steps: pulser, baud rate, receiver.
    const std::vector<Case> cases = {
        {"no device", [](FakeBus& b) { b.count = 0; }, {"USB connection failed."}, {}},
        {"one device", [](FakeBus& b) { b.count = 1; }, {"USB connection failed."}, {}},
        {"count fails",
         [](FakeBus& b) { b.countStatus = ft::DEVICE_NOT_FOUND; },
         {"GetFTDeviceCount - Device not found...", "USB connection failed."},
         {}},
        // The second listing fails and its buffer still holds the first description.
        {"description fails",
         [](FakeBus& b) { b.descriptionStatus[1] = ft::INVALID_HANDLE; },
         {"GetFTDeviceDescription - Invalid handle...", "Failed to Open USB B"},
         {"A", "A"}},
        {"baud rate fails",
         [](FakeBus& b) { b.baudStatus = ft::INVALID_BAUD_RATE; },
         {"Failed to set baud rate"},
         {"A", "B"}},
        {"both open failures",
         [](FakeBus& b) {
             b.openStatus["A"] = ft::DEVICE_NOT_FOUND;
             b.openStatus["B"] = ft::DEVICE_NOT_OPENED;
         },
         {"Failed to Open USB A", "Failed to set baud rate", "Failed to Open USB B"},
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        FakeBus bus;
        c.setUp(bus);
        RecordedLinkMessages messages;
        UsbLink link(bus, messages);
        const bool opened = link.openUSB();
        EXPECT_EQ(messages.errors, c.errors) << c.name;
        EXPECT_EQ(bus.opened, c.opened) << c.name;
        // Success and an empty message list must go together. Every row here has messages, so each
        // opening has to return false.
        EXPECT_EQ(opened, c.errors.empty()) << c.name;
    }
}

TEST(UsbLinkTest, OpenNameKeepsFortyNineLowBytes) {
    FakeBus bus;
    // The fake bus accepts any name it was not told to refuse, so the shortened name still opens
    // and the record shows where it was cut.
    const std::string longA(60, 'a');
    bus.descriptions = {longA, "B"};
    RecordedLinkMessages messages;
    UsbLink link(bus, messages);
    ASSERT_TRUE(link.openUSB());
    EXPECT_EQ(bus.opened, (Texts{std::string(49, 'a'), "B"}));

    // Each UTF-16 unit keeps only its low byte: U+0141 becomes 0x41, the letter A, and U+00E9
    // becomes 0xE9.
    link.setOpenName(std::u16string(u"\u0141x\u00e9"));
    EXPECT_EQ(link.openName(), "\x41x\xe9");
    link.setOpenName(std::string_view("short"));
    EXPECT_EQ(link.openName(), "short") << "the buffer is cleared first";
}

TEST(UsbLinkTest, DescriptionStopsAtZeroAndSixtyFourBytes) {
    FakeBus bus;
    // The explicit length of 8 keeps the zero byte and the text behind it in the first
    // description. The second is 6 bytes over the limit of 64, and the text read from it must hold
    // nothing of the first.
    bus.descriptions = {std::string("Dev\0junk", 8), std::string(70, 'b')};
    RecordedLinkMessages messages;
    UsbLink link(bus, messages);
    ASSERT_EQ(link.getDeviceDescription(0), ft::OK);
    EXPECT_EQ(link.descriptionText(), "Dev");
    ASSERT_EQ(link.getDeviceDescription(1), ft::OK);
    EXPECT_EQ(link.descriptionText(), std::string(64, 'b'));
}

// Counts the calls and does nothing with the device it is given. In the test it is declared
// outside the link's scope, because the link's destructor still calls it.
struct CountingListener final : link::LinkListener {
    void linkOpened(Device&) override { ++opened; }
    void linkClosing() override { ++closing; }
    int opened = 0;
    int closing = 0;
};

TEST(UsbLinkTest, ListenerHearsOpenAndCloseOnce) {
    FakeBus bus;
    RecordedLinkMessages messages;
    CountingListener listener;
    {
        // The inner scope ends the link's life before the last check, so the closing call can only
        // have come from its destructor.
        UsbLink link(bus, messages);
        link.setListener(&listener);
        link.closeUSB();
        EXPECT_EQ(listener.closing, 0) << "closing a closed link does nothing";
        ASSERT_TRUE(link.openUSB());
        EXPECT_EQ(listener.opened, 1);
    }
    EXPECT_EQ(listener.closing, 1) << "the link closes when it goes";
}

} // namespace
} // namespace znmr::test
