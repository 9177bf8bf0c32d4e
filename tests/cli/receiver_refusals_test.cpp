// A setting the receiver refuses stops the run before it starts, with the receiver's answer,
// and nothing is saved; the same program with a setting it takes runs and saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/acquire_command.h"
#include "cli_run_support.h"
#include "common/text_file.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

TEST(ReceiverRefusals, ASettingTheReceiverRefusesStopsTheRunBeforeItStarts) {
    struct Case {
        const char* al;
        int status;
        // Empty means no refusal is expected: the checks below then require that err holds no
        // refusal at all.
        std::string error; // on err, after "znmr: "
        // Also tells whether the sequence is expected to start, since a refused run must do
        // neither.
        bool saved;
    };
    // The command carries AL less one, in eight hex digits: 32768 - 1 = 32767 = 00007FFF.
    const std::vector<Case> cases = {
        {"32768", 2,
         "The receiver refused \"SET AL 00007FFF\" (it answered ERR): the run does not start.",
         false},
        {"16384", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.al);
        // A new folder for each case, so an out.sm2d found at the end can only come from this
        // case's run.
        const TempDir dir;
        fs::copy_file(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates",
                      dir.path() / "spectrometer.gates");
        std::string program =
            readFileBytes(std::string(ZNMR_SOURCE_DIR) + "/examples/spin-echo.ppg");
        const std::string line = "AUX AL = 1024;";
        // If the example no longer holds this exact line, find gives npos and replace throws, so
        // the test fails instead of running with AL unchanged.
        program.replace(program.find(line), line.size(), "AUX AL = " + std::string(c.al) + ";");
        const fs::path ppg = dir.write("echo.ppg", program);
        cli::AcquireOptions o;
        o.program = ppg.string();
        o.output = (dir.path() / "out.sm2p").string();
        o.backend = "simulator";
        o.virtualTime = true;
        const CommandResult run = runCaught(cli::runAcquire, o);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Looks for the opening words alone, so a refusal of some other setting also fails the
        // accepted case.
        const bool toldRefusal = run.err.find("znmr: The receiver refused ") != std::string::npos;
        EXPECT_EQ(toldRefusal, !c.error.empty()) << run.err;
        if (!c.error.empty()) {
            EXPECT_NE(run.err.find("znmr: " + c.error + "\n"), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out.find("Sequence started") != std::string::npos, c.saved) << run.out;
        // The output was named .sm2p; the check is on the .sm2d saved beside it.
        EXPECT_EQ(fs::exists(dir.path() / "out.sm2d"), c.saved);
    }
}

} // namespace
} // namespace znmr::test
