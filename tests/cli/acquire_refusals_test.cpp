// Runs that would save a meaningless record or grow out of proportion, refused before they run:
// a phase beyond a turn, a sample the simulation cannot mean or whose gates are not there, array
// values the program would refuse at their point, an empty or oversized array. And a run that
// gives fewer scans than it asked for saves what came, says so and exits 1. Each case is the
// command as a user gives it, on real files in a scratch folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/experiment_file.h"
#include "cli/acquire_command.h"
#include "cli/check_command.h"
#include "cli_run_support.h"
#include "common/text_file.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

const std::string kOpened = "znmr: USB link opened (simulated spectrometer)";
const std::string kClosed = "znmr: USB link closed";

// The examples' programs and gates in a scratch folder, and the files each case writes there.
class Scratch {
public:
    Scratch() {
        for (const char* name : {"spin-echo.ppg", "inversion-recovery.ppg", "spectrometer.gates"})
            fs::copy_file(std::string(ZNMR_SOURCE_DIR) + "/examples/" + name, dir.path() / name);
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    std::string output() const { return path("out.sm2p"); }

    // A sample beside the gates: [Probe] lines, then one spin's lines.
    std::string sample(const std::string& probe, const std::string& spin = "",
                       const std::string& gates = "spectrometer.gates") const {
        return dir
            .write("sample.ini",
                   "[Probe]\nGates=" + gates + "\n" + probe + "\n[Spin1]\n" + spin + "\n")
            .string();
    }
    // inversion-recovery.exp with one arrayed variable of listed values, as written by hand.
    std::string arrayExperiment(const std::string& variable, const Texts& values) const {
        std::string text = "[File]\nFilename=ir\nPPGFilename=inversion-recovery.ppg\n"
                           "[Array]\nEnabled=1\nnOfArrayedVariables=1\narrayLength=" +
                           std::to_string(values.size()) + "\nVariable_0=" + variable + "\n[" +
                           variable + "]\nkindOfArray=Random\n";
        for (std::size_t j = 0; j < values.size(); ++j)
            text += "value_" + std::to_string(j) + "=" + values[j] + "\n";
        return dir.write("inversion-recovery.exp", text).string();
    }
    std::string phaseExperiment(const std::string& phase) const {
        return dir
            .write("inversion-recovery.exp",
                   "[File]\nFilename=ir\nPPGFilename=inversion-recovery.ppg\n[Acquisition]\n"
                   "acquisitionPhase=" +
                       phase + "\n")
            .string();
    }

    TempDir dir;
};

cli::AcquireOptions simulated(const Scratch& s, const std::string& program) {
    cli::AcquireOptions o;
    o.program = s.path(program);
    o.output = s.output();
    o.backend = "simulator";
    o.virtualTime = true;
    return o;
}

// Sample files the simulation cannot mean, and how they are refused (after "sample.ini: ").
struct BadSample {
    const char* label;
    std::function<std::string(const Scratch&)> write; // the sample file's path
    std::function<std::string(const Scratch&)> refusal;
};

const BadSample badSamples[] = {
    {"Linewidth 1e308", [](const Scratch& s) { return s.sample("", "Linewidth=1e308"); },
     [](const Scratch&) {
         return "[Spin1] Linewidth: 1e308 is more than 1000000 Hz (a line wider than that is no "
                "line)";
     }},
    {"NutationHz 1e308", [](const Scratch& s) { return s.sample("NutationHz=1e308"); },
     [](const Scratch&) {
         return "[Probe] NutationHz: 1e308 is more than 10000000 Hz (a 90 degree pulse of 25 ns)";
     }},
    {"Offset 1e308", [](const Scratch& s) { return s.sample("", "Offset=1e308"); },
     [](const Scratch&) {
         return "[Spin1] Offset: 1e308 is not from -20000000 to 20000000 Hz (half the widest "
                "spectral width, DW 25 ns)";
     }},
    {"gate file missing", [](const Scratch& s) { return s.sample("", "", "none.gates"); },
     [](const Scratch& s) {
         return "[Probe] Gates: Gate definition file \"" + s.path("none.gates") +
                "\" is not found.";
     }},
    {"gate file a folder",
     [](const Scratch& s) {
         fs::create_directory(s.path("folder.gates"));
         return s.sample("", "", "folder.gates");
     },
     [](const Scratch& s) {
         return "[Probe] Gates: \"" + s.path("folder.gates") + "\": not a regular file (a folder)";
     }},
    {"gate file a FIFO",
     [](const Scratch& s) {
         ::mkfifo(s.path("fifo.gates").c_str(), 0600);
         return s.sample("", "", "fifo.gates");
     },
     [](const Scratch& s) {
         return "[Probe] Gates: \"" + s.path("fifo.gates") + "\": not a regular file (a FIFO)";
     }},
    {"Receiver names no gate", [](const Scratch& s) { return s.sample("Receiver=NOPE"); },
     [](const Scratch&) { return "[Probe] Receiver: NOPE is not a gate of spectrometer.gates"; }},
    {"Transmitter names no gate", [](const Scratch& s) { return s.sample("Transmitter=NOPE"); },
     [](const Scratch&) {
         return "[Probe] Transmitter: NOPE is not a gate of spectrometer.gates";
     }},
};

TEST(AcquireRefusals, ABadSampleIsRefusedByAcquireAndByCheckBeforeAnything) {
    for (const BadSample& c : badSamples) {
        SCOPED_TRACE(c.label);
        const Scratch s;
        const std::string sample = c.write(s);
        const std::string refusal = "znmr: sample.ini: " + c.refusal(s) + "\n";

        cli::AcquireOptions o = simulated(s, "spin-echo.ppg");
        o.sampleFile = sample;
        const CommandResult run = runCaught(cli::runAcquire, o);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, refusal);
        EXPECT_FALSE(fs::exists(s.output()));

        const CommandResult check =
            runCaught(cli::runCheck, cli::CheckCommandOptions{s.path("spin-echo.ppg"), sample});
        EXPECT_EQ(check.status, 2);
        EXPECT_EQ(check.err, refusal);
        EXPECT_EQ(check.out, "");
    }
}

// Options and experiment files of a run that would save nonsense or take memory out of
// proportion; each is refused before the run with the option or file, the variable and value.
TEST(AcquireRefusals, MeaninglessOptionsAndArraysAreRefusedBeforeTheRun) {
    struct Case {
        const char* label;
        std::function<cli::AcquireOptions(const Scratch&)> options;
        int status;
        std::function<Texts(const Scratch&)> err;
    };
    auto program = [](const char* name, std::function<void(cli::AcquireOptions&)> set) {
        return [name, set](const Scratch& s) {
            cli::AcquireOptions o = simulated(s, name);
            set(o);
            return o;
        };
    };
    auto experiment = [](std::function<std::string(const Scratch&)> write) {
        return [write](const Scratch& s) {
            cli::AcquireOptions o = simulated(s, "");
            o.program.clear();
            o.experiment = write(s);
            return o;
        };
    };
    // Said once, with the file's name.
    auto inFile = [](const std::string& message) {
        return [message](const Scratch& s) {
            return Texts{kOpened, "znmr: " + s.path("inversion-recovery.exp") + ": " + message,
                         kClosed};
        };
    };
    const std::string usage =
        ": expected NAME=INIT:INC:LEN or NAME=V1,V2,... with optional unit letters";
    std::string manyValues = "VD=1m";
    for (int j = 1; j < 65537; ++j)
        manyValues += ",1m";

    const Case cases[] = {
        {"--phase 1e308", program("spin-echo.ppg", [](auto& o) { o.phase = "1e308"; }), 2,
         [](const Scratch&) {
             return Texts{"znmr: --phase 1e308 is not a phase from -360 to 360 degrees"};
         }},
        {"--phase -361", program("spin-echo.ppg", [](auto& o) { o.phase = "-361"; }), 2,
         [](const Scratch&) {
             return Texts{"znmr: --phase -361 is not a phase from -360 to 360 degrees"};
         }},
        {"acquisitionPhase=1e308",
         experiment([](const Scratch& s) { return s.phaseExperiment("1e308"); }), 2,
         [](const Scratch& s) {
             return Texts{kOpened,
                          "znmr: " + s.path("inversion-recovery.exp") +
                              ": [Acquisition] acquisitionPhase: 1e308 is not a phase from -360 "
                              "to 360 degrees",
                          kClosed};
         }},
        {"arrayed AL", experiment([](const Scratch& s) {
             return s.arrayExperiment("AL", {"1024", "100000"});
         }),
         1, inFile("Arrayed variable AL cannot be arrayed.")},
        {"arrayed VD of NaN", experiment([](const Scratch& s) {
             return s.arrayExperiment("VD", {"1000", "nan"});
         }),
         2,
         [](const Scratch& s) {
             return Texts{kOpened,
                          "znmr: " + s.path("inversion-recovery.exp") +
                              ": [VD] value_1: nan is not a number",
                          kClosed};
         }},
        {"arrayed VD negative", experiment([](const Scratch& s) {
             return s.arrayExperiment("VD", {"1000", "2000", "-5"});
         }),
         1,
         inFile("Arrayed variable VD: value 3 of 3, -5, is refused: Out of range for variable "
                "VD.")},
        {"arrayed VD beyond its range",
         experiment([](const Scratch& s) { return s.arrayExperiment("VD", {"1e11"}); }), 1,
         inFile("Arrayed variable VD: value 1 of 1, 100000000000, is refused: Out of range for "
                "variable VD.")},
        {"--array VD=,", program("inversion-recovery.ppg", [](auto& o) { o.arrays = {"VD=,"}; }), 2,
         [usage](const Scratch&) { return Texts{"znmr: --array VD=," + usage}; }},
        {"--array VD=1m,",
         program("inversion-recovery.ppg", [](auto& o) { o.arrays = {"VD=1m,"}; }), 2,
         [usage](const Scratch&) { return Texts{"znmr: --array VD=1m," + usage}; }},
        {"--array of a negative delay",
         program("inversion-recovery.ppg", [](auto& o) { o.arrays = {"VD=1m,-1m"}; }), 1,
         [](const Scratch&) {
             return Texts{kOpened, "znmr: Out of range at 2th array: -1000.", kClosed};
         }},
        {"--array of a hundred million points",
         program("inversion-recovery.ppg", [](auto& o) { o.arrays = {"VD=1m:1m:100000000"}; }), 1,
         [](const Scratch&) {
             return Texts{kOpened,
                          "znmr: An array of 100000000 values in all is more than the 65536 a run "
                          "takes.",
                          kClosed};
         }},
        {"--array of 65537 listed values",
         program("inversion-recovery.ppg", [manyValues](auto& o) { o.arrays = {manyValues}; }), 1,
         [](const Scratch&) {
             return Texts{kOpened,
                          "znmr: An array of 65537 values in all is more than the 65536 a run "
                          "takes.",
                          kClosed};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Scratch s;
        const CommandResult run = runCaught(cli::runAcquire, c.options(s));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(splitLines(run.err), c.err(s));
        EXPECT_EQ(run.out.find("Sequence started"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(s.output()));
    }
}

// spin-echo.ppg acquires once per scan: with --nacq 2 the receiver waits for two blocks a scan
// and gets one, so four of its eight blocks come. The run saves them and says so.
TEST(AcquireRefusals, ARunWithFewerScansThanAskedSavesThemAndExits1) {
    const Scratch s;
    cli::AcquireOptions o = simulated(s, "spin-echo.ppg");
    o.nacq = 2;
    const CommandResult run = runCaught(cli::runAcquire, o);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(splitLines(run.out),
                ::testing::Contains("The sequence ended with 4 of 8 blocks received."));
    EXPECT_EQ(splitLines(run.err),
              (Texts{kOpened, kClosed,
                     "znmr: the run ended with fewer scans than it asked for (record 1 holds 4 of "
                     "8): what came is saved"}));
    EXPECT_TRUE(fs::exists(s.output()));
}

// A repeat scan that ends before its first block came saved the zeros it started with as a
// success; a long enough one still ends with 0.
TEST(AcquireRefusals, ARepeatScanThatGotNoBlockExits1) {
    struct Case {
        double seconds;
        int status;
    };
    // Virtual time is exact: half a second holds the first block, which comes 11 ms in.
    for (const Case c : {Case{1e-6, 1}, Case{0.5, 0}}) {
        SCOPED_TRACE(c.seconds);
        const Scratch s;
        cli::AcquireOptions o = simulated(s, "spin-echo.ppg");
        o.repeatScanSeconds = c.seconds;
        const CommandResult run = runCaught(cli::runAcquire, o);
        EXPECT_EQ(run.status, c.status) << run.err;
        const bool warned =
            run.err.find("znmr: the repeat scan ended before a block of record 1 "
                         "came: it holds no scans (saved all the same)\n") != std::string::npos;
        EXPECT_EQ(warned, c.status == 1) << run.err;
        EXPECT_TRUE(fs::exists(s.output()));
    }
}

} // namespace
} // namespace znmr::test
