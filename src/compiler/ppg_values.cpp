// Values and durations as the preamble and the commands write them.
#include <algorithm>
#include <cstring>

#include "common/number_format.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool PpgCompilation::isReserved(const std::string& s) const {
    return std::find(reservedWords.begin(), reservedWords.end(), s) != reservedWords.end();
}

// Takes any mix of these characters without checking their order, so "1-2" is gathered whole and
// judged by parseNumber in the caller. The scanner upper-cases letters, so a written 'e' matches
// 'E' too.
bool PpgCompilation::readNumberText(std::string& text) {
    text.clear();
    while (!EndOfFile && (isDigit(ch) || ch == '-' || ch == '.' || ch == 'E')) {
        text += ch;
        nextChar();
    }
    return true;
}

// The name runs to the next ')' or ';', which stays under the scanner for the caller; blanks
// inside it are dropped. On failure variable is negative and value is left untouched.
bool PpgCompilation::readNamedValue(double& value, int& variable) {
    std::string name;
    collectUpTo(");", true, name);
    variable = Variables.index(name);
    if (variable < 0) {
        reportError(0, {name});
        return false;
    }
    value = Variables[variable].Value;
    return true;
}

bool PpgCompilation::readValue(Value& v) {
    skipBlanks();
    v = Value{};
    // The first character decides: ".5" has no leading digit, so it is looked up as a variable
    // name.
    if (!EndOfFile && (ch == '-' || isDigit(ch))) {
        std::string text;
        readNumberText(text);
        auto x = parseNumber(text);
        if (!x) {
            reportError(3, {"Invalid expression: " + text});
            return false;
        }
        v.value = *x;
        return true;
    }
    return readNamedValue(v.value, v.variable);
}

bool PpgCompilation::readDuration(Duration& d) {
    skipBlanks();
    d = Duration{};
    if (EndOfFile || !isDigit(ch)) {
        // Not a number: the name of a variable, whose value is in microseconds already.
        return readNamedValue(d.us, d.variable);
    }
    std::string text;
    while (!EndOfFile && isDigit(ch)) {
        text += ch;
        nextChar();
    }
    if (!EndOfFile && ch == '.') {
        text += '.';
        nextChar();
        // A point needs a digit after it: "5.u" ends here with error 2.
        if (EndOfFile || !isDigit(ch)) {
            reportError(2);
            return false;
        }
        while (!EndOfFile && isDigit(ch)) {
            text += ch;
            nextChar();
        }
    }
    // Nanoseconds divide, so that 25n is exactly the 0.025 us that ranges are written with.
    double scale = 0;
    // The unit must follow the digits directly, since a blank falls to the default case. Letters
    // arrive upper-cased, so 'm' and 'M' both mean milliseconds.
    switch (EndOfFile ? '\0' : ch) {
    case 'N':
        scale = -1000;
        d.unit = TUnitOfTime::nanoSeconds;
        break;
    case 'U':
        scale = 1;
        d.unit = TUnitOfTime::microSeconds;
        break;
    case 'M':
        scale = 1000;
        d.unit = TUnitOfTime::milliSeconds;
        break;
    case 'S':
        scale = 1000000;
        d.unit = TUnitOfTime::Seconds;
        break;
    default:
        reportError(150);
        return false;
    }
    nextChar();
    auto x = parseNumber(text);
    if (!x) {
        reportError(3, {"Invalid expression: " + text});
        return false;
    }
    d.numeric = *x;
    // A negative scale marks a divisor: 25n gives 25 / 1000 = 0.025, while 3m gives 3 * 1000 =
    // 3000. numeric keeps the number as written.
    d.us = scale < 0 ? *x / -scale : *x * scale;
    return true;
}

} // namespace znmr
