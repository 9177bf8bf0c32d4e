// The receiver's settings commands, the automatic cutoff, the trackbar and its label.
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

#include "comma_locale.h"
#include <string>
#include <vector>

#include "common/number_format.h"
#include "link/receiver_settings.h"

namespace znmr::test {
namespace {

using link::automaticCutoff;
using link::cutoffForTrackbar;
using link::cutoffLabel;
using link::filterScaleCorrection;
using link::receiverCommandBytes;
using link::receiverHex;
using link::ReceiverSettings;
using link::receiverSettingsCommands;
using link::TDigitalFilter;
using link::trackbarMax;
using link::trackbarMin;
using link::trackbarPositionFor;

// Upper-casing and the closing CR are one step, so a caller passes plain text without its own CR.
// An empty command still yields one byte, the CR.
TEST(ReceiverCommands, BytesAreUpperCaseLettersThenCr) {
    EXPECT_EQ(receiverCommandBytes("set st 5"), "SET ST 5\r");
    EXPECT_EQ(receiverCommandBytes("SET AL 000003FF"), "SET AL 000003FF\r");
    EXPECT_EQ(receiverCommandBytes(""), "\r");
    // Only a..z change; digits, punctuation and bytes above 127 go as they are.
    EXPECT_EQ(receiverCommandBytes("a-z{}\xe9"), "A-Z{}\xe9\r");
}

// Negative and wide values are cut to 32 bits, not refused: -1 is all ones, and 0x123456789AB
// loses its leading 123. Short values are padded with zeros, so the text keeps its width.
TEST(ReceiverCommands, HexIsTheLow32BitsInEightDigits) {
    EXPECT_EQ(receiverHex(0x3FF), "000003FF");
    EXPECT_EQ(receiverHex(0), "00000000");
    EXPECT_EQ(receiverHex(-1), "FFFFFFFF");
    EXPECT_EQ(receiverHex(0x123456789AB), "456789AB");
    EXPECT_EQ(receiverHex(0xabcdef), "00ABCDEF");
}

// AL goes out as the point count less one (1024 becomes 3FF) and DW as 40 counts per microsecond
// (1 us becomes 28 hex). The coefficients come last, after AF.
TEST(ReceiverCommands, SettingsAreSentInOrderWithTheCoefficients) {
    TDigitalFilter filter;
    ASSERT_TRUE(filter.setCutOff(0.125f));
    ReceiverSettings s;
    s.al = 1024;
    s.na = 16;
    s.dw = 1;
    const auto c = receiverSettingsCommands(s, filter);
    ASSERT_TRUE(c.ok()) << c.fault;
    const std::vector<std::string> expected = {
        "SET AL 000003FF", "SET NA 00000010", "SET DW 00000028",
        "SET ST 00000001", "SET AF 00000004", "SET CO " + filter.HexCoeffArray()};
    EXPECT_EQ(c.lines, expected);
    const auto bytes = c.bytes();
    ASSERT_EQ(bytes.size(), expected.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], expected[i] + "\r");
    // "SET CO " is 7 characters; the other 405 are the coefficient text of this filter.
    EXPECT_EQ(c.lines.back().size(), 7u + 405u);
    // The values returned beside the lines are those asked for, before the encoding: AL is still
    // 1024 here although 1023 was sent. Only dwCount holds the converted figure.
    EXPECT_EQ(c.values.al, 1024);
    EXPECT_EQ(c.values.na, 16);
    EXPECT_EQ(c.values.dw, 1.0f);
    EXPECT_EQ(c.values.dwCount, 40u);
    EXPECT_EQ(c.values.nacq, 1);
    EXPECT_EQ(c.values.step, 1);
}

// Without a filter the list ends at AF, so code that reads the lines must not count on a sixth
// one.
TEST(ReceiverCommands, FilterOffSendsAfZeroAndNoCoefficients) {
    const TDigitalFilter off(0);
    const auto c = receiverSettingsCommands(ReceiverSettings{}, off);
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.lines.size(), 5u);
    EXPECT_EQ(c.lines[4], "SET AF 00000000");
}

TEST(ReceiverCommands, ValuesRoundAndWrapAsTheReceiverTakesThem) {
    struct Case {
        double al, na;
        std::int64_t nst, nacq;
        float dw;
        std::int64_t step;
        const char *alText, *naText, *dwText, *stText;
    };
    const TDigitalFilter f;
    // Products are formed before the cut to 32 bits: 3 x 16 x 4 is 192, or C0, and 65536 x 65536 x
    // 2 is 2^33, whose low half is zero. An AL of 0 becomes -1 and so FFFFFFFF, and a step of 2^32
    // + 1 arrives as 1.
    const Case cases[] = {
        {1024, 16, 1, 1, 1.0f, 1, "000003FF", "00000010", "00000028", "00000001"},
        // Halves to even: AL 1023.5 is 1024, 1024.5 is 1024; NA 2.5 is 2.
        {1023.5, 2.5, 1, 1, 10.0f, 1, "000003FF", "00000002", "00000190", "00000001"},
        {1024.5, 3.5, 1, 1, 10.0f, 1, "000003FF", "00000004", "00000190", "00000001"},
        // NST x NA x nacq.
        {2048, 16, 3, 4, 0.2f, 5, "000007FF", "000000C0", "00000008", "00000005"},
        // DW is a single: 0.1 us is 4 counts, 0.01 us rounds to none.
        {1, 1, 1, 1, 0.1f, 2, "00000000", "00000001", "00000004", "00000002"},
        {1, 1, 1, 1, 0.01f, 1, "00000000", "00000001", "00000000", "00000001"},
        // Only the low 32 bits reach the receiver: 107374184 us is 2^32 + 64 counts.
        {0, 65536, 65536, 2, 107374184.0f, 4294967297, "FFFFFFFF", "00000000", "00000040",
         "00000001"},
    };
    for (const Case& k : cases) {
        const auto c = receiverSettingsCommands({k.al, k.na, k.nst, k.nacq, k.dw, k.step}, f);
        ASSERT_TRUE(c.ok()) << c.fault;
        // The default filter is on, so AF and CO follow the four lines compared below; those two
        // do not depend on the case.
        ASSERT_EQ(c.lines.size(), 6u);
        EXPECT_EQ(c.lines[0], std::string("SET AL ") + k.alText) << k.al;
        EXPECT_EQ(c.lines[1], std::string("SET NA ") + k.naText) << k.na;
        EXPECT_EQ(c.lines[2], std::string("SET DW ") + k.dwText) << k.dw;
        EXPECT_EQ(c.lines[3], std::string("SET ST ") + k.stText) << k.step;
    }
}

// Too large for 32 bits wraps, but NaN, infinity and the finite values here, which are beyond even
// a 64-bit integer, are refused. One bad value empties the whole list, so a caller cannot send
// half of the settings.
TEST(ReceiverCommands, ValuesThatCannotBeSentGiveAMessageAndNoLines) {
    struct Case {
        ReceiverSettings s;
        const char* fault;
    };
    // The fields are al, na, nst, nacq, dw and step. DW is a single, so 1e30f is reported with the
    // digits of its nearest single, not as 1E30.
    const Case cases[] = {
        {{std::nan(""), 1, 1, 1, 1, 1}, "The AL value NAN cannot be sent to the receiver."},
        {{1e300, 1, 1, 1, 1, 1}, "The AL value 1E300 cannot be sent to the receiver."},
        {{1024, -1e20, 1, 1, 1, 1}, "The NA value -1E20 cannot be sent to the receiver."},
        {{1024, 1, 1, 1, INFINITY, 1}, "The DW value INF cannot be sent to the receiver."},
        {{1024, 1, 1, 1, 1e30f, 1},
         "The DW value 1.00000001504747E30 cannot be sent to the receiver."},
    };
    for (const Case& k : cases) {
        const auto c = receiverSettingsCommands(k.s, TDigitalFilter{});
        EXPECT_FALSE(c.ok());
        EXPECT_EQ(c.fault, k.fault);
        EXPECT_TRUE(c.lines.empty());
    }
}

// The cutoff is 0.55 / DW / 4, at most 0.5. For 0.2 us that is 2.75 / 4 = 0.6875, which is cut to
// 0.5; 0.275 us lands on the limit, and 0.3 us stays below it at about 0.458.
TEST(AutomaticCutoff, ElevenTwentiethsOverDwClampedToTheTop) {
    struct Case {
        float dw;
        double cutoff;
    };
    // The quotient is rounded to single before the division by 4: 0.055 becomes
    // 0.054999999701976776.
    for (const Case c : {Case{10, 0.054999999701976776 / 4}, Case{1, 0.550000011920929 / 4},
                         Case{0.2f, 0.5}, Case{0.275f, 0.5}, Case{0.3f, 1.8333332538604736 / 4},
                         Case{1e6f, 5.499999815583578e-07 / 4}}) {
        const auto got = automaticCutoff(c.dw);
        ASSERT_TRUE(got) << c.dw;
        EXPECT_EQ(*got, c.cutoff) << c.dw;
    }
    // 0.01375 is what the sum would give in double throughout, so this fails if the rounding to
    // single is dropped.
    EXPECT_NE(*automaticCutoff(10), 0.01375);
    // Near the largest single the quotient is about 1.6e-39, below the normal range of a single;
    // it must stay above zero all the same.
    EXPECT_GT(*automaticCutoff(3.4e38f), 0.0f);
    // A dwell time that is zero, negative or not finite gives an empty result, so callers must
    // test it before use.
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY})
        EXPECT_FALSE(automaticCutoff(bad)) << bad;
}

// The fraction is cut off, not rounded: 0.4999 gives 499. The range is applied too, so 0.0001 is
// raised to 5 and 0.7 lowered to 500. Values such as 0.013 and 0.251 have no exact binary form but
// must still reach their own whole number.
TEST(Trackbar, PositionIsTheWholePartOfAThousandthsWithinItsRange) {
    struct Case {
        double cutoff;
        int position;
    };
    for (const Case c : {Case{0.01375, 13}, Case{0.5, 500}, Case{0.4999, 499}, Case{0.0049, 5},
                         Case{0.0001, 5}, Case{0.0059, 5}, Case{0.0061, 6}, Case{0.013, 13},
                         Case{0.1375, 137}, Case{0.251, 251}, Case{0.7, 500}}) {
        EXPECT_EQ(trackbarPositionFor(c.cutoff), c.position) << c.cutoff;
    }
    // The single 0.251f is just below 0.251: the window's cutoff is a double for this.
    EXPECT_EQ(trackbarPositionFor(0.251f), 250);
    EXPECT_EQ(cutoffForTrackbar(13), 0.013);
    EXPECT_EQ(cutoffForTrackbar(500), 0.5);
    EXPECT_EQ(cutoffForTrackbar(5), 0.005);
}

// showFilter moves the trackbar, whose handler sets position / 1000 and calls showFilter
// again: that must give the same position back, or the two would chase each other.
TEST(Trackbar, EveryPositionIsStableUnderShowFilter) {
    for (int p = trackbarMin; p <= trackbarMax; ++p)
        EXPECT_EQ(trackbarPositionFor(cutoffForTrackbar(p)), p) << p;
}

// The label is cutoff x 4000 in kHz: 0.034375 gives 137.5. The one decimal hides the difference
// between 0.013 and 0.013f, and 0.00001, which is 0.04 kHz, shows as 0.0.
TEST(CutoffLabel, FourThousandKilohertzScaleWithOneDecimal) {
    struct Case {
        double cutoff;
        const char* text;
    };
    for (const Case c :
         {Case{0.013, "52.0 kHz"}, Case{0.013f, "52.0 kHz"}, Case{0.5, "2000.0 kHz"},
          Case{0.034375, "137.5 kHz"}, Case{0.01375, "55.0 kHz"}, Case{0.005, "20.0 kHz"},
          Case{0.4999, "1999.6 kHz"}, Case{0.00001, "0.0 kHz"}, Case{0.1234, "493.6 kHz"}}) {
        EXPECT_EQ(cutoffLabel(c.cutoff), c.text) << c.cutoff;
    }
}

} // namespace
} // namespace znmr::test

namespace znmr::test {
namespace {

using link::cutoffLabel;
using link::TDigitalFilter;

// TEST_F takes the suite name from its class, so this empty subclass names the suite while the
// base supplies the locale.
class CommaLocale : public znmr::test::CommaLocaleTest {};

// The label is window text and follows the user's separator; the coefficient list is joined by
// commas and keeps the point.
TEST_F(CommaLocale, LabelTakesTheUsersSeparatorTheCoefficientListDoesNot) {
    EXPECT_EQ(cutoffLabel(0.013), "52,0 kHz");
    TDigitalFilter f(3);
    ASSERT_TRUE(f.setCutOff(0.25f));
    // With decimal commas these three coefficients would read as six fields.
    EXPECT_EQ(f.CoeffArray(), "0.0254647955298424,0.5,0.0254647955298424");
}

} // namespace
} // namespace znmr::test
