// znmr run over the simulated spectrometer in virtual time: experiment files saved by znmr
// acquire run again through the job queue, in order, each saving where its file says; a file
// that cannot be loaded is reported and the queue goes on.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>
#include <thread>

#include "acquisition/experiment_file.h"
#include "cli/acquire_command.h"
#include "cli/run_command.h"
#include "cli_run_support.h"
#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

class RunCommand : public ::testing::Test {
protected:
    // A data set of spin-echo.ppg acquired into dir/NAME, its experiment file then set to
    // save automatically (into numbered sub-folders with subdirectory). Returns the file.
    std::string savedExperiment(const std::string& name, bool subdirectory) const {
        cli::AcquireOptions o;
        o.program = spinEcho();
        o.dataset = folder(name);
        o.backend = "simulator";
        o.virtualTime = true;
        std::ostringstream out, err;
        EXPECT_EQ(cli::runAcquire(o, out, err), 0) << err.str();
        const std::string exp = folder(name) + "/spin-echo.exp";
        acquisition::ExperimentSettings s = acquisition::loadExperiment(exp);
        s.automaticDataSave = true;
        s.createSubDirectory = subdirectory;
        acquisition::writeExperimentFile(exp, s);
        return exp;
    }

    std::string folder(const std::string& name) const { return (dir.path() / name).string(); }

    static cli::RunOptions options(Texts experiments) {
        cli::RunOptions o;
        o.experiments = std::move(experiments);
        o.intervalSeconds = 1;
        o.backend = "simulator";
        o.virtualTime = true;
        return o;
    }

    static CommandResult run(const cli::RunOptions& o) { return runCaught(cli::runJobs, o); }

    // The lines of job k of n: its announcement, the run and the save into folder.
    static Texts job(int k, int n, const std::string& file, const std::string& folder) {
        const std::string name = fs::path(file).parent_path().filename().string();
        Texts lines = {"job " + std::to_string(k) + "/" + std::to_string(n) + ": " + file, "",
                       "Sequence started at <time>.", "Sequence FINISHED at <time>.",
                       "\"" + name + "\" saved at <time>."};
        const Texts files = dataSetLines(folder, name, "spin-echo.ppg");
        lines.insert(lines.end(), files.begin(), files.end());
        return lines;
    }

    TempDir dir;
};

// The saved experiment runs the saved copy again and saves into a numbered sub-folder a data
// set with the same program and settings.
TEST_F(RunCommand, ASavedExperimentRunsAgain) {
    const std::string exp = savedExperiment("D", true);
    const CommandResult r = run(options({exp}));
    ASSERT_EQ(r.status, 0) << r.err;
    Texts expected = {"link: simulated spectrometer"};
    const Texts lines = job(1, 1, exp, folder("D") + "/1/");
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(withoutTimes(r.out), expected);
    EXPECT_EQ(splitLines(r.err),
              (Texts{"znmr: USB link opened (simulated spectrometer)", "znmr: USB link closed"}));

    const std::string again = folder("D") + "/1/";
    EXPECT_EQ(listing(again + "spin-echo.ppg"), listing(spinEcho()));
    EXPECT_EQ(acquisition::loadExperiment(again + "spin-echo.exp"),
              acquisition::loadExperiment(exp));
    EXPECT_EQ(readLines(again + "D.sm2p"), readLines(folder("D") + "/D.sm2p"));
    EXPECT_EQ(fs::file_size(again + "D.sm2d"), 1024u * 8);
    // Both runs were saved, so neither left its journal (it lies where the save goes).
    EXPECT_FALSE(fs::exists(folder("D") + "/D.journal"));
}

// Without sub-folders the save would replace the data set. Nobody is there to answer the
// question, so the job is not run unless --overwrite says so; then the answer Yes is shown.
TEST_F(RunCommand, WithoutSubFoldersTheDataSetIsReplacedOnlyWhenToldTo) {
    const std::string exp = savedExperiment("D", false);
    const Texts before = readLines(folder("D") + "/D.log");
    const auto written = fs::last_write_time(folder("D") + "/D.sm2d");
    const CommandResult refused = run(options({exp}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("znmr: " + folder("D") +
                                       " already exists. Overwrite? No: nothing was run; give "
                                       "--overwrite to replace it, or save elsewhere\n"));
    EXPECT_THAT(refused.out, Not(HasSubstr("Sequence started")));
    EXPECT_EQ(readLines(folder("D") + "/D.log"), before);
    EXPECT_EQ(fs::last_write_time(folder("D") + "/D.sm2d"), written);

    cli::RunOptions replace = options({exp});
    replace.overwrite = true;
    const CommandResult r = run(replace);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("job 1/1: " + exp + "\n" + folder("D") +
                                 " already exists. Overwrite? Yes\n"));
    EXPECT_THAT(r.out, HasSubstr("data set: " + folder("D") + "/\n"));
    EXPECT_FALSE(fs::exists(folder("D") + "/1"));
    // The log is the new run's alone: one saved-at line.
    const Texts log = readLines(folder("D") + "/D.log");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("saved at") != l.npos; }),
              1);
    EXPECT_NE(fs::last_write_time(folder("D") + "/D.sm2d"), written);
}

// A job whose run ended short of its scans (two scans per sequence of a program that acquires
// once a scan: half the blocks never come) is saved, said as it ends, and makes the exit 1, as
// the same run does in znmr acquire.
TEST_F(RunCommand, AJobThatEndsShortOfItsScansMakesTheExit1) {
    const std::string exp = savedExperiment("S", true);
    acquisition::ExperimentSettings s = acquisition::loadExperiment(exp);
    s.moreThanOneScansPerSequence = true;
    s.scansPerSequence = 2;
    acquisition::writeExperimentFile(exp, s);
    const CommandResult r = run(options({exp}));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("znmr: the run ended with fewer scans than it asked for (record "
                                 "1 holds 4 of 8): what came is saved\n"));
    EXPECT_TRUE(fs::exists(folder("S") + "/1/S.sm2d"));
}

// Three jobs run in the order given, each saving into its own folder; a missing file in the
// middle is reported, its job skipped, and the queue goes on.
TEST_F(RunCommand, TheQueueRunsInOrderPastAFileThatIsMissing) {
    const std::string a = savedExperiment("A", true);
    const std::string b = savedExperiment("B", true);
    const std::string c = savedExperiment("C", true);

    const CommandResult all = run(options({a, b, c}));
    ASSERT_EQ(all.status, 0) << all.err;
    Texts expected = {"link: simulated spectrometer"};
    for (const Texts& lines : {job(1, 3, a, folder("A") + "/1/"), job(2, 3, b, folder("B") + "/1/"),
                               job(3, 3, c, folder("C") + "/1/")})
        expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(withoutTimes(all.out), expected);

    const std::string missing = folder("none.exp");
    const CommandResult gap = run(options({a, missing, c}));
    EXPECT_EQ(gap.status, 1);
    expected = {"link: simulated spectrometer"};
    for (const Texts& lines : {job(1, 3, a, folder("A") + "/2/"), Texts{"job 2/3: " + missing},
                               job(3, 3, c, folder("C") + "/2/")})
        expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(withoutTimes(gap.out), expected);
    EXPECT_EQ(splitLines(gap.err),
              (Texts{"znmr: USB link opened (simulated spectrometer)",
                     "znmr: job 2/3: " + missing + ": File does not exist. (job skipped)",
                     "znmr: USB link closed"}));
    EXPECT_FALSE(fs::exists(folder("A") + "/3"));
    EXPECT_FALSE(fs::exists(folder("B") + "/2"));
}

// A file that does not save runs all the same, with a warning that its data stays unsaved.
TEST_F(RunCommand, AFileThatDoesNotSaveIsWarnedOf) {
    const std::string exp = savedExperiment("D", true);
    acquisition::ExperimentSettings s = acquisition::loadExperiment(exp);
    s.automaticDataSave = false;
    acquisition::writeExperimentFile(exp, s);
    const CommandResult r = run(options({exp}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(withoutTimes(r.out),
              (Texts{"link: simulated spectrometer", "job 1/1: " + exp, "",
                     "Sequence started at <time>.", "Sequence FINISHED at <time>."}));
    EXPECT_THAT(r.err, HasSubstr("znmr: warning: " + exp +
                                 " does not save its data set (automatic data save is off)\n"));
    EXPECT_FALSE(fs::exists(folder("D") + "/1"));
}

extern "C" void ignoreQueueInterrupt(int) {}

// Ctrl-C, again and again from the first moment (the ignoring handler takes those before the
// command's own is in place): the queue stops as Stop stops it, and no later job runs.
TEST_F(RunCommand, CtrlCStopsTheQueue) {
    const std::string a = savedExperiment("A", true);
    const std::string b = savedExperiment("B", true);
    const auto before = std::signal(SIGINT, ignoreQueueInterrupt);
    std::atomic<bool> done{false};
    std::thread ctrlC([&done] {
        while (!done) {
            std::raise(SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const CommandResult r = run(options({a, b}));
    done = true;
    ctrlC.join();
    std::signal(SIGINT, before);

    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("job 2/2")));
    EXPECT_THAT(r.out, Not(HasSubstr("Sequence FINISHED")));
    EXPECT_FALSE(fs::exists(folder("B") + "/1"));
    EXPECT_THAT(r.err, HasSubstr("znmr: USB link closed\n"));
}

TEST_F(RunCommand, UsageErrors) {
    struct Case {
        const char* label;
        cli::RunOptions options;
        std::string err;
    };
    cli::RunOptions usb = options({"x.exp"});
    usb.backend = "usb";
    cli::RunOptions tooShort = options({"x.exp"});
    tooShort.intervalSeconds = 0;
    cli::RunOptions tooLong = options({"x.exp"});
    tooLong.intervalSeconds = 31;
    const Case cases[] = {
        {"virtual time on the devices", usb,
         "znmr: virtual time runs the simulated spectrometer only; drop --usb\n"},
        {"no file", options({}), "znmr: no experiment file: give one or more EXPFILE\n"},
        {"interval 0", tooShort, "znmr: --interval takes 1 to 30 seconds\n"},
        {"interval 31", tooLong, "znmr: --interval takes 1 to 30 seconds\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CommandResult r = run(c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The command as main() adds it.
class RunCommandLine : public RunCommand {
protected:
    static CommandResult parse(Texts args) {
        return parseCommandLine(cli::addRunCommand, "run", std::move(args));
    }
};

TEST_F(RunCommandLine, OptionsReachTheQueue) {
    const std::string a = savedExperiment("A", true);
    const std::string b = savedExperiment("B", true);
    const CommandResult r = parse({a, b, "--simulator", "--time", "virtual", "--interval", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("job 1/2: " + a + "\n"));
    EXPECT_THAT(r.out, HasSubstr("job 2/2: " + b + "\n"));
    EXPECT_TRUE(fs::exists(folder("B") + "/1/B.sm2d"));

    EXPECT_THROW(parse({"--simulator", "--time", "virtual"}), CLI::RequiredError);
    EXPECT_THROW(parse({a, "--simulator", "--interval", "0"}), CLI::ValidationError);
    EXPECT_THROW(parse({a, "--simulator", "--usb"}), CLI::ExcludesError);
}

} // namespace
} // namespace znmr::test
