// znmr check: the finding lines, the JSON array and the exit status.
#include <filesystem>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/check_command.h"
#include "cli_run_support.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;

// Runs `znmr check` in process through runCaught and compares exit status, standard output and
// standard error with what each program, sample and device file should give. check() fills in the
// options, runCheck() returns the three results, and the tests differ only in the options they
// vary. Status 0 means no finding, 1 at least one finding, and 2 that the check could not be made.
// Text output is compared whole, so a changed word or number in a finding shows here. Tests that
// need their own gate, device or broken files write them into a temporary folder.
CommandResult runCheck(const cli::CheckCommandOptions& options) {
    return runCaught(cli::runCheck, options);
}

// The defaults are one scan a step, NST 1, text output and no sample or device file, so a case
// spells out only what it changes. The arguments go into the options by position: json stands
// before nst, and a case that names a device must give all those before it.
cli::CheckCommandOptions check(const std::string& program, const std::string& sample = "",
                               int step = 1, bool json = false, int nst = 1,
                               const std::string& device = "") {
    return {program, sample, step, json, nst, device};
}

// Both paths end in a slash because the tests append bare file names to them.
const std::string programs = std::string(ZNMR_SOURCE_DIR) + "/tests/simulator/programs/";
const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";

TEST(CheckCommand, TextOneLinePerFinding) {
    struct Case {
        cli::CheckCommandOptions options;
        int status;
        const char* out;
    };
    // The two fast-scans cases lie on either side of the link's 1000000 bytes/s: 65536 bytes every
    // 4 x 10.027 ms make 1633988 bytes/s, every 7 x 10.027 ms about 933700. In the slow-relaxing
    // case the sample alone brings the finding, since the same program without it has none.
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
        // An information line harms nothing.
        {check(programs + "short-relaxation.ppg"), 0,
         "line 13: [stretched-repetition] info: the acquisition of 10.24 ms from line 12 "
         "outlasts the scan of 5.027 ms: the wait for the receiver stretches each scan to "
         "10.265 ms\nno findings\n"},
        {check(programs + "two-acquisitions.ppg", "", 1, false, 2), 0, "no findings\n"},
        {check(programs + "two-acquisitions.ppg"), 1,
         "line 16: [acquisitions-per-scan] 2 acquisitions in each scan, from lines 12 and 16, "
         "with NST 1: the receiver takes each for a scan of its own (--nst 2 keeps them "
         "apart)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.program);
        const CommandResult run = runCheck(c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        // Findings are results, not errors: even with status 1 standard error stays empty.
        EXPECT_EQ(run.err, "");
    }
}

TEST(CheckCommand, JsonArray) {
    const CommandResult found =
        runCheck(check(programs + "acquisition-into-pulse.ppg", "", 1, true));
    EXPECT_EQ(found.status, 1);
    // Parsing loses the order of the keys, since nlohmann::json sorts them by name; the order is
    // therefore looked up in the raw text below.
    const auto j = nlohmann::json::parse(found.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 1u);
    // Exactly four keys: a further one added to the output fails here.
    EXPECT_EQ(j[0].size(), 4u);
    EXPECT_EQ(j[0]["line"], 12);
    EXPECT_EQ(j[0]["check"], "acquisition-window");
    EXPECT_EQ(j[0]["severity"], "finding");
    EXPECT_EQ(j[0]["message"], "acquisition of 10.24 ms from line 12 runs into the pulse at "
                               "line 14, 1.001 ms later");
    // Keys in reading order.
    EXPECT_LT(found.out.find("\"line\""), found.out.find("\"check\""));
    EXPECT_LT(found.out.find("\"check\""), found.out.find("\"severity\""));
    EXPECT_LT(found.out.find("\"severity\""), found.out.find("\"message\""));

    // An information entry is listed in the array although the status stays 0, so a consumer has
    // to look at "severity" and not just at whether the array is empty.
    const CommandResult noted = runCheck(check(programs + "short-relaxation.ppg", "", 1, true));
    EXPECT_EQ(noted.status, 0);
    const auto info = nlohmann::json::parse(noted.out);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0]["line"], 13);
    EXPECT_EQ(info[0]["check"], "stretched-repetition");
    EXPECT_EQ(info[0]["severity"], "information");

    // Without findings the output is still a JSON document, an empty array; empty output would
    // make the parse throw.
    const CommandResult clean = runCheck(check(examples + "phase-cycle.ppg", "", 1, true));
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(nlohmann::json::parse(clean.out), nlohmann::json::array());
}

// The description beside the gate file is the one a program is held to; --device names another.
TEST(CheckCommand, TheDeviceFileBesideTheGates) {
    TempDir dir;
    // The gate file is copied so that the test decides which device file lies beside it.
    const std::string gates = std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates";
    std::filesystem::copy_file(gates, dir.path() / "spectrometer.gates");
    const std::string program =
        dir.write("pulse.ppg",
                  lines({"uses = spectrometer.gates;", "AUX AL = 2048;", "AUX DW = 10u;", "start",
                         "init", "pulse(5u; TX, BLANK)", "delay(20u)", "pulse(1u; RX)", "relax"}))
            .string();
    // This name does not match the gate file's, so the description counts only when --device names
    // it; the first run below shows that its presence alone changes nothing.
    const std::string small = dir.write("small.device", "[Receiver]\nMaxAL=1024\n").string();
    const std::string tooSmall =
        "line 2: [receiver-setting] AL of 2048 points is more than the receiver's 1024 points\n";

    EXPECT_EQ(runCheck(check(program)).out, "no findings\n"); // the built-in description
    const CommandResult named = runCheck(check(program, "", 1, false, 1, small));
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, tooSmall);

    // Written only now, after the run that needs the built-in description: it has the gate file's
    // name with the extension .device, and from here on a plain check of the same program takes
    // its limit of 1024 points against the AL of 2048.
    dir.write("spectrometer.device", "[Receiver]\nMaxAL=1024\n");
    const CommandResult beside = runCheck(check(program));
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.out, tooSmall);
}

TEST(CheckCommand, NothingToCheckIsStatusTwo) {
    TempDir dir;
    dir.write("gates.ini", minimalGates);
    // Without a `uses` line the program does not compile, so there is nothing to check.
    const std::string broken = dir.write("bad.ppg", lines({"start", "init", "relax"})).string();
    const std::string badSample = dir.write("bad.ini", "[Spin1]\nT1=-1\n").string();
    const std::string badDevice = dir.write("bad.device", "[Pulser]\nShapePoints=0\n").string();
    struct Case {
        cli::CheckCommandOptions options;
        const char* out; // a substring; the compiler's errors go to out
        const char* err; // a substring
    };
    // Each case spoils one input: program, sample, step, NST or device file. The counts of 0 show
    // that --step and --nst start at 1.
    const Case cases[] = {
        {check((dir.path() / "none.ppg").string()), "", "none.ppg"},
        {check(broken), "[ERROR (103) AT LINE 1]", ""},
        {check(examples + "spin-echo.ppg", (dir.path() / "none.ini").string()), "", "none.ini"},
        {check(examples + "spin-echo.ppg", badSample), "", "bad.ini"},
        {check(examples + "spin-echo.ppg", "", 0), "", "--step"},
        {check(examples + "spin-echo.ppg", "", 1, false, 0), "", "--nst"},
        {check(examples + "spin-echo.ppg", "", 1, false, 1, badDevice), "",
         "znmr: bad.device: [Pulser] ShapePoints: 0 is not a whole number from 1 to 65541\n"},
        {check(examples + "spin-echo.ppg", "", 1, false, 1, (dir.path() / "none.device").string()),
         "", "none.device: cannot read the device description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.program + " " + c.options.sample);
        const CommandResult run = runCheck(c.options);
        EXPECT_EQ(run.status, 2);
        // An empty expected text is a substring of anything, so a case with "" leaves that stream
        // unchecked here.
        EXPECT_THAT(run.out, HasSubstr(c.out));
        EXPECT_THAT(run.err, HasSubstr(c.err));
        // A check that was not made must not read like one that passed.
        EXPECT_THAT(run.out, Not(HasSubstr("no findings")));
    }
}

} // namespace
} // namespace znmr::test
