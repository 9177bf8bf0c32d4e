// The sample file: the built-in sample and the shipped example, reading every key, the spin
// sections in file order, the gate file's place, and the exact message of every bad value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/sample.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using sim::SampleDescription;
using sim::Spin;

// Turns the outcome of a read into a string that the error tests can compare. Only
// std::runtime_error is caught, so an exception of another type leaves the helper and fails the
// calling test.
std::string messageOf(const std::string& path) {
    try {
        sim::readSample(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Reached when the file was accepted: the placeholder then differs from the expected message,
    // and the failure shows that nothing was thrown.
    return "(no error)";
}

TEST(SampleTest, DefaultSampleIsTheDocumentedOne) {
    const SampleDescription s = sim::defaultSample();
    EXPECT_EQ(s.gateFile, "spectrometer.gates");
    EXPECT_EQ(s.transmitterGates, std::vector<std::string>{"TX"});
    EXPECT_EQ(s.amplitudeGate, "AMP1");
    EXPECT_EQ(s.phaseGate, "PH1");
    EXPECT_EQ(s.receiverGate, "RX");
    EXPECT_EQ(s.nutationHz, 62500.0);
    EXPECT_EQ(s.noise, 2.0);
    EXPECT_EQ(s.dcOffsetReal, 0.0);
    EXPECT_EQ(s.dcOffsetImag, 0.0);
    EXPECT_EQ(s.gain, 1000.0);
    EXPECT_EQ(s.isochromats, 201);
    // ASSERT rather than EXPECT, because spins[0] is read below and must not be touched if the
    // list is empty.
    ASSERT_EQ(s.spins.size(), 1u);
    EXPECT_EQ(s.spins[0].offsetHz, 1000.0);
    EXPECT_EQ(s.spins[0].t1Seconds, 0.15);
    EXPECT_EQ(s.spins[0].t2Seconds, 0.05);
    EXPECT_EQ(s.spins[0].amplitude, 1.0);
    EXPECT_EQ(s.spins[0].linewidthHz, 50.0);
    EXPECT_EQ(s.folder, std::string(ZNMR_SOURCE_DIR) + "/examples");
    EXPECT_EQ(s.gateFilePath(), std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates");
    // The examples' 5 µs at 80 % must be a quarter turn.
    EXPECT_DOUBLE_EQ(s.nutationHz * 0.8 * 5e-6, 0.25);
}

// The shipped file and the built-in values have to change together: an edit to only one of them
// breaks the comparison of the whole structs.
TEST(SampleTest, ExampleFileIsTheDefaultSample) {
    const std::string folder = std::string(ZNMR_SOURCE_DIR) + "/examples";
    SampleDescription read = sim::readSample(folder + "/sample.ini");
    EXPECT_EQ(read.folder, folder);
    EXPECT_EQ(read.gateFilePath(), folder + "/spectrometer.gates");
    // The equality covers the folder too. It can hold because the default sample also names the
    // examples folder, built from the same ZNMR_SOURCE_DIR.
    EXPECT_EQ(read, sim::defaultSample());
}

TEST(SampleTest, ReadsEveryKeyWithoutRegardToCase) {
    TempDir dir;
    // Each key here differs from its documented spelling or from the default value, so a key that
    // was skipped shows up below. The CRLF endings must not end up in the values.
    const auto path = dir.write("probe.ini", "[PROBE]\r\n"
                                             "gates=../other.gates\r\n"
                                             "TRANSMITTER= tx , dec2,Tx3 \r\n"
                                             "amplitude=amp2\r\n"
                                             "PHASE=\r\n"
                                             "receiver=rx2\r\n"
                                             "nutationhz=25000\r\n"
                                             "noise=0\r\n"
                                             "dcoffsetreal=-3.5\r\n"
                                             "DCOffsetImag=2e1\r\n"
                                             "gain=1.5E3\r\n"
                                             "isochromats=1000\r\n"
                                             "[spin1]\r\n"
                                             "OFFSET=-250.5\r\n"
                                             "t1=2\r\n"
                                             "T2=0.25\r\n"
                                             "amplitude=0\r\n"
                                             "LINEWIDTH=0\r\n");
    const SampleDescription s = sim::readSample(path.string());
    EXPECT_EQ(s.gateFile, "../other.gates");
    // The relative gate file is joined to the sample file's folder as text; the ".." stays in the
    // path and is not resolved.
    EXPECT_EQ(s.gateFilePath(), (dir.path() / "../other.gates").string());
    // Gate names are trimmed and raised to upper case: " tx , dec2,Tx3 " gives TX, DEC2, TX3.
    EXPECT_EQ(s.transmitterGates, (std::vector<std::string>{"TX", "DEC2", "TX3"}));
    EXPECT_EQ(s.amplitudeGate, "AMP2");
    EXPECT_EQ(s.phaseGate, ""); // empty: phase 0
    EXPECT_EQ(s.receiverGate, "RX2");
    EXPECT_EQ(s.nutationHz, 25000.0);
    EXPECT_EQ(s.noise, 0.0);
    EXPECT_EQ(s.dcOffsetReal, -3.5);
    EXPECT_EQ(s.dcOffsetImag, 20.0);
    EXPECT_EQ(s.gain, 1500.0);
    EXPECT_EQ(s.isochromats, 1000);
    // The fields stand in the order offset, T1, T2, amplitude, linewidth. Zero is accepted for the
    // last two, while T1 and T2 must be positive.
    EXPECT_EQ(s.spins, (std::vector<Spin>{{-250.5, 2.0, 0.25, 0.0, 0.0}}));
}

TEST(SampleTest, SpinSectionsInFileOrderMissingKeysKeepDefaults) {
    TempDir dir;
    // Only "Spin" followed by a number makes a spin, in any case. [Notes] and [SpinX] are passed
    // over, otherwise their offsets 7 and 8 would appear as further spins. The order 2, 10, 1 is
    // neither numeric nor alphabetical, so sorting the sections would be noticed.
    const auto path = dir.write("spins.ini", "[Spin2]\nOffset=-300\n"
                                             "[Notes]\nOffset=7\n"
                                             "[SpinX]\nOffset=8\n"
                                             "[SPIN10]\nT1=3\n"
                                             "[Spin1]\nAmplitude=0.5\nAmplitude=9\n");
    const SampleDescription s = sim::readSample(path.string());
    // Default-constructed spins supply what each section leaves out; only the key written in the
    // file is set on them.
    Spin second, tenth, first;
    second.offsetHz = -300;
    tenth.t1Seconds = 3;
    first.amplitude = 0.5; // the first of duplicate keys wins
    EXPECT_EQ(s.spins, (std::vector<Spin>{second, tenth, first}));
    EXPECT_EQ(s.longestT1(), 3.0);
    // Without [Probe] every probe key keeps its default.
    SampleDescription expected = sim::defaultSample();
    // Spins and folder depend on this file and are taken over; what remains to compare is the
    // probe settings.
    expected.spins = s.spins;
    expected.folder = dir.path().string();
    EXPECT_EQ(s, expected);
}

TEST(SampleTest, GateFilePathAndLongestT1) {
    SampleDescription s;
    s.folder = "/data/run";
    EXPECT_EQ(s.gateFilePath(), "/data/run/spectrometer.gates");
    // An absolute gate file stands on its own, and the folder is not put in front of it.
    s.gateFile = "/etc/console.gates";
    EXPECT_EQ(s.gateFilePath(), "/etc/console.gates");
    // Without spins the longest T1 is 0 instead of a failure on an empty list.
    s.spins = {};
    EXPECT_EQ(s.longestT1(), 0.0);
}

// One faulty line, the section it goes into (without brackets) and the complaint expected for it.
struct BadValue {
    const char* section;
    const char* line;
    const char* message; // after "bad.ini: "
};

TEST(SampleTest, BadValuesNameFileSectionAndKey) {
    // The rows probe the edges of each rule: Isochromats fails at 0 and 1001, just outside 1 to
    // 1000, and T1 fails at 0 itself. "1,5" and "1 2" show that the whole value must be a number,
    // not just its beginning.
    const BadValue cases[] = {
        {"Spin1", "T1=0", "[Spin1] T1: not a positive number"},
        {"Spin1", "T1=-1", "[Spin1] T1: not a positive number"},
        {"Spin1", "t2=abc", "[Spin1] T2: not a positive number"}, // the key as documented
        {"Spin1", "T2=", "[Spin1] T2: not a positive number"},
        {"Spin1", "Offset=1,5", "[Spin1] Offset: not a number"},
        {"Spin1", "Offset=inf", "[Spin1] Offset: not a number"},
        {"Spin1", "Amplitude=-0.1", "[Spin1] Amplitude: not a number of at least 0"},
        {"Spin1", "Linewidth=-1", "[Spin1] Linewidth: not a number of at least 0"},
        {"Probe", "NutationHz=0", "[Probe] NutationHz: not a positive number"},
        {"Probe", "Noise=-1", "[Probe] Noise: not a number of at least 0"},
        {"Probe", "DCOffsetReal=x", "[Probe] DCOffsetReal: not a number"},
        {"Probe", "DCOffsetImag=1 2", "[Probe] DCOffsetImag: not a number"},
        {"Probe", "Gain=0", "[Probe] Gain: not a positive number"},
        {"Probe", "Isochromats=0", "[Probe] Isochromats: not a whole number from 1 to 1000"},
        {"Probe", "Isochromats=1001", "[Probe] Isochromats: not a whole number from 1 to 1000"},
        {"Probe", "Isochromats=3.5", "[Probe] Isochromats: not a whole number from 1 to 1000"},
        {"Probe", "Transmitter=", "[Probe] Transmitter: not a comma-separated list of gate names"},
        {"Probe", "Transmitter=TX,,B",
         "[Probe] Transmitter: not a comma-separated list of gate names"},
        {"Probe", "Transmitter=TX,",
         "[Probe] Transmitter: not a comma-separated list of gate names"},
        {"Probe", "Receiver=", "[Probe] Receiver: no gate name"},
        {"Probe", "Gates=", "[Probe] Gates: no file name"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The opposite section goes in first, so that a [Probe] case still has a spin section and
        // cannot fail for lack of one. Noise=-1, for example, is written as "[Spin1]", "[Probe]",
        // "Noise=-1".
        const std::string other = std::string(c.section) == "Probe" ? "[Spin1]\n" : "[Probe]\n";
        const auto path = dir.write("bad.ini", other + "[" + c.section + "]\n" + c.line + "\n");
        // The reader gets the full path, but the message starts with the bare file name.
        EXPECT_EQ(messageOf(path.string()), std::string("bad.ini: ") + c.message);
    }
}

TEST(SampleTest, FileErrors) {
    TempDir dir;
    // Nothing is written under this name, so opening it fails. Unlike the complaints about
    // content, this message carries the full path.
    const std::string missing = (dir.path() / "none.ini").string();
    EXPECT_EQ(messageOf(missing), missing + ": cannot read the sample file");
    EXPECT_EQ(messageOf(dir.path().string()),
              "\"" + dir.path().string() + "\": not a regular file (a folder)");
    // [Spins] has no number and does not count as a spin section, so the file is refused although
    // its Noise value is valid.
    const auto noSpins = dir.write("empty.ini", "[Probe]\nNoise=1\n[Spins]\nOffset=1\n");
    EXPECT_EQ(messageOf(noSpins.string()), "empty.ini: no [Spin] section");
}

} // namespace
} // namespace znmr::test
