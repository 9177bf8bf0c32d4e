/*
 * Parses a definition's head in one left-to-right pass, finishing the name before it looks at the
 * bracket and channel. The first fault returns its message at once; head is assigned only after
 * the last check, so a fault leaves it unchanged.
 */
#include "compiler/definition_head.h"

#include "common/ascii.h"

namespace znmr {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::string>
readDefinitionHead(const std::string& s, int nChannels, const std::string& identifier,
                   const std::function<bool(const std::string&)>& isTaken, DefinitionHead& head) {
    const std::size_t n = s.size();
    const std::size_t equals = s.find('=');
    if (equals == std::string::npos)
        return "\"=\" expected";
    // Blanks inside the name go too: "my list" becomes "MYLIST", the form isTaken is asked about.
    std::string name;
    for (std::size_t i = 0; i < equals; ++i)
        if (!isBlank(s[i]))
            name += asciiUpper(s[i]);
    if (name.empty())
        return identifier + " identifier must not be empty.";
    if (isTaken(name))
        return "Duplicate identifier (" + name + ").";
    if (isDigit(name[0]))
        return identifier + " identifier must not start with a number.";

    std::size_t i = equals + 1;
    while (i < n && isBlank(s[i]))
        ++i;
    // A "(" that is the last character gets this message too.
    if (i + 1 >= n || s[i] != '(')
        return "\"(\" expected";
    ++i;
    for (const char letter : {'C', 'H'}) {
        while (i < n && isBlank(s[i]))
            ++i;
        if (i >= n || asciiUpper(s[i]) != letter)
            return "\"CH\" expected";
        ++i;
    }

    // The channel's digits, blanks dropped, up to ';'. Leading zeros are dropped too, so "CH01"
    // is channel 1 and a channel of 0 is no channel at all; a number of any length is reported
    // as written rather than overflowing.
    std::string digits;
    for (;; ++i) {
        if (i >= n)
            return "\";\" expected after channel identifier.";
        if (s[i] == ';')
            break;
        if (isBlank(s[i]))
            continue;
        if (!isDigit(s[i]))
            return "Channel No. expected.";
        // A zero is dropped only while no digit is kept: "010" gives "10", "00" nothing.
        if (!digits.empty() || s[i] != '0')
            digits += s[i];
    }
    if (digits.empty())
        return "Channel No. expected.";
    int channel = 0;
    // Nine digits, at most 999999999, fit a 32-bit int; longer numbers skip the sum and are
    // refused below.
    if (digits.size() <= 9)
        for (const char c : digits)
            channel = channel * 10 + (c - '0');
    if (digits.size() > 9 || channel > nChannels)
        return "The specified channel no. " + digits + " exceeds the number of available channels.";
    // i still stands on the ';', so next equals s.size() when nothing follows it.
    head = {name, channel, i + 1};
    return std::nullopt;
}

} // namespace znmr
