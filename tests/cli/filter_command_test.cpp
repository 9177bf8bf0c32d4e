// znmr filter: the cutoff, trackbar, label, receiver commands and coefficients for a DW.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/filter_command.h"
#include "cli_run_support.h"

namespace znmr::test {
namespace {

// The 10-bit words of 135 taps for the cutoffs 0.013 and 0.137.
const std::string words013 =
    "000000000000000000000000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFFFFF000000000"
    "00000000000000000100100100100200200200300300400400500500600600700700800800900900A"
    "00A00A00B00B00C00C00C00D00D00D00D00D00D00D00D00D00D00D00D00D00C00C00C00B00B00A00A"
    "00A009009008008007007006006005005004004003003002002002001001001001000000000000000"
    "000000000FFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000000000000000000000000000";
// Each word takes three hex digits, so 135 taps make 405 characters, in five lines of 81. Negative
// taps appear sign-extended: FFF is -1 and FFE is -2. The list is symmetric about its 68th word,
// here 08C = 140, in step with 2 * 0.137 * 511 = 140.01; the same sum for 0.013 gives 13.3, and
// the middle word there is 00D = 13. An edit to one half must be mirrored in the other.
const std::string words137 =
    "000000000000000000000000000000000000000000001000000FFFFFF000000001001000FFFFFFFFF"
    "000001002001FFFFFEFFE000002003002FFFFFDFFCFFE002005004001FFCFF9FFC002007008003FFB"
    "FF5FF6FFF00B01100BFFAFE8FE3FF401D05007B08C07B05001DFF4FE3FE8FFA00B01100BFFFFF6FF5"
    "FFB003008007002FFCFF9FFC001004005002FFEFFCFFDFFF002003002000FFEFFEFFF001002001000"
    "FFFFFFFFF000001001000000FFFFFF000000001000000000000000000000000000000000000000000";

CommandResult run(const cli::FilterOptions& o) {
    return runCaught(cli::runFilter, o);
}

// The options hold numbers as text, so a test can pass malformed input the same way as good input.
// What is left unset here takes the command's defaults, which show in the expected commands below:
// 1024 points, 1 scan, a step of 1, filter on, automatic cutoff.
cli::FilterOptions withDw(const std::string& dw) {
    cli::FilterOptions o;
    o.dw = dw;
    return o;
}

TEST(FilterCommand, TextShowsTheTabAndTheCommandsAsSent) {
    const CommandResult r = run(withDw("10"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // DW 10 gives a cutoff of 0.01375, which the trackbar's steps of 0.001 cut down to 13, so
    // 0.013 is what gets reported and used. The label is 4 kHz a step: 13 * 4 = 52.0. SET DW
    // counts units of 25 ns: 10 us / 0.025 us = 400 = 190 hex.
    EXPECT_EQ(r.out, "cutoff: 0.013 (automatic)\n"
                     "trackbar: 13\n"
                     "label: 52.0 kHz\n"
                     "filter: on\n"
                     "commands:\n"
                     "SET AL 000003FF\n"
                     "SET NA 00000001\n"
                     "SET DW 00000190\n"
                     "SET ST 00000001\n"
                     "SET AF 00000004\n"
                     "SET CO " +
                         words013 +
                         "\n"
                         "coefficients: " +
                         words013 + "\n");
}

TEST(FilterCommand, TextWithTheFilterOff) {
    cli::FilterOptions o = withDw("10");
    // Switching the filter off still reports the cutoff, trackbar and label. It changes SET AF
    // from 4 to 0, drops the SET CO line and leaves the coefficients empty, with no space after
    // the colon.
    o.off = true;
    const CommandResult r = run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cutoff: 0.013 (automatic)\n"
                     "trackbar: 13\n"
                     "label: 52.0 kHz\n"
                     "filter: off\n"
                     "commands:\n"
                     "SET AL 000003FF\n"
                     "SET NA 00000001\n"
                     "SET DW 00000190\n"
                     "SET ST 00000001\n"
                     "SET AF 00000000\n"
                     "coefficients:\n");
}

TEST(FilterCommand, JsonForEachWayOfSettingTheCutoff) {
    // At cutoff 0.5 the taps on either side of the middle one are all zero: 67 zero words, 1FF
    // (511, the largest signed 10-bit value), 67 zero words, again 135 in total.
    const std::string half = std::string(67 * 3, '0') + "1FF" + std::string(67 * 3, '0');
    struct Case {
        const char* what;
        cli::FilterOptions options;
        double cutoff;
        int trackbar;
        const char* label;
        std::vector<std::string> commands;
        std::string coefficients;
    };
    // DW 1 gives 0.1375, and the expected 137 shows that the trackbar value is truncated, since
    // rounding to nearest could give 138. AL is sent as the count less one, 2048 as 7FF, while NA
    // and STEP go out unchanged, 16 as 10 hex and 4 as 4.
    cli::FilterOptions big = withDw("1");
    big.al = "2048";
    big.na = "16";
    big.step = "4";
    cli::FilterOptions off = withDw("10");
    off.off = true;
    cli::FilterOptions manual = withDw("10");
    // A manual cutoff is cut to the trackbar's steps too: 0.1374 becomes 137, so the coefficients
    // equal those of the automatic case at DW 1 although DW here is 10.
    manual.manual = "0.1374";
    cli::FilterOptions manualTop = withDw("10");
    manualTop.manual = "0.5";
    const std::vector<Case> cases = {
        {"automatic 0.01375 through the trackbar",
         withDw("10"),
         0.013,
         13,
         "52.0 kHz",
         {"SET AL 000003FF", "SET NA 00000001", "SET DW 00000190", "SET ST 00000001",
          "SET AF 00000004", "SET CO " + words013},
         words013},
        {"0.6875 clamped to 0.5",
         withDw("0.2"),
         0.5,
         500,
         "2000.0 kHz",
         {"SET AL 000003FF", "SET NA 00000001", "SET DW 00000008", "SET ST 00000001",
          "SET AF 00000004", "SET CO " + half},
         half},
        {"AL, NA and STEP",
         big,
         0.137,
         137,
         "548.0 kHz",
         {"SET AL 000007FF", "SET NA 00000010", "SET DW 00000028", "SET ST 00000004",
          "SET AF 00000004", "SET CO " + words137},
         words137},
        {"off",
         off,
         0.013,
         13,
         "52.0 kHz",
         {"SET AL 000003FF", "SET NA 00000001", "SET DW 00000190", "SET ST 00000001",
          "SET AF 00000000"},
         ""},
        {"manual, through the trackbar",
         manual,
         0.137,
         137,
         "548.0 kHz",
         {"SET AL 000003FF", "SET NA 00000001", "SET DW 00000190", "SET ST 00000001",
          "SET AF 00000004", "SET CO " + words137},
         words137},
        {"manual at the trackbar's start",
         manualTop,
         0.5,
         500,
         "2000.0 kHz",
         {"SET AL 000003FF", "SET NA 00000001", "SET DW 00000190", "SET ST 00000001",
          "SET AF 00000004", "SET CO " + half},
         half},
    };
    // The case is taken by copy because the JSON switch is set on its options, and the list is
    // const.
    for (Case c : cases) {
        c.options.json = true;
        const CommandResult r = run(c.options);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const auto j = nlohmann::json::parse(r.out);
        // Exactly five keys are allowed, the ones read below, so adding a key to the JSON output
        // fails here until the test is extended.
        EXPECT_EQ(j.size(), 5u) << c.what;
        EXPECT_DOUBLE_EQ(j.at("cutoff").get<double>(), c.cutoff) << c.what;
        EXPECT_EQ(j.at("trackbar").get<int>(), c.trackbar) << c.what;
        EXPECT_EQ(j.at("label").get<std::string>(), c.label) << c.what;
        EXPECT_EQ(j.at("commands").get<std::vector<std::string>>(), c.commands) << c.what;
        EXPECT_EQ(j.at("coefficients").get<std::string>(), c.coefficients) << c.what;
    }
}

TEST(FilterCommand, UnusableValuesAreOneLineAndExit2) {
    struct Case {
        const char* option;
        std::string value;
        const char* message;
    };
    // The dw rows cover two stages. Text that gives no usable positive number, 1e40 included, gets
    // the general message. A value that parses is then turned into 25 ns counts and checked
    // against 1 to 4294967295: 0.01 us is 0.4 of a count and is reported as 0, and 1e9 us is
    // 40000000000.
    const Case cases[] = {
        {"dw", "abc", "znmr: --dw must be a positive number of microseconds, not \"abc\"\n"},
        {"dw", "0", "znmr: --dw must be a positive number of microseconds, not \"0\"\n"},
        {"dw", "-1", "znmr: --dw must be a positive number of microseconds, not \"-1\"\n"},
        {"dw", "1,5", "znmr: --dw must be a positive number of microseconds, not \"1,5\"\n"},
        {"dw", "1e40", "znmr: --dw must be a positive number of microseconds, not \"1e40\"\n"},
        {"dw", "0.01",
         "znmr: --dw 0.01 us is 0 dwell counts of 25 ns; the receiver takes 1 to 4294967295\n"},
        {"dw", "1e9",
         "znmr: --dw 1e9 us is 40000000000 dwell counts of 25 ns; the receiver takes 1 to "
         "4294967295\n"},
        {"dw", "1e30",
         "znmr: --dw 1e30 us is too many dwell counts of 25 ns; the receiver takes 1 to "
         "4294967295\n"},
        {"al", "0",
         "znmr: --al must be a whole number of points from 1 to 4294967296, not \"0\"\n"},
        {"al", "4294967297",
         "znmr: --al must be a whole number of points from 1 to 4294967296, not \"4294967297\"\n"},
        {"al", "1.5",
         "znmr: --al must be a whole number of points from 1 to 4294967296, not \"1.5\"\n"},
        {"na", "0", "znmr: --na must be a whole number of scans from 1 to 4294967295, not \"0\"\n"},
        {"na", "x", "znmr: --na must be a whole number of scans from 1 to 4294967295, not \"x\"\n"},
        {"step", "-2",
         "znmr: --step must be a whole number of scans per block from 1 to 4294967295, not "
         "\"-2\"\n"},
        {"manual", "0", "znmr: --manual must be a cutoff above 0 and at most 0.5, not \"0\"\n"},
        {"manual", "0.6", "znmr: --manual must be a cutoff above 0 and at most 0.5, not \"0.6\"\n"},
        {"manual", "a", "znmr: --manual must be a cutoff above 0 and at most 0.5, not \"a\"\n"},
    };
    for (const Case& c : cases) {
        // Starting from a valid DW means that the one option replaced below is the only possible
        // cause of the refusal.
        cli::FilterOptions o = withDw("10");
        // Held as std::string so that the comparisons below compare text; on the const char* they
        // would compare addresses.
        const std::string option = c.option;
        (option == "dw"     ? o.dw
         : option == "al"   ? o.al
         : option == "na"   ? o.na
         : option == "step" ? o.step
                            : o.manual) = c.value;
        const CommandResult r = run(o);
        EXPECT_EQ(r.status, 2) << c.option << " " << c.value;
        EXPECT_EQ(r.err, c.message);
        // A refused value must leave standard output empty, so no partial command list reaches
        // whoever reads it.
        EXPECT_EQ(r.out, "");
    }
}

TEST(FilterCommand, LargestCountsAreAccepted) {
    // 100000000 us is 4000000000 counts of 25 ns, EE6B2800 in hex, which is above the signed
    // 32-bit range but still fits in an unsigned one.
    cli::FilterOptions o = withDw("100000000");
    // AL may be one higher than the other counts because it is sent less one: 4294967296 points
    // become FFFFFFFF.
    o.al = "4294967296";
    o.na = "4294967295";
    o.step = "4294967295";
    o.json = true;
    const CommandResult r = run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    // Plain auto copies the array out of the parsed document, which is a temporary destroyed at
    // the end of this statement; a reference would dangle.
    const auto commands = nlohmann::json::parse(r.out).at("commands");
    EXPECT_EQ(commands[0], "SET AL FFFFFFFF");
    EXPECT_EQ(commands[1], "SET NA FFFFFFFF");
    EXPECT_EQ(commands[2], "SET DW EE6B2800");
    EXPECT_EQ(commands[3], "SET ST FFFFFFFF");
}

} // namespace
} // namespace znmr::test
