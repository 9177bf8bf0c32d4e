// The device bus: enumeration and opening, the simulated pulser (listings, live updates,
// queries, sequence timing in virtual time, stop), the simulated receiver (settings, FID blocks
// paced by acknowledgements, their byte layout), the record of written bytes, the choice of
// backend, and the FTDI backend on a machine without devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device_io.h"
#include "link/transport/device_bus.h"
#include "link/transport/ftdi_bus.h"
#include "simulator/backends.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using link::Device;
using link::DeviceBus;
using link::FTStatus;
using link::VirtualClock;
using sim::SimulatedPort;
using sim::SimulatedSpectrometer;
using sim::SimulatedSpectrometerOptions;
namespace ft = link::ft;

using Lines = std::vector<std::string>;

// Formats one program line: a three-digit address, the opcode, a 40-bit operand in ten hex digits
// and two 32-bit words. instruction(2, "A1", 0x9C, 0, 1) gives "002 = A1 000000009C 00000000
// 00000001", which is 37 characters and fits the buffer with room to spare.
std::string instruction(int address, const char* op, std::uint64_t operand, std::uint32_t upper = 0,
                        std::uint32_t lower = 0) {
    char buf[64];
    // The operand is printed in two parts, its top byte as two digits and its low 32 bits as
    // eight, so that each argument fits a plain %X. An operand of 2^40 or more would widen the
    // first part and shift every column after it.
    std::snprintf(buf, sizeof buf, "%03X = %s %02X%08X %08X %08X", address, op,
                  static_cast<unsigned>(operand >> 32),
                  static_cast<unsigned>(operand & 0xFFFFFFFFu), upper, lower);
    return buf;
}

// A simulated spectrometer on its own virtual clock with both devices already open. Time moves
// only when a test advances the clock, so durations can be checked to the nanosecond. Tables that
// need a clean instrument build one Rig per row.
struct Rig {
    explicit Rig(SimulatedSpectrometerOptions options = {})
        : clock(std::make_shared<VirtualClock>()),
          sim(std::make_shared<SimulatedSpectrometer>(clock, options)),
          bus(sim::makeSimulatedBus(sim)) {
        // These are EXPECT and not ASSERT because a fatal assertion returns from the enclosing
        // function, which a constructor does not allow.
        EXPECT_EQ(bus->openByDescription(sim::kSimulatedPulserDescription, pulser), ft::OK);
        EXPECT_EQ(bus->openByDescription(sim::kSimulatedReceiverDescription, receiver), ft::OK);
    }
    // The order of these members matters. They are initialized in it, sim from clock and bus from
    // sim, and destroyed in reverse, so the two open devices go before the bus that opened them.
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<SimulatedSpectrometer> sim;
    std::unique_ptr<DeviceBus> bus;
    std::unique_ptr<Device> pulser;
    std::unique_ptr<Device> receiver;
};

// NA = 3 scans of 1 µs and twice 5 µs, then the closing 100000-count OUT:
// 3 × (160 + 2 × 800) + 100004 = 105284 counts.
Lines channel1Program() {
    // An A1 line lasts its operand plus 4 counts: 0x9C is 156 and gives 160, 0x31C is 796 and
    // gives 800, 0x186A0 is 100000 and gives 100004. The 3 at address 1 and the 2 at address 3 are
    // the repeat counts of the outer and inner loop. The remaining lines add nothing to the total.
    return {
        instruction(0, "FF", 0),           instruction(1, "10", 3),
        instruction(2, "A1", 0x9C, 0, 1),  instruction(3, "11", 2),
        instruction(4, "A1", 0x31C, 0, 1), instruction(5, "19", 0),
        instruction(6, "A3", 2),           instruction(7, "18", 0),
        instruction(8, "A1", 0x186A0),     instruction(9, "00", 0),
    };
}

// A minimal program of three lines whose delay sets no bits in either word. It is shorter than the
// channel 1 program, which lets a test see whether a second transfer leaves old lines behind.
Lines otherChannel() {
    return {instruction(0, "FF", 0), instruction(1, "A1", 0x9C), instruction(2, "00", 0)};
}

// Joins three listings into one transfer, each behind its own header. The closing "CH1" selects
// channel 1 again without any lines after it, so a header alone must not clear a listing. An empty
// ch3 simply puts "CH3" directly before that last "CH1".
Lines transferOf(const Lines& ch1, const Lines& ch2, const Lines& ch3) {
    Lines all{"CH1"};
    all.insert(all.end(), ch1.begin(), ch1.end());
    all.push_back("CH2");
    all.insert(all.end(), ch2.begin(), ch2.end());
    all.push_back("CH3");
    all.insert(all.end(), ch3.begin(), ch3.end());
    all.push_back("CH1");
    return all;
}

TEST(SimulatedBus, ListsAndOpensItsTwoDevicesByDescription) {
    auto bus = sim::makeSimulatedBus(std::make_shared<VirtualClock>());
    EXPECT_EQ(bus->backendName(), "simulated spectrometer");
    std::uint32_t count = 0;
    ASSERT_EQ(bus->deviceCount(count), ft::OK);
    EXPECT_EQ(count, 2u);
    // The third string starts with a known text so that the check below can tell that a failed
    // lookup leaves its output as it was.
    std::string a, b, none = "unchanged";
    EXPECT_EQ(bus->description(0, a), ft::OK);
    EXPECT_EQ(bus->description(1, b), ft::OK);
    EXPECT_EQ(bus->description(2, none), ft::DEVICE_NOT_FOUND);
    EXPECT_EQ(a, sim::kSimulatedPulserDescription);
    EXPECT_EQ(b, sim::kSimulatedReceiverDescription);
    EXPECT_EQ(none, "unchanged");

    struct Case {
        std::string description;
        FTStatus status;
    };
    std::unique_ptr<Device> held;
    // The first device stays open through the whole table, which is what makes the first row fail
    // as busy.
    ASSERT_EQ(bus->openByDescription(a, held), ft::OK);
    const Case cases[] = {
        {a, ft::DEVICE_NOT_OPENED}, // already open: busy, as a D2XX device is
        {b, ft::OK},
        {"NMR Spectrometer C", ft::DEVICE_NOT_FOUND},
        {"", ft::DEVICE_NOT_FOUND},
        {"nmr spectrometer a", ft::DEVICE_NOT_FOUND}, // descriptions match exactly
    };
    for (const Case& c : cases) {
        // A new handle for each row: the one device that opens here closes again at the end of its
        // iteration, and the null check cannot be satisfied by a handle left from an earlier row.
        std::unique_ptr<Device> d;
        EXPECT_EQ(bus->openByDescription(c.description, d), c.status) << c.description;
        EXPECT_EQ(d != nullptr, c.status == ft::OK) << c.description;
    }
    held.reset(); // closing frees the device for the next open
    EXPECT_EQ(bus->openByDescription(a, held), ft::OK);
}

TEST(SimulatedBus, RecordsEveryByteWrittenToEachDevice) {
    Rig rig;
    // The length 4 is needed because the text begins with a zero byte; without it the string would
    // be empty. The zero, the 0xFF and the line feed check that the record keeps raw bytes and
    // does not treat them as text.
    const std::string toPulser = std::string("G\r") + "V" + "\r" + std::string("\x00\xFF\n*", 4);
    const std::string toReceiver = "SET AL 0000000F\r\r\r";
    // The same bytes go out in pieces that do not match the lines, "G" and its carriage return
    // apart, so the record has to join successive writes in order without adding or dropping
    // anything.
    write(*rig.pulser, "G");
    write(*rig.pulser, "\r");
    write(*rig.pulser, "V\r");
    write(*rig.pulser, std::string("\x00\xFF\n*", 4));
    write(*rig.receiver, toReceiver);
    EXPECT_EQ(rig.sim->writtenText(SimulatedPort::pulser), toPulser);
    EXPECT_EQ(rig.sim->writtenText(SimulatedPort::receiver), toReceiver);
    EXPECT_EQ(rig.sim->written(SimulatedPort::pulser).size(), toPulser.size());

    // The baud rate is kept per port. Setting the pulser's leaves the receiver at 0, the value of
    // a port whose rate was not set.
    ASSERT_EQ(rig.pulser->setBaudRate(38400), ft::OK);
    EXPECT_EQ(rig.sim->baudRate(SimulatedPort::pulser), 38400u);
    EXPECT_EQ(rig.sim->baudRate(SimulatedPort::receiver), 0u);
}

TEST(SimulatedPulser, KeepsEachChannelsListingFromATransfer) {
    Rig rig;
    const Lines ch2 = otherChannel();
    const Lines ch3{}; // an empty listing still has its header
    sendLines(*rig.pulser, transferOf(channel1Program(), ch2, ch3));
    EXPECT_EQ(rig.sim->listing(1), channel1Program());
    EXPECT_EQ(rig.sim->listing(2), ch2);
    EXPECT_EQ(rig.sim->listing(3), ch3);
    EXPECT_TRUE(rig.sim->rejectedLines().empty());
    EXPECT_EQ(readWaiting(*rig.pulser), ""); // a transfer awaits no answer

    // A second, shorter transfer replaces the listing rather than overwriting its head.
    sendLines(*rig.pulser, transferOf(otherChannel(), ch2, ch3));
    EXPECT_EQ(rig.sim->listing(1), otherChannel());
}

TEST(SimulatedPulser, HoldsAFullProgramMemoryAndRefusesMalformedLines) {
    Rig rig;
    Lines full{"CH1"};
    // Addresses 0 to 0x7FF fill the memory exactly; 0x800 is the first one outside and is tried in
    // the table below.
    for (int a = 0; a < 2048; ++a) {
        full.push_back(instruction(a, "A1", 0x9C));
    }
    sendLines(*rig.pulser, full);
    EXPECT_EQ(rig.sim->listing(1).size(), 2048u);

    // A well-formed line. It is refused at the end of this test for one reason only, that no
    // channel has been selected.
    const std::string good = instruction(3, "A1", 0x31C, 0, 1);
    struct Case {
        const char* what;
        Lines lines;
    };
    // The last line of each row is the one that must be refused. The row with the missing blank is
    // still 37 characters long, as a correct line is, so a check of the length alone would let it
    // pass. The row for the end of the listing writes address 5 into an empty channel 3, which
    // would leave a gap. The "CH4" row follows one that selected channel 3, so the header must not
    // leave that channel selected.
    const Case cases[] = {
        {"address beyond the program memory", {"CH1", instruction(0x800, "A1", 0x9C)}},
        {"operand one digit short", {"CH2", "000 = A1 000000009 00000000 00000000"}},
        {"blank missing before the word", {"CH2", "000 = A1 000000009C00000000 000000000"}},
        {"not hexadecimal", {"CH2", "000 = A1 00000000XC 00000000 00000000"}},
        {"trailing blank", {"CH2", instruction(0, "A1", 0x9C) + " "}},
        {"past the end of the listing", {"CH3", instruction(5, "A1", 0x9C)}},
        {"no such channel", {"CH4", instruction(0, "A1", 0x9C)}},
    };
    for (const Case& c : cases) {
        // The count and both listings are taken before each row because the rig is shared and
        // refused lines accumulate. One more refusal also means that the header in front of the
        // bad line is not itself counted as refused, not even "CH4".
        const auto before = rig.sim->rejectedLines().size();
        const Lines ch2 = rig.sim->listing(2), ch3 = rig.sim->listing(3);
        sendLines(*rig.pulser, c.lines);
        EXPECT_EQ(rig.sim->rejectedLines().size(), before + 1) << c.what;
        EXPECT_EQ(rig.sim->rejectedLines().back(), c.lines.back()) << c.what;
        EXPECT_EQ(rig.sim->listing(2), ch2) << c.what;
        EXPECT_EQ(rig.sim->listing(3), ch3) << c.what;
    }
    // The line for address 0x800 neither extended the full listing nor started it anew.
    EXPECT_EQ(rig.sim->listing(1).size(), 2048u);

    // Before any "CH" line no channel is selected.
    Rig fresh;
    sendLines(*fresh.pulser, {good});
    EXPECT_EQ(fresh.sim->rejectedLines(), Lines{good});
    EXPECT_TRUE(fresh.sim->listing(1).empty());
}

TEST(SimulatedPulser, LiveUpdateReplacesTheLinesAtTheirAddresses) {
    Rig rig;
    sendLines(*rig.pulser, transferOf(channel1Program(), otherChannel(), otherChannel()));
    // A delay update (5 µs → 1 µs at line 004) and an NA rewrite (3 → 5 at line 001), as the
    // live update sends them: headers, the lines, a final "CH1" and an empty line.
    const std::string delay = instruction(4, "A1", 0x9C, 0, 1);
    const std::string na = instruction(1, "10", 5);
    const std::string ch2Line = instruction(1, "A1", 0x31C);
    // The lines for channel 1 come out of address order, 4 before 1, and each must still land at
    // its own address. "CH3" is followed directly by "CH1", so channel 3 gets no lines and has to
    // keep its listing.
    sendLines(*rig.pulser, {"CH1", delay, na, "CH2", ch2Line, "CH3", "CH1", ""});

    Lines expected = channel1Program();
    expected[4] = delay;
    expected[1] = na;
    EXPECT_EQ(rig.sim->listing(1), expected);
    EXPECT_EQ(rig.sim->listing(2), (Lines{otherChannel()[0], ch2Line, otherChannel()[2]}));
    EXPECT_EQ(rig.sim->listing(3), otherChannel());
    EXPECT_TRUE(rig.sim->rejectedLines().empty());

    // The next run follows the patched program: 5 × (160 + 2 × 160) + 100004 counts.
    readWaiting(*rig.pulser);
    sendLines(*rig.pulser, {"G"});
    // One count at 160 MHz is 6.25 ns, written as 25 / 4 to stay in integers. The division comes
    // last and is exact: 102404 counts × 25 / 4 = 640025 ns.
    EXPECT_EQ(rig.sim->lastSequenceDuration(),
              std::chrono::nanoseconds{(5 * 480 + 100004) * 25 / 4});
}

TEST(SimulatedPulser, ReportsTheEndOfTheSequenceExactlyWhenItsDurationHasPassed) {
    struct Case {
        double clockMHz;
        std::chrono::nanoseconds duration;
    };
    // The same program at three clock rates. At 300 MHz the length is not a whole number of
    // nanoseconds and must be rounded up, since rounding down to 350946 would report the end
    // before it is reached.
    const Case cases[] = {
        {160.0, std::chrono::nanoseconds{658025}}, // 105284 counts of 6.25 ns
        {100.0, std::chrono::nanoseconds{1052840}},
        {300.0, std::chrono::nanoseconds{350947}}, // 350946.67 ns: "*" only once all of it passed
    };
    for (const Case& c : cases) {
        SimulatedSpectrometerOptions options;
        options.clockMHz = c.clockMHz;
        // The clock rate is an option taken at construction, so each row needs its own instrument.
        Rig rig(options);
        rig.clock->advance(12345s); // the run starts at an arbitrary time
        sendLines(*rig.pulser, transferOf(channel1Program(), otherChannel(), otherChannel()));
        sendLines(*rig.pulser, {"G"});
        EXPECT_EQ(rig.sim->lastSequenceDuration(), c.duration) << c.clockMHz;
        EXPECT_TRUE(rig.sim->sequenceRunning());

        // One nanosecond before the end nothing may be waiting, and the single nanosecond that
        // follows must bring the mark. Together the two steps pin the end to the exact tick.
        rig.clock->advance(c.duration - 1ns);
        EXPECT_EQ(readWaiting(*rig.pulser), "") << c.clockMHz;
        rig.clock->advance(1ns);
        EXPECT_EQ(readWaiting(*rig.pulser), "*") << c.clockMHz;
        EXPECT_FALSE(rig.sim->sequenceRunning());
        rig.clock->advance(1h);
        EXPECT_EQ(readWaiting(*rig.pulser), "") << "the end is reported once";
    }
}

TEST(SimulatedPulser, StopEndsTheSequenceWithoutAnEndMark) {
    Rig rig;
    sendLines(*rig.pulser, transferOf(channel1Program(), otherChannel(), otherChannel()));
    sendLines(*rig.pulser, {"G"});
    // 300 µs is well inside the 658.025 µs of the program, so the stop arrives while the sequence
    // is running.
    rig.clock->advance(300us);
    sendLines(*rig.pulser, {"I"});
    EXPECT_FALSE(rig.sim->sequenceRunning());
    // Ten seconds take the clock far past the point where the stopped run would have ended. The
    // empty queue shows both that its mark was cancelled and that the stop itself gives no answer.
    rig.clock->advance(10s);
    EXPECT_EQ(readWaiting(*rig.pulser), "");

    // A new run counts from its own start.
    sendLines(*rig.pulser, {"G"});
    // The program length of 658025 ns is split into all but the last nanosecond and then that one.
    // Any time carried over from the stopped run would make the mark appear at the first check.
    rig.clock->advance(658024ns);
    EXPECT_EQ(readWaiting(*rig.pulser), "");
    rig.clock->advance(1ns);
    EXPECT_EQ(readWaiting(*rig.pulser), "*");
}

TEST(SimulatedPulser, AnswersQueriesAndTerminalLinesWithPromptedText) {
    struct Case {
        const char* line;
        const char* reply;
    };
    // Commands are case-sensitive: "V" and "v" give different answers, and "i" answers while "I"
    // is the silent stop. An unknown line is echoed after a question mark, and an empty one gets
    // the bare prompt.
    const Case cases[] = {
        {"V", "\rPulse programmer build 0107\r>"},
        {"C", "\rCLK 160 MHz\r>"},
        {"i", "\rInitialized\r>"},
        {"v", "\rFirmware 1.07, 3 channels\r>"},
        {"", "\r>"},
        {"hello", "\r? hello\r>"},
        {"CH1", ""}, // headers and the stop are silent
        {"I", ""},
    };
    Rig rig;
    for (const Case& c : cases) {
        sendLines(*rig.pulser, {c.line});
        EXPECT_EQ(readWaiting(*rig.pulser), c.reply) << c.line;
    }

    // A reply set by the test replaces the built-in one for that line. Injected bytes join the
    // same queue ahead of the answer, so the carriage return that ends "boot" and the one that
    // starts the reply stand next to each other.
    rig.sim->setReply(SimulatedPort::pulser, "V", "\rBuild 42\r>");
    rig.sim->inject(SimulatedPort::pulser, "boot\r");
    sendLines(*rig.pulser, {"V"});
    EXPECT_EQ(readWaiting(*rig.pulser), "boot\r\rBuild 42\r>");
}

// One complex point of an FID block, sent as two signed 32-bit integers, 8 bytes in all, with the
// real part first.
struct Sample {
    std::int32_t re;
    std::int32_t im;
};

// Reads four bytes, most significant first; the caller makes sure that at + 3 is inside the
// string. Each byte passes through unsigned char because a signed char of 0x80 or above would
// extend its sign over the higher bytes. FF FF B1 E0, for example, gives -20000.
std::int32_t bigEndian(const std::string& b, std::size_t at) {
    const auto u = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
    return static_cast<std::int32_t>(u);
}

std::vector<Sample> samples(const std::string& block) {
    std::vector<Sample> s;
    // Only whole points are taken, and up to 7 trailing bytes are ignored. Adding 8 to the
    // position instead of subtracting it from the size keeps the unsigned comparison right for
    // blocks shorter than 8 bytes, which give no samples.
    for (std::size_t at = 0; at + 8 <= block.size(); at += 8) {
        s.push_back({bigEndian(block, at), bigEndian(block, at + 4)});
    }
    return s;
}

TEST(SimulatedReceiver, AdoptsItsSettingsAndRefusesBadOnes) {
    Rig rig;
    std::string coefficients;
    // 135 coefficients of three hex digits each make 405 characters. Index 67 is the centre, with
    // 67 coefficients on either side.
    for (int k = 0; k < 135; ++k) {
        coefficients += k == 67 ? "080" : "000";
    }
    // Values are hexadecimal. AL is the one stored as one more than was sent, 0x3FF becoming 1024,
    // while 0x10, 0x28 and 4 come back as 16, 40 and 4. Each accepted line is answered with its
    // own "OK".
    sendLines(*rig.receiver, {"SET AL 000003FF", "SET NA 00000010", "SET DW 00000028",
                              "SET ST 00000004", "SET AF 00000004", "SET CO " + coefficients});
    EXPECT_EQ(readWaiting(*rig.receiver), "OK\rOK\rOK\rOK\rOK\rOK\r");
    auto s = rig.sim->receiverSettings();
    EXPECT_EQ(s.al, 1024u);
    EXPECT_EQ(s.na, 16u);
    EXPECT_EQ(s.dwCount, 40u);
    EXPECT_EQ(s.step, 4u);
    EXPECT_EQ(s.filter, 4u);
    EXPECT_EQ(s.coefficients, coefficients);

    sendLines(*rig.receiver, {"SET ST 5"}); // as typed in the receiver terminal
    EXPECT_EQ(readWaiting(*rig.receiver), "OK\r");
    EXPECT_EQ(rig.sim->receiverSettings().step, 5u);

    // Each line breaks one rule: a value out of range, a zero step or dwell, an unknown name, a
    // digit that is not hexadecimal, nine digits, no digits, four coefficient characters where
    // multiples of three are needed, and a missing blank. The largest AL that fits is 0x3FFF, for
    // 16384 points.
    const char* refused[] = {
        "SET AL 00004000", // 16385 points: beyond the sample memory
        "SET ST 00000000",  "SET DW 00000000", "SET XX 00000001", "SET NA 1G",
        "SET NA 000000001", "SET NA ",         "SET CO 0800", // coefficients come in 3 digits each
        "SETAL 000003FF",
    };
    for (const char* line : refused) {
        sendLines(*rig.receiver, {line});
        // The character at index 3 tells the two refusals apart. With a blank there the line is a
        // SET command with bad contents and gets "ERR"; "SETAL" is not recognized as a command at
        // all and gets "?".
        EXPECT_EQ(readWaiting(*rig.receiver), line[3] == ' ' ? "ERR\r" : "?\r") << line;
    }
    // The settings are read again to show that a refused line changes nothing. The step is 5 here,
    // from the short terminal line, and not the 4 of the first group.
    s = rig.sim->receiverSettings();
    EXPECT_EQ(s.al, 1024u);
    EXPECT_EQ(s.na, 16u);
    EXPECT_EQ(s.dwCount, 40u);
    EXPECT_EQ(s.step, 5u);
    EXPECT_EQ(s.coefficients, coefficients);
}

// A noiseless sample of one isochromat on resonance, T2 2 ms: a receiver that triggers itself
// (no sequence runs) sees a 90° pulse on it, the full 20000 counts on the −y axis.
SimulatedSpectrometerOptions quietLine() {
    // With no noise and a single isochromat the signal follows a closed formula, so the tests can
    // compare exact integers: n scans start at -20000 × n on the imaginary axis.
    SimulatedSpectrometerOptions options;
    options.sample.noise = 0.0;
    options.sample.gain = 20000;
    options.sample.isochromats = 1;
    options.sample.spins = {sim::Spin{0.0, 0.1, 0.002, 1.0, 0.0}};
    return options;
}

TEST(SimulatedReceiver, SendsOneBlockPerAcknowledgement) {
    // NA 10 in blocks of 4 scans: blocks of 4, 4 and 2 scans.
    Rig rig(quietLine());
    sendLines(*rig.receiver, {"SET AL 0000000F", "SET NA 0000000A", "SET ST 00000004", "\r"});
    // Takes the answers to the settings out of the queue, so that the first read after the start
    // holds nothing but the block.
    readWaiting(*rig.receiver);

    // The last block holds the remainder, 10 - 2 × 4 = 2 scans, and its first point is therefore
    // -40000 where the others have -80000.
    const std::uint32_t scans[] = {4, 4, 2};
    write(*rig.receiver, "G\r");
    for (std::uint32_t b = 0; b < 3; ++b) {
        const std::string block = readWaiting(*rig.receiver);
        ASSERT_EQ(block.size(), 16u * 8u) << "block " << b;
        // The product is unsigned, so it is converted to a signed value before the minus is
        // applied.
        EXPECT_EQ(samples(block)[0].im, -static_cast<std::int32_t>(scans[b] * 20000)) << b;
        // However long the host waits, the next block must not go out by itself; only the carriage
        // return below releases it. The one sent after the third block finds the run complete and
        // brings nothing.
        rig.clock->advance(10s);
        EXPECT_EQ(readWaiting(*rig.receiver), "") << "nothing before the acknowledgement";
        EXPECT_EQ(rig.sim->blocksSent(), b + 1);
        write(*rig.receiver, "\r");
    }
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    write(*rig.receiver, "\r"); // the drain's CR after the run
    EXPECT_EQ(readWaiting(*rig.receiver), "");
    EXPECT_EQ(rig.sim->blocksSent(), 3u);
}

TEST(SimulatedReceiver, BlocksHoldTheSummedFidAsBigEndianIntegers) {
    struct Case {
        const char* filter;
        double gain;
    };
    // The filter of the host's design at its top cutoff: the centre tap alone, at full scale.
    std::string passAll;
    for (int k = 0; k < 135; ++k) {
        passAll += k == 67 ? "1FF" : "000";
    }
    // The second row expects the same FID multiplied by 320, so both the shape and the scale are
    // checked with the filter setting at 0 and at 4.
    const Case cases[] = {{"00000000", 1.0}, {"00000004", 320.0}};
    for (const Case& c : cases) {
        Rig rig(quietLine());
        sendLines(*rig.receiver,
                  {"SET AL 00000007", "SET NA 00000002", "SET DW 00000028", "SET ST 00000002",
                   std::string("SET AF ") + c.filter, "SET CO " + passAll, "G"});
        const std::string bytes = readWaiting(*rig.receiver);
        // Six settings are answered with 3 bytes each, 18 in all, and the block of 8 points adds
        // 64. The start command has no answer of its own, so the block begins right at offset 18.
        ASSERT_EQ(bytes.size(), std::string("OK\r").size() * 6 + 8 * 8) << c.filter;
        const std::string block = bytes.substr(18);
        // Two scans of 20000 on −y: real 0, imaginary −40000 · gain, decaying with T2 = 2 ms
        // over the 1 µs dwell.
        const auto first = static_cast<std::int32_t>(-40000 * c.gain);
        const auto u = static_cast<std::uint32_t>(first);
        // The first point is compared byte by byte, so that the byte order is checked without the
        // decoding helper. For a gain of 1 the imaginary part is -40000, or FF FF 63 C0. The
        // initializer list is needed to build a string that starts with zero bytes.
        EXPECT_EQ(block.substr(0, 8),
                  std::string({0, 0, 0, 0, static_cast<char>(u >> 24),
                               static_cast<char>((u >> 16) & 0xFF),
                               static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)}))
            << c.filter;
        const auto s = samples(block);
        for (std::size_t j = 0; j < s.size(); ++j) {
            // The gain is applied before rounding. For j = 1 the first row gives -39980.005 and
            // rounds to -39980, while the second gives -12793601.6 and rounds to -12793602, which
            // is not 320 times the rounded first value.
            const double expected = -40000.0 * c.gain * std::exp(-(j * 1e-6) / 0.002);
            EXPECT_EQ(s[j].re, 0) << j;
            EXPECT_EQ(s[j].im, static_cast<std::int32_t>(std::nearbyint(expected))) << j;
        }
    }
}

TEST(SimulatedReceiver, NoiseIsRepeatableForASeed) {
    // Every call builds a new instrument, so equal seeds start from the same state and must give
    // the same bytes. The settings are answered and read before the start, which leaves only the
    // block in the returned text.
    auto firstBlock = [](std::uint32_t seed) {
        SimulatedSpectrometerOptions options;
        options.seed = seed;
        options.sample.gain = 20000;
        options.sample.noise = 30;
        Rig rig(options);
        sendLines(*rig.receiver, {"SET AL 000000FF", "SET NA 00000001"});
        readWaiting(*rig.receiver);
        sendLines(*rig.receiver, {"G"});
        return readWaiting(*rig.receiver);
    };
    const std::string a = firstBlock(1);
    EXPECT_EQ(a, firstBlock(1));
    EXPECT_NE(a, firstBlock(2));
    // The noise is there, and small beside the signal at the start.
    const auto s = samples(a);
    // This one is fatal because the checks after it index the first sample.
    ASSERT_EQ(s.size(), 256u);
    EXPECT_NE(s[0].re, 0);
    EXPECT_NEAR(s[0].im, -20000, 1000);
}

// Opens a backend just long enough to ask its name. The bus is a temporary that is gone when the
// function returns, so successive calls do not hold devices against each other.
std::string busOf(std::string_view choice, std::shared_ptr<VirtualClock> clock,
                  bool simulatedOnly = false) {
    return sim::openBackend(choice, {std::move(clock), {}}, simulatedOnly).bus->backendName();
}

TEST(ChooseBus, TakesTheNamedBackend) {
    auto clock = std::make_shared<VirtualClock>();
    EXPECT_EQ(busOf("simulator", clock), "simulated spectrometer");
    EXPECT_EQ(busOf("Simulator", clock), "simulated spectrometer");
    EXPECT_EQ(busOf("usb", clock), "FTDI (libftdi1)");
    // Virtual time runs the simulator only, whatever is named.
    EXPECT_EQ(busOf("usb", clock, true), "simulated spectrometer");
    // What the automatic choice gives depends on the hardware, so the rest of the test runs only
    // with fewer than two FTDI devices attached; the pair needs two. The checks above name their
    // backend and hold on any machine.
    std::uint32_t count = 0;
    ASSERT_EQ(link::makeFtdiBus()->deviceCount(count), ft::OK);
    if (count >= 2) {
        GTEST_SKIP() << "FTDI devices are attached";
    }
    EXPECT_EQ(busOf("auto", clock), "simulated spectrometer");
    EXPECT_EQ(busOf("", clock), "simulated spectrometer");
    EXPECT_EQ(busOf("ftdi", clock), "simulated spectrometer") << "an unknown name counts as auto";
}

// Each entry of the table makes what its capabilities say; a simulated one hands out the
// instrument behind its buses, and what goes over the buses shows there.
TEST(ChooseBus, EachBackendMakesWhatItsCapabilitiesSay) {
    auto clock = std::make_shared<VirtualClock>();
    std::set<std::string> names;
    int simulated = 0;
    // The entry is taken by reference because the checks below compare addresses: both the lookup
    // and the opened result must point at this very table entry.
    for (const sim::Backend& b : sim::backends()) {
        SCOPED_TRACE(std::string(b.name));
        EXPECT_EQ(sim::findBackend(b.name), &b);
        EXPECT_TRUE(names.insert(std::string(b.name)).second) << "names are unique";
        EXPECT_FALSE(b.description.empty());
        sim::OpenedBackend opened = b.open(b, {clock, {}});
        EXPECT_EQ(opened.backend, &b);
        ASSERT_NE(opened.bus, nullptr);
        EXPECT_EQ(opened.gpib != nullptr, b.capabilities.hasGpib);
        EXPECT_EQ(opened.simulator.spectrometer != nullptr, b.capabilities.simulated);
        EXPECT_EQ(opened.simulator.magnet != nullptr,
                  b.capabilities.simulated && b.capabilities.hasGpib);
        // What follows talks to the devices, which only a simulated backend is sure to have. It
        // also uses the GPIB bus directly, so a simulated entry is expected to provide one.
        if (!b.capabilities.simulated)
            continue;
        ++simulated;
        std::string description;
        ASSERT_EQ(opened.bus->description(0, description), ft::OK);
        std::unique_ptr<link::Device> pulser;
        ASSERT_EQ(opened.bus->openByDescription(description, pulser), ft::OK);
        // The bytes go in through the bus and are looked up in the instrument handed out beside
        // it, which shows that the two are connected. The current set over GPIB below does the
        // same for the magnet; 2.5 is exact in binary and can be compared directly.
        write(*pulser, "v\r");
        EXPECT_EQ(opened.simulator.spectrometer->writtenText(sim::SimulatedPort::pulser), "v\r");
        link::GpibResult result;
        auto supply = opened.gpib->open({}, result);
        ASSERT_NE(supply, nullptr);
        supply->write("SET MID 2.5\n");
        EXPECT_EQ(opened.simulator.magnet->current(), 2.5);
    }
    EXPECT_EQ(simulated, 1) << "the automatic choice ends on the simulator";
    // The simulated entry has to stand last in the table.
    EXPECT_TRUE(sim::backends().back().capabilities.simulated);
    EXPECT_EQ(sim::findBackend("SIMULATOR"), sim::findBackend("simulator"));
    // The automatic choice is a rule for picking an entry and not an entry itself, so looking it
    // up finds nothing. Names match without regard to case but only in full, so a prefix fails
    // too.
    EXPECT_EQ(sim::findBackend(sim::automaticBackend), nullptr);
    EXPECT_EQ(sim::findBackend("simulat"), nullptr);
}

TEST(FtdiBus, ListsNothingAndOpensNothingWithoutDevices) {
    auto bus = link::makeFtdiBus();
    EXPECT_EQ(bus->backendName(), "FTDI (libftdi1)");
    // A start value other than 0 keeps a call that forgets to set the count from passing for an
    // empty listing.
    std::uint32_t count = 99;
    ASSERT_EQ(bus->deviceCount(count), ft::OK);
    if (count > 0) {
        GTEST_SKIP() << count << " FTDI channels are attached";
    }
    std::string text;
    EXPECT_EQ(bus->description(0, text), ft::DEVICE_NOT_FOUND);
    std::unique_ptr<Device> d;
    // Asking for the simulator's description shows that this backend does not fall back to
    // simulated devices, and the handle stays null after the failure.
    EXPECT_EQ(bus->openByDescription(sim::kSimulatedPulserDescription, d), ft::DEVICE_NOT_FOUND);
    EXPECT_EQ(d, nullptr);
}

} // namespace
} // namespace znmr::test
