// znmr compile: text and JSON output, exported listings and exit status.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/compile_command.h"
#include "cli_run_support.h"
#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs `znmr compile` in process and checks its text listings, its JSON object, the files it
// exports and its exit status. Each test writes or picks a pulse program, passes it through
// runCompile() and reads the captured status and streams; most use the fixture's small program,
// whose single 5 us pulse gives numbers that can be followed by hand. Status 0 means compiled, 1
// that the program was read but has errors, and 2 that a file or folder kept the command from
// doing its work. Compile errors appear in the output itself, file and folder errors on standard
// error.
CommandResult runCompile(const std::string& program, const std::string& outDir = "",
                         bool json = false) {
    return runCaught(cli::runCompile, cli::CompileOptions{program, outDir, json});
}

// GoogleTest builds a new fixture for every test, so each has its own temporary folder and no
// files are left over from another.
class CompileCommand : public ::testing::Test {
protected:
    // Writes the gate file next to the program, because the program names it without a path.
    // Returns the program's path; calling it again in a test just writes the same two files anew.
    std::string minimalProgram() {
        dir.write("gates.ini", minimalGates);
        return dir
            .write("min.ppg", lines({"uses = gates.ini;", "TIME T90 = 5u (ninety);", "start",
                                     "init", "pulse(T90; TX)", "relax"}))
            .string();
    }
    TempDir dir;
};

TEST_F(CompileCommand, ExamplesCompile) {
    const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";
    for (const char* name :
         {"single-pulse.ppg", "spin-echo.ppg", "inversion-recovery.ppg", "loop-trigger.ppg",
          "ad9858-frequency.ppg", "phase-cycle.ppg", "shaped-pulse.ppg", "async-decoupling.ppg"}) {
        SCOPED_TRACE(name);
        const CommandResult run = runCompile(examples + name);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_THAT(run.out, Not(HasSubstr("[ERROR")));
        // The heading must stand on a line of its own; it belongs to the last channel, so the
        // listings were written through to it.
        EXPECT_THAT(run.out, HasSubstr("\nCH3\n"));
    }
}

TEST_F(CompileCommand, TextShowsDiagnosticsThenListings) {
    const CommandResult run = runCompile(minimalProgram());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto text = splitLines(run.out);
    ASSERT_GE(text.size(), 5u);
    EXPECT_THAT(text[0], HasSubstr("[Warning] : Acquisition phase"));
    const auto ch1 = std::find(text.begin(), text.end(), "CH1");
    ASSERT_NE(ch1, text.end());
    EXPECT_EQ(*(ch1 + 4), "003 = A1 000000031C 00000000 00000001  | 1 |  OUT (0xA1) for 5 us "
                          "(800=0x000000031C+4 counts) with an active gate 0");
    EXPECT_EQ(std::count(text.begin(), text.end(), "CH2"), 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), "CH3"), 1);
    EXPECT_TRUE(run.err.empty());
}

// A program written in the original platform's code page compiles to JSON as it does to text:
// its caption's "°" (0xB0 there) comes out as UTF-8; an editor's byte-order mark in front of
// the first line is passed over.
TEST_F(CompileCommand, JsonTakesTextOfEitherCodePage) {
    dir.write("gates.ini", minimalGates);
    struct Case {
        const char* what;
        std::string head;
        std::string caption;
        std::string expected;
    };
    // The first caption holds the single byte 0xB0, which must come out as the two bytes C2 B0;
    // the second is UTF-8 already and must not be converted a second time.
    const std::vector<Case> cases = {
        {"Windows-1252", "", "90\xB0 pulse", "90\xC2\xB0 pulse"},
        {"UTF-8 after a byte-order mark", "\xEF\xBB\xBF", "90\xC2\xB0 pulse", "90\xC2\xB0 pulse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program =
            dir.write("coded.ppg",
                      lines({c.head + "uses = gates.ini;", "TIME T90 = 5u (" + c.caption + ");",
                             "start", "init", "pulse(T90; TX)", "relax"}))
                .string();
        const CommandResult text = runCompile(program);
        const CommandResult run = runCompile(program, "", true);
        ASSERT_EQ(text.status, 0) << text.out;
        ASSERT_EQ(run.status, 0) << run.err;
        // The parser throws on ill-formed UTF-8, so a 0xB0 passed through unconverted would fail
        // here, before the captions are compared.
        const auto j = nlohmann::json::parse(run.out);
        EXPECT_TRUE(j["compiled"].get<bool>());
        bool found = false;
        for (const auto& v : j["variables"])
            if (v["name"] == "T90") {
                EXPECT_EQ(v["caption"].get<std::string>(), c.expected);
                found = true;
            }
        // Without this the test would pass if T90 were missing from the list, as the comparison in
        // the loop would never run.
        EXPECT_TRUE(found) << run.out;
    }
}

TEST_F(CompileCommand, JsonObject) {
    const CommandResult run = runCompile(minimalProgram(), "", true);
    ASSERT_EQ(run.status, 0) << run.out;
    // Being const, j does not gain a null entry when a missing key is read: nlohmann::json asserts
    // instead, so a renamed key stops the test.
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_TRUE(j["compiled"].get<bool>());
    // Warnings have a list of their own and do not stop a program from compiling.
    EXPECT_TRUE(j["messages"].empty());
    EXPECT_EQ(j["warnings"].size(), 5u);
    EXPECT_EQ(j["clk"].get<double>(), 160);
    // The program sets none of these, so they are the compiler's defaults. Times are in
    // microseconds: AL 1024 x DW 10 gives the ACQTIME of 10240, or 10.24 ms.
    EXPECT_EQ(j["aux"]["PD"].get<double>(), 1000000);
    EXPECT_EQ(j["aux"]["NA"].get<double>(), 1);
    EXPECT_EQ(j["aux"]["AL"].get<double>(), 1024);
    EXPECT_EQ(j["aux"]["DW"].get<double>(), 10);
    EXPECT_EQ(j["aux"]["ACQTIME"].get<double>(), 10240);
    ASSERT_EQ(j["channels"].size(), 3u);
    EXPECT_EQ(j["channels"][0]["lines"][3].get<std::string>(),
              "003 = A1 000000031C 00000000 00000001");
    // Ten lines a channel, numbered from 0, so index 9 below is the last, the end of the program.
    EXPECT_EQ(j["channels"][2]["counts"].size(), 10u);
    EXPECT_EQ(j["channels"][1]["mnemonics"][9].get<std::string>(), "END_PPG (0x00)");

    const auto& t90 = j["variables"][0];
    EXPECT_EQ(t90["name"], "T90");
    EXPECT_EQ(t90["caption"], "ninety");
    EXPECT_EQ(t90["type"], "TimeVariable");
    EXPECT_EQ(t90["value"].get<double>(), 5);
    EXPECT_EQ(t90["numeric"].get<double>(), 5);
    EXPECT_EQ(t90["unit"], "u");
    // Counted from 0: the `uses` line is 0, the declaration 1.
    EXPECT_EQ(t90["declarationPosition"], 1);
    EXPECT_EQ(t90["whereUsed"], nlohmann::json::parse("[[3],[3],[3]]"));
    EXPECT_EQ(t90["gateIndex"], nlohmann::json::parse("[[-1],[-1],[-1]]"));
    EXPECT_EQ(j["variables"].size(), 6u);
}

TEST_F(CompileCommand, JsonListsTables) {
    const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";
    // Uses EXPECT because ASSERT can only return from a function without a result; a failed
    // compile is reported and its output still parsed.
    auto json = [&](const char* name) {
        const CommandResult r = runCompile(examples + name, "", true);
        EXPECT_EQ(r.status, 0) << r.out;
        return nlohmann::json::parse(r.out);
    };
    const auto phase = json("phase-cycle.ppg");
    // Compared as parsed values, so neither spacing nor the order of keys matters.
    EXPECT_EQ(
        phase["phaseLists"],
        nlohmann::json::parse(R"([{"name":"PH0","channel":1,"order":1,"phases":[0,90,180,270]}])"));
    EXPECT_EQ(phase["acqPhases"], nlohmann::json::parse("[0,1,2,3]"));
    const auto shaped = json("shaped-pulse.ppg");
    EXPECT_EQ(shaped["shapes"],
              nlohmann::json::parse(R"([{"name":"BELL","channel":1,"order":0,"kind":"shAmplitude",)"
                                    R"("points":13,"address":0,"updateCount":1600}])"));
    const auto async = json("async-decoupling.ppg");
    // Must stop the test on a wrong size, since element 0 of an empty const array may not be read.
    ASSERT_EQ(async["async"].size(), 1u);
    EXPECT_EQ(async["async"][0]["name"], "DECOUPLE");
    EXPECT_EQ(async["async"][0]["channel"], 2);
    EXPECT_EQ(async["async"][0]["mode"], "asContinue");
    EXPECT_EQ(async["async"][0]["whereIs"], nlohmann::json::parse("[4]"));
    // A table the program does not use is present as an empty array, not left out.
    EXPECT_TRUE(async["shapes"].empty());
}

TEST_F(CompileCommand, ExportWritesOneFilePerChannel) {
    const auto out = dir.path() / "out";
    // The command does not create the output folder; one that is missing ends in status 2, as
    // ExitStatus shows.
    std::filesystem::create_directories(out);
    const CommandResult run = runCompile(minimalProgram(), out.string());
    ASSERT_EQ(run.status, 0) << run.out;
    for (int c = 1; c <= 3; ++c) {
        // The files take the program's name without its extension, then .ch1 to .ch3.
        const std::string bytes = readFileBytes(out / ("min.ch" + std::to_string(c)));
        const auto listing = splitLines(bytes);
        ASSERT_EQ(listing.size(), 10u);
        EXPECT_EQ(listing[0], "000 = FF 0000000000 00000000 00000000");
        // Splitting into lines drops the line ends, so the raw bytes are checked too: 37
        // characters of listing, then CR and LF, make 39.
        EXPECT_EQ(bytes.substr(0, 39), "000 = FF 0000000000 00000000 00000000\r\n");
    }
}

TEST_F(CompileCommand, ExitStatus) {
    const std::string bad = dir.write("bad.ppg", lines({"start", "init", "relax"})).string();
    // A failed compile still prints a whole JSON object, with the errors under "messages".
    const CommandResult failed = runCompile(bad, "", true);
    EXPECT_EQ(failed.status, 1);
    const auto j = nlohmann::json::parse(failed.out);
    EXPECT_FALSE(j["compiled"].get<bool>());
    EXPECT_THAT(j["messages"][0].get<std::string>(), HasSubstr("[ERROR (103) AT LINE 1]"));

    const CommandResult missing = runCompile((dir.path() / "none.ppg").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("none.ppg"));
    // One line end: a missing file is reported in a single line.
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);

    const CommandResult noFolder = runCompile(minimalProgram(), (dir.path() / "nowhere").string());
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.err,
              "znmr: output folder \"" + (dir.path() / "nowhere").string() + "\" does not exist\n");

    // A path that exists but is a file gets a message of its own, different from that of a missing
    // folder.
    const std::string file = dir.write("listing.txt", "").string();
    const CommandResult onFile = runCompile(minimalProgram(), file);
    EXPECT_EQ(onFile.status, 2);
    EXPECT_EQ(onFile.err, "znmr: output folder \"" + file +
                              "\" is not a folder: --out names the folder the listings go into\n");
}

TEST_F(CompileCommand, BinaryAndOddFilesEndInDiagnostics) {
    std::string binary;
    // 7919 is odd, so each run of 256 steps gives every byte value once, NUL and the control bytes
    // included; 4096 bytes hold 16 such runs.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    // Besides the binary bytes: an empty file, a line of 200000 characters, a number of 400
    // digits, brackets left open, and a NUL inside a pulse. The last string is given its length
    // because a plain literal would end at the NUL.
    const std::string cases[] = {
        binary,
        "",
        std::string(200000, 'x') + "\nstart\ninit\nrelax\n",
        "uses = gates.ini;\nTIME T = " + std::string(400, '9') + "u;\nstart\ninit\nrelax\n",
        "uses = gates.ini;\nstart\ninit\npulse(1u; TX(\nrelax\n",
        "uses = gates.ini;\nTIME T = 5u (unterminated\nstart\ninit\nrelax\n",
        std::string("uses = gates.ini;\nstart\ninit\npulse(1u; T\0X)\nrelax\n", 44),
    };
    // With the gate file present, the cases that name it fail on their own text and not on a
    // missing file.
    dir.write("gates.ini", minimalGates);
    for (const std::string& text : cases) {
        const CommandResult run = runCompile(dir.write("odd.ppg", text).string());
        // Status 1 and not 2: the file could be read, and what it holds is answered with a
        // numbered error. The output is cut to 500 characters to keep a failure readable.
        EXPECT_EQ(run.status, 1) << run.out.substr(0, 500);
        EXPECT_THAT(run.out, HasSubstr("[ERROR ("));
    }
}

} // namespace
} // namespace znmr::test
