#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace znmr {

// The decimal separator of the user's locale (LC_NUMERIC), '.' in the "C" locale.
char decimalSeparator();

// The general number format of messages and text files: the shortest decimal with at most
// `digits` significant digits (15 by default); fixed notation for 0.00001 <= |x| < 10^15,
// otherwise mantissa, "E" and exponent without "+" or leading zeros ("1E-6", "2.5E20");
// zero is "0". Uses decimalSeparator(). NaN and infinities are written "NAN", "INF", "-INF".
std::string formatGeneral(double x, int digits = 15);
// The 4- and 5-digit variants used by plots and readouts.
inline std::string formatGeneral4(double x) {
    return formatGeneral(x, 4);
}
inline std::string formatGeneral5(double x) {
    return formatGeneral(x, 5);
}

// The same format with '.' whatever the locale (for files read back by machines).
std::string formatGeneralC(double x, int digits = 15);
// The shortest text with '.' that parseNumber reads back as exactly x (std::to_chars), for
// numbers written to be read again, as in recipes.
std::string formatShortestC(double x);

// Reads a decimal floating-point number with '.' as the decimal point. The whole text must be
// the number: no blanks, no trailing characters; "inf" and "nan" are refused. An optional
// leading '-' or '+', digits with an optional fraction, an optional exponent (e/E).
std::optional<double> parseNumber(std::string_view text);
// As parseNumber, but the locale's decimal separator is accepted as well as '.'.
std::optional<double> parseLocaleNumber(std::string_view text);
// A whole decimal integer (optional sign, digits only) that fits in 64 bits.
std::optional<long long> parseInteger(std::string_view text);

// Upper-case hexadecimal, zero-filled to at least `width` digits.
std::string hex(unsigned long long value, int width);

} // namespace znmr
