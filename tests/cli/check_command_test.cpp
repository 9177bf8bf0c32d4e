// znmr check: the finding lines, the JSON array and the exit status.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/check_command.h"
#include "cli_run_support.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;

CommandResult runCheck(const cli::CheckCommandOptions& options) {
    return runCaught(cli::runCheck, options);
}

cli::CheckCommandOptions check(const std::string& program, const std::string& sample = "",
                               int step = 1, bool json = false) {
    return {program, sample, step, json};
}

const std::string programs = std::string(ZNMR_SOURCE_DIR) + "/tests/simulator/programs/";
const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

TEST(CheckCommand, TextOneLinePerFinding) {
    struct Case {
        cli::CheckCommandOptions options;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {check(examples + "spin-echo.ppg"), 0, "no findings\n"},
        {check(programs + "acquisition-into-pulse.ppg"), 1,
         "line 12: [acquisition-window] acquisition of 10.24 ms from line 12 runs into the pulse "
         "at line 14, 1.001 ms later\n"},
        {check(examples + "spin-echo.ppg", programs + "slow-relaxing.ini"), 1,
         "line 8: [relaxation-delay] PD of 1 s is shorter than 5 times the longest T1 of the "
         "sample, 5 x 500 ms = 2.5 s\n"},
        {check(programs + "fast-scans.ppg", "", 7), 0, "no findings\n"},
        {check(programs + "fast-scans.ppg", "", 4), 1,
         "line 13: [data-rate] receiver blocks of 65536 bytes every 4 scans of 10.027 ms need "
         "1633988 bytes/s, more than the link's 1000000 bytes/s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.program);
        const CommandResult run = runCheck(c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CheckCommand, JsonArray) {
    const CommandResult found = runCheck(check(programs + "short-relaxation.ppg", "", 1, true));
    EXPECT_EQ(found.status, 1);
    const auto j = nlohmann::json::parse(found.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].size(), 3u);
    EXPECT_EQ(j[0]["line"], 12);
    EXPECT_EQ(j[0]["check"], "acquisition-window");
    EXPECT_EQ(j[0]["message"], "acquisition of 10.24 ms from line 12 runs into the pulse at "
                               "line 10 of the next scan, 5.002 ms later");
    // Keys in reading order.
    EXPECT_LT(found.out.find("\"line\""), found.out.find("\"check\""));
    EXPECT_LT(found.out.find("\"check\""), found.out.find("\"message\""));

    const CommandResult clean = runCheck(check(examples + "phase-cycle.ppg", "", 1, true));
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(nlohmann::json::parse(clean.out), nlohmann::json::array());
}

TEST(CheckCommand, NothingToCheckIsStatusTwo) {
    TempDir dir;
    dir.write("gates.ini", minimalGates);
    const std::string broken = dir.write("bad.ppg", lines({"start", "init", "relax"})).string();
    const std::string badSample = dir.write("bad.ini", "[Spin1]\nT1=-1\n").string();
    struct Case {
        cli::CheckCommandOptions options;
        const char* out; // a substring; the compiler's errors go to out
        const char* err; // a substring
    };
    const Case cases[] = {
        {check((dir.path() / "none.ppg").string()), "", "none.ppg"},
        {check(broken), "[ERROR (103) AT LINE 1]", ""},
        {check(examples + "spin-echo.ppg", (dir.path() / "none.ini").string()), "", "none.ini"},
        {check(examples + "spin-echo.ppg", badSample), "", "bad.ini"},
        {check(examples + "spin-echo.ppg", "", 0), "", "--step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.program + " " + c.options.sample);
        const CommandResult run = runCheck(c.options);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.out, HasSubstr(c.out));
        EXPECT_THAT(run.err, HasSubstr(c.err));
        EXPECT_THAT(run.out, Not(HasSubstr("no findings")));
    }
}

} // namespace
} // namespace znmr::test
