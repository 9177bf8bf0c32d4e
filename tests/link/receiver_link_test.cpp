// The receiver link over the simulated spectrometer in virtual time, sending from the main
// thread and from its own: the same bytes in the same order, the terminal and the drain's
// reports told in the same order, and a link that closes with commands on their way.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatcher.h"
#include "link/receiver_link.h"
#include "link/usb_link.h"
#include "simulated_usb_rig.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using link::ReceiverLink;
using sim::SimulatedPort;

using Texts = std::vector<std::string>;

struct Rig : SimulatedUsbRig {
    // fromThread: the link sends from its own thread, as the window has it.
    explicit Rig(bool fromThread) : receiver(usb, *clock) {
        receiver.setSendFromThread(fromThread ? &dispatcher : nullptr);
        EXPECT_TRUE(usb.openUSB());
    }
    std::string written() const { return sim->writtenText(SimulatedPort::receiver); }

    ReceiverLink receiver;
};

TEST(ReceiverLinkTest, FromItsOwnThreadTheSameBytesGoOutInTheSameOrder) {
    struct Outcome {
        std::string written;
        Texts told; // the drain's reports and afterSent's work, in the order they came
        Texts terminal;
        bool busyOnReturn = false;
        std::chrono::nanoseconds waited{0}; // on the virtual clock, by the time all was done
    };
    auto session = [](bool fromThread) {
        Rig rig(fromThread);
        Outcome o;
        rig.sim->inject(SimulatedPort::receiver, "junk");
        rig.receiver.drain([&o](const std::string& line) { o.told.push_back(line); });
        rig.receiver.sendCommand("set st 1");
        rig.receiver.afterSent([&o, &rig] {
            o.told.push_back("after, terminal " + rig.receiver.terminal().lines().back());
        });
        rig.receiver.sendCommand("");
        o.busyOnReturn = rig.receiver.busy();
        EXPECT_TRUE(rig.pump([&] { return !rig.receiver.busy(); }));
        // What waits is sent after; the channel it hands out acknowledges blocks with a CR.
        auto blocks = rig.receiver.startRun();
        EXPECT_TRUE(blocks.has_value());
        if (blocks)
            blocks->acknowledgeBlock();
        o.written = rig.written();
        o.terminal = rig.receiver.terminal().lines();
        o.waited = rig.clock->now();
        return o;
    };
    const Outcome main = session(false);
    const Outcome thread = session(true);
    EXPECT_EQ(main.written, "\rSET ST 1\r\rG\r\r");
    EXPECT_EQ(thread.written, main.written);
    EXPECT_EQ(main.told,
              (Texts{"Garbage data in the buffer discarded (4/4).", "after, terminal [RCVR]>"}));
    EXPECT_EQ(thread.told, main.told);
    EXPECT_EQ(main.terminal, (Texts{"[RCVR]>set st 1", "OK", "[RCVR]>", "[RCVR]>"}));
    EXPECT_EQ(thread.terminal, main.terminal);
    // The drain's pause after its one read and the reply pause of each command.
    EXPECT_EQ(main.waited, link::BlockChannel::drainPause + 2 * ReceiverLink::replyPause);
    EXPECT_EQ(thread.waited, main.waited);
    EXPECT_FALSE(main.busyOnReturn);
    EXPECT_TRUE(thread.busyOnReturn);
}

// Closing the link sends what was asked for, as the main thread would have before it could
// close, but tells the window nothing more: it is closing.
TEST(ReceiverLinkTest, ClosingSendsWhatWasAskedWithoutNews) {
    Rig rig(true);
    rig.receiver.sendCommand("set al 0000000f");
    bool after = false;
    rig.receiver.afterSent([&after] { after = true; });
    rig.receiver.sendCommand("set na 00000001");
    rig.usb.closeUSB();
    EXPECT_EQ(rig.written(), "SET AL 0000000F\rSET NA 00000001\r");
    EXPECT_FALSE(rig.receiver.busy());
    rig.dispatcher.runPending();
    EXPECT_FALSE(after);
    EXPECT_EQ(rig.receiver.terminal().lines(), (Texts{"[RCVR]>"}));
    // Closed, the terminal shows a command and nothing is written.
    rig.receiver.sendCommand("set dw 00000190");
    EXPECT_EQ(rig.receiver.terminal().lines(), (Texts{"[RCVR]>set dw 00000190", "[RCVR]>"}));
    EXPECT_EQ(rig.written(), "SET AL 0000000F\rSET NA 00000001\r");
}

} // namespace
} // namespace znmr::test
