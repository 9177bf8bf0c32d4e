#include "common/number_format.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <string>
#include <system_error>

namespace znmr {

namespace {

// A double carries at most 17 significant decimal digits; asking for more would only show the
// error of its binary representation, so the digit count is kept to 1..17.
constexpr int maxDigits = 17;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string formatWith(double x, int digits, char separator) {
    if (std::isnan(x))
        return "NAN";
    if (std::isinf(x))
        return x < 0 ? "-INF" : "INF";
    if (x == 0)
        return "0"; // -0 as well: a readout never shows a signed zero

    digits = std::clamp(digits, 1, maxDigits);

    // to_chars rounds correctly and, unlike printf, never looks at the locale. Its scientific
    // form "d.ddde-XX" gives the rounded digits and the decimal exponent of the first one, which
    // is what decides between fixed and exponent notation.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x),
                                         std::chars_format::scientific, digits - 1);
    (void)ec; // at most 17 digits and a 3-digit exponent: the buffer always holds them
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t ePos = text.find('e');

    std::string mantissa; // the significant digits, trailing zeros removed
    for (char c : text.substr(0, ePos))
        if (isDigit(c))
            mantissa += c;
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    int exponent = 0;
    std::string_view expText = text.substr(ePos + 1);
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    std::string out;
    if (x < 0)
        out += '-';
    const auto n = static_cast<int>(mantissa.size());
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            const int intDigits = exponent + 1;
            if (n <= intDigits) {
                out += mantissa;
                out.append(static_cast<std::size_t>(intDigits - n), '0');
            } else {
                out.append(mantissa, 0, static_cast<std::size_t>(intDigits));
                out += separator;
                out.append(mantissa, static_cast<std::size_t>(intDigits));
            }
        } else {
            out += '0';
            out += separator;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += mantissa;
        }
    } else {
        out += mantissa[0];
        if (n > 1) {
            out += separator;
            out.append(mantissa, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

} // namespace

char decimalSeparator() {
    // localeconv() reflects setlocale(LC_NUMERIC, ...), never the C++ global locale. A separator
    // of more than one byte cannot be returned as a char, so '.' stands in for it.
    const std::lconv* conv = std::localeconv();
    if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0' ||
        conv->decimal_point[1] != '\0')
        return '.';
    return conv->decimal_point[0];
}

std::string formatGeneral(double x, int digits) {
    return formatWith(x, digits, decimalSeparator());
}

std::string formatGeneralC(double x, int digits) {
    return formatWith(x, digits, '.');
}

std::string formatShortestC(double x) {
    char buffer[48];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

std::optional<double> parseNumber(std::string_view text) {
    // from_chars would also take "inf", "nan" and, by its own rules, more than we want, so the
    // form is checked here first and from_chars only does the (locale-free) conversion.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t numberStart = i == 1 && text[0] == '+' ? 1 : 0; // from_chars refuses '+'
    std::size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const char* first = text.data() + numberStart;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Out of range (overflow, or a non-zero value too small even for a denormal) is refused
    // rather than turned into infinity or zero.
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

std::optional<double> parseLocaleNumber(std::string_view text) {
    const char separator = decimalSeparator();
    if (separator == '.')
        return parseNumber(text);
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), separator, '.');
    return parseNumber(copy);
}

std::optional<long long> parseInteger(std::string_view text) {
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        i = 1;
    if (i == text.size() ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), isDigit))
        return std::nullopt;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0); // from_chars refuses a '+'
    const char* last = text.data() + text.size();
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

std::string hex(unsigned long long value, int width) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    (void)ec; // 16 hex digits always fit
    std::string digits(buffer, end);
    std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    if (width > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

} // namespace znmr
