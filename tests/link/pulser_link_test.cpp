// The pulser link over the simulated spectrometer in virtual time: the transfer byte stream,
// the one-letter commands, the terminal thread's echo modes and line history, "*" ending a run
// once, the terminal keys, the 200-line rule of the log panes, and closing while the thread
// waits for the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/dispatcher.h"
#include "link/pulser_link.h"
#include "link/usb_link.h"
#include "recorded_messages.h"
#include "sequence/held_listings.h"
#include "simulated_usb_rig.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using link::EchoMode;
using link::LogLines;
using link::PulserLink;
using link::UsbLink;
using sim::SimulatedPort;

using Texts = std::vector<std::string>;

// Records the window's side in the order it is asked for.
struct RecordedControls final : link::PulserControls {
    void sendStarted(std::size_t n) override { calls.push_back("started " + std::to_string(n)); }
    void sendProgress(std::size_t i) override {
        calls.push_back("progress " + std::to_string(i));
        // Takes the echo mode at the moment a line is being sent. After the transfer it has been
        // put back, so a later look would not show it.
        if (link)
            modesWhileSending.push_back(link->mode());
    }
    void sendFinished() override { calls.push_back("finished"); }
    void prepareTransfer() override { calls.push_back("prepare"); }
    void enableRunStop() override { calls.push_back("runstop"); }
    void transferDone() override { calls.push_back("done"); }
    void showTerminal() override { calls.push_back("terminal"); }
    void stopFidReceiver() override { calls.push_back("stopfid"); }
    void sequenceFinished() override {
        calls.push_back("sequence finished");
        ++finishedRuns;
        // The run is over by the time the window hears of it.
        runningAtFinish = link && link->running();
    }
    // Set by Rig once the pulser exists. Until then the recorder works without it.
    const PulserLink* link = nullptr;
    Texts calls;
    std::vector<EchoMode> modesWhileSending;
    int finishedRuns = 0;
    // Starts as true, so a test that expects false also fails when sequenceFinished was never
    // called.
    bool runningAtFinish = true;
};

struct Rig : SimulatedUsbRig {
    // fromThread: the link sends from its own thread, as the window has it.
    explicit Rig(bool fromThread = false) : pulser(usb, dispatcher, *clock, messages, controls) {
        controls.link = &pulser;
        pulser.setSendFromThread(fromThread);
        EXPECT_TRUE(usb.openUSB());
    }
    std::string written() const { return sim->writtenText(SimulatedPort::pulser); }
    // Waits, without running the main thread's queue, until the link's thread has taken every
    // byte injected (five seconds at most).
    void awaitTaken() const {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (sim->hostQueueStatus(SimulatedPort::pulser) != 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // Everything injected has been read and shown.
    bool drained(const Texts& terminal) {
        return pump([&] {
            return sim->hostQueueStatus(SimulatedPort::pulser) == 0 &&
                   pulser.terminal().lines() == terminal;
        });
    }

    RecordedControls controls;
    PulserLink pulser;
};

TEST(LogLinesTest, AChangeThatReachesTwoHundredLinesDropsTheFirst) {
    LogLines log;
    log.appendToLast("a");
    EXPECT_EQ(log.lines(), Texts{"a"}) << "appending to an empty pane starts its first line";
    // Adds 198 lines to the "a", which makes 199, the most the pane holds.
    for (int i = 1; i < 199; ++i)
        log.add(std::to_string(i));
    ASSERT_EQ(log.lines().size(), 199u);
    EXPECT_EQ(log.lines().front(), "a");
    // The 200th line pushes out "a", so the count is back at 199 and "1" leads.
    log.add("199");
    EXPECT_EQ(log.lines().size(), 199u);
    EXPECT_EQ(log.lines().front(), "1");
    EXPECT_EQ(log.lines().back(), "199");
    // Changing the last line does not alter the count, so no line is dropped. setLast replaces
    // "199+" as a whole.
    log.appendToLast("+");
    log.setLast("x");
    EXPECT_EQ(log.lines().size(), 199u);
    EXPECT_EQ(log.last(), "x");
}

TEST(PulserLinkTest, TransferListEndsWithChannelOneAndKeepsEmptyChannels) {
    // An empty channel still gets its heading, so the headings stay in step with the channel
    // numbers. The closing CH1 is a heading without lines.
    EXPECT_EQ(link::transferList({{"a1", "a2"}, {}, {"c1"}}),
              (Texts{"CH1", "a1", "a2", "CH2", "CH3", "c1", "CH1"}));
    EXPECT_EQ(link::transferList({}), Texts{"CH1"});
}

TEST(PulserLinkTest, TransferSendsEachLineWithCrSilently) {
    Rig rig;
    // Puts something in the terminal, so that the check for a cleared one means something.
    rig.pulser.keyPress('>');
    const std::string line = "000 = A1 000000031C 00000000 00000001";
    ASSERT_TRUE(rig.pulser.transfer(true, {{line}, {}, {line}}));
    EXPECT_EQ(rig.written(), "CH1\r" + line + "\rCH2\rCH3\r" + line + "\rCH1\r");
    // Channels count from 1 here. Both listings hold just their own line, so the closing CH1 did
    // not empty the first.
    EXPECT_EQ(rig.sim->listing(1), Texts{line});
    EXPECT_EQ(rig.sim->listing(3), Texts{line});
    EXPECT_TRUE(rig.sim->rejectedLines().empty());
    EXPECT_TRUE(rig.pulser.terminal().lines().empty()) << "the terminal is cleared";
    // Four headings and two lines make 6, and progress counts from 0. The preparation comes before
    // the first byte and "done" after the sending has finished.
    EXPECT_EQ(rig.controls.calls,
              (Texts{"prepare", "runstop", "started 6", "progress 0", "progress 1", "progress 2",
                     "progress 3", "progress 4", "progress 5", "finished", "done"}));
    EXPECT_EQ(rig.controls.modesWhileSending, std::vector<EchoMode>(6, EchoMode::silent));
    // The silence lasts for the transfer alone; afterwards the pulser's answers show again.
    EXPECT_EQ(rig.pulser.mode(), EchoMode::echo);
    EXPECT_FALSE(rig.pulser.transferring());
    EXPECT_TRUE(rig.messages.errors.empty());
}

// The listener hears each batch once it has gone; what it follows from the lines is what the
// simulated pulser, reading the same bytes, holds.
TEST(PulserLinkTest, SentLinesListenerFollowsWhatThePulserHolds) {
    Rig rig;
    sequence::HeldListings held;
    std::vector<std::size_t> batches;
    rig.pulser.setSentLinesListener([&](const Texts& lines) {
        batches.push_back(lines.size());
        held.take(lines);
    });
    const std::string a0 = "000 = A1 000000031C 00000000 00000001";
    const std::string a1 = "001 = 00 0000000000 00000000 00000000";
    const std::string b1 = "001 = A1 000000009C 00000000 00000002";
    ASSERT_TRUE(rig.pulser.transfer(true, {{a0, a1}, {}, {a0}}));
    // A live update: one line replaced, one added at the next address.
    rig.pulser.sendLines(EchoMode::silent, {"CH1", b1, "CH3", a1, "CH1", ""});
    const auto expectAsThePulser = [&](const char* when) {
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(held.listings()[static_cast<std::size_t>(c - 1)], rig.sim->listing(c))
                << when << ", channel " << c;
    };
    EXPECT_EQ(batches, (std::vector<std::size_t>{7, 6}));
    EXPECT_EQ(held.listings()[0], (Texts{a0, b1}));
    EXPECT_EQ(held.listings()[2], (Texts{a0, a1}));
    expectAsThePulser("after the update");
    // A new transfer begins each channel afresh.
    ASSERT_TRUE(rig.pulser.transfer(true, {{a0}, {}, {}}));
    EXPECT_EQ(held.listings()[0], Texts{a0});
    expectAsThePulser("after the second transfer");
}

// From its own thread the link sends what the main thread sends itself, byte for byte and in
// the same order, and the window hears the same steps, only later: the call returns while the
// lines are still on their way.
TEST(PulserLinkTest, FromItsOwnThreadTheSameBytesGoOutInTheSameOrder) {
    const std::string line = "000 = A1 000000031C 00000000 00000001";
    struct Outcome {
        std::string written;
        Texts calls;
        Texts logs;
        bool transferringOnReturn = false;
    };
    auto session = [&](bool fromThread) {
        Rig rig(fromThread);
        rig.pulser.keyPress('>');
        EXPECT_TRUE(rig.pulser.transfer(true, {{line}, {}, {line}}));
        Outcome o;
        o.transferringOnReturn = rig.pulser.transferring();
        rig.pulser.sendCommand('G');
        rig.pulser.pause(5ms);
        rig.pulser.sendLines(EchoMode::silent,
                             {"x", std::string(PulserLink::maxLineLength + 1, 'b')});
        rig.pulser.afterSent([&rig] { rig.controls.calls.push_back("after"); });
        rig.pulser.keyPress(13);
        EXPECT_TRUE(rig.pump([&] { return !rig.pulser.transferring(); }));
        o.written = rig.written();
        o.calls = rig.controls.calls;
        o.logs = rig.messages.logs;
        EXPECT_EQ(rig.pulser.mode(), EchoMode::echo);
        return o;
    };
    const Outcome main = session(false);
    const Outcome thread = session(true);
    EXPECT_EQ(main.written, "CH1\r" + line + "\rCH2\rCH3\r" + line + "\rCH1\rG\rx\r\r");
    EXPECT_EQ(thread.written, main.written);
    EXPECT_EQ(main.calls,
              (Texts{"prepare", "runstop", "started 6", "progress 0", "progress 1", "progress 2",
                     "progress 3", "progress 4", "progress 5", "finished", "done", "started 2",
                     "progress 0", "progress 1", "finished", "after"}));
    EXPECT_EQ(thread.calls, main.calls);
    EXPECT_EQ(thread.logs, main.logs);
    EXPECT_FALSE(main.transferringOnReturn);
    EXPECT_TRUE(thread.transferringOnReturn);
}

TEST(PulserLinkTest, ALineTooLongForTheBufferIsLeftOut) {
    Rig rig;
    // One line exactly at the limit, one a byte over it, and a short one, which shows that sending
    // goes on after the line left out.
    rig.pulser.sendLines(EchoMode::silent, {std::string(PulserLink::maxLineLength, 'a'),
                                            std::string(PulserLink::maxLineLength + 1, 'b'), "c"});
    EXPECT_EQ(rig.written(), std::string(PulserLink::maxLineLength, 'a') + "\rc\r");
    EXPECT_EQ(rig.messages.logs.size(), 2u) << "the opening and the line left out";
}

TEST(PulserLinkTest, TransferRefusals) {
    struct Case {
        bool compiled;
        bool opened;
        bool running;
        std::string_view message;
    };
    // The second case fails on all three counts and still gives a single message, the one about
    // compiling, so that check comes first.
    const std::vector<Case> cases = {
        {false, true, false, link::pulser_text::notCompiled},
        {false, false, true, link::pulser_text::notCompiled},
        {true, false, false, link::pulser_text::notOpened},
        {true, true, true, link::pulser_text::running},
    };
    for (const Case& c : cases) {
        // A fresh rig per case, so that errors and bytes do not add up over the cases.
        Rig rig;
        if (!c.opened)
            rig.usb.closeUSB();
        rig.pulser.setRunning(c.running);
        EXPECT_FALSE(rig.pulser.transfer(c.compiled, {{"x"}}));
        EXPECT_EQ(rig.messages.errors, Texts{std::string(c.message)});
        EXPECT_EQ(rig.written(), "");
        // A refusal comes before prepareTransfer, so the window is left as it was.
        EXPECT_TRUE(rig.controls.calls.empty());
    }
}

TEST(PulserLinkTest, CommandsAndTheirBytes) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, which lets them convert to plain function pointers.
        void (*act)(PulserLink&);
        std::string bytes;
        Texts calls;
    };
    // The one-letter commands report no progress. The start-up lines do, since they go out as a
    // list of two.
    const std::vector<Case> cases = {
        {"run", [](PulserLink& p) { p.sendCommand('G'); }, "G\r", {}},
        {"stop", [](PulserLink& p) { p.sendCommand('I'); }, "I\r", {}},
        {"build number", [](PulserLink& p) { p.requestBuildNumber(); }, "V\r", {"terminal"}},
        {"clock", [](PulserLink& p) { p.requestClockFrequency(); }, "C\r", {"terminal"}},
        {"clear", [](PulserLink& p) { p.clear(); }, "\r", {}},
        {"start-up",
         [](PulserLink& p) { p.sendStartupLines(); },
         "i\rv\r",
         {"started 2", "progress 0", "progress 1", "finished"}},
    };
    for (const Case& c : cases) {
        for (bool opened : {true, false}) {
            Rig rig;
            if (!opened)
                rig.usb.closeUSB();
            c.act(rig.pulser);
            EXPECT_EQ(rig.written(), opened ? c.bytes : "") << c.name;
            // With the port closed the window is not touched either: the terminal is not brought
            // up for a request that cannot be sent.
            EXPECT_EQ(rig.controls.calls, opened ? c.calls : Texts{}) << c.name;
        }
    }
}

TEST(PulserLinkTest, EchoModesAndLineHistory) {
    struct Case {
        EchoMode mode;
        Texts terminal;
        Texts history; // t, t2, t3
    };
    // The input has two finished lines and an open one. Echo shows "ef" as it arrives. The lines
    // mode keeps it back from the pane, though it is already the newest entry of the history. The
    // bytes mode shows decimal values, 13 being CR, and like silent leaves the history empty.
    const std::vector<Case> cases = {
        {EchoMode::silent, {}, {"", "", ""}},
        {EchoMode::echo, {"ab", "cd", "ef"}, {"ef", "cd", "ab"}},
        {EchoMode::lines, {"ab", "cd"}, {"ef", "cd", "ab"}},
        {EchoMode::bytes, {"97", "98", "13", "99", "100", "13", "101", "102"}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Before the bytes arrive, since the thread may take them at once.
        rig.pulser.setMode(c.mode);
        rig.sim->inject(SimulatedPort::pulser, "ab\rcd\ref");
        EXPECT_TRUE(rig.drained(c.terminal)) << static_cast<int>(c.mode);
        // Waited for separately: in the lines mode "ef" changes nothing in the terminal, so
        // drained can return before the thread has stored it.
        EXPECT_TRUE(rig.pump([&] { return rig.pulser.lastSentence() == c.history[0]; }));
        EXPECT_EQ(rig.pulser.secondLastSentence(), c.history[1]);
        EXPECT_EQ(rig.pulser.thirdLastSentence(), c.history[2]);
        EXPECT_EQ(rig.pulser.terminal().lines(), c.terminal);
    }
}

TEST(PulserLinkTest, EchoedTerminalKeepsUnderTwoHundredLines) {
    Rig rig;
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += "L" + std::to_string(i) + "\r";
    rig.sim->inject(SimulatedPort::pulser, text);
    // L249 becomes the second last entry once its CR is taken, which means the thread has worked
    // through the whole text.
    ASSERT_TRUE(rig.pump([&] { return rig.pulser.secondLastSentence() == "L249"; }));
    // The last echoes may still be queued when the history is complete.
    rig.dispatcher.runPending();
    const Texts& lines = rig.pulser.terminal().lines();
    // 250 lines and the empty one after the last CR would be 251; the first 52 have been dropped.
    ASSERT_EQ(lines.size(), 199u);
    EXPECT_EQ(lines[lines.size() - 2], "L249");
    EXPECT_EQ(lines.back(), "");
}

TEST(PulserLinkTest, StarEndsARunOnceAndIsOnlyEchoedWhenIdle) {
    Rig rig;
    rig.pulser.setRunning(true);
    // Two stars in one go: the first ends the run, and the second finds none running and is just
    // echoed.
    rig.sim->inject(SimulatedPort::pulser, "**");
    ASSERT_TRUE(rig.drained({"**"}));
    EXPECT_EQ(rig.controls.calls, (Texts{"stopfid", "sequence finished"}));
    EXPECT_FALSE(rig.controls.runningAtFinish);
    EXPECT_FALSE(rig.pulser.running());

    // No CR has come, so this star joins the same terminal line.
    rig.sim->inject(SimulatedPort::pulser, "*");
    ASSERT_TRUE(rig.drained({"***"}));
    EXPECT_EQ(rig.controls.finishedRuns, 1);
}

TEST(PulserLinkTest, SimulatedRunEndsThroughTheThread) {
    Rig rig;
    const std::string out = "000 = A1 000000031C 00000000 00000001";
    ASSERT_TRUE(rig.pulser.transfer(true, {{out}, {}, {}}));
    // Before the command goes out. A star that arrives while no run is marked would be echoed and
    // nothing more, and finishedRuns would stay at 0.
    rig.pulser.setRunning(true);
    rig.pulser.sendCommand('G');
    // The star comes from the simulator this time. The pump is needed because the thread hands the
    // end of the run to the main thread's queue.
    ASSERT_TRUE(rig.pump([&] { return rig.controls.finishedRuns == 1; }));
    EXPECT_FALSE(rig.pulser.running());
    EXPECT_FALSE(rig.sim->sequenceRunning());
}

// Before a run the thread drops what waits, even while it waits for the main thread with the
// echo of a byte it took before: that echo still shows, nothing after it does, and a "*"
// among the dropped bytes does not end the run that follows.
TEST(PulserLinkTest, DiscardBeforeARunDropsWhatWaitsOnTheThread) {
    Rig rig;
    rig.sim->inject(SimulatedPort::pulser, "x");
    rig.awaitTaken();
    rig.sim->inject(SimulatedPort::pulser, "*yz");
    rig.pulser.discardWaiting();
    EXPECT_EQ(rig.sim->hostQueueStatus(SimulatedPort::pulser), 0u);
    rig.pulser.setRunning(true);
    ASSERT_TRUE(rig.drained({"x"}));
    EXPECT_EQ(rig.controls.finishedRuns, 0);
    EXPECT_TRUE(rig.pulser.running());

    rig.sim->inject(SimulatedPort::pulser, "*");
    ASSERT_TRUE(rig.pump([&] { return rig.controls.finishedRuns == 1; }));
    EXPECT_TRUE(rig.drained({"x*"}));

    // With the link closed no thread reads, and there is nothing to wait for.
    rig.usb.closeUSB();
    rig.pulser.discardWaiting();
    EXPECT_FALSE(rig.pulser.threadRunning());
}

TEST(PulserLinkTest, TerminalKeys) {
    struct Case {
        const char* typed;
        std::string sent;
        Texts errors;
        std::string lastLine;
    };
    const std::string runMessage(link::pulser_text::useRunButton);
    // A lone g is refused in either case and with blanks around it, and the line goes back to the
    // prompt. "gg" is not that command and is sent. Backspace stops at the prompt, so "\b\b\r"
    // sends a bare CR.
    const std::vector<Case> cases = {
        {"g\r", "", {runMessage}, ">"}, {" G \r", "", {runMessage}, ">"},
        {"v\r", "v\r", {}, ">v"},       {"ab\b\r", "a\r", {}, ">a"},
        {"\b\b\r", "\r", {}, ">"},      {"gg\r", "gg\r", {}, ">gg"},
    };
    for (const Case& c : cases) {
        for (bool opened : {true, false}) {
            Rig rig;
            if (!opened)
                rig.usb.closeUSB();
            // The prompt is typed in by hand, as nothing here runs the dispatcher that would show
            // the pulser's own output.
            rig.pulser.keyPress('>'); // the pulser's prompt
            for (const char* k = c.typed; *k; ++k)
                rig.pulser.keyPress(*k);
            const bool refused = !c.errors.empty();
            EXPECT_EQ(rig.written(), opened || refused ? c.sent : "") << c.typed;
            // The refusal does not depend on the port: the message appears with it closed as well.
            EXPECT_EQ(rig.messages.errors, c.errors) << c.typed;
            // The keys edit the pane even with the port closed, so the last line is the same in
            // both rounds.
            EXPECT_EQ(rig.pulser.terminal().last(), c.lastLine) << c.typed;
        }
    }
}

TEST(PulserLinkTest, ClosingWhileTheThreadWaitsForTheMainThread) {
    Rig rig;
    rig.sim->inject(SimulatedPort::pulser, "x");
    // The byte is taken and the echo waits in the dispatcher's queue, which nobody runs.
    rig.awaitTaken();
    ASSERT_TRUE(rig.pulser.threadRunning());
    rig.usb.closeUSB();
    EXPECT_FALSE(rig.pulser.threadRunning());
    rig.dispatcher.runPending();
    EXPECT_TRUE(rig.pulser.terminal().lines().empty()) << "the abandoned echo does nothing";

    // Opening again starts a fresh thread that echoes.
    ASSERT_TRUE(rig.usb.openUSB());
    rig.sim->inject(SimulatedPort::pulser, "y");
    EXPECT_TRUE(rig.drained({"y"}));
}

} // namespace
} // namespace znmr::test
