// The sample file: the built-in sample and the shipped example, reading every key, the spin
// sections in file order, the gate file's place, and the exact message of every bad value.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/sample.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using sim::SampleDescription;
using sim::Spin;

// A gate file of one-line gates with these names, all on channel 1.
std::string gatesNamed(const std::vector<std::string>& names) {
    std::string text;
    // Numbers the gates in turn, so each gets its own value: TX and RX give TX_0=0 and RX_0=1.
    int line = 0;
    for (const std::string& name : names)
        text += "[" + name + "]\nKind=LOGIC\nBitLength=1\nChannel=1\n" + name +
                "_0=" + std::to_string(line++) + "\n";
    return text;
}

// The gates the default sample names. A sample file that leaves the gate keys out needs them
// beside it in spectrometer.gates to be read without error.
const std::vector<std::string> kProbeGates{"TX", "RX", "AMP1", "PH1"};

// Turns the outcome of reading a file into text, so that refusal and acceptance are both checked
// by one comparison. Only std::runtime_error is caught; an exception of another kind fails the
// test.
std::string messageOf(const std::string& path) {
    try {
        sim::readSample(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// Pins each built-in value, because the tests below that leave keys out compare against
// defaultSample().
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
    EXPECT_EQ(s.equilibrium, sim::Equilibrium::never); // a real sample keeps its state
    ASSERT_EQ(s.spins.size(), 1u);
    EXPECT_EQ(s.spins[0].offsetHz, 1000.0);
    EXPECT_EQ(s.spins[0].t1Seconds, 0.15);
    EXPECT_EQ(s.spins[0].t2Seconds, 0.05);
    EXPECT_EQ(s.spins[0].amplitude, 1.0);
    EXPECT_EQ(s.spins[0].linewidthHz, 50.0);
    // The built-in sample has a folder too, since its gate file name is relative and is looked up
    // from there.
    EXPECT_EQ(s.folder, std::string(ZNMR_SOURCE_DIR) + "/examples");
    EXPECT_EQ(s.gateFilePath(), std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates");
    // The examples' 5 µs at 80 % must be a quarter turn.
    EXPECT_DOUBLE_EQ(s.nutationHz * 0.8 * 5e-6, 0.25);
}

TEST(SampleTest, ExampleFileIsTheDefaultSample) {
    const std::string folder = std::string(ZNMR_SOURCE_DIR) + "/examples";
    SampleDescription read = sim::readSample(folder + "/sample.ini");
    EXPECT_EQ(read.folder, folder);
    EXPECT_EQ(read.gateFilePath(), folder + "/spectrometer.gates");
    // Compares the whole description, folder included, so a change to the built-in values must be
    // made in examples/sample.ini as well.
    EXPECT_EQ(read, sim::defaultSample());
}

TEST(SampleTest, ReadsEveryKeyWithoutRegardToCase) {
    TempDir dir;
    // Upper-case names here, mixed case in the sample file: finding them shows that gate names are
    // matched without regard to case.
    dir.write("other.gates", gatesNamed({"TX", "DEC2", "TX3", "AMP2", "RX2"}));
    const auto path = dir.write("sub/probe.ini", "[PROBE]\r\n"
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
                                                 "equilibrium=eachrun\r\n"
                                                 "[spin1]\r\n"
                                                 "OFFSET=-250.5\r\n"
                                                 "t1=2\r\n"
                                                 "T2=0.25\r\n"
                                                 "amplitude=0\r\n"
                                                 "LINEWIDTH=0\r\n");
    const SampleDescription s = sim::readSample(path.string());
    EXPECT_EQ(s.gateFile, "../other.gates");
    // A relative gate file is resolved from the sample file's folder, here sub, not from the
    // working directory. The path is joined as it stands, so the \"..\" remains in it.
    EXPECT_EQ(s.gateFilePath(), (dir.path() / "sub/../other.gates").string());
    // List entries lose the blanks around them and come back in upper case, while the file name
    // above keeps its spelling.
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
    EXPECT_EQ(s.equilibrium, sim::Equilibrium::eachRun);
    // Amplitude is a key of both kinds of section: a gate name in [Probe], a number in a spin
    // section. The section decides which one is meant, so amp2 and 0 do not collide.
    EXPECT_EQ(s.spins, (std::vector<Spin>{{-250.5, 2.0, 0.25, 0.0, 0.0}}));
}

TEST(SampleTest, SpinSectionsInFileOrderMissingKeysKeepDefaults) {
    TempDir dir;
    dir.write("spectrometer.gates", gatesNamed(kProbeGates));
    // Only \"Spin\" followed by a number opens a spin section. [Notes] and [SpinX] are passed over
    // along with their Offset keys, and the order is that of the file, not of the numbers.
    const auto path = dir.write("spins.ini", "[Spin2]\nOffset=-300\n"
                                             "[Notes]\nOffset=7\n"
                                             "[SpinX]\nOffset=8\n"
                                             "[SPIN10]\nT1=3\n"
                                             "[Spin1]\nAmplitude=0.5\nAmplitude=9\n");
    const SampleDescription s = sim::readSample(path.string());
    // Default-constructed spins carry the default values, so only the keys written in the file are
    // set here.
    Spin second, tenth, first;
    second.offsetHz = -300;
    tenth.t1Seconds = 3;
    first.amplitude = 0.5; // the first of duplicate keys wins
    EXPECT_EQ(s.spins, (std::vector<Spin>{second, tenth, first}));
    // The 3 s of [SPIN10] against the default 0.15 s of the other two.
    EXPECT_EQ(s.longestT1(), 3.0);
    // Without [Probe] every probe key keeps its default.
    SampleDescription expected = sim::defaultSample();
    // The spins and the folder are the two things this file may change, so they are copied before
    // the comparison and any other difference fails.
    expected.spins = s.spins;
    expected.folder = dir.path().string();
    EXPECT_EQ(s, expected);
}

// Works on descriptions alone. The path is composed without looking at the disk, so neither folder
// has to exist.
TEST(SampleTest, GateFilePathAndLongestT1) {
    SampleDescription s;
    s.folder = "/data/run";
    EXPECT_EQ(s.gateFilePath(), "/data/run/spectrometer.gates");
    s.gateFile = "/etc/console.gates";
    // An absolute gate file stands by itself and the folder is ignored.
    EXPECT_EQ(s.gateFilePath(), "/etc/console.gates");
    s.spins = {};
    // With no spins the longest T1 is 0, not an error.
    EXPECT_EQ(s.longestT1(), 0.0);
}

// One bad line and the message it must cause. The section says which header the line is written
// under. Two tests below share this type.
struct BadValue {
    const char* section;
    const char* line;
    const char* message; // after "bad.ini: "
};

TEST(SampleTest, BadValuesNameFileSectionAndKey) {
    // The number must fill the whole value: \"1,5\" and \"1 2\" are refused rather than read as 1,
    // and inf does not count as a number. The key in the message has its documented spelling,
    // whatever the file used.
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
        {"Probe", "Equilibrium=Sometimes",
         "[Probe] Equilibrium: Sometimes is not Never or EachRun"},
        {"Probe", "Equilibrium=", "[Probe] Equilibrium:  is not Never or EachRun"},
        // T2 beyond 2 T1 (T1 0.15 s unless given), as written or the default.
        {"Spin1", "T2=0.31",
         "[Spin1] T2: 0.31 is more than 2 T1 = 0.3 s (no spin keeps its transverse "
         "magnetisation longer)"},
        {"Spin1", "T1=0.02",
         "[Spin1] T2: 0.05 (not given) is more than 2 T1 = 0.04 s (no spin keeps its transverse "
         "magnetisation longer)"},
    };
    // No gate file is written here, yet each message is about the value: values are checked before
    // the gates are looked up.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Adds the section that the case does not use. A [Probe] case would otherwise have no spin
        // at all, which is an error of its own.
        const std::string other = std::string(c.section) == "Probe" ? "[Spin1]\n" : "[Probe]\n";
        const auto path = dir.write("bad.ini", other + "[" + c.section + "]\n" + c.line + "\n");
        EXPECT_EQ(messageOf(path.string()), std::string("bad.ini: ") + c.message);
    }
}

// Values the simulation cannot mean: a record of exact zeros (an offset or a line width of
// 1e308), NaN (a nutation of 1e308) or counts beyond single precision. Each is refused with the
// value as written and the bound.
TEST(SampleTest, ValuesBeyondWhatTheSimulationMeansAreRefused) {
    // The limits follow from the 25 ns step: half of 1/25 ns is 20 MHz, and a quarter turn in 25
    // ns needs 1/(4 × 25 ns) = 10 MHz. T2=2e6 also breaks the 2 T1 rule, but the absolute limit is
    // reported first.
    const BadValue cases[] = {
        {"Spin1", "Offset=1e308",
         "[Spin1] Offset: 1e308 is not from -20000000 to 20000000 Hz (half the widest spectral "
         "width, DW 25 ns)"},
        {"Spin1", "Offset=-2.1e7",
         "[Spin1] Offset: -2.1e7 is not from -20000000 to 20000000 Hz (half the widest spectral "
         "width, DW 25 ns)"},
        {"Spin1", "Linewidth=1e308",
         "[Spin1] Linewidth: 1e308 is more than 1000000 Hz (a line wider than that is no line)"},
        {"Spin1", "T1=1e308", "[Spin1] T1: 1e308 is more than 1000000 s (longer than any run)"},
        {"Spin1", "T2=2e6", "[Spin1] T2: 2e6 is more than 1000000 s (longer than any run)"},
        {"Spin1", "Amplitude=1e308",
         "[Spin1] Amplitude: 1e308 is more than 1000000 (relative to the other spins)"},
        {"Probe", "NutationHz=1e308",
         "[Probe] NutationHz: 1e308 is more than 10000000 Hz (a 90 degree pulse of 25 ns)"},
        {"Probe", "Gain=1e308",
         "[Probe] Gain: 1e308 is more than 1000000000 counts (far above any receiver's full "
         "scale)"},
        {"Probe", "Noise=1e10",
         "[Probe] Noise: 1e10 is more than 1000000000 counts (far above any receiver's full "
         "scale)"},
        {"Probe", "DCOffsetImag=-1e308",
         "[Probe] DCOffsetImag: -1e308 is not from -1000000000 to 1000000000 counts (far above "
         "any receiver's full scale)"},
    };
    TempDir dir;
    // Needed by the last file of this test, which has no bad value and so must also pass the gate
    // checks.
    dir.write("spectrometer.gates", gatesNamed(kProbeGates));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string other = std::string(c.section) == "Probe" ? "[Spin1]\n" : "[Probe]\n";
        const auto path = dir.write("bad.ini", other + "[" + c.section + "]\n" + c.line + "\n");
        EXPECT_EQ(messageOf(path.string()), std::string("bad.ini: ") + c.message);
    }
    // The largest values still read.
    const auto edge = dir.write("edge.ini", "[Probe]\nNutationHz=1e7\nGain=1e9\n"
                                            "[Spin1]\nOffset=-2e7\nLinewidth=1e6\nT1=1e6\n"
                                            "[Spin2]\nT1=0.1\nT2=0.2\n");
    // The limits themselves are allowed, and so is a T2 of exactly 2 T1, as in [Spin2] with 0.2
    // and 0.1.
    EXPECT_EQ(messageOf(edge.string()), "(no error)");
}

// Without its gates the simulator starts no acquisition and nutates nothing: the run would save
// zeros ("0 of 8 blocks received") or noise. The gate file and every gate named must be there.
TEST(SampleTest, GateFileAndProbeGatesMustBeThere) {
    // The setup and the message are functions because both depend on the temporary folder, whose
    // path is known only once the case runs.
    struct Case {
        const char* probe; // [Probe] lines
        std::function<void(const TempDir&)> make;
        std::function<std::string(const TempDir&)> message; // after "bad.ini: "
    };
    // Supplies a complete gate file, so that in the cases using it only the name given in the
    // sample file can be at fault.
    auto gates = [](const TempDir& d) { d.write("spectrometer.gates", gatesNamed(kProbeGates)); };
    const Case cases[] = {
        {"", [](const TempDir&) {},
         [](const TempDir& d) {
             // With no Gates key the default name applies, and the message carries the full path
             // that was tried.
             return "[Probe] Gates: Gate definition file \"" +
                    (d.path() / "spectrometer.gates").string() + "\" is not found.";
         }},
        {"Gates=g", [](const TempDir& d) { std::filesystem::create_directory(d.path() / "g"); },
         [](const TempDir& d) {
             return "[Probe] Gates: \"" + (d.path() / "g").string() +
                    "\": not a regular file (a folder)";
         }},
        {"Gates=f", [](const TempDir& d) { ::mkfifo((d.path() / "f").c_str(), 0600); },
         [](const TempDir& d) {
             // The kind of file has to be found out before it is opened: opening a FIFO for
             // reading normally waits for a writer, and the test would hang.
             return "[Probe] Gates: \"" + (d.path() / "f").string() +
                    "\": not a regular file (a FIFO)";
         }},
        {"Receiver=NOPE", gates,
         [](const TempDir&) {
             return "[Probe] Receiver: NOPE is not a gate of spectrometer.gates";
         }},
        {"Transmitter=TX,nope", gates,
         [](const TempDir&) {
             // TX exists and passes, so each name of the list is looked up, not just the first.
             // The unknown name is reported in upper case although the file has \"nope\".
             return "[Probe] Transmitter: NOPE is not a gate of spectrometer.gates";
         }},
        {"Amplitude=AMP9", gates,
         [](const TempDir&) {
             return "[Probe] Amplitude: AMP9 is not a gate of spectrometer.gates";
         }},
        {"Phase=PH9", gates,
         [](const TempDir&) { return "[Probe] Phase: PH9 is not a gate of spectrometer.gates"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        // A new folder for each case, so a gate file or FIFO made for one cannot satisfy or
        // disturb the next.
        const TempDir dir;
        c.make(dir);
        const auto path = dir.write("bad.ini", std::string("[Probe]\n") + c.probe + "\n[Spin1]\n");
        EXPECT_EQ(messageOf(path.string()), "bad.ini: " + c.message(dir));
    }
    // No amplitude or phase gate is asked for by an empty name.
    const TempDir dir;
    // Leaves out AMP1 and PH1 on purpose. If an empty key fell back to its default name, that gate
    // would be missing and the file refused.
    dir.write("spectrometer.gates", gatesNamed({"TX", "RX"}));
    const auto path = dir.write("ok.ini", "[Probe]\nAmplitude=\nPhase=\n[Spin1]\n");
    EXPECT_EQ(messageOf(path.string()), "(no error)");
}

// Every isochromat is followed through every step: 5000 spins of 1000 took 1.09 GB and no scan
// ended in 20 s. The product is bounded.
TEST(SampleTest, SpinsTimesIsochromatsIsBounded) {
    // The limit is on the product and includes its end: 100 × 1000 is exactly 100000 and passes,
    // 101 × 1000 does not. 497 × 201 = 99897 passes, which shows that many spins are fine with
    // fewer isochromats each.
    const struct {
        int spins;
        int isochromats;
        bool refused;
    } cases[] = {{100, 1000, false}, {101, 1000, true}, {497, 201, false}, {5000, 1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spins) + " x " + std::to_string(c.isochromats));
        const TempDir dir;
        dir.write("spectrometer.gates", gatesNamed(kProbeGates));
        std::string text = "[Probe]\nIsochromats=" + std::to_string(c.isochromats) + "\n";
        // Empty sections are enough, since a spin without keys takes the defaults and still
        // counts.
        for (int k = 1; k <= c.spins; ++k)
            text += "[Spin" + std::to_string(k) + "]\n";
        const auto path = dir.write("many.ini", text);
        EXPECT_EQ(messageOf(path.string()),
                  c.refused ? "many.ini: " + std::to_string(c.spins) + " spins of " +
                                  std::to_string(c.isochromats) +
                                  " isochromats are more than the 100000 isochromats in all the "
                                  "simulator follows: fewer spins or [Probe] Isochromats"
                            : "(no error)");
    }
}

TEST(SampleTest, FileErrors) {
    TempDir dir;
    const std::string missing = (dir.path() / "none.ini").string();
    // An unreadable file is named by its full path, whereas errors about the contents give only
    // the file name.
    EXPECT_EQ(messageOf(missing), missing + ": cannot read the sample file");
    // A folder is told apart from a missing file and gets the same wording as a folder given as
    // the gate file.
    EXPECT_EQ(messageOf(dir.path().string()),
              "\"" + dir.path().string() + "\": not a regular file (a folder)");
    // [Spins] begins with \"Spin\" but has no number, so it does not count as a spin section. The
    // absent gate file is not mentioned, because the spins are checked first.
    const auto noSpins = dir.write("empty.ini", "[Probe]\nNoise=1\n[Spins]\nOffset=1\n");
    EXPECT_EQ(messageOf(noSpins.string()), "empty.ini: no [Spin] section");
}

} // namespace
} // namespace znmr::test
