// znmr update: the lines printed per update, the JSON object with the patched listing, the
// reading of NAME=VALUE[unit] and the exit status.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/update_command.h"
#include "cli_run_support.h"
#include "comma_locale.h"
#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;

using Texts = std::vector<std::string>;

// Runs the update command on a program with a list of NAME=VALUE texts and compares what it
// prints, as plain lines or as JSON, with listing lines worked out by hand. A run compiles the
// program, applies the updates in the order given and reports for each a message and the rewritten
// lines of the three channels. The tests tell three statuses apart: 0 when the updates were
// applied, 1 when one was refused or the program did not compile, 2 when an argument or the file
// could not be read. In the JSON form the listing after the updates is compared with a separate
// compilation of the same program.
CommandResult runUpdate(const std::string& program, const Texts& updates, bool json = false) {
    return runCaught(cli::runUpdate, cli::UpdateOptions{program, updates, json});
}

// The listing of spin-echo.ppg as compiled, for comparison with what an update leaves.
std::vector<Texts> compiledSpinEcho() {
    // The checks below are EXPECT and not ASSERT because an ASSERT returns without a value, which
    // a function with a result does not allow.
    TnmrPPG ppg(3, spinEcho());
    EXPECT_EQ(ppg.loadFromFile(spinEcho()), 0);
    ppg.compile();
    EXPECT_TRUE(ppg.compiled);
    return ppg.compiledPPG;
}

// TAU is the delay at 004 and 006 of every channel; its lines carry no output bits.
Texts tauLines(const std::string& field) {
    const std::string l4 = "004 = A1 " + field + " 00000000 00000000";
    const std::string l6 = "006 = A1 " + field + " 00000000 00000000";
    // The closing CH1 belongs to the output: after the three channels the command names channel 1
    // once more.
    return {"CH1", l4, l6, "CH2", l4, l6, "CH3", l4, l6, "CH1"};
}

// The first list is taken by value, so it can be extended and returned without touching the
// caller's, and calls can be nested.
Texts concat(Texts a, const Texts& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The count field is t x 160 - 4 in 10 hex digits, whatever unit the time was given in.
TEST(UpdateCommand, DelayLinesForEveryUnit) {
    struct Case {
        const char* update;
        const char* message;
        const char* field;
    };
    // The message repeats the number as read, not as typed: 1.5E2u comes back as 150u. 0.25m and a
    // bare 250 are the same time, 250 x 160 - 4 = 39996 = 0x9C3C, and so share a field.
    const Case cases[] = {
        {"TAU=1u", "TAU has been modified to 1u.", "000000009C"},         // 160 - 4 = 156
        {"tau=1u", "TAU has been modified to 1u.", "000000009C"},         // the name is upper-cased
        {"TAU=2000n", "TAU has been modified to 2000n.", "000000013C"},   // 320 - 4 = 316
        {"TAU=0.25m", "TAU has been modified to 0.25m.", "0000009C3C"},   // 40000 - 4 = 39996
        {"TAU=250", "TAU has been modified to 250u.", "0000009C3C"},      // no unit: microseconds
        {"TAU=1.5E2u", "TAU has been modified to 150u.", "0000005DBC"},   // 24000 - 4 = 23996
        {"TAU=0.001s", "TAU has been modified to 0.001s.", "00000270FC"}, // 160000 - 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        const CommandResult run = runUpdate(spinEcho(), {c.update});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(splitLines(run.out), concat({c.message}, tauLines(c.field)));
        EXPECT_EQ(run.err, "");
    }
}

TEST(UpdateCommand, PulseDelayInSeconds) {
    // 2 s: 320000000 - 4 = 319999996 = 0x1312CFFC, at PD's place 008.
    const std::string line = "008 = A1 001312CFFC 00000000 00000000";
    const CommandResult run = runUpdate(spinEcho(), {"PD=2s"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(splitLines(run.out),
              (Texts{"PD has been modified to 2s.", "CH1", line, "CH2", line, "CH3", line, "CH1"}));
}

TEST(UpdateCommand, LoopUpdateEndsWithChannelOneAndAnEmptyLine) {
    // A loop count is written as it is, with no factor and no 4 taken off: 8 stays 8 in the field.
    const std::string loop = "002 = 10 0000000008 00000000 00000000";
    const CommandResult run = runUpdate(spinEcho(), {"NA=8"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(splitLines(run.out), (Texts{"NA has been modified to 8.", "CH1", loop, "CH2", loop,
                                          "CH3", loop, "CH1", ""}));
}

TEST(UpdateCommand, UpdatesApplyInOrder) {
    const std::string loop = "002 = 10 00000000FF 00000000 00000000";
    // TAU is given twice with NA in between. Its second value must show after NA's lines with a
    // field of its own, 320 - 4 = 316 = 0x13C, so repeated names are neither merged nor moved.
    const CommandResult run = runUpdate(spinEcho(), {"TAU=1u", "NA=255", "TAU=2u"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(splitLines(run.out),
              concat(concat(concat({"TAU has been modified to 1u."}, tauLines("000000009C")),
                            {"NA has been modified to 255.", "CH1", loop, "CH2", loop, "CH3", loop,
                             "CH1", "", "TAU has been modified to 2u."}),
                     tauLines("000000013C")));
}

TEST(UpdateCommand, RefusedUpdatesExitWithOne) {
    struct Case {
        const char* update;
        const char* message;
    };
    // By the count formula 0.01 microseconds would be 1.6 - 4, below zero. A unit makes the value
    // a time, which the loop variable NA refuses, and 16385 is one past AL's upper end.
    const Case cases[] = {
        {"TAU=0.01u", "Out of range for variable TAU."},
        {"NA=0", "Out of Range for loop variable."},
        {"X=5", "Cannot find the variable X."},
        {"NA=5u", "updateVariable(variableName:string; num:double; uni:TUnitOfTime) is valid "
                  "only for time variables."},
        {"AL=16385", "Out of Range. AL should be an integer from 1 to 16384."},
    };
    // Compiled once, before the loop, since no case may change the listing.
    const std::vector<Texts> compiled = compiledSpinEcho();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        const CommandResult text = runUpdate(spinEcho(), {c.update});
        EXPECT_EQ(text.status, 1);
        // The message stands alone: a refused update prints no channel lines.
        EXPECT_EQ(splitLines(text.out), Texts{c.message});

        // The same update again in JSON form, where the refusal has to show in the fields while
        // the status stays 1.
        const CommandResult json = runUpdate(spinEcho(), {c.update}, true);
        EXPECT_EQ(json.status, 1);
        const auto j = nlohmann::json::parse(json.out);
        ASSERT_EQ(j["updates"].size(), 1u);
        EXPECT_FALSE(j["updates"][0]["ok"].get<bool>());
        EXPECT_EQ(j["updates"][0]["messages"], nlohmann::json(Texts{c.message}));
        EXPECT_TRUE(j["updates"][0]["lines"].empty());
        EXPECT_EQ(j["listing"].get<std::vector<Texts>>(), compiled) << "the listing is unchanged";
    }
}

TEST(UpdateCommand, ARefusedUpdateDoesNotStopTheOthers) {
    const CommandResult run = runUpdate(spinEcho(), {"TAU=0.01u", "TAU=1u"}, true);
    // One refusal is enough for status 1, even though the update after it was applied.
    EXPECT_EQ(run.status, 1);
    const auto j = nlohmann::json::parse(run.out);
    ASSERT_EQ(j["updates"].size(), 2u);
    EXPECT_FALSE(j["updates"][0]["ok"].get<bool>());
    EXPECT_TRUE(j["updates"][1]["ok"].get<bool>());
    EXPECT_EQ(j["listing"][0][4], "004 = A1 000000009C 00000000 00000000");
}

TEST(UpdateCommand, JsonObject) {
    const CommandResult run = runUpdate(spinEcho(), {"tau=1u", "NA=8"}, true);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto j = nlohmann::json::parse(run.out);
    ASSERT_TRUE(j.is_object());
    // Two members, "updates" and "listing"; a third one would fail here.
    EXPECT_EQ(j.size(), 2u);
    ASSERT_EQ(j["updates"].size(), 2u);
    const auto& tau = j["updates"][0];
    // The four members are name, ok, messages and lines, all checked below.
    EXPECT_EQ(tau.size(), 4u);
    EXPECT_EQ(tau["name"], "TAU");
    EXPECT_TRUE(tau["ok"].get<bool>());
    EXPECT_EQ(tau["messages"], nlohmann::json(Texts{"TAU has been modified to 1u."}));
    EXPECT_EQ(tau["lines"], nlohmann::json(tauLines("000000009C")));
    EXPECT_EQ(j["updates"][1]["name"], "NA");
    // The empty line that ends a loop update in the plain output is kept in the JSON as an empty
    // string.
    EXPECT_EQ(j["updates"][1]["lines"].back(), "");

    // The listing as both updates left it: TAU's lines rewritten. A loop count goes to the
    // pulser only; the listing keeps the compiled count.
    std::vector<Texts> expected = compiledSpinEcho();
    // The index in a channel's listing equals the number its line starts with, so 4 and 6 are
    // TAU's two places.
    for (Texts& channel : expected) {
        channel[4] = "004 = A1 000000009C 00000000 00000000";
        channel[6] = "006 = A1 000000009C 00000000 00000000";
    }
    EXPECT_EQ(j["listing"].get<std::vector<Texts>>(), expected);
}

TEST(UpdateCommand, AnUnreadableUpdateAppliesNothing) {
    // Among these are forms that strtod would take, such as inf and 0x10, and a number with space
    // before or after it.
    for (const char* update : {"TAU=", "TAU=u", "TAU", "=5", "TAU=1x", "TAU=1 u", "TAU= 1u",
                               "TAU=1,5u", "TAU=inf", "TAU=1uu", "NA=0x10"}) {
        SCOPED_TRACE(update);
        // The good NA=8 stands first. That nothing is printed for it shows that the arguments are
        // all read before the first one is applied.
        const CommandResult run = runUpdate(spinEcho(), {"NA=8", update});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(update));
        // One newline means one line of message, with no list of follow-up errors.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

TEST(UpdateCommand, MissingFileAndCompileErrors) {
    TempDir dir;
    const CommandResult missing = runUpdate((dir.path() / "none.ppg").string(), {"TAU=1u"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, HasSubstr("none.ppg"));
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);

    const std::string bad = dir.write("bad.ppg", lines({"start", "init", "relax"})).string();
    const CommandResult failed = runUpdate(bad, {"TAU=1u"});
    // Compile errors are part of the command's result, so they are looked for on out, unlike the
    // missing file above.
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.out, HasSubstr("[ERROR (103) AT LINE 1]"));
    const CommandResult failedJson = runUpdate(bad, {"TAU=1u"}, true);
    EXPECT_EQ(failedJson.status, 1);
    // Even then out must parse as JSON, but with "compiled" and "messages" in place of the results
    // of the updates.
    const auto j = nlohmann::json::parse(failedJson.out);
    EXPECT_FALSE(j["compiled"].get<bool>());
    EXPECT_THAT(j["messages"][0].get<std::string>(), HasSubstr("[ERROR (103) AT LINE 1]"));
}

// Adds nothing to its base; it gives the locale test a suite name of its own.
class UpdateCommandCommaLocale : public CommaLocaleTest {};

// Arguments and scripts are the same on every machine: '.' is the decimal point.
TEST_F(UpdateCommandCommaLocale, ValuesAreReadWithAPoint) {
    const CommandResult point = runUpdate(spinEcho(), {"TAU=1.5u"});
    EXPECT_EQ(point.status, 0) << point.err;
    // 240 - 4 = 236 = 0xEC.
    EXPECT_EQ(splitLines(point.out)[2], "004 = A1 00000000EC 00000000 00000000");
    // The comma is refused here as well, so the locale does not change which arguments are valid.
    EXPECT_EQ(runUpdate(spinEcho(), {"TAU=1,5u"}).status, 2);
}

} // namespace
} // namespace znmr::test
