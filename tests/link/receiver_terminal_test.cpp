// The receiver terminal: typed keys, the command taken from the last line, refused "G", the
// memo lines of a sent command and the 200-line limit.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "link/receiver_settings.h"
#include "link/receiver_terminal.h"

namespace znmr::test {
namespace {

using link::receiverCommandBytes;
using link::ReceiverTerminal;
using link::terminalCommand;
using Lines = std::vector<std::string>;

// Types the keys as if no run were on and returns the result of the last one. Earlier results are
// dropped, so a test presses Enter itself when it needs the command.
ReceiverTerminal::KeyResult type(ReceiverTerminal& t, const std::string& keys) {
    ReceiverTerminal::KeyResult last;
    for (char k : keys)
        last = t.keyPress(k, false);
    return last;
}

TEST(ReceiverTerminal, StartsWithThePrompt) {
    EXPECT_EQ(ReceiverTerminal().lines(), Lines{"[RCVR]>"});
}

// keyPress only hands the command back; sending it is the caller's work. The typed line keeps its
// lower case, as the upper-casing is done on the returned text.
TEST(ReceiverTerminal, EnterSendsTheTrimmedUpperCaseCommand) {
    ReceiverTerminal t;
    type(t, "set st 5");
    EXPECT_EQ(t.lines(), Lines{"[RCVR]>set st 5"});
    const auto r = t.keyPress('\r', false);
    ASSERT_TRUE(r.command);
    EXPECT_EQ(*r.command, "SET ST 5");
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(receiverCommandBytes(*r.command), "SET ST 5\r");
}

// Blanks and control characters are trimmed at both ends, but 0x7F is kept. A line shorter than
// the prompt gives an empty command.
TEST(ReceiverTerminal, CommandIsTheTextAfterThePrompt) {
    struct Case {
        const char* line;
        const char* command;
    };
    for (const Case c :
         {Case{"[RCVR]>  set al 3ff \t", "SET AL 3FF"}, Case{"[RCVR]>", ""}, Case{"[RCVR]>   ", ""},
          Case{"[RCVR]>\x01g\x7f", "G\x7f"}, Case{"[RC", ""}, Case{"[RCVR]>x", "X"}}) {
        EXPECT_EQ(terminalCommand(c.line), c.command) << c.line;
    }
}

// The comparison comes after trimming and upper-casing, so " G " is caught as well. The refused
// text is wiped from the line, leaving a bare prompt for the next command.
TEST(ReceiverTerminal, GIsRefusedWithItsMessage) {
    for (const std::string typed : {"g", " G ", "g  "}) {
        ReceiverTerminal t;
        type(t, typed);
        const auto r = t.keyPress('\r', false);
        EXPECT_FALSE(r.command) << typed;
        EXPECT_EQ(r.message, "Please click the RUN button to start acquisition.");
        EXPECT_EQ(t.lines(), Lines{"[RCVR]>"});
    }
    // "GO" is not "G".
    ReceiverTerminal t;
    type(t, "go");
    const auto r = t.keyPress('\r', false);
    ASSERT_TRUE(r.command);
    EXPECT_EQ(*r.command, "GO");
}

// An empty command is still a command: the optional holds "", unlike the refused or ignored keys,
// which leave it unset.
TEST(ReceiverTerminal, EmptyLineSendsALoneCr) {
    ReceiverTerminal t;
    const auto r = t.keyPress('\r', false);
    ASSERT_TRUE(r.command);
    EXPECT_EQ(*r.command, "");
    EXPECT_EQ(receiverCommandBytes(*r.command), "\r");
}

TEST(ReceiverTerminal, BackspaceStopsAtThePrompt) {
    ReceiverTerminal t;
    type(t, "ab");
    t.keyPress('\b', false);
    EXPECT_EQ(t.lines().back(), "[RCVR]>a");
    // One letter is left for three presses; the last two must not eat into the prompt.
    t.keyPress('\b', false);
    t.keyPress('\b', false);
    t.keyPress('\b', false);
    EXPECT_EQ(t.lines().back(), "[RCVR]>");
}

// The second argument says that a run is on. Even Enter then gives neither command nor message,
// and the text typed before the run stays.
TEST(ReceiverTerminal, KeysAreIgnoredDuringARun) {
    ReceiverTerminal t;
    type(t, "v");
    for (char k : {'x', '\b', '\r'}) {
        const auto r = t.keyPress(k, true);
        EXPECT_FALSE(r.command);
        EXPECT_EQ(r.message, "");
    }
    EXPECT_EQ(t.lines(), Lines{"[RCVR]>v"});
}

// commandSent rewrites the last line with the command as sent, so the typed lower case is
// replaced, then adds the reply and a new prompt.
TEST(ReceiverTerminal, SentCommandShowsItsReplyAndANewPrompt) {
    ReceiverTerminal t;
    type(t, "set st 5");
    const auto r = t.keyPress('\r', false);
    t.commandSent(*r.command, "OK");
    EXPECT_EQ(t.lines(), (Lines{"[RCVR]>SET ST 5", "OK", "[RCVR]>"}));
    // No reply (a closed link): no reply line.
    t.commandSent("SET AL 000003FF", "");
    EXPECT_EQ(t.lines(), (Lines{"[RCVR]>SET ST 5", "OK", "[RCVR]>SET AL 000003FF", "[RCVR]>"}));
}

// Starting from one prompt, each command with a reply adds two lines: 1 + 98 x 2 = 197.
TEST(ReceiverTerminal, TwoHundredLinesDropTheFirst) {
    ReceiverTerminal t;
    for (int i = 0; i < 98; ++i)
        t.commandSent("C" + std::to_string(i), "R" + std::to_string(i));
    ASSERT_EQ(t.lines().size(), 197u);
    t.commandSent("C98", "R98"); // 198, then 199
    EXPECT_EQ(t.lines().size(), 199u);
    EXPECT_EQ(t.lines().front(), "[RCVR]>C0");
    // Without a reply only the new prompt is added. That would make 200, so the oldest line goes,
    // leaving the reply R0 at the front without its command.
    t.commandSent("C99", ""); // would be 200
    EXPECT_EQ(t.lines().size(), 199u);
    EXPECT_EQ(t.lines().front(), "R0");
    EXPECT_EQ(t.lines().back(), "[RCVR]>");
    EXPECT_EQ(t.lines()[t.lines().size() - 2], "[RCVR]>C99");
}

} // namespace
} // namespace znmr::test
