// znmr acquire over the simulated spectrometer in virtual time: the lines it prints, the data
// set it saves (against the simulated FID and, exactly, against the counting pattern), the
// acquisition options, Ctrl-C, the command line and the exit status of every failure.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <numbers>
#include <regex>
#include <thread>

#include "acquisition/experiment_file.h"
#include "cli/acquire_command.h"
#include "cli_run_support.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "ppg_fixture.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Texts = std::vector<std::string>;
using Complex = std::complex<double>;

// What the host multiplies every received value by while the digital filter is on (it is on
// unless a program turns it off); the simulator scales its FID up by the inverse, so a scan adds
// the FID's own amplitude, but the counting pattern is sent as it is.
constexpr double kFilterScale = 0.003125;

// The lines a run prints after its stop: the drain may report a block that was on its way.
bool isDrainReport(const std::string& line) {
    static const std::regex report(R"(Garbage data in the buffer discarded \(\d+/\d+\)\.)");
    return std::regex_match(line, report);
}

std::vector<Complex> points(const TFID& record) {
    std::vector<Complex> z;
    for (std::uint32_t j = 0; j < record.AL(); ++j)
        z.emplace_back(record.real.sig[j], record.imag.sig[j]);
    return z;
}

// How far the farthest point of z lies from `scans` times the single scan `one`.
double largestDeviation(const std::vector<Complex>& z, const std::vector<Complex>& one, int scans) {
    double largest = 0;
    for (std::size_t j = 0; j < z.size() && j < one.size(); ++j)
        largest = std::max(largest, std::abs(z[j] - static_cast<double>(scans) * one[j]));
    return largest;
}

// Sample j of the pattern blocks `blocks` added up, as the host scales them.
Complex patternSum(const std::vector<std::uint32_t>& blocks, std::uint32_t j) {
    double re = 0;
    for (const std::uint32_t b : blocks)
        re += (b % 4096) * 65536.0 + j;
    const double im = -re - static_cast<double>(blocks.size());
    return kFilterScale * Complex(re, im);
}

// Whether got equals expected in each part to a relative 1e-6: the stored values are float32.
::testing::AssertionResult samePoint(Complex got, Complex expected) {
    const bool re = std::abs(got.real() - expected.real()) <= 1e-6 * std::abs(expected.real());
    const bool im = std::abs(got.imag() - expected.imag()) <= 1e-6 * std::abs(expected.imag());
    if (re && im)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", expected " << expected;
}

class AcquireCommand : public ::testing::Test {
protected:
    static std::string inversionRecovery() {
        return std::string(ZNMR_SOURCE_DIR) + "/examples/inversion-recovery.ppg";
    }

    // A program that only acquires: a scan is 1 ms of relaxation and `perScan` acquisitions of
    // AL points, so that many blocks pass quickly.
    std::string acquireOnly(int na, int perScan = 1) const {
        dir.write("gates.ini", fullGates());
        std::vector<std::string> text = {"uses = gates.ini;",
                                         "AUX PD = 1m;",
                                         "AUX NA = " + std::to_string(na) + ";",
                                         "AUX AL = 16;",
                                         "AUX DW = 10u;",
                                         "start",
                                         "init"};
        for (int k = 0; k < perScan; ++k)
            text.insert(text.end(), {"pulse(1u; RX)", "delay(200u)"});
        text.push_back("relax");
        return dir.write("acquire" + std::to_string(perScan) + ".ppg", lines(text)).string();
    }

    // spin-echo.ppg with a second acquisition after the first: two scans per sequence.
    std::string twoAcquisitionEcho() const {
        std::string text = readFileBytes(spinEcho());
        const std::string rx = "pulse(1u; RX)";
        text.replace(text.find(rx), rx.size(), rx + "\ndelay(11m)\n" + rx);
        dir.write("spectrometer.gates",
                  readFileBytes(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates"));
        return dir.write("echo2.ppg", text).string();
    }

    // One isochromat on resonance, T1 and T2 50 ms, no noise: every scan of these programs is
    // alike (PD is 20 T1 and T2), so a record is exactly its scan count times one scan.
    std::string quietSample(const std::string& t1 = "0.05", const std::string& t2 = "0.05") const {
        return dir
            .write("quiet" + t1 + ".ini",
                   "[Probe]\nGates=" + std::string(ZNMR_SOURCE_DIR) +
                       "/examples/spectrometer.gates\nNoise=0\nGain=20000\nIsochromats=1\n"
                       "[Spin1]\nOffset=0\nT1=" +
                       t1 + "\nT2=" + t2 + "\nLinewidth=0\n")
            .string();
    }

    // One scan of spin-echo.ppg (or another program) on the quiet sample.
    std::vector<Complex> oneScan(const std::string& program = spinEcho(), int nacq = 1) const {
        cli::AcquireOptions o = options(program);
        o.sets = {"NA=1"};
        o.nacq = nacq;
        EXPECT_EQ(acquire(o).status, 0);
        return points(saved().FID[0]);
    }

    cli::AcquireOptions options(const std::string& program) const {
        cli::AcquireOptions o;
        o.program = program;
        o.sampleFile = quietSample();
        o.output = output();
        o.backend = "simulator";
        o.virtualTime = true;
        return o;
    }

    std::string output() const { return (dir.path() / "fid.sm2p").string(); }
    std::filesystem::path dataFile() const { return dir.path() / "fid.sm2d"; }

    static CommandResult acquire(const cli::AcquireOptions& o) {
        return runCaught(cli::runAcquire, o);
    }

    // The saved set, read back as any data set is read.
    TFID_2D saved() const {
        TFID_2D set(1, 1);
        set.Readsm2pFile(output());
        set.Readsm2dFile(output());
        return set;
    }

    // A finished run's lines: the information lines between the link and the save.
    Texts finishedRun(const Texts& updates, int records) const {
        Texts expected = {"link: simulated spectrometer"};
        expected.insert(expected.end(), updates.begin(), updates.end());
        expected.insert(expected.end(),
                        {"", "Sequence started at <time>.", "Sequence FINISHED at <time>.",
                         "saved " + std::to_string(records) +
                             (records == 1 ? " record" : " records") + " to " + output()});
        return expected;
    }

    TempDir dir;
};

// The link, the memo lines in order, the save; every point lies within the noise of four scans.
TEST_F(AcquireCommand, SpinEchoAccumulatesItsFourScans) {
    const CommandResult run = acquire(options(spinEcho()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withoutTimes(run.out), finishedRun({}, 1));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\r'), 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\033'), 0);
    EXPECT_EQ(splitLines(run.err),
              (Texts{"znmr: USB link opened (simulated spectrometer)", "znmr: USB link closed"}));

    EXPECT_EQ(readLines(output()), (Texts{"point=1024", "dw=10", "sf1=0"}));
    EXPECT_EQ(std::filesystem::file_size(dataFile()), 1024u * 8);
    const TFID_2D set = saved();
    ASSERT_EQ(set.length_2D(), 1u);
    ASSERT_EQ(set.FID[0].AL(), 1024u);
    // The echo of four scans: 20000 counts each on the −y axis less 1 ms of T2 50 ms, the
    // filter's gain ~1.
    const auto z = points(set.FID[0]);
    EXPECT_NEAR(z[0].imag(), -4 * 20000 * std::exp(-0.02), 4 * 20000 * 0.05);
    // Off it by the 8-bit phase word's 90.35° for the refocusing pulse's 90°.
    EXPECT_NEAR(z[0].real(), 0, 4 * 20000 * 0.02);
    const auto one = oneScan();
    EXPECT_LT(largestDeviation(z, one, 4), 4 * std::abs(one[0]) * 1e-5);
}

// Records and scans per record as the options make them: the magnitudes show the count.
TEST_F(AcquireCommand, OptionsDecideRecordsAndScans) {
    struct Case {
        const char* label;
        std::function<void(cli::AcquireOptions&)> set;
        Texts updates; // the lines of the live updates
        int records;
        int scans; // per record
    };
    const Case cases[] = {
        {"the program's NA", [](cli::AcquireOptions&) {}, {}, 1, 4},
        {"--set NA=3",
         [](cli::AcquireOptions& o) { o.sets = {"NA=3"}; },
         {"NA has been modified to 3."},
         1,
         3},
        {"--step 2", [](cli::AcquireOptions& o) { o.step = 2; }, {}, 1, 4},
        // The last block holds the one scan left.
        {"--set NA=3 --step 2",
         [](cli::AcquireOptions& o) {
             o.sets = {"NA=3"};
             o.step = 2;
         },
         {"NA has been modified to 3."},
         1,
         3},
        // Two acquisitions in each scan of the program, both into the record.
        {"--nacq 2",
         [this](cli::AcquireOptions& o) {
             o.program = twoAcquisitionEcho();
             o.nacq = 2;
         },
         {},
         1,
         8},
        {"--nst 2", [](cli::AcquireOptions& o) { o.nst = 2; }, {}, 2, 4},
        // NA set after the sub-acquisitions: its loops must still run NA x NST scans.
        {"--nst 2 --set NA=3",
         [](cli::AcquireOptions& o) {
             o.nst = 2;
             o.sets = {"NA=3"};
         },
         {"NA has been modified to 3."},
         2,
         3},
        {"--nst 3 --nacq 2",
         [this](cli::AcquireOptions& o) {
             o.program = twoAcquisitionEcho();
             o.nst = 3;
             o.nacq = 2;
         },
         {},
         3,
         8},
        {"two updates in order",
         [](cli::AcquireOptions& o) {
             o.sets = {"NA=2", "TAU=400u"};
         },
         {"NA has been modified to 2.", "TAU has been modified to 400u."},
         1,
         2},
    };
    const auto one = oneScan();
    // One scan of the two-acquisition program holds both of its acquisitions.
    const auto two = oneScan(twoAcquisitionEcho(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cli::AcquireOptions o = options(spinEcho());
        c.set(o);
        const CommandResult run = acquire(o);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(withoutTimes(run.out), finishedRun(c.updates, c.records));
        const TFID_2D set = saved();
        ASSERT_EQ(set.length_2D(), static_cast<std::uint32_t>(c.records));
        const bool paired = o.nacq == 2;
        const auto& unit = paired ? two : one;
        const int units = paired ? c.scans / 2 : c.scans;
        for (std::uint32_t r = 0; r < set.length_2D(); ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            const auto z = points(set.FID[r]);
            ASSERT_EQ(z.size(), 1024u);
            // A TAU of 400 us instead of 500 decays 0.2 % less in T2 50 ms.
            EXPECT_LT(largestDeviation(z, unit, units), units * std::abs(unit[0]) * 5e-3);
        }
    }
}

// The same seed gives the same noise, so a phase turns the very same data.
TEST_F(AcquireCommand, PhaseTurnsTheStoredData) {
    ASSERT_EQ(acquire(options(spinEcho())).status, 0);
    const auto unturned = points(saved().FID[0]);
    struct Case {
        const char* phase;
        Complex turn;
    };
    const Case cases[] = {
        {"0", {1, 0}},
        {"90", {0, 1}},
        {"180", {-1, 0}},
        {"-90", {0, -1}},
        {"45", std::polar(1.0, std::numbers::pi / 4)},
        {"22.5", std::polar(1.0, std::numbers::pi / 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        cli::AcquireOptions o = options(spinEcho());
        o.phase = c.phase;
        ASSERT_EQ(acquire(o).status, 0);
        const auto z = points(saved().FID[0]);
        ASSERT_EQ(z.size(), unturned.size());
        for (std::size_t j = 0; j < z.size(); ++j) {
            const Complex expected = c.turn * unturned[j];
            ASSERT_LE(std::abs(z[j] - expected), 1e-6 * std::max(1.0, std::abs(expected)))
                << "point " << j << ": " << z[j] << " against " << expected;
        }
    }
}

TEST_F(AcquireCommand, TheSeedChoosesTheNoise) {
    auto run = [&](std::uint32_t seed) {
        cli::AcquireOptions o = options(spinEcho());
        // More noise than the built-in sample, so that samples of two seeds never coincide,
        // and a T1 short against PD: how long the receiver holds a scan, which depends on how
        // soon the host acknowledges, then leaves no trace in the signal.
        o.sampleFile = dir.write("noisy.ini", "[Probe]\nGates=" + std::string(ZNMR_SOURCE_DIR) +
                                                  "/examples/spectrometer.gates\nNoise=30\n"
                                                  "[Spin1]\nT1=0.01\nT2=0.01\n")
                           .string();
        o.seed = seed;
        EXPECT_EQ(acquire(o).status, 0);
        return points(saved().FID[0]);
    };
    const auto first = run(7);
    EXPECT_EQ(run(7), first);
    const auto other = run(8);
    ASSERT_EQ(other.size(), first.size());
    std::size_t same = 0;
    for (std::size_t j = 0; j < first.size(); ++j)
        same += other[j] == first[j];
    EXPECT_EQ(same, 0u);
    // Only the noise differs: both lie within it of the FID.
    for (std::size_t j = 0; j < first.size(); ++j)
        ASSERT_LT(std::abs(other[j] - first[j]), 2 * 6 * 200 * std::numbers::sqrt2) << j;
}

// Pattern blocks: every sample of every block lands once, in its place, in its record; a lost,
// repeated or shifted sample or block would change the sums.
TEST_F(AcquireCommand, PatternBlocksAddUpExactly) {
    struct Case {
        const char* label;
        std::function<void(cli::AcquireOptions&)> set;
        std::uint32_t al;
        std::uint32_t blocks; // sent by the receiver, record b % records takes block b
        std::uint32_t records;
        double phase;
    };
    const Case cases[] = {
        {"every scan a block", [](cli::AcquireOptions&) {}, 16, 50, 1, 0},
        // Five scans per block: a tenth of the blocks, each one pattern.
        {"--step 5", [](cli::AcquireOptions& o) { o.step = 5; }, 16, 10, 1, 0},
        {"--nacq 2",
         [this](cli::AcquireOptions& o) {
             o.program = acquireOnly(50, 2);
             o.nacq = 2;
         },
         16, 100, 1, 0},
        {"--nst 2", [](cli::AcquireOptions& o) { o.nst = 2; }, 16, 100, 2, 0},
        {"--nst 3 --set NA=20",
         [](cli::AcquireOptions& o) {
             o.nst = 3;
             o.sets = {"NA=20"};
         },
         16, 60, 3, 0},
        {"--set AL=64", [](cli::AcquireOptions& o) { o.sets = {"AL=64"}; }, 64, 50, 1, 0},
        {"--phase 90", [](cli::AcquireOptions& o) { o.phase = "90"; }, 16, 50, 1, 90},
        {"--phase 45", [](cli::AcquireOptions& o) { o.phase = "45"; }, 16, 50, 1, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cli::AcquireOptions o = options(acquireOnly(50));
        o.pattern = true;
        c.set(o);
        const CommandResult run = acquire(o);
        ASSERT_EQ(run.status, 0) << run.err;
        const TFID_2D set = saved();
        ASSERT_EQ(set.length_2D(), c.records);
        const Complex turn = std::polar(1.0, c.phase * std::numbers::pi / 180);
        for (std::uint32_t r = 0; r < c.records; ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            std::vector<std::uint32_t> blocks;
            for (std::uint32_t b = r; b < c.blocks; b += c.records)
                blocks.push_back(b);
            const auto z = points(set.FID[r]);
            ASSERT_EQ(z.size(), c.al);
            for (std::uint32_t j = 0; j < c.al; ++j)
                ASSERT_TRUE(samePoint(z[j], turn * patternSum(blocks, j))) << "point " << j;
        }
    }
}

// A repeat scan copies each block over the last: what is saved is one whole block, and a later
// one than the first.
TEST_F(AcquireCommand, RepeatScanKeepsTheLastBlockAndEndsWell) {
    cli::AcquireOptions o = options(acquireOnly(50));
    o.pattern = true;
    // In virtual time: 50 s is many thousand scans of this program, yet a fraction of a second.
    o.repeatScanSeconds = 50;
    const CommandResult run = acquire(o);
    ASSERT_EQ(run.status, 0) << run.err;
    Texts lines = withoutTimes(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(Texts(lines.begin(), lines.begin() + 4),
              (Texts{"link: simulated spectrometer", "", "Sequence started at <time>.",
                     "Sequence aborted (Repeat scan) at <time>."}));
    EXPECT_EQ(lines.back(), "saved 1 record to " + output());
    for (auto l = lines.begin() + 4; l + 1 < lines.end(); ++l)
        EXPECT_TRUE(isDrainReport(*l)) << *l;

    const TFID_2D set = saved();
    ASSERT_EQ(set.length_2D(), 1u);
    const auto z = points(set.FID[0]);
    ASSERT_EQ(z.size(), 16u);
    const auto block = static_cast<std::uint32_t>(std::llround(z[0].real() / kFilterScale / 65536));
    EXPECT_GE(block, 1u);
    for (std::uint32_t j = 0; j < z.size(); ++j)
        ASSERT_TRUE(samePoint(z[j], patternSum({block}, j))) << "point " << j;
}

extern "C" void ignoreInterrupt(int) {}

// Ctrl-C: SIGINT arrives every few milliseconds until the command returns (a no-op handler
// takes those before the command's own is in place). The run stops as Stop stops it, and what
// came is saved.
TEST_F(AcquireCommand, CtrlCStopsTheRunAndSavesWhatCame) {
    cli::AcquireOptions o = options(acquireOnly(100000));
    o.pattern = true;
    const auto before = std::signal(SIGINT, ignoreInterrupt);
    std::atomic<bool> done{false};
    std::thread ctrlC([&done] {
        while (!done) {
            std::raise(SIGINT);
            std::this_thread::sleep_for(5ms);
        }
    });
    const CommandResult run = acquire(o);
    done = true;
    ctrlC.join();
    std::signal(SIGINT, before);

    EXPECT_EQ(run.status, 130) << run.err;
    const Texts lines = withoutTimes(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(Texts(lines.begin(), lines.begin() + 3),
              (Texts{"link: simulated spectrometer", "", "Sequence started at <time>."}));
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex(R"(Sequence aborted \((0|\d+/100000) scans\) at <time>\.)")))
        << lines[3];
    EXPECT_EQ(lines.back(), "saved 1 record to " + output());
    for (auto l = lines.begin() + 4; l + 1 < lines.end(); ++l)
        EXPECT_TRUE(isDrainReport(*l)) << *l;
    EXPECT_EQ(saved().length_2D(), 1u);
}

// What a terminal shows of text: a carriage return goes back to the start of the line, ESC [K
// erases to its end, every other character but the line feed overwrites.
Texts screen(const std::string& text) {
    Texts lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string& line = lines.back();
        if (text[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (text[i] == '\r') {
            column = 0;
        } else if (text.compare(i, 3, "\033[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            if (column < line.size())
                line[column] = text[i];
            else
                line += text[i];
            ++column;
        }
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

// The counter redraws itself on one line below the information lines and stays, at its last
// count, when the run is over.
TEST_F(AcquireCommand, ScanCounterOnlyWhenAsked) {
    cli::AcquireOptions o = options(spinEcho());
    o.scanCounter = true;
    const CommandResult run = acquire(o);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\r\033[K4/4 scans"));
    Texts expected = finishedRun({}, 1);
    expected.insert(expected.end() - 1, "4/4 scans");
    EXPECT_EQ(withoutTimes(lines(screen(run.out))), expected) << run.out;
}

TEST_F(AcquireCommand, FailuresSayWhyAndWriteNothing) {
    const std::string opened = "znmr: USB link opened (simulated spectrometer)";
    const std::string closed = "znmr: USB link closed";
    const std::string badCount = "znmr: --nst takes 1 to 16, --step and --nacq take 1 or more";
    const std::string oneScanBlocks =
        "znmr: --step takes 1 with --nst 2 or more and with --spin-noise";
    const std::string missingFolder = (dir.path() / "none" / "fid.sm2p").string();
    struct Case {
        const char* label;
        std::function<void(cli::AcquireOptions&)> set;
        int status;
        Texts out;
        Texts err;
    };
    const Case cases[] = {
        {"--set of an unknown variable",
         [](cli::AcquireOptions& o) { o.sets = {"NOPE=1"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Cannot find the variable NOPE.", closed}},
        {"--set unreadable",
         [](cli::AcquireOptions& o) { o.sets = {"TAU=1x"}; },
         2,
         {},
         {"znmr: --set TAU=1x: expected NAME=VALUE with an optional unit n, u, m or s"}},
        // Read well, refused by the live update: 1 ns is below the shortest delay.
        {"--set refused",
         [](cli::AcquireOptions& o) { o.sets = {"TAU=1n"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Cannot update variable.", "Out of range for variable TAU.", closed}},
        {"--set AL beyond the receiver",
         [](cli::AcquireOptions& o) { o.sets = {"AL=20000"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Cannot update variable.",
          "Out of Range. AL should be an integer from 1 to 16384.", closed}},
        // The updates before the refused one are made and said.
        {"the second --set refused",
         [](cli::AcquireOptions& o) {
             o.sets = {"NA=2", "TAU=1n"};
         },
         1,
         {"link: simulated spectrometer", "NA has been modified to 2."},
         {opened, "znmr: Cannot update variable.", "Out of range for variable TAU.", closed}},
        {"--array of a length that is no integer",
         [](cli::AcquireOptions& o) { o.arrays = {"TAU=100u:10u:2.5"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Array length must be an integer.", closed}},
        {"--array of a second length",
         [](cli::AcquireOptions& o) {
             o.arrays = {"TAU=100u:10u:3", "T90=1u,2u"};
         },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Array length is 2, but should be 3.", closed}},
        {"--array out of range",
         [](cli::AcquireOptions& o) { o.arrays = {"TAU=2u,1n"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Out of range at 2th array: 0.001.", closed}},
        {"--array of an unreadable value",
         [](cli::AcquireOptions& o) { o.arrays = {"TAU=1u,x"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Invalid expression: x (0?)", closed}},
        {"--array of an unknown variable",
         [](cli::AcquireOptions& o) { o.arrays = {"NOPE=1,2"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: Cannot find the variable NOPE.", closed}},
        {"--array of NA",
         [](cli::AcquireOptions& o) { o.arrays = {"NA=1,2"}; },
         1,
         {"link: simulated spectrometer"},
         {opened, "znmr: NA cannot be arrayed.", closed}},
        {"--array without values",
         [](cli::AcquireOptions& o) { o.arrays = {"TAU"}; },
         2,
         {},
         {"znmr: --array TAU: expected NAME=INIT:INC:LEN or NAME=V1,V2,... with optional unit "
          "letters"}},
        {"--array of two fields",
         [](cli::AcquireOptions& o) { o.arrays = {"TAU=1u:2u"}; },
         2,
         {},
         {"znmr: --array TAU=1u:2u: expected NAME=INIT:INC:LEN or NAME=V1,V2,... with optional "
          "unit letters"}},
        {"--nst 17", [](cli::AcquireOptions& o) { o.nst = 17; }, 2, {}, {badCount}},
        {"--nst 0", [](cli::AcquireOptions& o) { o.nst = 0; }, 2, {}, {badCount}},
        {"--step 0", [](cli::AcquireOptions& o) { o.step = 0; }, 2, {}, {badCount}},
        {"--nacq 0", [](cli::AcquireOptions& o) { o.nacq = 0; }, 2, {}, {badCount}},
        {"--nst 2 --step 2",
         [](cli::AcquireOptions& o) {
             o.nst = 2;
             o.step = 2;
         },
         2,
         {},
         {oneScanBlocks}},
        {"--spin-noise --step 2",
         [](cli::AcquireOptions& o) {
             o.spinNoise = true;
             o.step = 2;
         },
         2,
         {},
         {oneScanBlocks}},
        {"--phase unreadable",
         [](cli::AcquireOptions& o) { o.phase = "ninety"; },
         2,
         {},
         {"znmr: --phase ninety is not a number"}},
        {"virtual time with --usb",
         [](cli::AcquireOptions& o) { o.backend = "usb"; },
         2,
         {},
         {"znmr: virtual time runs the simulated spectrometer only; drop --usb"}},
        {"output in a folder that does not exist",
         [&](cli::AcquireOptions& o) { o.output = missingFolder; },
         2,
         {},
         {"znmr: cannot save to \"" + missingFolder + "\": the folder \"" +
          (dir.path() / "none").string() + "\" does not exist"}},
        {"no output",
         [](cli::AcquireOptions& o) { o.output.clear(); },
         2,
         {},
         {"znmr: no output file: give -o OUT.sm2p"}},
        // Each of these ran the whole acquisition and only then failed, or wrote elsewhere.
        {"output that names a folder",
         [&](cli::AcquireOptions& o) { o.output = dir.path().string() + "/"; },
         2,
         {},
         {"znmr: cannot save to \"" + dir.path().string() + "/\": it names a folder, not a file"}},
        {"output onto a device",
         [](cli::AcquireOptions& o) { o.output = "/dev/null"; },
         2,
         {},
         {"znmr: cannot save to \"/dev/null\": it is not a regular file (a device)"}},
        {"data set onto a file",
         [&](cli::AcquireOptions& o) {
             o.output.clear();
             o.dataset = dir.write("plain.txt", "x").string();
         },
         2,
         {},
         {"znmr: cannot save to \"" + (dir.path() / "plain.txt").string() +
          "\": it is not a folder (a file)"}},
        {"data set onto a device",
         [](cli::AcquireOptions& o) {
             o.output.clear();
             o.dataset = "/dev/null";
         },
         2,
         {},
         {"znmr: cannot save to \"/dev/null\": it is not a folder (a device)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cli::AcquireOptions o = options(spinEcho());
        c.set(o);
        const CommandResult run = acquire(o);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(splitLines(run.out), c.out);
        EXPECT_EQ(splitLines(run.err), c.err);
        EXPECT_FALSE(std::filesystem::exists(output()));
        EXPECT_FALSE(std::filesystem::exists(dataFile()));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
    }
}

// An array run: every point after the first says when it started, and the records come L x NST,
// each of the program's two scans.
TEST_F(AcquireCommand, ArraysGiveARecordPerPointAndSubAcquisition) {
    struct Case {
        const char* label;
        Texts arrays;
        int nst;
        int points;
        std::vector<double> flips = {};
    };
    // The sine of the flip angle of the 90° pulse at each point, when not 1.
    const std::vector<double> halfAmplitude = {std::sin(std::numbers::pi / 4), 1};
    const Case cases[] = {
        {"listed", {"VD=1m,2m,5m"}, 1, 3},
        {"unit letters in any case, as --set takes them", {"VD=1M,2M"}, 1, 2},
        {"linear, names in any case", {"vd=1m:10m:4"}, 1, 4},
        {"linear with two sub-acquisitions", {"VD=500u:1m:3"}, 2, 3},
        {"two variables of one length", {"VD=1m:1m:2", "A90=40,80"}, 1, 2, halfAmplitude},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cli::AcquireOptions o = options(inversionRecovery());
        // T1 0.1 ms: every delay recovers the sample fully; T2 0.2 ms, as long as T1 allows.
        o.sampleFile = quietSample("0.0001", "0.0002");
        o.arrays = c.arrays;
        o.nst = c.nst;
        const CommandResult run = acquire(o);
        ASSERT_EQ(run.status, 0) << run.err;
        const int records = c.points * c.nst;
        Texts expected = {"link: simulated spectrometer", "", "Sequence started at <time>."};
        for (int k = 2; k <= c.points; ++k)
            expected.push_back("Array (" + std::to_string(k) + "/" + std::to_string(c.points) +
                               ") started at <time>.");
        expected.insert(expected.end(),
                        {"Sequence FINISHED at <time>.",
                         "saved " + std::to_string(records) + " records to " + output()});
        EXPECT_EQ(withoutTimes(run.out), expected);
        const TFID_2D set = saved();
        ASSERT_EQ(set.length_2D(), static_cast<std::uint32_t>(records));
        // Each record holds two scans of the 90° pulse's signal, 20 us of T2 later.
        const double full = 2 * 20000.0 * std::exp(-0.1);
        for (std::uint32_t r = 0; r < set.length_2D(); ++r) {
            const double flip = c.flips.empty() ? 1.0 : c.flips[r / c.nst];
            EXPECT_NEAR(std::abs(points(set.FID[r])[0]), flip * full, full * 0.05) << r;
        }
    }
}

// A whole data set instead of (or beside) -o: every file, named after the folder, and a program
// copy that compiles to the program run.
TEST_F(AcquireCommand, DataSetHoldsEveryFile) {
    const std::string folder = (dir.path() / "run1").string();
    cli::AcquireOptions o = options(spinEcho());
    o.output.clear();
    o.dataset = folder + "/";
    const CommandResult run = acquire(o);
    ASSERT_EQ(run.status, 0) << run.err;
    Texts expected = {"link: simulated spectrometer", "", "Sequence started at <time>.",
                      "Sequence FINISHED at <time>.", "\"run1\" saved at <time>."};
    const Texts files = dataSetLines(folder + "/", "run1", "spin-echo.ppg");
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_EQ(withoutTimes(run.out), expected);
    EXPECT_FALSE(std::filesystem::exists(output()));

    EXPECT_EQ(listing(folder + "/spin-echo.ppg"), listing(spinEcho()));
    EXPECT_TRUE(std::filesystem::exists(folder + "/spectrometer.gates"));
    const Texts parameters = readLines(folder + "/run1.sm2p");
    ASSERT_GE(parameters.size(), 3u);
    EXPECT_EQ(Texts(parameters.begin(), parameters.begin() + 3),
              (Texts{"point=1024", "dw=10", "sf1=100"}));
    const acquisition::ExperimentSettings saved =
        acquisition::loadExperiment(folder + "/spin-echo.exp");
    EXPECT_EQ(saved.fileName, "run1");
    EXPECT_EQ(saved.ppgFileName, "spin-echo.ppg");
    EXPECT_EQ(saved.carrierFrequency, 100);
    EXPECT_FALSE(saved.automaticDataSave);
    const Texts log = readLines(folder + "/run1.log");
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), HasSubstr("\"run1\" saved at "));

    // With -o as well, both are written; with sub-folders each run takes the next number.
    o.output = output();
    o.dataset = folder;
    o.subdirectory = true;
    for (const char* number : {"1", "2"}) {
        SCOPED_TRACE(number);
        const CommandResult again = acquire(o);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_THAT(again.out, HasSubstr("saved 1 record to " + output() + "\n\"run1\" saved at "));
        EXPECT_THAT(again.out, HasSubstr("\ndata set: " + folder + "/" + number + "/\n"));
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + number + "/run1.sm2d"));
    }
}

// An experiment file beside its program: what the run restores from it and where it saves.
class AcquireExperiment : public AcquireCommand {
protected:
    // inversion-recovery.ppg and its gates in the experiment's folder, the file itself there.
    std::string writeExperiment(const acquisition::ExperimentSettings& settings) const {
        std::filesystem::copy_file(inversionRecovery(), dir.path() / "inversion-recovery.ppg",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates",
                                   dir.path() / "spectrometer.gates",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string path = (dir.path() / "inversion-recovery.exp").string();
        acquisition::writeExperimentFile(path, settings);
        return path;
    }
    static acquisition::ExperimentSettings arrayed() {
        acquisition::ExperimentSettings s;
        s.fileName = "ir";
        s.ppgFileName = "inversion-recovery.ppg";
        s.arrayEnabled = true;
        s.arrayLength = 3;
        acquisition::ArraySetting vd;
        vd.variable = "VD";
        vd.kind = TKindOfArray::Random;
        vd.values = {1000, 2000, 5000}; // microseconds
        s.arrays = {vd};
        return s;
    }
    cli::AcquireOptions fromExperiment(const std::string& path) const {
        cli::AcquireOptions o = options("");
        o.experiment = path;
        return o;
    }
};

TEST_F(AcquireExperiment, ArraysComeBackAsRecords) {
    const CommandResult run = acquire(fromExperiment(writeExperiment(arrayed())));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withoutTimes(run.out),
              (Texts{"link: simulated spectrometer", "", "Sequence started at <time>.",
                     "Array (2/3) started at <time>.", "Array (3/3) started at <time>.",
                     "Sequence FINISHED at <time>.", "saved 3 records to " + output()}));
    EXPECT_EQ(saved().length_2D(), 3u);
}

// With automatic save on, the run's end writes the data set into the experiment's folder (a
// numbered one with sub-folders); -o is then not needed.
TEST_F(AcquireExperiment, AutomaticSaveGoesWhereTheFileSays) {
    acquisition::ExperimentSettings s = arrayed();
    s.automaticDataSave = true;
    s.createSubDirectory = true;
    s.carrierFrequency = 42.5;
    cli::AcquireOptions o = fromExperiment(writeExperiment(s));
    o.output.clear();
    const CommandResult run = acquire(o);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string folder = dir.path().string() + "/1/";
    const Texts files = dataSetLines(folder, "ir", "inversion-recovery.ppg");
    Texts expected = {"link: simulated spectrometer",   "",
                      "Sequence started at <time>.",    "Array (2/3) started at <time>.",
                      "Array (3/3) started at <time>.", "Sequence FINISHED at <time>.",
                      "\"ir\" saved at <time>."};
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_EQ(withoutTimes(run.out), expected);
    const acquisition::ExperimentSettings written =
        acquisition::loadExperiment(folder + "inversion-recovery.exp");
    EXPECT_EQ(written.arrays.size(), 1u);
    EXPECT_EQ(written.arrayLength, 3);
    EXPECT_EQ(written.carrierFrequency, 42.5);
    EXPECT_EQ(readLines(folder + "ir.sm2p").at(2), "sf1=42.5");
    TFID_2D set(1, 1);
    set.Readsm2pFile(folder + "ir.sm2p");
    set.Readsm2dFile(folder + "ir.sm2p");
    EXPECT_EQ(set.length_2D(), 3u);
}

TEST_F(AcquireExperiment, Refusals) {
    const std::string path = writeExperiment(arrayed());
    const std::string missing = (dir.path() / "none.exp").string();
    const std::string opened = "znmr: USB link opened (simulated spectrometer)";
    const std::string closed = "znmr: USB link closed";
    struct Case {
        const char* label;
        std::function<void(cli::AcquireOptions&)> set;
        int status;
        Texts err;
    };
    const Case cases[] = {
        {"a program as well",
         [&](cli::AcquireOptions& o) { o.program = spinEcho(); },
         2,
         {"znmr: give either PROGRAM or --exp FILE: the experiment names its program"}},
        {"no program at all",
         [](cli::AcquireOptions& o) { o.experiment.clear(); },
         2,
         {"znmr: no pulse program: give PROGRAM or --exp FILE"}},
        {"a missing file",
         [&](cli::AcquireOptions& o) { o.experiment = missing; },
         2,
         {opened, "znmr: " + missing + ": File does not exist.", closed}},
        {"nothing would save",
         [](cli::AcquireOptions& o) { o.output.clear(); },
         2,
         {opened,
          "znmr: " + path +
              " does not save its data (automatic data save is off): give -o OUT.sm2p or "
              "--dataset DIR",
          closed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cli::AcquireOptions o = fromExperiment(path);
        c.set(o);
        const CommandResult run = acquire(o);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(splitLines(run.err), c.err);
        EXPECT_THAT(run.out, Not(HasSubstr("Sequence started")));
        EXPECT_FALSE(std::filesystem::exists(output()));
    }
}

TEST_F(AcquireCommand, ProgramFailures) {
    const std::string none = (dir.path() / "none.ppg").string();
    const CommandResult missing = acquire(options(none));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "znmr: pulse program \"" + none + "\" does not exist\n");

    // No "uses": the compiler's messages, and no link opened.
    const CommandResult faulty =
        acquire(options(dir.write("bad.ppg", "start\ninit\nrelax\n").string()));
    EXPECT_EQ(faulty.status, 1);
    EXPECT_THAT(faulty.out, HasSubstr("[ERROR (103)"));
    EXPECT_THAT(faulty.out, Not(HasSubstr("link:")));
    EXPECT_EQ(faulty.err, "");

    EXPECT_FALSE(std::filesystem::exists(output()));
    EXPECT_FALSE(std::filesystem::exists(dataFile()));
}

// No FTDI devices on a test machine: the link does not open, and nothing is run or saved.
TEST_F(AcquireCommand, UsbWithoutDevices) {
    cli::AcquireOptions o = options(spinEcho());
    o.backend = "usb";
    o.virtualTime = false;
    const CommandResult run = acquire(o);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("USB connection failed."));
    EXPECT_THAT(run.out, Not(HasSubstr("Sequence started")));
    EXPECT_FALSE(std::filesystem::exists(output()));
}

// The command as main() adds it: what std::cout gets, the status, and the parser's refusals.
class AcquireCommandLine : public AcquireCommand {
protected:
    static CommandResult parse(Texts args) {
        return parseCommandLine(cli::addAcquireCommand, "acquire", std::move(args));
    }
};

TEST_F(AcquireCommandLine, OptionsReachTheRun) {
    const CommandResult plain =
        parse({spinEcho(), "--simulator", "--time", "virtual", "-o", output()});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_THAT(plain.out, HasSubstr("saved 1 record to " + output() + "\n"));
    EXPECT_EQ(saved().length_2D(), 1u);

    const CommandResult many = parse({spinEcho(), "--simulator", "--time", "virtual", "--nst", "2",
                                      "--set", "NA=3", "--set", "TAU=400u", "--phase", "90",
                                      "--seed", "5", "--sample", quietSample(), "-o", output()});
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_THAT(many.out,
                HasSubstr("NA has been modified to 3.\nTAU has been modified to 400u.\n"));
    EXPECT_THAT(many.out, HasSubstr("saved 2 records to " + output() + "\n"));
    const auto z = points(saved().FID[0]);
    // The echo lies on −y; turned by 90 degrees the three scans' echo is on the real part.
    EXPECT_NEAR(z[0].real(), 3 * 20000, 3 * 20000 * 0.05);
    EXPECT_NEAR(z[0].imag(), 0, 3 * 20000 * 0.02);

    const CommandResult badSample =
        parse({spinEcho(), "--simulator", "--time", "virtual", "--sample",
               (dir.path() / "none.ini").string(), "-o", output()});
    EXPECT_EQ(badSample.status, 2);
    EXPECT_THAT(badSample.err, HasSubstr("none.ini: cannot read the sample file"));

    const CommandResult repeat = parse({acquireOnly(50), "--simulator", "--time", "virtual",
                                        "--pattern", "--repeat-scan", "50", "-o", output()});
    EXPECT_EQ(repeat.status, 0) << repeat.err;
    EXPECT_THAT(repeat.out, HasSubstr("Sequence aborted (Repeat scan) at "));

    const CommandResult array = parse({inversionRecovery(), "--simulator", "--time", "virtual",
                                       "--array", "VD=1m,2m,5m", "-o", output()});
    EXPECT_EQ(array.status, 0) << array.err;
    EXPECT_THAT(array.out, HasSubstr("Array (3/3) started at "));
    EXPECT_THAT(array.out, HasSubstr("saved 3 records to " + output() + "\n"));
    EXPECT_EQ(saved().length_2D(), 3u);
    const CommandResult badArray = parse({inversionRecovery(), "--simulator", "--time", "virtual",
                                          "--array", "VD=1m:1m:0", "-o", output()});
    EXPECT_EQ(badArray.status, 1);
    EXPECT_THAT(badArray.err, HasSubstr("znmr: Array length must be a positive integer.\n"));

    // Virtual time is the simulator's only: with --usb the run refuses.
    const CommandResult usb = parse({spinEcho(), "--usb", "--time", "virtual", "-o", output()});
    EXPECT_EQ(usb.status, 2);
    EXPECT_THAT(usb.err, HasSubstr("drop --usb"));
}

TEST_F(AcquireCommandLine, ParserRefusals) {
    EXPECT_THROW(parse({spinEcho(), "--simulator", "--usb", "-o", output()}), CLI::ExcludesError);
    EXPECT_THROW(parse({spinEcho(), "--simulator", "--time", "fast", "-o", output()}),
                 CLI::ValidationError);
    EXPECT_THROW(parse({spinEcho(), "--simulator", "--time", "virtual"}), CLI::RequiredError);
    EXPECT_THROW(parse({"--simulator", "--time", "virtual", "-o", output()}), CLI::RequiredError);
    EXPECT_THROW(parse({spinEcho(), "--simulator", "--nst", "two", "-o", output()}),
                 CLI::ConversionError);
    EXPECT_THROW(parse({spinEcho(), "--simulator", "--subdir", "-o", output()}),
                 CLI::RequiresError);
    EXPECT_FALSE(std::filesystem::exists(output()));
}

// A repeat scan's length is refused before the run unless it is a time a run can last: the
// ones here stopped at once, or never started, and saved zeros as a success.
TEST_F(AcquireCommandLine, MeaninglessRepeatScanTimesAreRefusedBeforeTheRun) {
    for (const char* seconds : {"1e19", "inf", "1e308", "0", "-1", "nan", "5 s", "31622401"}) {
        SCOPED_TRACE(seconds);
        try {
            parse({acquireOnly(50), "--simulator", "--time", "virtual", "--repeat-scan", seconds,
                   "-o", output()});
            ADD_FAILURE() << "no ValidationError";
        } catch (const CLI::ValidationError& e) {
            EXPECT_THAT(e.what(), HasSubstr("--repeat-scan: \"" + std::string(seconds) +
                                            "\" is not a time in seconds above 0 and up to a "
                                            "year (31622400)"));
        }
        EXPECT_FALSE(std::filesystem::exists(output()));
    }
    // A time a run can last is taken.
    const CommandResult taken = parse({acquireOnly(50), "--simulator", "--time", "virtual",
                                       "--pattern", "--repeat-scan", "0.5", "-o", output()});
    EXPECT_EQ(taken.status, 0) << taken.err;
}

// --dataset stands in for -o, and --subdir takes it into numbered sub-folders.
TEST_F(AcquireCommandLine, DataSetWithoutOutput) {
    const std::string folder = (dir.path() / "run1").string();
    const CommandResult run =
        parse({spinEcho(), "--simulator", "--time", "virtual", "--dataset", folder, "--subdir"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("data set: " + folder + "/1/\n  run1.log\n"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/1/run1.sm2d"));
}

} // namespace
} // namespace znmr::test
