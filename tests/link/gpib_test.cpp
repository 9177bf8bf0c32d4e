// The GPIB terminal and the magnet current: binding libgpib (load results, the calls and their
// bytes through the real dlopen path, with a stand-in library), the terminal's start-up lines,
// keys, failure lines, busy flag and 200-line rule, and the simulated magnet supply.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "link/gpib.h"
#include "link/gpib_terminal.h"
#include "simulator/magnet_supply.h"

namespace znmr::test {
namespace {

using link::GpibAddress;
using link::GpibBus;
using link::GpibDevice;
using link::GpibResult;
using link::GpibTerminal;
using link::LinuxGpibBus;
using sim::SimulatedMagnetSupply;

using Texts = std::vector<std::string>;

// Both strings end in a space, and checkAddress also starts with three. The pane's lines are
// compared whole, so these spaces are part of what is checked.
const std::string ibdevFailed = "IBDEV Couldn't open a handle to the device ";
const std::string checkAddress = "   Please verify the board number and Pad for the device ";

// Each character is a separate key press, so '\r' in the string acts as Enter and '\b' as
// Backspace.
void type(GpibTerminal& t, const std::string& keys) {
    for (const char k : keys)
        t.keyPress(k);
}

// One ibwrt record of the stand-in per byte, as the terminal writes a text.
Texts byteWrites(int descriptor, const std::string& text) {
    Texts calls;
    for (const char c : text) {
        // Room for two hex digits and the terminating NUL.
        char hex[3];
        // The cast keeps a byte above 0x7f from being sign-extended where char is signed. A line
        // feed becomes "0a", so with descriptor 7 the record is "ibwrt(7,0a,1)".
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        calls.push_back("ibwrt(" + std::to_string(descriptor) + "," + hex + ",1)");
    }
    return calls;
}

Texts joined(std::initializer_list<Texts> parts) {
    Texts all;
    for (const Texts& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The stand-in libgpib, opened a second time by the test (dlopen gives the same library, so
// the test sees the calls the bus makes) to set it up and read its record.
class FakeGpib : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(FAKE_GPIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the handle for null.
        ASSERT_NE(handle_, nullptr) << dlerror();
        call<void()>("fake_gpib_reset");
    }
    void TearDown() override {
        // dlopen counts references, so this gives back only the reference taken in SetUp.
        if (handle_ != nullptr)
            dlclose(handle_);
    }

    // Fn is a plain function type such as void(int), given by the caller to match the C symbol.
    // Nothing checks it against the library, so a wrong signature would compile and misbehave at
    // run time.
    template <typename Fn, typename... Args>
    std::invoke_result_t<Fn*, Args...> call(const char* name, Args... args) {
        void* symbol = dlsym(handle_, name);
        Fn* fn = nullptr;
        // dlsym returns an object pointer. Copying its bits avoids a direct cast to a function
        // pointer, which C++ supports only conditionally.
        std::memcpy(&fn, &symbol, sizeof fn);
        if (fn == nullptr)
            ADD_FAILURE() << name << " missing";
        return fn(args...);
    }

    Texts calls() {
        // The record is one text with a call on each line. The stream takes its own copy, and an
        // empty record gives an empty list.
        std::istringstream in(call<const char*()>("fake_gpib_calls"));
        Texts lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void clearCalls() {
        // Empties the record and clears the faults; the reply stays.
        const std::string reply = reply_;
        call<void()>("fake_gpib_reset");
        // Set again after the reset, so the reply holds whatever the reset does to it.
        setReply(reply);
    }
    void setReply(const std::string& reply) {
        reply_ = reply;
        call<void(const char*)>("fake_gpib_set_reply", reply.c_str());
    }
    // A reset clears both faults, so a test that also calls clearCalls() must set its fault
    // afterwards.
    void failOpen() { call<void(int)>("fake_gpib_fail_open", 1); }
    void failWrites() { call<void(int)>("fake_gpib_fail_writes", 1); }

    // Must run before a terminal starts up on bus_, because an unloaded bus opens no device.
    void loadBus() { ASSERT_EQ(bus_.load(FAKE_GPIB_LIBRARY), LinuxGpibBus::loaded); }

    void* handle_ = nullptr;
    std::string reply_;
    // Outlives the terminals that tests create as locals, which still close their device through
    // it when they are destroyed.
    LinuxGpibBus bus_;
};

TEST(LinuxGpibBusLoad, ResultTellsWhatWasMissing) {
    struct Case {
        const char* path;
        int result;
    };
    // The expected results are written as numbers, which pins the values behind the named
    // constants used elsewhere.
    for (const Case c : {Case{FAKE_GPIB_LIBRARY, 0}, Case{"/nonexistent/libgpib.so.0", -1},
                         Case{FAKE_GPIB_NO_IBRD_LIBRARY, -2}}) {
        LinuxGpibBus bus;
        EXPECT_EQ(bus.load(c.path), c.result) << c.path;
        EXPECT_EQ(bus.isLoaded(), c.result == 0) << c.path;
    }
}

TEST(LinuxGpibBusLoad, EachResultHasItsStatusLine) {
    const std::vector<std::pair<int, std::string>> cases = {
        {LinuxGpibBus::loaded, ""},
        {LinuxGpibBus::libraryMissing, "The GPIB library libgpib.so.0 cannot be loaded."},
        {LinuxGpibBus::entryMissing,
         "The GPIB library libgpib.so.0 lacks an entry point this program uses."},
    };
    for (const auto& [result, text] : cases)
        EXPECT_EQ(LinuxGpibBus::loadResultText(result), text) << result;
}

TEST(LinuxGpibBusLoad, AFailedLoadLeavesNoLibraryBehind) {
    LinuxGpibBus bus;
    ASSERT_EQ(bus.load(FAKE_GPIB_LIBRARY), 0);
    // The second load fails after a good one, and the earlier library must not stay in use: the
    // bus reports itself unloaded, and open() gives null with a failed result.
    EXPECT_EQ(bus.load(FAKE_GPIB_NO_IBRD_LIBRARY), -2);
    EXPECT_FALSE(bus.isLoaded());
    GpibResult result;
    EXPECT_EQ(bus.open(GpibAddress{}, result), nullptr);
    EXPECT_TRUE(result.failed());
}

TEST_F(FakeGpib, StartUpOpensTheSupplyWakesItAndShowsItsReply) {
    loadBus();
    setReply("MAGNET READY\r\n");
    {
        // The inner scope destroys the terminal before the last check, so that the closing call
        // can be seen.
        GpibTerminal t(bus_);
        t.startUp();
        EXPECT_EQ(t.descriptor(), 7);
        // The order matters: open, write the line feed that wakes the supply, then read up to 2000
        // bytes.
        EXPECT_EQ(calls(), (Texts{"ibdev(0,4,0,11,0,0)", "ibwrt(7,0a,1)", "ibrd(7,2000)"}));
        EXPECT_EQ(t.lines().lines(), (Texts{"GPIB Device Handle: 7", "MAGNET READY", "$"}));
        // Drops the start-up calls, leaving the close as the only entry in the record.
        clearCalls();
    }
    // Closing gives the descriptor back.
    EXPECT_EQ(calls(), Texts{"ibonl(7,0)"});
}

TEST_F(FakeGpib, MagnetCurrentWritesEachByteThenALoneLineFeed) {
    loadBus();
    GpibTerminal t(bus_);
    t.startUp();
    clearCalls();
    t.setMagnetCurrent(2.5);
    // "set mid 2.5\r\n" is 13 bytes, so with the lone line feed 14 ibwrt calls are expected. The
    // command goes out in lower case here, unlike a typed one.
    EXPECT_EQ(calls(), joined({byteWrites(7, "set mid 2.5\r\n"), byteWrites(7, "\n")}));
    // No reply is read; the command shows after the prompt, and a new prompt follows.
    EXPECT_EQ(t.lines().lines(), (Texts{"GPIB Device Handle: 7", "", "$set mid 2.5", "$"}));
    EXPECT_FALSE(t.busy());
}

TEST_F(FakeGpib, EnterWritesTheUpperCaseCommandThenALoneCarriageReturn) {
    loadBus();
    GpibTerminal t(bus_);
    t.startUp();
    clearCalls();
    type(t, "set mid 1.5\r");
    EXPECT_EQ(calls(), joined({byteWrites(7, "SET MID 1.5\r\n"), byteWrites(7, "\r")}));
    // The pane keeps the text as typed although upper case was sent. The empty second line is the
    // start-up read, for which no reply was set.
    EXPECT_EQ(t.lines().lines(), (Texts{"GPIB Device Handle: 7", "", "$set mid 1.5", "$"}));
}

TEST_F(FakeGpib, RefusedDeviceShowsTheIbdevLinesAndLaterWritesFail) {
    loadBus();
    failOpen();
    GpibTerminal t(bus_);
    t.startUp();
    EXPECT_FALSE(t.deviceOpened());
    EXPECT_EQ(t.descriptor(), 0);
    // The write of the wake-up LF fails at once; there is nothing to read from.
    EXPECT_EQ(calls(), Texts{"ibdev(0,4,0,11,0,0)"});
    EXPECT_EQ(t.lines().lines(),
              (Texts{ibdevFailed, checkAddress, "", "IBWRT failed while writing ", "$"}));
    // Both texts fail, the command and then the lone line feed, and each adds a failure line and a
    // prompt. The command then joins the last prompt as "$set mid 3", and a new prompt follows.
    t.setMagnetCurrent(3);
    // The record has not grown: without a device no ibwrt is tried, and the open is not repeated.
    EXPECT_EQ(calls(), Texts{"ibdev(0,4,0,11,0,0)"});
    EXPECT_EQ(t.lines().lines(),
              (Texts{ibdevFailed, checkAddress, "", "IBWRT failed while writing ", "$",
                     "IBWRT failed while writing set mid 3", "$", "IBWRT failed while writing ",
                     "$set mid 3", "$"}));
}

TEST_F(FakeGpib, FailedWriteStopsTheTextAndReportsIt) {
    loadBus();
    setReply("OK\r\n");
    GpibTerminal t(bus_);
    t.startUp();
    clearCalls();
    // Comes after startUp(), which needs working writes, and after clearCalls(), which would clear
    // the fault.
    failWrites();
    t.setMagnetCurrent(2.5);
    // The first byte of each text is refused, and nothing more of that text is tried.
    EXPECT_EQ(calls(), joined({byteWrites(7, "s"), byteWrites(7, "\n")}));
    EXPECT_EQ(t.lines().lines(),
              (Texts{"GPIB Device Handle: 7", "OK", "$", "IBWRT failed while writing set mid 2.5",
                     "$", "IBWRT failed while writing ", "$set mid 2.5", "$"}));
}

TEST_F(FakeGpib, ReadTakesAtMostTheBufferAndSplitsTheReplyIntoLines) {
    struct Case {
        std::string reply;
        Texts shown;
    };
    // Exactly the read size. With "yyy" added the reply is 2003 bytes, and the last three must not
    // show.
    const std::string long2000(2000, 'x');
    // CR LF counts as one line break, and a lone CR or LF also breaks. A break at the end adds no
    // empty line, so "MID=2.5" shows the same with or without it.
    for (const Case& c :
         {Case{"", {""}}, // the read times out: an empty reply line
          Case{"MID=2.5\r\n", {"MID=2.5"}}, Case{"MID=2.5", {"MID=2.5"}},
          Case{"A\r\nB\nC\rD\n", {"A", "B", "C", "D"}}, Case{long2000 + "yyy", {long2000}}}) {
        // A new bus and terminal for each case, so the pane starts empty.
        LinuxGpibBus bus;
        ASSERT_EQ(bus.load(FAKE_GPIB_LIBRARY), 0);
        call<void()>("fake_gpib_reset");
        setReply(c.reply);
        GpibTerminal t(bus);
        t.startUp();
        Texts expected{"GPIB Device Handle: 7"};
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        expected.push_back("$");
        // The cut keeps a failure message from printing 2000 characters.
        EXPECT_EQ(t.lines().lines(), expected) << c.reply.substr(0, 20);
    }
}

TEST(GpibTerminal, WithoutALibraryStartUpReportsTheDeviceAndWriteFailures) {
    LinuxGpibBus bus; // not loaded
    GpibTerminal t(bus);
    t.startUp();
    EXPECT_EQ(t.lines().lines(),
              (Texts{ibdevFailed, checkAddress, "", "IBWRT failed while writing ", "$"}));
}

// The terminal over the simulated supply.
class SupplyTerminal : public ::testing::Test {
protected:
    // Each test therefore starts with three lines in the pane and one "\n" already received by the
    // supply.
    void SetUp() override { t.startUp(); }

    // Declared before the terminal that refers to it, so it is built first and destroyed last.
    SimulatedMagnetSupply supply;
    GpibTerminal t{supply};
};

TEST_F(SupplyTerminal, StartUpOpensTheSupplyAddressAndShowsItsGreeting) {
    ASSERT_EQ(supply.opened().size(), 1u);
    const GpibAddress& a = supply.opened().front();
    EXPECT_EQ((std::vector<int>{a.board, a.primary, a.secondary, a.timeout, a.sendEoi, a.eos}),
              (std::vector<int>{0, 4, 0, 11, 0, 0}));
    EXPECT_EQ(t.lines().lines(),
              (Texts{"GPIB Device Handle: 1", "SIMULATED MAGNET SUPPLY MID=0", "$"}));
}

TEST_F(SupplyTerminal, TypedCommandReachesTheSupply) {
    type(t, "set mid 1.5\r");
    // The first "\n" is from start-up. The final lone "\r" is an unfinished line to the supply, so
    // it does not replace the reply to the command.
    EXPECT_EQ(supply.received(), "\nSET MID 1.5\r\n\r");
    EXPECT_EQ(supply.current(), 1.5);
    EXPECT_EQ(t.lines().last(), "$");
    // The reply waits for a read.
    t.GPIBRead();
    EXPECT_EQ(t.lines().lines(), (Texts{"GPIB Device Handle: 1", "SIMULATED MAGNET SUPPLY MID=0",
                                        "$set mid 1.5", "$", "MID=1.5", "$"}));
}

TEST_F(SupplyTerminal, MagnetCurrentIsRememberedBySupply) {
    // Zero follows a non-zero value, so it has to be set and cannot pass as the initial state.
    for (const double x : {2.5, -0.75, 0.0, 12.0}) {
        t.setMagnetCurrent(x);
        EXPECT_EQ(supply.current(), x);
    }
    EXPECT_EQ(t.lines().lines().back(), "$");
    EXPECT_EQ(t.lines().lines()[t.lines().lines().size() - 2], "$set mid 12");
}

TEST_F(SupplyTerminal, EnterWithOnlyThePromptWritesCrLfAndCr) {
    t.keyPress('\r');
    // Start-up gives "\n", the empty command "\r\n", and the closing write "\r".
    EXPECT_EQ(supply.received(), "\n\r\n\r");
    EXPECT_EQ(t.lines().lines(),
              (Texts{"GPIB Device Handle: 1", "SIMULATED MAGNET SUPPLY MID=0", "$", "$"}));
}

TEST_F(SupplyTerminal, BackspaceKeepsThePrompt) {
    type(t, "ab\b");
    EXPECT_EQ(t.lines().last(), "$a");
    // The first backspace removes the "a"; the other two find only the prompt and change nothing.
    type(t, "\b\b\b");
    EXPECT_EQ(t.lines().last(), "$");
}

TEST_F(SupplyTerminal, PaneKeepsBelowTwoHundredLines) {
    // With the three start-up lines this would make 253 lines, well past the limit.
    for (int i = 0; i < 250; ++i)
        t.keyPress('\r');
    EXPECT_EQ(t.lines().lines().size(), link::LogLines::lineLimit - 1);
    EXPECT_EQ(t.lines().last(), "$");
}

TEST(GpibTerminalCommand, IsTheTrimmedUpperCaseTextAfterThePrompt) {
    struct Case {
        const char* line;
        const char* command;
    };
    // The first character is dropped whatever it is, so "xset" gives "SET", and an empty line
    // gives an empty command. The control character 0x01 is trimmed from the start, but 0x7f stays
    // at the end.
    for (const Case c :
         {Case{"$set mid 1.5", "SET MID 1.5"}, Case{"$  get mid \t", "GET MID"}, Case{"$", ""},
          Case{"", ""}, Case{"$\x01x\x7f", "X\x7f"}, Case{"xset", "SET"}}) {
        EXPECT_EQ(link::gpibCommand(c.line), c.command) << c.line;
    }
}

TEST(GpibTerminalCommand, MagnetCurrentInTheGeneralFormat) {
    struct Case {
        double value;
        const char* text;
    };
    // A small value has an upper-case E and no padding in the exponent: 1E-6, where printf's %g
    // would give 1e-06.
    for (const Case c :
         {Case{2.5, "set mid 2.5"}, Case{0, "set mid 0"}, Case{10, "set mid 10"},
          Case{-1.25, "set mid -1.25"}, Case{0.1, "set mid 0.1"}, Case{1e-6, "set mid 1E-6"}}) {
        EXPECT_EQ(link::magnetCurrentCommand(c.value), c.text) << c.value;
    }
}

// A bus whose device runs a callback inside each write, as a window's message loop could
// deliver a key while a write waits for the device.
class ReentrantBus final : public GpibBus {
public:
    struct Device final : GpibDevice {
        explicit Device(ReentrantBus& b) : bus(b) {}
        int descriptor() const override { return 3; }
        GpibResult write(std::string_view bytes) override {
            // Recorded before the callback runs, so bytes from a nested write would appear after
            // these.
            bus.written += bytes;
            // Calling an empty std::function throws, and start-up writes before the test sets a
            // callback.
            if (bus.duringWrite)
                bus.duringWrite();
            return {0, static_cast<long>(bytes.size())};
        }
        GpibResult read(std::size_t, std::string& reply) override {
            reply.clear();
            return {link::gpib::ERR, 0};
        }
        // The device refers back to its bus, so the bus must outlive it; the test declares the bus
        // before the terminal.
        ReentrantBus& bus;
    };
    std::unique_ptr<GpibDevice> open(const GpibAddress&, GpibResult& result) override {
        result = {};
        return std::make_unique<Device>(*this);
    }
    std::string written;
    std::function<void()> duringWrite;
};

TEST(GpibTerminalBusy, EnterIsIgnoredWhileATextIsBeingWritten) {
    ReentrantBus bus;
    GpibTerminal t(bus);
    t.startUp();
    type(t, "a");
    bus.written.clear();
    std::vector<bool> busyDuringWrites;
    bool inner = false;
    bus.duringWrite = [&] {
        busyDuringWrites.push_back(t.busy());
        // Only the first write presses Enter. Without this guard, a terminal that failed to ignore
        // the key would recurse without end.
        if (!inner) {
            inner = true;
            t.keyPress('\r');
        }
    };
    t.keyPress('\r');
    EXPECT_EQ(bus.written, "A\r\n\r");
    // "A\r\n" and the lone "\r" make four one-byte writes. The flag must hold through both texts,
    // not just the first.
    EXPECT_EQ(busyDuringWrites, std::vector<bool>(4, true));
    EXPECT_FALSE(t.busy());

    bus.written.clear();
    busyDuringWrites.clear();
    // Arms the nested Enter again for the second half.
    inner = false;
    t.setMagnetCurrent(1);
    EXPECT_EQ(bus.written, "set mid 1\r\n\n");
    // "set mid 1\r\n" is 11 bytes, and the lone line feed makes 12.
    EXPECT_EQ(busyDuringWrites, std::vector<bool>(12, true));
    EXPECT_FALSE(t.busy());
}

TEST(SimulatedMagnetSupply, AnswersEachLineAndKeepsOnlyTheLastReply) {
    SimulatedMagnetSupply supply;
    GpibResult result;
    const auto device = supply.open(GpibAddress{}, result);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(result.failed());
    std::string reply;

    struct Step {
        std::string written;
        std::string reply;
        double current;
    };
    // One device serves all the steps, so the current carries over: the empty line and the
    // rejected "SET MID x" both leave the -2 set before them.
    for (const Step& s :
         {Step{"set mid 4.25\r\n", "MID=4.25\r\n", 4.25}, Step{"GET MID\r\n", "MID=4.25\r\n", 4.25},
          Step{"Set Mid -2\n", "MID=-2\r\n", -2},
          Step{"\n", "SIMULATED MAGNET SUPPLY MID=-2\r\n", -2},
          Step{"SET MID x\r\n", "ERROR SET MID x\r\n", -2}, Step{"  hello  \r\n", "hello\r\n", -2},
          // Two lines without a read between them: the second reply only.
          Step{"set mid 1\r\nget mid\r\n", "MID=1\r\n", 1}}) {
        const GpibResult w = device->write(s.written);
        EXPECT_EQ(w.count, static_cast<long>(s.written.size()));
        const GpibResult r = device->read(GpibTerminal::readSize, reply);
        EXPECT_FALSE(r.failed()) << s.written;
        EXPECT_EQ(reply, s.reply) << s.written;
        EXPECT_EQ(r.count, static_cast<long>(s.reply.size()));
        EXPECT_EQ(supply.current(), s.current) << s.written;
    }
    // Nothing left to answer: the read times out.
    const GpibResult r = device->read(GpibTerminal::readSize, reply);
    // The last step's read took the only reply, so this one fails with the timeout bit set and
    // empties the string.
    EXPECT_EQ(r.status, link::gpib::ERR | link::gpib::TIMO);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(reply, "");
    // A line is not answered before its LF.
    device->write("set mid 9\r");
    EXPECT_TRUE(device->read(GpibTerminal::readSize, reply).failed());
    // Still 1 from the last step, as the unfinished "set mid 9" has not been carried out.
    EXPECT_EQ(supply.current(), 1);
}

TEST(SimulatedMagnetSupply, FaultsShowInTheTerminal) {
    SimulatedMagnetSupply refusing;
    refusing.setRefuseOpen(true);
    GpibTerminal t1(refusing);
    t1.startUp();
    EXPECT_EQ(t1.lines().lines(),
              (Texts{ibdevFailed, checkAddress, "", "IBWRT failed while writing ", "$"}));

    SimulatedMagnetSupply deaf;
    GpibTerminal t2(deaf);
    // Opens without the rest of start-up, so no line feed is sent and received() can be expected
    // to stay empty. The fault is set afterwards so that only the writes fail.
    t2.openGPIBDevice();
    deaf.setFailWrites(true);
    t2.setMagnetCurrent(5);
    EXPECT_EQ(deaf.current(), 0);
    EXPECT_EQ(deaf.received(), "");
    EXPECT_EQ(t2.lines().lines(),
              (Texts{"GPIB Device Handle: 1", "IBWRT failed while writing set mid 5", "$",
                     "IBWRT failed while writing ", "$set mid 5", "$"}));
}

} // namespace
} // namespace znmr::test
