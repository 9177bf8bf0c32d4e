// znmr as a process, as the operator's shell, a service manager or a crash meets it: a run
// killed with SIGKILL is recovered from its journal with exactly the scans the journal holds;
// SIGINT, SIGTERM and SIGHUP stop and save; a reader of standard output that goes away does not
// end the run; a file-size limit during the save is reported and leaves no temporary behind.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "acquisition/experiment_file.h"
#include "cli/recover_command.h"
#include "cli_run_support.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string singlePulse() {
    return std::string(ZNMR_SOURCE_DIR) + "/examples/single-pulse.ppg";
}

std::uintmax_t sizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// How a child ended: its exit status, or the signal that ended it.
struct Ending {
    std::optional<int> status;
    std::optional<int> signal;
};

// znmr in a child process, its standard streams in files of the scratch folder (or standard
// output into a pipe nobody reads), optionally under a file-size limit.
struct ChildSetup {
    bool stdoutToClosedPipe = false;
    std::optional<rlim_t> fileSizeLimit;
};

class Child {
public:
    using Setup = ChildSetup;

    Child(const fs::path& folder, std::vector<std::string> args, Setup setup = {})
        : out_(folder / "child.out"), err_(folder / "child.err") {
        args.insert(args.begin(), ZNMR_EXE);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeEnds[2] = {-1, -1};
        if (setup.stdoutToClosedPipe) {
            EXPECT_EQ(::pipe(pipeEnds), 0);
        }
        const int outFd = setup.stdoutToClosedPipe
                              ? pipeEnds[1]
                              : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string dir = folder.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork, up to the exec.
            if (::chdir(dir.c_str()) != 0)
                ::_exit(121);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            if (setup.stdoutToClosedPipe)
                ::close(pipeEnds[0]);
            if (setup.fileSizeLimit) {
                const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(outFd);
        ::close(errFd);
        // The reader goes away before the child writes anything.
        if (setup.stdoutToClosedPipe)
            ::close(pipeEnds[0]);
    }
    ~Child() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    void signal(int number) const { ::kill(pid_, number); }
    Ending wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        if (WIFEXITED(status))
            return {WEXITSTATUS(status), std::nullopt};
        return {std::nullopt, WTERMSIG(status)};
    }
    std::string out() const { return fileBytes(out_); }
    std::string err() const { return fileBytes(err_); }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The journal's entries, counted from its size alone: a head ended by an empty line, then per
// block 48 bytes, AL samples of 8 bytes and an 8-byte trailer.
std::uint64_t wholeEntries(const fs::path& journal, std::uint32_t al) {
    // The size first, then the head alone: the file grows as fast as the run goes.
    const std::uintmax_t size = sizeOf(journal);
    std::ifstream in(journal, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t headEnd = head.find("\n\n");
    if (headEnd == std::string::npos || size < headEnd + 2)
        return 0;
    return (size - (headEnd + 2)) / (48 + std::uint64_t{al} * 8 + 8);
}

// Waits until the journal holds at least `blocks` whole entries.
bool awaitEntries(const fs::path& journal, std::uint32_t al, std::uint64_t blocks) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (sizeOf(journal) > 0 && wholeEntries(journal, al) >= blocks)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// single-pulse.ppg acquires 2048 points.
constexpr std::uint32_t kAL = 2048;

std::vector<std::string> longRun(const std::string& output) {
    return {"acquire",   singlePulse(), "--simulator", "--time", "virtual",
            "--pattern", "--set",       "NA=1000000",  "-o",     output};
}

TEST(KilledRun, IsRecoveredWithExactlyTheScansItsJournalHoldsAndEqualsARunOfThatMany) {
    TempDir dir;
    Child run(dir.path(), longRun("run.sm2p"));
    ASSERT_TRUE(awaitEntries(dir.path() / "run.journal", kAL, 40)) << run.err();
    run.signal(SIGKILL);
    const Ending ended = run.wait();
    ASSERT_EQ(ended.signal, SIGKILL);
    EXPECT_FALSE(fs::exists(dir.path() / "run.sm2p"));
    const std::uint64_t held = wholeEntries(dir.path() / "run.journal", kAL);

    Child recover(dir.path(), {"recover", "run.sm2p", "--json"});
    ASSERT_EQ(recover.wait().status, 0) << recover.err();
    const auto report = nlohmann::json::parse(recover.out());
    EXPECT_EQ(report["scans"], held);
    EXPECT_EQ(report["blocks"], held);
    EXPECT_EQ(report["records"], 1);
    EXPECT_FALSE(fs::exists(dir.path() / "run.journal"));

    // The same pattern, run for exactly that many scans and saved as a run saves.
    Child reference(dir.path(),
                    {"acquire", singlePulse(), "--simulator", "--time", "virtual", "--pattern",
                     "--set", "NA=" + std::to_string(held), "-o", "reference.sm2p"});
    ASSERT_EQ(reference.wait().status, 0) << reference.err();
    EXPECT_TRUE(fileBytes(dir.path() / "run.sm2d") == fileBytes(dir.path() / "reference.sm2d"));
    EXPECT_EQ(fileBytes(dir.path() / "run.sm2p"), fileBytes(dir.path() / "reference.sm2p"));
}

TEST(KilledRun, ADamagedLastBlockIsCutOffAndSaid) {
    TempDir dir;
    Child run(dir.path(), longRun("run.sm2p"));
    ASSERT_TRUE(awaitEntries(dir.path() / "run.journal", kAL, 5)) << run.err();
    run.signal(SIGKILL);
    run.wait();
    // Half a block more, as a program ended in the middle of its write leaves it.
    const fs::path journal = dir.path() / "run.journal";
    const std::uint64_t held = wholeEntries(journal, kAL);
    const std::string bytes = fileBytes(journal);
    const std::uint64_t whole = bytes.find("\n\n") + 2 + held * (48 + kAL * 8 + 8);
    std::string damaged =
        bytes.substr(0, whole) + bytes.substr(bytes.size() - 100) + std::string(100, '\x5a');
    dir.write("run.journal", damaged);

    Child recover(dir.path(), {"recover", "run.sm2p"});
    EXPECT_EQ(recover.wait().status, 0);
    EXPECT_EQ(recover.out(), "recovered " + std::to_string(held) + " scans in " +
                                 std::to_string(held) + " blocks (1 record) to run.sm2p\n");
    EXPECT_EQ(recover.err(), "znmr: run.journal: a damaged block at byte " + std::to_string(whole) +
                                 " was cut off (200 bytes; the program ended while writing it)\n");
}

TEST(StoppingSignals, StopTheRunAsStopDoesSaveItAndExitWithTheShellsStatus) {
    struct Case {
        int signal;
        int status;
    };
    const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        TempDir dir;
        Child run(dir.path(), longRun("run.sm2p"));
        ASSERT_TRUE(awaitEntries(dir.path() / "run.journal", kAL, 3)) << run.err();
        run.signal(c.signal);
        const Ending ended = run.wait();
        EXPECT_EQ(ended.status, c.status) << run.err();
        const std::vector<std::string> lines = withoutTimes(run.out());
        EXPECT_NE(
            std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("Sequence aborted ("); }),
            lines.end())
            << run.out();
        EXPECT_EQ(lines.back(), "saved 1 record to run.sm2p");
        EXPECT_TRUE(fs::exists(dir.path() / "run.sm2d"));
        // Saved: the journal has done its work.
        EXPECT_FALSE(fs::exists(dir.path() / "run.journal"));
    }
}

// The queue of znmr run stops on them too, and its stopped run, which it does not save, keeps
// its journal for znmr recover.
TEST(StoppingSignals, StopAQueueAndLeaveTheUnsavedRunsJournal) {
    TempDir dir;
    // A repeat scan makes the data set (and its experiment file of a million scans) quickly:
    // half a second holds the first of the program's 2 s scans.
    Child acquire(dir.path(), {"acquire", singlePulse(), "--simulator", "--time", "virtual",
                               "--set", "NA=1000000", "--dataset", "D", "--repeat-scan", "0.5"});
    ASSERT_EQ(acquire.wait().status, 0) << acquire.err();
    const std::string exp = (dir.path() / "D" / "single-pulse.exp").string();
    ASSERT_TRUE(fs::exists(exp)) << acquire.err();
    acquisition::ExperimentSettings settings = acquisition::loadExperiment(exp);
    settings.automaticDataSave = true;
    settings.createSubDirectory = true;
    acquisition::writeExperimentFile(exp, settings);

    Child queue(dir.path(), {"run", exp, "--simulator", "--time", "virtual"});
    ASSERT_TRUE(awaitEntries(dir.path() / "D" / "D.journal", kAL, 3)) << queue.err();
    queue.signal(SIGTERM);
    EXPECT_EQ(queue.wait().status, 143) << queue.err();
    EXPECT_FALSE(fs::exists(dir.path() / "D" / "1"));
    Child recover(dir.path(), {"recover", "D/D.sm2p", "--overwrite"});
    EXPECT_EQ(recover.wait().status, 0) << recover.err();
    EXPECT_TRUE(recover.out().starts_with("recovered ")) << recover.out();
}

TEST(FinishedRun, RemovesItsJournal) {
    TempDir dir;
    Child run(dir.path(),
              {"acquire", singlePulse(), "--simulator", "--time", "virtual", "-o", "run.sm2p"});
    EXPECT_EQ(run.wait().status, 0) << run.err();
    EXPECT_TRUE(fs::exists(dir.path() / "run.sm2d"));
    EXPECT_FALSE(fs::exists(dir.path() / "run.journal"));
}

TEST(BrokenStandardOutput, IsReportedOnceAndTheRunGoesOnAndSaves) {
    TempDir dir;
    Child run(dir.path(),
              {"acquire", singlePulse(), "--simulator", "--time", "virtual", "-o", "run.sm2p"},
              {.stdoutToClosedPipe = true, .fileSizeLimit = std::nullopt});
    const Ending ended = run.wait();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.signal, std::nullopt);
    EXPECT_TRUE(fs::exists(dir.path() / "run.sm2d"));
    EXPECT_EQ(run.err(), "znmr: USB link opened (simulated spectrometer)\n"
                         "znmr: cannot write to standard output; the run goes on "
                         "and its data are saved as asked\n"
                         "znmr: USB link closed\n");
}

// Names a failed save may leave: the temporaries of a file and the staging folder of a set.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos || name.starts_with(".saving-"))
            found.push_back(name);
    }
    return found;
}

TEST(FileSizeLimit, FailsTheSaveWithItsReasonAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        std::vector<std::string> output;
        std::string sm2d; // the file the save names
        std::string journal;
    };
    const Case cases[] = {
        {"-o", {"-o", "run.sm2p"}, "run.sm2d", "run.journal"},
        {"--dataset", {"--dataset", "sets/run"}, "sets/run/run.sm2d", "sets/run/run.journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.path() / "sets");
        std::vector<std::string> args = {"acquire", singlePulse(), "--simulator", "--time",
                                         "virtual"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        // The record alone is 16384 bytes: 8 KiB stops the save part way.
        Child run(dir.path(), args, {.stdoutToClosedPipe = false, .fileSizeLimit = 8192});
        const Ending ended = run.wait();
        EXPECT_EQ(ended.status, 2);
        const std::string err = run.err();
        EXPECT_NE(err.find("znmr: Cannot write \"" + c.sm2d + "\": File too large\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir.path() / c.sm2d));
        // The journal met the limit first; the run went on without it.
        const std::vector<std::string> lines = withoutTimes(run.out());
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Cannot write the run journal \"" + c.journal +
                                "\": File too large; the run goes on without it."),
                  lines.end())
            << run.out();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Sequence FINISHED at <time>."),
                  lines.end());
    }
}

// A journal that could not be written is said once for the run, not again at every point of an
// array, each of which starts a reception of its own.
TEST(FileSizeLimit, AJournalThatFailedIsSaidOnceForAWholeArray) {
    TempDir dir;
    Child run(dir.path(),
              {"acquire", std::string(ZNMR_SOURCE_DIR) + "/examples/inversion-recovery.ppg",
               "--simulator", "--time", "virtual", "--array", "VD=1m,2m,5m,10m", "-o", "ir.sm2p"},
              {.stdoutToClosedPipe = false, .fileSizeLimit = 8192});
    run.wait();
    const std::vector<std::string> lines = withoutTimes(run.out());
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Cannot write the run journal \"ir.journal\": File too large; the run "
                         "goes on without it."),
              1)
        << run.out();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sequence FINISHED at <time>."), lines.end())
        << run.out();
}

TEST(Recover, RefusesWhatItCannotRecoverAndNamesWhy) {
    TempDir dir;
    dir.write("kept.sm2p", "point=1\r\n");
    dir.write("kept.journal", "ZNMR run journal 1\n\n");
    dir.write("other.journal", "point=1024\r\n\n");
    struct Case {
        cli::RecoverOptions options;
        std::string err;
    };
    const std::string d = dir.path().string() + "/";
    // Options made whole, not brace-initialised in the table: GCC 12's -O3 takes a string of a
    // partly initialised aggregate in an array for uninitialised.
    const auto into = [](std::string output) {
        cli::RecoverOptions o;
        o.output = std::move(output);
        return o;
    };
    const std::vector<Case> cases{
        {into(d + "none.sm2p"),
         "znmr: no run journal \"" + d + "none.journal\" to recover " + d + "none.sm2p from\n"},
        {into(d + "kept.sm2p"),
         "znmr: " + d +
             "kept.sm2p already exists: give --overwrite to replace it, or "
             "recover into another name after renaming the journal\n"},
        {into(d + "other.sm2p"),
         "znmr: Cannot read \"" + d +
             "other.journal\": not a run journal (its first line is not "
             "\"ZNMR run journal 1\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.output);
        const CommandResult r = runCaught(cli::runRecover, c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace znmr::test
