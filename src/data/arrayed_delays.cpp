/*
 * Converts delays between text and seconds for several file layouts. Single values go through one
 * unit-aware parser, which the delay list reader calls for each of its lines, while the "delays="
 * text is written and read back as plain seconds without unit letters. The acquired data reader
 * walks its lines once and carries two things forward: the current section and the names already
 * seen to be times. An array is therefore kept only if its variable's line came earlier.
 * Optional-returning parsers report bad text as no value, whereas the two readers that take whole
 * files throw with the line number.
 */
#include "data/arrayed_delays.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"

namespace znmr {

namespace {

// Units per second of a unit letter: the delay in seconds is the number divided by it, which
// rounds once (5m gives exactly the double nearest 0.005, as 5e-3 does).
std::optional<double> unitsPerSecond(char letter) {
    switch (asciiLower(letter)) {
    case 's':
        return 1.0;
    case 'm':
        return 1e3;
    case 'u':
        return 1e6;
    case 'n':
        return 1e9;
    default:
        return std::nullopt;
    }
}

// Yields one more field than there are separators, so empty text gives one empty field and "1,,2"
// gives three. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> fields(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        // The cast matters where char is signed: bytes above 127 would otherwise be negative and
        // count as blanks, splitting a word inside a UTF-8 character.
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

[[noreturn]] void failLine(const std::string& fileName, std::size_t index, std::string_view line,
                           const std::string& what) {
    throw ConversionError("Cannot read \"" + printableText(fileName) + "\": line " +
                          std::to_string(index + 1) + " (\"" + printableText(line) +
                          "\"): " + what);
}

bool isSectionTitle(std::string_view line) {
    return line == "Variables:" || line == "Array(s):";
}

} // namespace

std::optional<double> delaySeconds(std::string_view text, double bareUnitSeconds) {
    text = trimControls(text);
    if (text.empty())
        return std::nullopt;
    std::optional<double> divisor;
    // The letter is removed only when it is a known unit, so "5m" leaves "5" with divisor 1000 and
    // gives 0.005, while any other ending stays in the text for the number parser to judge.
    if ((divisor = unitsPerSecond(text.back())))
        text.remove_suffix(1);
    const auto value = parseNumber(text);
    if (!value || *value < 0)
        return std::nullopt;
    const double seconds = divisor ? *value / *divisor : *value * bareUnitSeconds;
    // Catches a NaN, which passes the test for negative values, and a product with the bare unit
    // that overflows.
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::optional<std::string> arrayedDelaysLine(const TFID_2D& set) {
    if (set.arrayedDelaysSeconds.empty())
        return std::nullopt;
    std::string line = "delays=" + set.arrayedDelayName + ":";
    for (std::size_t i = 0; i < set.arrayedDelaysSeconds.size(); ++i)
        line += (i > 0 ? "," : "") + formatGeneralC(set.arrayedDelaysSeconds[i], 15);
    return line;
}

std::optional<ArrayedDelays> parseArrayedDelays(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    ArrayedDelays delays{std::string(trimControls(value.substr(0, colon))), {}};
    // One bad field refuses the whole list, so a caller never gets a shortened array whose delays
    // no longer line up with the records.
    for (const std::string_view field : fields(value.substr(colon + 1), ',')) {
        const std::string_view number = trimControls(field);
        const auto seconds = parseNumber(number);
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
            return std::nullopt;
        delays.seconds.push_back(*seconds);
    }
    return delays;
}

std::vector<ArrayedDelays> acquiredTimeArrays(const std::vector<std::string>& lines,
                                              const std::string& fileName) {
    std::vector<ArrayedDelays> arrays;
    // The names whose "Variables:" value carries a unit letter, the mark of a time.
    std::vector<std::string> times;
    std::string_view section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trimControls(lines[i]);
        if (isSectionTitle(line)) {
            // This view stays valid through the loop because it refers to the caller's lines,
            // which are not changed here. Lines ahead of the first title match neither section and
            // are ignored.
            section = line;
            continue;
        }
        if (line.empty())
            continue;
        if (section == "Variables:") {
            // The name ends at the first " (" and the value starts after the last " = ", so a
            // caption may itself contain " = ".
            const std::size_t open = line.find(" (");
            const std::size_t equals = line.rfind(" = ");
            if (open == std::string_view::npos || equals == std::string_view::npos)
                continue;
            const std::string_view value = trimControls(line.substr(equals + 3));
            // Requiring a digit before the letter keeps a word that merely ends in s, m, u or n
            // from passing as a time. The size test comes first because the digit is read at size
            // - 2.
            if (value.size() > 1 && unitsPerSecond(value.back()) &&
                std::isdigit(static_cast<unsigned char>(value[value.size() - 2])))
                times.emplace_back(line.substr(0, open));
        } else if (section == "Array(s):") {
            const std::size_t colon = line.find(": ");
            if (colon == std::string_view::npos)
                continue;
            const std::string name(line.substr(0, colon));
            // Arrays of other variables are passed over before their layout is checked, so they
            // cannot raise an error.
            if (std::find(times.begin(), times.end(), name) == times.end())
                continue;
            // NAME: N values ( V1 V2 ... )
            const std::vector<std::string_view> w = words(line.substr(colon + 2));
            const auto count = w.empty() ? std::nullopt : parseInteger(w[0]);
            // Four words are not values: the count, "values" and the two brackets. "3 values (
            // 1000 2000 5000 )" has 7 words, and 7 - 4 matches the 3. The size is tested before
            // the fixed positions are read.
            if (!count || w.size() < 4 || w[1] != "values" || w[2] != "(" || w.back() != ")" ||
                static_cast<long long>(w.size()) - 4 != *count)
                failLine(fileName, i, lines[i],
                         "the array of " + name + " is not \"N values ( V1 ... VN )\".");
            ArrayedDelays delays{name, {}};
            // Values run from word 3 up to, but not including, the closing bracket.
            for (std::size_t k = 3; k + 1 < w.size(); ++k) {
                const auto us = parseLocaleNumber(w[k]);
                if (!us || !std::isfinite(*us) || *us < 0)
                    failLine(fileName, i, lines[i],
                             "the value \"" + printableText(w[k]) + "\" of the array of " + name +
                                 " is not a time of 0 or more microseconds.");
                delays.seconds.push_back(*us / 1e6);
            }
            arrays.push_back(std::move(delays));
        }
    }
    return arrays;
}

std::vector<double> brukerDelayList(const std::string& fileName) {
    const std::vector<std::string> lines = readLines(fileName);
    std::vector<double> delays;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trimControls(lines[i]);
        if (line.empty() || line.front() == '#')
            continue;
        const auto seconds = delaySeconds(line);
        if (!seconds)
            failLine(fileName, i, lines[i],
                     "not a delay (a number of seconds, or with the unit s, m or u).");
        delays.push_back(*seconds);
    }
    return delays;
}

} // namespace znmr
