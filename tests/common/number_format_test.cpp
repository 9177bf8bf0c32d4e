/*
 * Checks how numbers become text and how text becomes numbers: doubles in general notation,
 * doubles and 64-bit integers read from strings, and values written in hexadecimal. Larger groups
 * of inputs stand in tables, and a loop runs every row and puts the failing input into the
 * message. The readers answer with an optional, so a refused text is compared with nullopt and
 * cannot be mistaken for a number. Two tests run under a comma locale to separate the functions
 * that follow LC_NUMERIC from those that keep the point.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include "comma_locale.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using znmr::formatGeneral;
using znmr::formatGeneralC;
using znmr::hex;
using znmr::parseInteger;
using znmr::parseLocaleNumber;
using znmr::parseNumber;

// The digits field counts significant digits, not decimals: 1234.5678 with 4 gives "1235", and
// 0.000123456 with 4 gives "0.0001235".
struct FormatCase {
    double value;
    int digits;
    const char* expected;
};

TEST(FormatGeneral, WritesShortestTextInFixedOrExponentNotation) {
    const std::vector<FormatCase> cases = {
        // Rounding to 15 digits hides the binary error of sums and quotients.
        {0.1 + 0.2, 15, "0.3"},
        {1.0 / 3, 15, "0.333333333333333"},
        {2.0 / 3, 15, "0.666666666666667"},
        // Whole numbers and trailing zeros of the integer part are kept.
        {10240, 15, "10240"},
        {-90, 15, "-90"},
        {1, 15, "1"},
        {0.025, 15, "0.025"},
        {-0.5, 15, "-0.5"},
        // The fixed range is 0.00001 <= |x| < 1E15.
        {1e-5, 15, "0.00001"},
        {-1e-5, 15, "-0.00001"},
        {9.9999e-6, 15, "9.9999E-6"},
        {1e-6, 15, "1E-6"},
        {-1.5e-7, 15, "-1.5E-7"},
        {123456789012345, 15, "123456789012345"},
        {1e15, 15, "1E15"},
        {2.5e20, 15, "2.5E20"},
        {1e300, 15, "1E300"},
        {-1e300, 15, "-1E300"},
        // The range is decided after rounding: 999999999999999.9 rounds up to 1E15.
        {999999999999999.9, 15, "1E15"},
        {9.999999999999999e-6, 15, "0.00001"},
        // Fewer digits for plots and readouts.
        {1234.5678, 4, "1235"},
        {0.000123456, 4, "0.0001235"},
        {123456, 4, "123500"},
        {9999.6, 4, "10000"},
        {1.5, 1, "2"},
        // Smallest and largest doubles.
        {std::numeric_limits<double>::denorm_min(), 15, "4.94065645841247E-324"},
        {std::numeric_limits<double>::min(), 15, "2.2250738585072E-308"},
        {std::numeric_limits<double>::max(), 15, "1.79769313486232E308"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all rows that differ.
    for (const auto& c : cases)
        EXPECT_EQ(formatGeneralC(c.value, c.digits), c.expected)
            << "value " << c.value << " with " << c.digits << " digits";
}

// Negative zero loses its sign, while negative infinity keeps it. A formatter that merely copied
// the sign bit would write "-0" here.
TEST(FormatGeneral, ZeroAndNonFiniteValues) {
    EXPECT_EQ(formatGeneralC(0.0), "0");
    EXPECT_EQ(formatGeneralC(-0.0), "0");
    EXPECT_EQ(formatGeneralC(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(formatGeneralC(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(formatGeneralC(-std::numeric_limits<double>::infinity()), "-INF");
}

// Counts below 1 act as 1, so 1234.5678 keeps one digit and becomes "1000". A count of 40 acts as
// 17, which is enough digits to show the binary error of 0.1.
TEST(FormatGeneral, DigitCountOutsideOneToSeventeenIsClamped) {
    EXPECT_EQ(formatGeneralC(1234.5678, 0), "1000");
    EXPECT_EQ(formatGeneralC(1234.5678, -3), "1000");
    EXPECT_EQ(formatGeneralC(0.1, 40), "0.10000000000000001");
}

// The same input separates the two variants: four significant digits round to 3.142, five to
// 3.1416.
TEST(FormatGeneral, ShortVariantsUseFourAndFiveDigits) {
    EXPECT_EQ(znmr::formatGeneral4(3.14159265), "3.142");
    EXPECT_EQ(znmr::formatGeneral5(3.14159265), "3.1416");
}

TEST(FormatGeneral, CLocaleUsesPoint) {
    // LC_NUMERIC belongs to the whole process, so the test sets it instead of relying on what ran
    // before. setlocale returns null when it fails, and the checks below would then mean nothing.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    EXPECT_EQ(znmr::decimalSeparator(), '.');
    EXPECT_EQ(formatGeneral(-1.25), "-1.25");
}

// Switches LC_NUMERIC to a locale whose decimal separator is a comma, and always back to "C",
// so that no other test runs under it.
class CommaLocale : public znmr::test::CommaLocaleTest {};

// The locale changes only the decimal separator: 10240 gets no thousands grouping, and the
// exponent form stays the same.
TEST_F(CommaLocale, FormatGeneralUsesLocaleSeparatorButCVariantDoesNot) {
    EXPECT_EQ(formatGeneral(0.1 + 0.2), "0,3");
    EXPECT_EQ(formatGeneral(-1.5e-7), "-1,5E-7");
    EXPECT_EQ(formatGeneral(10240), "10240");
    EXPECT_EQ(formatGeneralC(0.1 + 0.2), "0.3");
    EXPECT_EQ(formatGeneralC(-1.5e-7), "-1.5E-7");
}

// The strict reader refuses a comma even under a comma locale, so stored text reads the same
// everywhere. The locale reader takes either separator, but not both in one number, as "1,5.2"
// shows.
TEST_F(CommaLocale, ParseNumberStaysWithPointWhileLocaleVariantTakesBoth) {
    EXPECT_EQ(parseNumber("1.5"), 1.5);
    EXPECT_EQ(parseNumber("1,5"), std::nullopt);
    EXPECT_EQ(parseLocaleNumber("1,5"), 1.5);
    EXPECT_EQ(parseLocaleNumber("1.5"), 1.5);
    EXPECT_EQ(parseLocaleNumber("1,5.2"), std::nullopt);
}

// An expected nullopt means that the whole text must be refused, not that a valid beginning such
// as the 5 of "5x" is taken.
struct ParseCase {
    const char* text;
    std::optional<double> expected;
};

// Values are compared exactly, without a tolerance, so the reader must deliver the very double
// that the compiler makes of the literal.
TEST(ParseNumber, AcceptsDecimalFormsOnly) {
    const std::vector<ParseCase> cases = {
        {"-5", -5.0},
        {"+5", 5.0},
        {"5.", 5.0},
        {".5", 0.5},
        {"0", 0.0},
        {"1E5", 1e5},
        {"1e-3", 1e-3},
        {"-1.5E-3", -1.5e-3},
        {"1e+3", 1e3},
        {"0.1", 0.1},
        {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        // A long digit string is still read to the nearest double.
        {"3.14159265358979323846264338327950288", 3.14159265358979323846},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5x", std::nullopt},
        {"1,5", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"e5", std::nullopt},
        {".e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1e5.5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"INF", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NAN", std::nullopt},
        {"0x1p3", std::nullopt},
        {"0x10", std::nullopt},
        // Out of the range of a double: neither infinity nor a silent zero.
        {"1e999", std::nullopt},
        {"-1e999", std::nullopt},
        {"1e-999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseNumber(c.text), c.expected) << '"' << c.text << '"';
}

// With zero digits the exponent cannot push the value out of range, so this differs from "1e-999",
// which is refused. The assertion guards the dereference that follows it.
TEST(ParseNumber, ZeroWithHugeExponentIsStillZero) {
    const auto x = parseNumber("0e-999");
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(*x, 0.0);
}

// These values have at most 15 significant digits, so the rounded text still leads back to the
// same double. 0.1 + 0.2 would not pass, because it is written as "0.3".
TEST(ParseNumber, ReadsBackWhatFormatGeneralCWrites) {
    for (const double x : {0.3, -1.5e-7, 2.5e20, 123456789012345.0, 1e-5, 9.9999e-6, 1e300})
        EXPECT_EQ(parseNumber(formatGeneralC(x)), x) << formatGeneralC(x);
}

TEST(ParseNumber, DoesNotReadPastTheView) {
    // The view ends before the trailing digits; they must not be taken into the number.
    const std::string text = "1.5e3999";
    // The first five characters are "1.5e3". Reading on into the buffer would give the exponent
    // 3999, which no double can hold.
    EXPECT_EQ(parseNumber(std::string_view(text).substr(0, 5)), 1.5e3);
    // Here the view is just "1". The point behind it would make the integer reader refuse the text
    // if it looked past the end.
    EXPECT_EQ(parseInteger(std::string_view(text).substr(0, 1)), 1);
}

struct IntegerCase {
    const char* text;
    std::optional<long long> expected;
};

// The negative range reaches one further than the positive one, so 9223372036854775808 is accepted
// only with a minus sign. Leading zeros do not mean octal: "007" is 7.
TEST(ParseInteger, AcceptsSignedDecimalThatFitsInSixtyFourBits) {
    const std::vector<IntegerCase> cases = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInteger(c.text), c.expected) << '"' << c.text << '"';
}

// Zero still needs one digit at width 0, and a negative width adds no padding. The 16-digit value
// exceeds width 10 and stays whole, while 3FF gets seven zeros in front to reach ten.
TEST(Hex, UpperCaseAndZeroFilledToWidth) {
    EXPECT_EQ(hex(0, 1), "0");
    EXPECT_EQ(hex(0, 0), "0");
    EXPECT_EQ(hex(0xABCDEF, 8), "00ABCDEF");
    EXPECT_EQ(hex(0xABCDEF, 2), "ABCDEF"); // width is a minimum, digits are never cut
    EXPECT_EQ(hex(0x1F, -1), "1F");
    EXPECT_EQ(hex(0xFFFFFFFFFFFFFFFFull, 10), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(hex(0x3FFull, 10), "00000003FF");
}

} // namespace
