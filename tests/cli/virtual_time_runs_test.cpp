// znmr acquire in virtual time: the same program, options and seed give the same data set byte
// for byte, run after run, and a repeat scan takes the blocks its time holds, no more, no fewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/acquire_command.h"
#include "cli/acquisition_session.h"
#include "cli_run_support.h"
#include "compiler/ppg_compiler.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

const std::string kSpinEcho = std::string(ZNMR_SOURCE_DIR) + "/examples/spin-echo.ppg";

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three runs with one seed give one data file; another seed gives another (the noise is in it).
TEST(VirtualTimeRuns, OneSeedGivesOneDataSetRunAfterRun) {
    const TempDir dir;
    auto acquire = [&](std::uint32_t seed, const std::string& name) {
        cli::AcquireOptions o;
        o.program = kSpinEcho;
        o.output = (dir.path() / (name + ".sm2p")).string();
        o.backend = "simulator";
        o.virtualTime = true;
        o.seed = seed;
        o.sets = {"NA=200", "PD=20m"};
        const CommandResult run = runCaught(cli::runAcquire, o);
        EXPECT_EQ(run.status, 0) << run.err;
        return bytesOf(dir.path() / (name + ".sm2d"));
    };
    const std::string first = acquire(42, "a");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(acquire(42, "b"), first);
    EXPECT_EQ(acquire(42, "c"), first);
    EXPECT_NE(acquire(43, "d"), first);
}

// The spin echo scans once a second (PD 1 s) and its first block goes out 11.3 ms after the
// scans start (the echo at 1.016 ms and 1024 points of 10 us): a repeat scan of T seconds takes
// the blocks that went out by then, one more each second.
TEST(VirtualTimeRuns, ARepeatScanTakesTheBlocksItsTimeHolds) {
    struct Case {
        double seconds;
        std::uint64_t blocks;
    };
    for (const Case c : {Case{0.001, 0}, Case{0.5, 1}, Case{3.5, 4}, Case{10.5, 11}}) {
        SCOPED_TRACE(c.seconds);
        std::ostringstream out;
        std::ostringstream err;
        cli::SessionOptions options;
        options.backend = "simulator";
        options.virtualTime = true;
        cli::AcquisitionSession session(options, out, err);
        ASSERT_TRUE(session.open()) << err.str();
        auto ppg = std::make_unique<TnmrPPG>(3, kSpinEcho);
        ASSERT_EQ(ppg->loadFromFile(kSpinEcho), 0);
        ppg->compile();
        ASSERT_TRUE(ppg->compiled);
        ASSERT_TRUE(session.install(std::move(ppg))) << err.str();
        session.run().repeatScanCheckBoxClick(true);
        const cli::RunOutcome outcome = session.runToEnd(c.seconds);
        EXPECT_EQ(outcome.status, 0) << err.str();
        EXPECT_EQ(session.run().reception()->blocksReceived(), c.blocks);
        session.close();
    }
}

} // namespace
} // namespace znmr::test
