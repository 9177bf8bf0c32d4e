// znmr's thread count as a process meets it: --threads and ZNMR_THREADS, their refusals, and the
// default of one thread per CPU of the affinity mask. The threads are counted from outside, in
// /proc/PID/task while the command runs: under a one-CPU mask a command starts none besides its
// own, neither for the record loops, nor for reading, nor in the matrix library.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "data/fid.h"
#include "data/processed_output.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first CPU of this process's affinity mask, and how many it holds.
struct Cpus {
    int first = -1;
    int count = 0;
};
Cpus ownCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    Cpus cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    cpus.count = CPU_COUNT(&set);
    for (int c = 0; c < CPU_SETSIZE && cpus.first < 0; ++c)
        if (CPU_ISSET(c, &set))
            cpus.first = c;
    return cpus;
}

struct Outcome {
    int status = -1;
    std::string err;
    std::size_t peakThreads = 0; // the most entries /proc/PID/task held at once
};

// Runs znmr with `args` in `folder`, with ZNMR_THREADS set to `variable` (unset without one) and,
// when `oneCpu`, on the first CPU of this process's mask alone (as taskset -c does), counting
// its threads every 100 microseconds until it ends.
Outcome runZnmr(const fs::path& folder, std::vector<std::string> args,
                const std::optional<std::string>& variable, bool oneCpu) {
    args.insert(args.begin(), ZNMR_EXE);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, 13) != "ZNMR_THREADS=" &&
            std::string_view(*e).substr(0, 21) != "OPENBLAS_NUM_THREADS=")
            environment.emplace_back(*e);
    if (variable)
        environment.push_back("ZNMR_THREADS=" + *variable);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path errPath = folder / "child.err";
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nullFd = ::open("/dev/null", O_WRONLY);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(ownCpus().first, &one);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after a fork, up to the exec.
        if (oneCpu && sched_setaffinity(0, sizeof one, &one) != 0)
            ::_exit(120);
        ::dup2(nullFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errFd);
    ::close(nullFd);
    Outcome outcome;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(tasks, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            ++n;
        outcome.peakThreads = std::max(outcome.peakThreads, n);
        std::this_thread::sleep_for(100us);
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = fileBytes(errPath);
    return outcome;
}

// A set of `records` records of `points` points, saved as name.sm2p/.sm2d.
std::string savedSet(const fs::path& folder, const std::string& name, std::uint32_t records,
                     std::uint32_t points) {
    TFID_2D set(2.0f, points);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        for (std::uint32_t k = 0; k < points; ++k) {
            set.FID[r].real.sig[k] = std::sin(0.001 * k * (r + 1));
            set.FID[r].imag.sig[k] = std::cos(0.002 * k + r);
        }
    }
    const std::string file = (folder / (name + ".sm2p")).string();
    saveProcessedData(set, file);
    return file;
}

class ThreadCount : public ::testing::Test {
protected:
    void SetUp() override {
        if (ownCpus().first < 0)
            GTEST_SKIP() << "the affinity mask cannot be read";
    }
    TempDir dir;
};

// Large enough for every kind of thread a command may start: the covariance of 64 records of
// 2048 points deserves 16 threads for writing its records and 16 for its BLAS calls; the 16 MiB
// file of 1024 records of 2048 points is read on 16, and its records multiplied on 16 more.
TEST_F(ThreadCount, OneCpuStartsNoWorkerThreads) {
    const std::string small = savedSet(dir.path(), "small", 64, 2048);
    const std::string large = savedSet(dir.path(), "large", 1024, 2048);
    const std::string out = (dir.path() / "out.sm2p").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> variable;
        std::size_t most; // threads at most, the command's own included
    };
    const std::vector<Case> cases = {
        {"covariance, the default", {"process", small, "-o", out, "cov"}, {}, 1},
        {"read and multiply, the default", {"process", large, "-o", out, "mul=2"}, {}, 1},
        {"the variable says one", {"process", small, "-o", out, "cov"}, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = runZnmr(dir.path(), c.args, c.variable, true);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_GE(o.peakThreads, 1u); // the command was seen running
        EXPECT_LE(o.peakThreads, c.most);
    }
}

// The count asked for is used even beyond the CPUs there are; on one CPU the asked-for threads
// show that the counting above sees the threads a command starts.
TEST_F(ThreadCount, AChosenCountBeatsTheMask) {
    const std::string small = savedSet(dir.path(), "small", 64, 2048);
    const std::string out = (dir.path() / "out.sm2p").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> variable;
    };
    const std::vector<Case> cases = {
        {"--threads", {"process", small, "-o", out, "cov", "--threads", "4"}, {}},
        {"ZNMR_THREADS", {"process", small, "-o", out, "cov"}, "4"},
        {"--threads over ZNMR_THREADS", {"process", small, "-o", out, "cov", "--threads=4"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = runZnmr(dir.path(), c.args, c.variable, true);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_GT(o.peakThreads, 1u);
        EXPECT_LE(o.peakThreads, 4u + 3u); // ours, and OpenBLAS's three besides the caller
    }
}

TEST_F(ThreadCount, BadValuesAreRefusedByName) {
    const std::string small = savedSet(dir.path(), "small", 4, 16);
    const std::string out = (dir.path() / "out.sm2p").string();
    const std::string program = std::string(ZNMR_SOURCE_DIR) + "/examples/spin-echo.ppg";
    const std::string wanted = "\" is not a number of threads (a whole number from 1 to 4096)\n";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> variable;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"process", small, "-o", out, "fft", "--threads", "0"},
         {},
         2,
         "znmr: --threads: \"0" + wanted},
        {{"process", small, "-o", out, "fft", "--threads", "two"},
         {},
         2,
         "znmr: --threads: \"two" + wanted},
        {{"process", small, "-o", out, "fft", "--threads", "4097"},
         {},
         2,
         "znmr: --threads: \"4097" + wanted},
        {{"process", small, "-o", out, "fft", "--threads=-1"},
         {},
         2,
         "znmr: --threads: \"-1" + wanted},
        {{"plot", small, "-o", (dir.path() / "p.png").string()},
         "8x",
         2,
         "znmr: ZNMR_THREADS: \"8x" + wanted},
        {{"process", small, "-o", out, "fft"}, " 2", 2, "znmr: ZNMR_THREADS: \" 2" + wanted},
        // A good option hides a bad variable; an empty variable is no variable.
        {{"process", small, "-o", out, "fft", "--threads", "2"}, "zero", 0, ""},
        {{"process", small, "-o", out, "fft"}, "", 0, ""},
        // A command whose work has no threads neither takes the option nor reads the variable.
        {{"compile", program}, "zero", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back() + " ZNMR_THREADS=" + c.variable.value_or("-"));
        const Outcome o = runZnmr(dir.path(), c.args, c.variable, false);
        EXPECT_EQ(o.status, c.status);
        if (c.status != 0) {
            EXPECT_EQ(o.err, c.err);
        }
    }
    // The option is not there for the commands that have no threads.
    const Outcome o = runZnmr(dir.path(), {"compile", program, "--threads", "2"}, {}, false);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--threads"), std::string::npos) << o.err;
}

} // namespace
} // namespace znmr::test
