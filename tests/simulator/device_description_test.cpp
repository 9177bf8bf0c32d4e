// The device description: the examples' file is the built-in one, values are read as written,
// bad ones are refused with file, section, key and value, and the file is found beside the gates.
#include <gmock/gmock.h>
#include <stdexcept>
#include <string>

#include "simulator/device_description.h"
#include "temp_dir.h"

namespace znmr::sim {
namespace {

const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

// Ties the examples' file to the defaults in the code: a limit changed in one of them alone fails
// here.
TEST(DeviceDescription, TheExamplesFileIsTheBuiltInOne) {
    const DeviceDescription read = readDevice(examples + "spectrometer.device");
    EXPECT_EQ(read, defaultDevice());
    // The simulator's own memories and receiver, as the board has them.
    EXPECT_EQ(read.sequenceLines, 2048);
    // The same 65541 is the largest ShapePoints a file may ask for; the refusal test below tries
    // 65542.
    EXPECT_EQ(read.shapePoints, 65536 + 5);
    EXPECT_EQ(read.phaseListEntries, 128);
    EXPECT_EQ(read.maxAL, 16384);
    EXPECT_EQ(read.minDWUs, 0.025);
    // The largest 32-bit count of 0.025 us steps, 4294967295 x 0.025 = 107374182.375 us. The
    // comparison is exact, so the file has to give this very double.
    EXPECT_EQ(read.maxDWUs, 0xFFFFFFFF * 0.025);
    EXPECT_EQ(read.blockBuffer, 4);
    // A fatal check, because the next line dereferences the pointer. Asking for tx in lower case
    // also shows that the lookup ignores case.
    ASSERT_NE(read.gate("tx"), nullptr);
    EXPECT_EQ(read.gate("tx")->required, std::vector<std::string>{"BLANK"});
    // BLANK is only required by TX and has no limits of its own, so the lookup gives null.
    EXPECT_EQ(read.gate("BLANK"), nullptr);
}

TEST(DeviceDescription, ReadsEveryKeyInAnyCase) {
    test::TempDir dir;
    const auto file = dir.write("lab.device", "[pulser]\nsequencelines=1024\nShapePoints=4096\n"
                                              "PhaseListEntries=32\n"
                                              "[RECEIVER]\nMinAL=16\nMaxAL=8192\nMinDW=0.1\n"
                                              "MaxDW=1000\nBlockBuffer=2\nDeadTime=5\n"
                                              "[USB]\nBytesPerSecond=2.5e6\n"
                                              "[gate Dec]\nLongestOn=500\nRequires=TX3, BLANK\n");
    // Starts from the defaults and overrides what the file sets. The values differ from the
    // built-in ones, such as 1024 against 2048 lines and 32 against 128 entries, so a key that was
    // skipped shows up in the comparison.
    DeviceDescription expected;
    expected.sequenceLines = 1024;
    expected.shapePoints = 4096;
    expected.phaseListEntries = 32;
    expected.minAL = 16;
    expected.maxAL = 8192;
    expected.minDWUs = 0.1;
    expected.maxDWUs = 1000;
    expected.blockBuffer = 2;
    expected.deadTimeUs = 5;
    expected.usbBytesPerSecond = 2.5e6;
    GateLimit dec;
    // The section is written [gate Dec], but the name is expected in upper case.
    dec.gate = "DEC";
    dec.longestOnUs = 500;
    dec.required = {"TX3", "BLANK"};
    // A file that limits a gate names all the limited gates: TX is free here.
    expected.gates = {dec};
    EXPECT_EQ(readDevice(file.string()), expected);
}

TEST(DeviceDescription, RefusesBadValuesByFileSectionKeyAndValue) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text breaks one rule only. MinAL=100 and MaxAL=10 are both in range by themselves, so
    // only the pair is refused, under the upper key. DutyCycle=150 comes with a window, so that
    // the missing window is not what gets reported.
    const Case cases[] = {
        {"[Pulser]\nSequenceLines=0\n",
         "lab.device: [Pulser] SequenceLines: 0 is not a whole number from 1 to 4096"},
        {"[Pulser]\nShapePoints=65542\n",
         "lab.device: [Pulser] ShapePoints: 65542 is not a whole number from 1 to 65541"},
        {"[Pulser]\nPhaseListEntries=many\n",
         "lab.device: [Pulser] PhaseListEntries: many is not a whole number from 1 to 128"},
        {"[Receiver]\nMaxAL=65537\n",
         "lab.device: [Receiver] MaxAL: 65537 is not a whole number from 1 to 65536"},
        {"[Receiver]\nMinAL=100\nMaxAL=10\n",
         "lab.device: [Receiver] MaxAL: 10 is less than MinAL 100"},
        {"[Receiver]\nMinDW=0.01\n",
         "lab.device: [Receiver] MinDW: 0.01 is not a number from 0.025 to 107374182.375 us"},
        {"[Receiver]\nMinDW=10\nMaxDW=1\n",
         "lab.device: [Receiver] MaxDW: 1 is less than MinDW 10"},
        {"[Receiver]\nBlockBuffer=0\n",
         "lab.device: [Receiver] BlockBuffer: 0 is not a whole number from 1 to 1024"},
        {"[Receiver]\nDeadTime=-1\n",
         "lab.device: [Receiver] DeadTime: -1 is not a number from 0 to 1000000000 us"},
        {"[USB]\nBytesPerSecond=0\n",
         "lab.device: [USB] BytesPerSecond: 0 is not a number above 0 up to 10000000000 bytes/s"},
        {"[Gate TX]\nDutyCycle=150\nDutyWindow=1000\n",
         "lab.device: [Gate TX] DutyCycle: 150 is not a number above 0 up to 100 %"},
        {"[Gate TX]\nDutyCycle=10\n",
         "lab.device: [Gate TX] DutyWindow: missing: a duty cycle needs the window it is taken "
         "over"},
        {"[Gate TX]\nLongestOn=0\n",
         "lab.device: [Gate TX] LongestOn: 0 is not a number above 0 up to 1000000000 us"},
        {"[Gate TX]\nRequires=BLANK,\n",
         "lab.device: [Gate TX] Requires: BLANK, is not a comma-separated list of gate names"},
        {"[Gate TX]\nAmplitude=\n", "lab.device: [Gate TX] Amplitude: no gate name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new folder for each case. The expected messages start with the bare file name, so the
        // changing path of the folder does not matter.
        test::TempDir dir;
        const auto file = dir.write("lab.device", c.text);
        try {
            readDevice(file.string());
            // Reached only if readDevice did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(DeviceDescription, FoundBesideTheGateFileElseBuiltIn) {
    test::TempDir dir;
    // The gate file itself is never written: the search needs only its path.
    const std::string gates = (dir.path() / "lab.gates").string();
    EXPECT_EQ(deviceFileBeside(gates), "");
    EXPECT_EQ(deviceFor(gates), defaultDevice());

    // Written in upper case, the file is still found beside lab.gates, and the path comes back as
    // it was written.
    const auto file = dir.write("LAB.DEVICE", "[Receiver]\nMaxAL=1024\n");
    EXPECT_EQ(deviceFileBeside(gates), file.string());
    EXPECT_EQ(deviceFor(gates).maxAL, 1024);

    // Overwrites the good file. The built-in description stands in for a missing file only; a bad
    // one throws.
    dir.write("LAB.DEVICE", "[Receiver]\nMaxAL=0\n");
    EXPECT_THROW(deviceFor(gates), std::runtime_error);
}

} // namespace
} // namespace znmr::sim
