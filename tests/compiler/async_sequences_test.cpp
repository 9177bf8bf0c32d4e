// The asynchronous-sequence tables and the reading of the lines after the relax line.
#include <gmock/gmock.h>

#include <random>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "compiler/async_sequences.h"

namespace znmr {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Lines = std::vector<std::string>;

// The trailer starts on file line 21 (index 20) in the fault cases, so that a number in a
// message that forgot the offset or the +1 shows.
constexpr int firstLine = 20;

// Gives a trailer index the way messages print it, as a file line counted from 1: index 0 becomes
// "21" and index 5 becomes "26".
std::string n(int trailerIndex) {
    return std::to_string(firstLine + trailerIndex + 1);
}

std::string ascii(const std::string& s) {
    std::string out;
    // Going through unsigned char keeps bytes from 0x80 up positive, whatever the sign of plain
    // char is on the platform.
    for (unsigned char c : s)
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "\\x" + std::to_string(c);
    return out;
}

// Serves the failure messages of the tests below. It accepts an empty optional, so it can be
// streamed whether or not a fault was found. A bad channel in the first trailer line reads "code
// 205 on 20 [21]".
std::string describe(const std::optional<TrailerFault>& f) {
    if (!f)
        return "no fault";
    std::string s = "code " + std::to_string(f->code) + " on " + std::to_string(f->fileLine);
    for (const auto& a : f->args)
        s += " [" + ascii(a) + "]";
    return s;
}

// Callers may ask for an index at or beyond Count, or below 0, and get -1 instead of reading
// outside the list. Both an empty table and a filled one are tried.
TEST(AsyncPPG, WhereIsOutOfRangeIsMinusOne) {
    TAsyncPPG a;
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.whereIs(0), -1);
    a.addWhereIs(7);
    a.addWhereIs(12);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.whereIs(0), 7);
    EXPECT_EQ(a.whereIs(1), 12);
    EXPECT_EQ(a.whereIs(2), -1);
    EXPECT_EQ(a.whereIs(-1), -1);
}

// add takes the declaration only: a sequence compiled before must not bring its address, its
// used flag or its ASYNC lines into the new entry.
TEST(AsyncPPGList, AddCopiesTheDeclarationOnly) {
    TAsyncPPG a;
    a.name = "PREP";
    a.channel = 3;
    a.asyncMode = TAsyncMode::asStandby;
    a.sequence = {"", "PULSE(1U)", ""};
    // These three settings are what a compilation would leave behind. They differ from the values
    // of a new entry, so a plain copy of the whole object would be noticed.
    a.address = 40;
    a.used = true;
    a.addWhereIs(5);

    TAsyncPPGList list;
    list.add(a);
    // Changing the source after the call shows whether the list has its own copy of the text or
    // still shares it.
    a.sequence.push_back("CHANGED AFTERWARDS");
    ASSERT_EQ(list.length(), 1);
    const TAsyncPPG& c = list.asyncPPG[0];
    EXPECT_EQ(c.name, "PREP");
    EXPECT_EQ(c.channel, 3);
    EXPECT_EQ(c.asyncMode, TAsyncMode::asStandby);
    EXPECT_THAT(c.sequence, ElementsAre("", "PULSE(1U)", ""));
    EXPECT_EQ(c.address, 0);
    EXPECT_FALSE(c.used);
    EXPECT_EQ(c.Count(), 0);
}

// Names are found whatever the case of the argument, but otherwise have to match as a whole: a
// prefix does not count, and the blank in "MY SEQ" matters. An unknown or empty name gives -1.
TEST(AsyncPPGList, IndexAndClear) {
    TAsyncPPGList list;
    TAsyncPPG a;
    for (const char* name : {"A", "PREP", "MY SEQ"}) {
        a.name = name;
        list.add(a);
    }
    EXPECT_EQ(list.index("PREP"), 1);
    EXPECT_EQ(list.index("prep"), 1);
    EXPECT_EQ(list.index("MY SEQ"), 2);
    EXPECT_EQ(list.index("MYSEQ"), -1);
    EXPECT_EQ(list.index("PRE"), -1);
    EXPECT_EQ(list.index(""), -1);

    // The index is moved to the last entry first, so that clear has something to reset. Left at 2,
    // it would point into an empty list.
    list.itemIndex = 2;
    list.clear();
    EXPECT_EQ(list.length(), 0);
    EXPECT_EQ(list.itemIndex, -1);
    EXPECT_EQ(list.index("A"), -1);
}

// Describes one trailer that must be refused. The args are the pieces to be filled into the
// message and may be empty. A case with complete blocks before the fault sets read, because those
// blocks stay in the list.
struct FaultCase {
    const char* label;
    Lines trailer;
    int code;
    int line; // index in the trailer of the line the message names
    Lines args;
    int read = 0; // sequences appended before the fault
};

void checkFaults(const std::vector<FaultCase>& cases) {
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        TAsyncPPGList list;
        const auto f = readTrailer(c.trailer, firstLine, list);
        // The checks below dereference the optional. The assertion leaves this helper at once, so
        // the cases after it are not run.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->code, c.code) << describe(f);
        EXPECT_EQ(f->fileLine, firstLine + c.line) << describe(f);
        EXPECT_EQ(f->args, c.args) << describe(f);
        EXPECT_EQ(list.length(), c.read);
    }
}

// The header is checked from the outside in: opening parenthesis, closing parenthesis, text after
// it, the semicolon, the channel, and last the name. Headers with two faults fix this order:
// "async(1;1X)" reports the channel with 205, not the name with 208, and "async(2;X))" reports the
// second parenthesis.
TEST(Trailer, FaultsOfTheHeader) {
    // The channel is judged as a whole number, so 23 and 32 are refused although they contain
    // valid digits. Any string of digits counts as a number however long it is: the huge ones give
    // 205, not 210, and the one ending in 2 must not be taken for channel 2 after an overflow.
    checkFaults({
        // 201: the text after "async" must open with '('.
        {"blank instead of (", {"async 2;X)"}, 201, 0, {n(0)}},
        {"word glued to async", {"asyncX(2;A)", "continue"}, 201, 0, {n(0)}},
        {"async alone", {"", "  async"}, 201, 1, {n(1)}},
        // 202
        {"no )", {"async(2;X", "continue"}, 202, 0, {n(0)}},
        {"} for )", {"async(2;X} {c}", "continue"}, 202, 0, {n(0)}},
        // 203: c is the first character after ')' that is neither a blank nor a comment.
        {"word after )", {"async(2;X)  pulse(1u)", "continue"}, 203, 0, {"p at line " + n(0)}},
        {"second )", {"async(2;X))", "continue"}, 203, 0, {") at line " + n(0)}},
        {"after a tab", {"async(2;X)\t;", "continue"}, 203, 0, {"; at line " + n(0)}},
        // 204: a ';' inside the parentheses that is neither first nor last.
        {"no ;", {"async(2X)", "continue"}, 204, 0, {n(0)}},
        {"empty", {"async()", "continue"}, 204, 0, {n(0)}},
        {"; first", {"async(;X)", "continue"}, 204, 0, {n(0)}},
        {"; first after blanks", {"async(  ; X)", "continue"}, 204, 0, {n(0)}},
        {"; last", {"async(2;)", "continue"}, 204, 0, {n(0)}},
        {"; last before blanks", {"async(2 ;  )", "continue"}, 204, 0, {n(0)}},
        {"; alone", {"async(;)", "continue"}, 204, 0, {n(0)}},
        // 210 and 205: the channel.
        {"channel 1", {"async(1;X)", "continue"}, 205, 0, {n(0)}},
        {"channel 4", {"async(4;X)", "continue"}, 205, 0, {n(0)}},
        {"channel 0", {"async(0;X)", "continue"}, 205, 0, {n(0)}},
        {"channel 23", {"async(23;X)", "continue"}, 205, 0, {n(0)}},
        {"channel 32", {"async(32;X)", "continue"}, 205, 0, {n(0)}},
        {"huge channel", {"async(" + std::string(400, '9') + ";X)", "continue"}, 205, 0, {n(0)}},
        {"huge channel ending in 2", {"async(1" + std::string(30, '0') + "2;X)"}, 205, 0, {n(0)}},
        {"letter", {"async(x;A)", "continue"}, 210, 0, {}},
        {"sign", {"async(+2;A)", "continue"}, 210, 0, {}},
        {"blank between digits", {"async(2 3;A)", "continue"}, 210, 0, {}},
        {"decimal point", {"async(2.0;A)", "continue"}, 210, 0, {}},
        {"channel before name", {"async(1;1X)", "continue"}, 205, 0, {n(0)}},
        {"digits before value", {"async(x;1X)", "continue"}, 210, 0, {}},
        // 208 and 209: the name.
        {"digit first", {"async(2;1X)", "continue"}, 208, 0, {}},
        {"sign first", {"async(2;-X)", "continue"}, 208, 0, {}},
        {"minus inside", {"async(2;X-Y)", "continue"}, 209, 0, {n(0)}},
        {"second ;", {"async(2;X;Y)", "continue"}, 209, 0, {n(0)}},
        {"second ; followed by digit", {"async(2;3;X)", "continue"}, 208, 0, {}},
        {"( inside", {"async(2;X(1)", "continue"}, 209, 0, {n(0)}},
        {"name error after a gap", {"", "{c}", "", "async(3;A.B)", "continue"}, 209, 3, {n(3)}},
    });
}

// Covers faults outside the header syntax: stray lines, blocks without an end and repeated names.
// When the closing line is missing, the fault names the header of the block, not the end of the
// trailer.
TEST(Trailer, FaultsOfLinesAndBlocks) {
    // A closing word counts only at the start of its line, so "pulse(1u) continue" leaves the
    // block open. Names are compared in upper case, so "Prep" and "pReP" collide. In the cases
    // with 1 as the last value the first block was already read and stays in the list.
    checkFaults({
        {"statement after relax", {"", "pulse(1u)"}, 200, 1, {n(1)}},
        {"blank then text", {"   x"}, 200, 0, {n(0)}},
        {"comment must open the line", {"x {comment}"}, 200, 0, {n(0)}},
        {"text after a block",
         {"async(2;A)", "pulse(1u)", "continue", "", "", "delay(1u)"},
         200,
         5,
         {n(5)},
         1},
        // The line after the closing line is passed over: a header there is never read, and
        // its body is then a stray line.
        {"header directly after continue",
         {"async(2;A)", "pulse(1u)", "continue", "async(3;B)", "pulse(2u)", "continue"},
         200,
         4,
         {n(4)},
         1},
        {"no closing line", {"", "async(2;Prep)", "pulse(1u)", "delay(1u)"}, 206, 1, {"PREP"}},
        {"header on the last line", {"async(3;  Last one )"}, 206, 0, {"LAST ONE"}},
        {"closing word inside a line", {"async(2;A)", "pulse(1u) continue"}, 206, 0, {"A"}},
        {"closing word cut short", {"async(2;A)", "contin", "stand by"}, 206, 0, {"A"}},
        {"second declaration of a name",
         {"async(2;Prep)", "continue", "", "async(3;pReP)", "standby"},
         207,
         3,
         {"PREP"},
         1},
        {"fault in the second header",
         {"async(2;A)", "continue", "", "async(3;B", "continue"},
         202,
         3,
         {n(3)},
         1},
    });
}

// Bytes that are neither ASCII letters nor blanks are ordinary characters: never letters, never
// folded, never the end of the line.
TEST(Trailer, FaultsOfOddBytes) {
    // The suffix s keeps the NUL bytes, since a plain literal would end at the first one. The
    // literal with \xFF is split before the B, because B is a hexadecimal digit and would be read
    // as part of the escape. The long lines have 1,048,576 repeated characters.
    checkFaults({
        {"byte >= 0x80 alone", {"\xFF"}, 200, 0, {n(0)}},
        {"NUL inside a line", {"\0x"s}, 200, 0, {n(0)}},
        {"two NULs", {"\0\0"s}, 200, 0, {n(0)}},
        {"accented first letter", {"async(2;\xC3\xA9t\xC3\xA9)", "continue"}, 208, 0, {}},
        {"byte >= 0x80 in the name",
         {"async(2;A\xFF"
          "B)",
          "continue"},
         209,
         0,
         {n(0)}},
        {"NUL in the name", {"async(2;A\0B)"s, "continue"}, 209, 0, {n(0)}},
        {"NUL first in the name", {"async(2;\0A)"s, "continue"}, 208, 0, {}},
        {"byte >= 0x80 as channel", {"async(\xB2;A)", "continue"}, 210, 0, {}},
        {"byte >= 0x80 after )", {"async(2;A)\xFF", "continue"}, 203, 0, {"\xFF at line " + n(0)}},
        {"NUL after )", {"async(2;A)\0"s, "continue"}, 203, 0, {"\0 at line "s + n(0)}},
        {"long stray line", {std::string(1 << 20, 'q')}, 200, 0, {n(0)}},
        {"long name with a bad end",
         {"async(2;" + std::string(1 << 20, 'N') + "-)", "continue"},
         209,
         0,
         {n(0)}},
        {"long header without )", {"async(2;" + std::string(1 << 20, ';')}, 202, 0, {n(0)}},
    });
}

// The name is given as the list must hold it: in upper case, without blanks at either end, but
// with the blanks inside kept.
struct HeaderCase {
    const char* header;
    const char* name;
    int channel;
};

// Blanks are allowed around the keyword, the channel and the name, a channel may have a leading
// zero, and a name may start with an underscore. Whatever follows an opening brace is comment to
// the end of the line, even parentheses and semicolons, and the closing brace may be absent.
TEST(Trailer, HeadersThatRead) {
    const HeaderCase cases[] = {
        {"async(2;Prep)", "PREP", 2},
        {"ASYNC(3;X)", "X", 3},
        {"  \tAsync ( 3 ;  my seq\t)  ", "MY SEQ", 3},
        {"async(02;_x1)", "_X1", 2},
        {"async(2;X){comment}", "X", 2},
        {"async(2;X)  { a comment with ) and ; and (}", "X", 2},
        {"async(2;X) {", "X", 2},
        {"async\t(2;a_b 9)", "A_B 9", 2},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.header);
        TAsyncPPGList list;
        // A header and a closing line are the smallest block that can be read, so only the header
        // decides the result here.
        const auto f = readTrailer({c.header, "continue"}, 0, list);
        ASSERT_FALSE(f.has_value()) << describe(f);
        ASSERT_EQ(list.length(), 1);
        EXPECT_EQ(list.asyncPPG[0].name, c.name);
        EXPECT_EQ(list.asyncPPG[0].channel, c.channel);
    }
}

// Only the beginning of the trimmed line is compared, without regard to case. So "CONTINUEX" and
// "STANDBY_" close a block too, and a statement that starts with one of these words cannot stand
// in a body.
TEST(Trailer, ClosingLineGivesTheMode) {
    struct Case {
        const char* closing;
        TAsyncMode mode;
    };
    const Case cases[] = {
        {"continue", TAsyncMode::asContinue},        {"CONTINUE", TAsyncMode::asContinue},
        {"  Continue\t", TAsyncMode::asContinue},    {"continue{again}", TAsyncMode::asContinue},
        {"CONTINUEX", TAsyncMode::asContinue},       {"standby", TAsyncMode::asStandby},
        {"\tStandBy {wait}", TAsyncMode::asStandby}, {"STANDBY_", TAsyncMode::asStandby},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        TAsyncPPGList list;
        const auto f = readTrailer({"async(2;A)", "pulse(1u)", c.closing}, 0, list);
        ASSERT_FALSE(f.has_value()) << describe(f);
        ASSERT_EQ(list.length(), 1);
        EXPECT_EQ(list.asyncPPG[0].asyncMode, c.mode);
        // The closing word itself is not kept. The entry in its place is empty, so the text has as
        // many entries as the block has lines.
        EXPECT_THAT(list.asyncPPG[0].sequence, ElementsAre("", "PULSE(1U)", ""));
    }
}

TEST(Trailer, TextOfOneBlock) {
    TAsyncPPGList list;
    // Nine lines go in and nine entries come out. Gap lines, the header and the closing line
    // become empty strings instead of being left out, so a position in the text can be turned back
    // into a file line.
    const auto f =
        readTrailer({"", "{ the preparation }", "  async(2;Prep)  {saturate}", "  pulse(1u; tx2)\t",
                     "", "\t{ inner comment }", "loop(1; 5)", "endlp(1)", "continue"},
                    0, list);
    ASSERT_FALSE(f.has_value()) << describe(f);
    ASSERT_EQ(list.length(), 1);
    const TAsyncPPG& a = list.asyncPPG[0];
    EXPECT_EQ(a.name, "PREP");
    EXPECT_EQ(a.channel, 2);
    EXPECT_EQ(a.asyncMode, TAsyncMode::asContinue);
    // Two gap lines and the header; the body as written but upper case and trimmed; the
    // closing line.
    EXPECT_THAT(a.sequence, ElementsAre("", "", "", "PULSE(1U; TX2)", "", "{ INNER COMMENT }",
                                        "LOOP(1; 5)", "ENDLP(1)", ""));
    // The reader only declares the sequence. A freshly read entry is not marked as used and has no
    // ASYNC lines recorded.
    EXPECT_FALSE(a.used);
    EXPECT_EQ(a.Count(), 0);
}

// Lines between two blocks are counted to the second one, as empty entries at its front. In the
// first case 3 and 4 entries cover all 7 lines of the trailer.
TEST(Trailer, TextOfTwoBlocks) {
    struct Case {
        const char* label;
        Lines trailer;
        Lines first, second;
    };
    // The line right after a closing line is not examined, but it still takes an entry in the next
    // text. Without that entry the lines of all later sequences would be numbered too low. A line
    // after the last block belongs to no text, as in the last case.
    const Case cases[] = {
        {"blank line between",
         {"async(2;A)", "pulse(1u)", "continue", "", "async(3;B)", "wait_h", "standby"},
         {"", "PULSE(1U)", ""},
         {"", "", "WAIT_H", ""}},
        // The passed-over line counts into the gap whatever it holds.
        {"text on the passed-over line",
         {"async(2;A)", "pulse(1u)", "continue", "anything at all", "async(3;B)", "wait_h",
          "standby"},
         {"", "PULSE(1U)", ""},
         {"", "", "WAIT_H", ""}},
        {"gap with comments",
         {"{c}", "async(2;A)", "pulse(1u)", "continue", "", "{c}", "", "async(3;B)", "wait_h",
          "standby"},
         {"", "", "PULSE(1U)", ""},
         {"", "", "", "", "WAIT_H", ""}},
        {"empty bodies",
         {"async(2;A)", "continue", "", "async(3;B)", "standby", ""},
         {"", ""},
         {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TAsyncPPGList list;
        const auto f = readTrailer(c.trailer, 0, list);
        ASSERT_FALSE(f.has_value()) << describe(f);
        ASSERT_EQ(list.length(), 2);
        EXPECT_EQ(list.asyncPPG[0].name, "A");
        EXPECT_EQ(list.asyncPPG[0].channel, 2);
        EXPECT_EQ(list.asyncPPG[0].asyncMode, TAsyncMode::asContinue);
        EXPECT_THAT(list.asyncPPG[0].sequence, ElementsAreArray(c.first));
        EXPECT_EQ(list.asyncPPG[1].name, "B");
        EXPECT_EQ(list.asyncPPG[1].channel, 3);
        EXPECT_EQ(list.asyncPPG[1].asyncMode, TAsyncMode::asStandby);
        EXPECT_THAT(list.asyncPPG[1].sequence, ElementsAreArray(c.second));
    }
}

// A trailer may hold nothing, or only blank lines, comments and lines of a single NUL. This is no
// fault and leaves the list empty. A comment need not be closed.
TEST(Trailer, WithoutBlocks) {
    const Lines cases[] = {{}, {"", "  ", "\t", "{ notes }", "   { more"}, {"\0"s, "", "\0"s}};
    for (const Lines& trailer : cases) {
        TAsyncPPGList list;
        const auto f = readTrailer(trailer, firstLine, list);
        EXPECT_FALSE(f.has_value()) << describe(f);
        EXPECT_EQ(list.length(), 0);
    }
}

// A gap line of one NUL character is dropped uncounted; inside a body every line is kept, NUL or
// not, so that the body's own lines keep their numbers.
TEST(Trailer, NulLines) {
    TAsyncPPGList list;
    // The first text gets two entries from the empty line and the header, since both NUL lines
    // before the header are dropped. Then come the NUL line of the body, the pulse and the closing
    // line, which makes five.
    const auto f = readTrailer({"\0"s, "", "\0"s, "async(2;A)", "\0"s, "pulse(1u)", "continue",
                                "\0"s, "\0"s, "async(3;B)", "standby", "\0"s},
                               0, list);
    ASSERT_FALSE(f.has_value()) << describe(f);
    ASSERT_EQ(list.length(), 2);
    EXPECT_THAT(list.asyncPPG[0].sequence, ElementsAre("", "", "\0"s, "PULSE(1U)", ""));
    // The passed-over line is the first NUL; the second is dropped.
    EXPECT_THAT(list.asyncPPG[1].sequence, ElementsAre("", "", ""));
}

// The compiler names a line of a sequence text as m = lnum + lineOffset - 1 (lnum from 1), with
// lineOffset = preamble lines + mainPPG lines (one more than the file holds, for the inserted
// phase-pointer line) + the text lengths of the sequences before. m must be the file number
// (from 1) of the line the text line came from.
TEST(Trailer, SequenceLinesKeepTheirFileNumbers) {
    // The preamble has 4 lines and the main part 6, so the trailer starts at index 10 of the file.
    // Its three blocks have different gaps, with and without comments, so that an error in
    // counting one block shifts the ones after it.
    const Lines preamble = {"uses = gates.ini;", "TIME T = 1u;", "{ notes }", "start"};
    const Lines mainPart = {"pulse(1u)", "init", "async(A)", "pulse(T)", "sync(2)", "relax"};
    const Lines trailer = {"",
                           "{ first }",
                           "async(2;A)",
                           "pulse(1u; tx2)",
                           "",
                           "delay(2u)",
                           "continue",
                           "",
                           "async(3;B) {second}",
                           "wait_h",
                           "standby",
                           "{ passed over }",
                           "",
                           "{c}",
                           "",
                           "async(2;C)",
                           "  pulse(3u)",
                           "\t{inner}",
                           "delay(4u)",
                           "continue",
                           "{ tail }"};
    Lines file = preamble;
    file.insert(file.end(), mainPart.begin(), mainPart.end());
    const int firstFileLine = static_cast<int>(file.size());
    file.insert(file.end(), trailer.begin(), trailer.end());

    TAsyncPPGList list;
    const auto f = readTrailer(trailer, firstFileLine, list);
    ASSERT_FALSE(f.has_value()) << describe(f);
    ASSERT_EQ(list.length(), 3);

    // The inserted line makes up for the -1 in the formula. The offset starts at 4 + 7 = 11, so
    // lnum 1 gives m = 11, the first trailer line counted from 1.
    const int mainPPGLines = static_cast<int>(mainPart.size()) + 1;
    int lineOffset = static_cast<int>(preamble.size()) + mainPPGLines;
    int bodyLines = 0;
    for (const TAsyncPPG& a : list.asyncPPG) {
        SCOPED_TRACE(a.name);
        const int length = static_cast<int>(a.sequence.size());
        for (int lnum = 1; lnum <= length; ++lnum) {
            const std::string& text = a.sequence[static_cast<std::size_t>(lnum - 1)];
            // For the first pulse in sequence A, lnum is 4 and m = 4 + 11 - 1 = 14. That is index
            // 13 of the file, or index 3 of the trailer, where the pulse stands.
            const int m = lnum + lineOffset - 1;
            ASSERT_GE(m, 1);
            ASSERT_LE(m, static_cast<int>(file.size()));
            const std::string& source = file[static_cast<std::size_t>(m - 1)];
            // Empty entries also stand for headers, comments in the gap and the passed-over line,
            // whose source is not empty, so there is nothing to compare.
            if (text.empty())
                continue;
            ++bodyLines;
            std::string expected = trimBlanks(source);
            for (char& c : expected)
                c = asciiUpper(c);
            EXPECT_EQ(text, expected) << "text line " << lnum << " named as file line " << m;
        }
        // The text's last line stands for the closing line.
        const std::string closing =
            trimBlanks(file[static_cast<std::size_t>(length + lineOffset - 2)]);
        // The index is m - 1 for the last entry: 7 + 11 - 2 = 16 for sequence A, which is index 6
        // of the trailer. The file lines keep their lower case, so the words are compared as
        // written.
        EXPECT_TRUE(closing == "continue" || closing == "standby") << closing;
        // Sequence A has 7 entries and B has 4, so the offset goes from 11 to 18 and then to 22
        // for C.
        lineOffset += length;
    }
    // Guards against a reader that returns empty texts, for which the loop would skip every
    // comparison. A has two filled lines, B one and C three, the comment inside its body included.
    EXPECT_EQ(bodyLines, 6);
}

// Random trailers built from the pieces of the language and odd bytes: the reader must end,
// stay in range, and either read well-formed sequences or name one line of the trailer.
TEST(Trailer, RandomTrailersStayInRange) {
    // The pieces include whole keywords, single delimiters, a NUL and a byte above 0x7F, so that
    // some lines come close to valid headers and others are plain noise.
    const std::string pieces[] = {"async", "ASYNC", "(",  ")",  ";",        "2",       "3",
                                  "x",     "_",     " ",  "\t", "{",        "}",       "\0"s,
                                  "\xFF",  "-",     "99", "",   "continue", "standby", "pulse(1u)"};
    // The fixed seed makes a failing round come back on the next run. Other standard libraries may
    // draw different trailers from it, because the distributions are not specified exactly.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> lineCount(0, 12), pieceCount(0, 6),
        piece(0, static_cast<int>(std::size(pieces)) - 1);
    for (int round = 0; round < 3000; ++round) {
        // A trailer may have no lines, and a line may get no pieces, so empty input is among the
        // rounds too.
        Lines trailer(static_cast<std::size_t>(lineCount(rng)));
        for (auto& line : trailer)
            for (int k = pieceCount(rng); k > 0; --k)
                line += pieces[piece(rng)];
        TAsyncPPGList list;
        // The offset of 100 separates file lines from trailer indexes: a valid fault line lies
        // between 100 and 100 plus the number of lines, less one. A reader that forgot the offset
        // would give at most 11.
        const auto f = readTrailer(trailer, 100, list);
        if (f) {
            EXPECT_GE(f->code, 200);
            EXPECT_LE(f->code, 210);
            EXPECT_GE(f->fileLine, 100);
            EXPECT_LT(f->fileLine, 100 + static_cast<int>(trailer.size()));
            // The message for a bad first character of a name (208) and that for a channel that is
            // no number (210) have no argument. The other codes in this range have exactly one, a
            // line number, a name or a character with its line.
            const std::size_t args = f->code == 208 || f->code == 210 ? 0 : 1;
            EXPECT_EQ(f->args.size(), args) << describe(f);
        }
        // This also runs after a fault, since the sequences read before it remain in the list and
        // must be complete.
        for (const TAsyncPPG& a : list.asyncPPG) {
            EXPECT_TRUE(a.channel == 2 || a.channel == 3);
            ASSERT_FALSE(a.name.empty());
            EXPECT_EQ(a.name, trimBlanks(a.name));
            // The header and the closing line give at least two entries. The check comes before
            // front and back, which need a text that is not empty.
            ASSERT_GE(a.sequence.size(), 2u);
            EXPECT_EQ(a.sequence.front(), "");
            EXPECT_EQ(a.sequence.back(), "");
        }
    }
}

} // namespace
} // namespace znmr
