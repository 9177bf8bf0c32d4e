// Asynchronous sequences in the listings: ASYNC, SYNC, the compiled sequences and their faults.
#include <gmock/gmock.h>

#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::ElementsAre;

// A main part (lines 3.. of the file) and a trailer after the relax line. Inside sequences
// messages count lines from 1, elsewhere from 0.
std::string asyncProgram(const std::string& main, const std::string& trailer) {
    return "uses = gates.ini;\nstart\ninit\n" + main + "\nrelax\n" + trailer;
}

// The leading newline puts an empty line between relax and the header. The block runs on channel 2
// and ends with continue, so it repeats.
const std::string prepBlock = "\nasync(2;PREP)\npulse(2u; DEC)\ndelay(3u)\ncontinue\n";

class AsyncCompile : public PpgFixture {
protected:
    // The programs name gates.ini in their first line, so the example gate definitions are copied
    // under that name into the test's folder before anything is compiled. TX, DEC and TX3 come
    // from there.
    void SetUp() override {
        dir.write("gates.ini",
                  readFileBytes(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates"));
    }
};

// Follows one sequence from its call to its compiled words. On channel 2 the main part fills 000
// to 009 and PREP follows at 00A to 00C, which makes 13 words. The ASYNC word carries the address
// 00A, and the last word of PREP jumps back to it.
TEST_F(AsyncCompile, SequenceFollowsTheMainPartAndJumpsBack) {
    auto ppg = compile(asyncProgram("async(PREP)\npulse(1u; TX)\nsync(2)", prepBlock));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const auto& ch2 = ppg->compiledPPG[1];
    // The size must be right before words 9 and 12 are indexed and the range from word 10 is
    // formed.
    ASSERT_EQ(ch2.size(), 13u);
    EXPECT_EQ(ch2[3], "003 = AA 000000000A 00000000 00000000");
    EXPECT_EQ(ppg->mnemonic[1][3], "ASYNC (0xAA): jump to 00A");
    EXPECT_EQ(ch2[9], "009 = 00 0000000000 00000000 00000000");
    // The count field holds the duration less 4, at 160 counts per microsecond. The 2u pulse gives
    // 320 - 4 = 316, or 13C, and the 3u delay gives 480 - 4 = 476, or 1DC.
    EXPECT_THAT(std::vector<std::string>(ch2.begin() + 10, ch2.end()),
                ElementsAre("00A = A1 000000013C 00000000 00000001",
                            "00B = A1 00000001DC 00000000 00000000",
                            "00C = B0 000000000A 00000000 00000000"));
    EXPECT_EQ(ppg->mnemonic[1][12], "JUMP (0xB0) to 00A");

    const auto& ch1 = ppg->compiledPPG[0];
    // The 1u pulse follows the same rule: 160 - 4 = 156, or 9C. The sync word after it has a count
    // field of 0, which its mnemonic shows as 4 counts.
    EXPECT_EQ(ch1[3], "003 = A1 000000009C 00000000 00000001");
    EXPECT_EQ(ch1[4], "004 = A1 0000000000 40000000 00000000");
    EXPECT_EQ(ppg->mnemonic[0][4], "OUT (0xA1) for 4 CLK counts (SYNC pulse to channel 2)");
    EXPECT_EQ(ch1.size(), 11u);

    // The list keeps the result of the compilation: the address 10 is the 00A of the words above,
    // and one call is recorded, matching the single ASYNC word.
    const TAsyncPPG& prep = ppg->asyncPPGList.asyncPPG[0];
    EXPECT_EQ(prep.address, 10);
    ASSERT_EQ(prep.Count(), 1);
    EXPECT_EQ(prep.whereIs(0), 3);
}

// Two sequences run at once on different channels, and one sync ends both. A third one is declared
// but not called, which gives a warning and does not stop the compilation.
TEST_F(AsyncCompile, StandbySequenceWaitsOnItsLastLine) {
    auto ppg = compile(asyncProgram("async(P3)\nasync(Q2)\npulse(1u)\nsync(2, 3)",
                                    "\nasync(3; P3)\npulse(1u; TX3)\nstandby\n\nasync(2;Q2)\n"
                                    "delay(1u)\ncontinue\n\nasync(2;IDLE)\ndelay(1u)\ncontinue\n"));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const auto& ch3 = ppg->compiledPPG[2];
    // A sequence closed by standby ends in a jump to its own address, 00B to 00B, so the channel
    // stays on that word. With continue the jump leads back to the first word of the sequence.
    EXPECT_EQ(ch3.back(), "00B = B0 000000000B 00000000 00000000");
    EXPECT_EQ(ppg->mnemonic[2].back(), "JUMP (0xB0) to 00B");
    // The sync for channel 2 alone has 40000000 in this field. Adding channel 3 sets one more bit,
    // 80000000, and the two together give C0000000.
    EXPECT_EQ(ppg->compiledPPG[0][4], "004 = A1 0000000000 C0000000 00000000");
    EXPECT_EQ(ppg->mnemonic[0][4], "OUT (0xA1) for 4 CLK counts (SYNC pulse to channels 2 and 3)");
    EXPECT_THAT(ppg->Warnings,
                ::testing::Contains("[Warning] : An asynchronous sequence \"IDLE\" is not called "
                                    "by the main sequnece."));
}

TEST_F(AsyncCompile, GatesOfAnAsynchronousChannelAreIgnoredWithAWarning) {
    auto ppg = compile(asyncProgram("async(PREP)\npulse(1u; TX, DEC)\nsync(2)", prepBlock));
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    EXPECT_THAT(ppg->Warnings,
                ::testing::Contains("[Warning] : Gate parameter \"DEC\" used at line 5 was "
                                    "ignored, because channel 2 is under asynchronous operation."));
}

// The message is the complete expected text with its code and line number, so a change of wording
// or numbering shows up here as well.
struct AsyncError {
    const char* label;
    std::string program;
    const char* message;
};

TEST_F(AsyncCompile, Faults) {
    const AsyncError cases[] = {
        {"unknown sequence", asyncProgram("async(NOPE)", prepBlock),
         "[ERROR (224) AT LINE 3] : The asynchronous sequence \"NOPE\" does not exist!"},
        {"async without (", asyncProgram("async PREP", prepBlock),
         "[ERROR (228) AT LINE 3] : A parenthesis \"(\" is missing in the \"async\" command."},
        {"async without )", asyncProgram("async(PREP", prepBlock),
         "[ERROR (226) AT LINE 5] : Cannot find the other parenthesis \")\" in the \"async\" "
         "command"},
        {"sync without (", asyncProgram("sync 2", prepBlock),
         "[ERROR (229) AT LINE 3] : A parenthesis \"(\" is missing in the \"sync\" command."},
        {"blank after the channel", asyncProgram("async(PREP)\nsync(2 )", prepBlock),
         "[ERROR (230) AT LINE 4] : Number expected for the parameter of \"sync\"."},
        {"sync channel 4", asyncProgram("sync(4)", prepBlock),
         "[ERROR (231) AT LINE 3] : Invalid parameter for the \"sync\" command. Only 2 or 3 is "
         "allowed."},
        {"sync twice the same", asyncProgram("async(PREP)\nsync(2,2)", prepBlock),
         "[ERROR (234) AT LINE 4] : Multiple usage of \"2\"."},
        {"second async", asyncProgram("async(PREP)\nasync(PREP)\nsync(2)", prepBlock),
         "[ERROR (232) AT LINE 4] : Cannot use an asynchronous sequence \"PREP\" here, because "
         "another asynchronous sequence for channel 2 is already active."},
        {"sync without async", asyncProgram("sync(2)", prepBlock),
         "[ERROR (233) AT LINE 3] : You are trying to finish an asynchronous sequence on channel "
         "2 that has not been started."},
        {"relax while asynchronous", asyncProgram("async(PREP)", prepBlock),
         "[ERROR (225) AT LINE 4] : Asynchronous operation has not been ended up with "
         "re-synchronization. Plaease use a \"sync\" command before the \"relax\" command."},
        {"loop crossing", asyncProgram("loop(1; 5)\nasync(PREP)\nendlp(1)\nsync(2)", prepBlock),
         "[ERROR (24) AT LINE 5] : Loop-endlp and async-sync cycles cannot be crossed with each "
         "other."},
        {"loop closed after sync",
         asyncProgram("async(PREP)\nloop(1; 5)\nsync(2)\nendlp(1)", prepBlock),
         "[ERROR (23) AT LINE 6] : You are trying either to close loop 1 that does not exist, or "
         "to cross loop-endlp and async-sync cycles."},
        {"init in a sequence", asyncProgram("", "async(2;S)\ninit\ncontinue\n"),
         "[ERROR (220) AT LINE 7] : The command \"init\" is not allowed in an asynchronous "
         "sequence."},
        {"relax in a sequence", asyncProgram("", "async(2;S)\npulse(1u)\nrelax\ncontinue\n"),
         "[ERROR (221) AT LINE 8] : The command \"relax\" is not allowed in an asynchronous "
         "sequence"},
        {"async in a sequence", asyncProgram("", "async(2;S)\nasync(S)\ncontinue\n"),
         "[ERROR (222) AT LINE 7] : The command \"async\" is not allowed in an asynchronous "
         "sequence"},
        {"sync in a sequence", asyncProgram("", "\n\nasync(2;S)\nsync(2)\ncontinue\n"),
         "[ERROR (223) AT LINE 9] : The command \"sync\" is not allowed in an asynchronous "
         "sequence"},
        {"gate of another channel", asyncProgram("", "async(2;S)\npulse(1u; TX)\ncontinue\n"),
         "[ERROR (211) AT LINE 7] : Cannot use \"TX\" defined as a gate parameter for channel 1 in "
         "an asynchronous sequnece \"S\" defined for channel 2."},
        {"second block's error line",
         asyncProgram("", "async(2;S)\ndelay(1u)\ncontinue\n\nasync(3;T)\ndelay(1u)\n"
                          "pulse(1u; NOPE)\ncontinue\n"),
         "[ERROR (103) AT LINE 12] : Gate identifier \"NOPE\" is not defined."},
        {"bad channel in a header", asyncProgram("", "async(1;X)\ncontinue\n"),
         "[ERROR (205) AT LINE 5] : At line 6, only 2 or 3 is allowed for an asynchronous "
         "channel."},
        {"header without (", asyncProgram("", "async 2;X)\ncontinue\n"),
         "[ERROR (201) AT LINE 5] : Parenthesis \"(\" missing in \"async\" declaration at line 6."},
        {"header without )", asyncProgram("", "async(2;X\ncontinue\n"),
         "[ERROR (202) AT LINE 5] : Parenthesis \")\" missing in \"async\" declaration at line 6."},
        {"text after the header", asyncProgram("", "async(2;X) x\ncontinue\n"),
         "[ERROR (203) AT LINE 5] : Invalid character x at line 6."},
        {"header without ;", asyncProgram("", "async(2X)\ncontinue\n"),
         "[ERROR (204) AT LINE 5] : Invalid usage of ASYNC declaration at line 6. Usage: "
         "async(ch;name)."},
        {"no closing line", asyncProgram("", "async(2;X)\npulse(1u)\n"),
         "[ERROR (206) AT LINE 5] : Cannot find the end (\"continue\" command) of the "
         "asynchronous sequence X."},
        {"name declared twice", asyncProgram("", "async(2;X)\ncontinue\n\nasync(3;X)\ncontinue\n"),
         "[ERROR (207) AT LINE 8] : Multiple definition of an asynchronous sequence identifier X."},
        {"name starting with a digit", asyncProgram("", "async(2;1X)\ncontinue\n"),
         "[ERROR (208) AT LINE 5] : The first character of an asynchronous sequence identifier "
         "should be an alphabetical character."},
        {"name with a dash", asyncProgram("", "async(2;X-Y)\ncontinue\n"),
         "[ERROR (209) AT LINE 5] : Invalid character for an asynchronous sequence identifier at "
         "line 6."},
        {"channel not a number", asyncProgram("", "async(x;Y)\ncontinue\n"),
         "[ERROR (210) AT LINE 5] : Asynchronous sequence channel must be an integer number."},
        {"junk in the trailer", asyncProgram("", "pulse(1u)\n"),
         "[ERROR (200) AT LINE 5] : Syntax error at line 6"},
    };
    for (const AsyncError& c : cases) {
        SCOPED_TRACE(c.label);
        auto ppg = compile(c.program);
        // ElementsAre with one matcher demands exactly one message, so a fault must not draw
        // further errors after it.
        EXPECT_THAT(ppg->Messages, ElementsAre(c.message)) << diagnostics(*ppg);
    }
}

} // namespace
} // namespace znmr::test
