// The JCAMP-DX reader: labelled data records (LDRs) first, then the tables they describe, then
// the set.

#include "data/jcamp_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/memory_limit.h"

namespace znmr {

namespace {

// A data line shown in a message is cut to this many characters.
constexpr std::size_t kShownText = 80;

// The cut is made on the raw text before printableText runs, so kShownText counts bytes of the
// file and not characters of the converted message.
std::string shownLine(std::string_view text) {
    if (text.size() > kShownText)
        return printableText(text.substr(0, kShownText)) + "...";
    return printableText(text);
}

// The line number is 1-based, and text is the raw line, comment included, so that the user can
// find it in an editor.
[[noreturn]] void failLine(const std::string& file, std::size_t line, std::string_view text,
                           const std::string& why) {
    throw ConversionError("Cannot read \"" + printableText(file) + "\": line " +
                          std::to_string(line) + " (\"" + shownLine(text) + "\"): " + why);
}

[[noreturn]] void failFile(const std::string& file, const std::string& why) {
    throw ConversionError("Cannot read \"" + printableText(file) + "\": " + why);
}

// Beyond a float's range a value becomes an infinity (refused where it would be stored), without
// the undefined conversion.
float toFloat(double x) {
    // A NaN compares false here and goes through the cast, which keeps it a NaN.
    if (std::fabs(x) > std::numeric_limits<float>::max())
        return x > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// In JCAMP-DX "$$" starts a comment that runs to the end of the line. The result is a view into
// the same characters, so it lives no longer than the line it came from.
std::string_view withoutComment(std::string_view line) {
    const std::size_t at = line.find("$$");
    return at == std::string_view::npos ? line : line.substr(0, at);
}

// Control characters go as well as blanks, since everything up to ' ' counts. The casts to
// unsigned char matter: where char is signed, bytes of 0x80 and above would be negative and would
// be stripped from UTF-8 text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// Labels are compared as the standard says: without case, blanks, hyphens, slashes and
// underscores ("VAR_NAME", "Var Name" and "VARNAME" are one label).
std::string canonicalLabel(std::string_view label) {
    // Dots and dollar signs stay, so "##.OBSERVE FREQUENCY=" is looked up as ".OBSERVEFREQUENCY"
    // and "##$ZNMR POINTS=" as "$ZNMRPOINTS". Any label compared with a literal in this code must
    // be written in this reduced form.
    std::string out;
    for (const char c : label)
        if (c != ' ' && c != '\t' && c != '-' && c != '/' && c != '_')
            out += asciiUpper(c);
    return out;
}

// ------------------------------------------------------------------------------ ASDF decoding

enum class TokenKind { absolute, difference, duplicate };

// One item of a data line, whichever way it was written. Plain and squeezed numbers both become
// absolute, so decode does not need to know the notation.
struct Token {
    TokenKind kind;
    double value;  // the number, the difference, or the count of a duplicate
    float asFloat; // an AFFN number read straight to single precision
};

// SQZ form: the first character of a number carries both its leading digit and its sign. 'C' is 3
// and 'c' is -3, so "C5" reads as 35 and "c5" as -35. Since 0 is a real digit ('@'), 99 marks a
// character that is not of this form; the two functions below use the same marker.
int sqzDigit(char c) {
    if (c == '@')
        return 0;
    if (c >= 'A' && c <= 'I')
        return c - 'A' + 1;
    if (c >= 'a' && c <= 'i')
        return -(c - 'a' + 1);
    return 99;
}

// DIF form: the same scheme for the difference from the value before, with '%' for 0. "K1" is +21
// and "k1" is -21.
int difDigit(char c) {
    if (c == '%')
        return 0;
    if (c >= 'J' && c <= 'R')
        return c - 'J' + 1;
    if (c >= 'j' && c <= 'r')
        return -(c - 'j' + 1);
    return 99;
}

// DUP form: the leading digit of a repeat count, which has no sign and no zero. 'S' to 'Z' give 1
// to 8 and the lower-case 's' gives 9.
int dupDigit(char c) {
    if (c >= 'S' && c <= 'Z')
        return c - 'S' + 1;
    if (c == 's')
        return 9;
    return 99;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The tokens of one data line (its comment removed).
std::vector<Token> tokensOf(std::string_view line, const std::string& file, std::size_t number,
                            std::string_view shown) {
    // The line is scanned once from left to right. Each turn of the loop skips a separator, reads
    // a plain number or reads a compressed one; anything else fails with the line's number.
    std::vector<Token> tokens;
    std::size_t p = 0;
    const auto fail = [&](const std::string& why) { failLine(file, number, shown, why); };
    while (p < line.size()) {
        const char c = line[p];
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r') {
            ++p;
            continue;
        }
        // A sign starts a new number even without a blank before it, so "12-7+3" gives the three
        // tokens 12, -7 and 3.
        if (isDigit(c) || c == '.' || c == '+' || c == '-') {
            // AFFN, or PAC (a sign separates the numbers).
            const std::size_t start = p;
            if (c == '+' || c == '-')
                ++p;
            // Becomes true with a digit on either side of the decimal point, so "5." and ".5" pass
            // while a lone sign or point is refused below.
            bool digits = false;
            while (p < line.size() && isDigit(line[p])) {
                ++p;
                digits = true;
            }
            if (p < line.size() && line[p] == '.') {
                ++p;
                while (p < line.size() && isDigit(line[p])) {
                    ++p;
                    digits = true;
                }
            }
            // An exponent only with its sign: "E3" after a number is a compressed 53.
            if (digits && p + 2 < line.size() + 1 && p + 1 < line.size() &&
                (line[p] == 'E' || line[p] == 'e') && (line[p + 1] == '+' || line[p + 1] == '-') &&
                p + 2 < line.size() && isDigit(line[p + 2])) {
                // Steps over the 'E' and its sign. The test above has made sure that at least one
                // digit follows.
                p += 2;
                while (p < line.size() && isDigit(line[p]))
                    ++p;
            }
            // "1.2.3" is no number, not 1.2 followed by .3.
            if (p < line.size() && line[p] == '.') {
                // The whole run of digits and points is taken in, so the message shows "1.2.3" and
                // not just its start.
                while (p < line.size() && (isDigit(line[p]) || line[p] == '.'))
                    ++p;
                digits = false;
            }
            std::string_view text = line.substr(start, p - start);
            if (!digits)
                fail("\"" + printableText(text) + "\" is not a number");
            // std::from_chars accepts a leading minus but no leading plus.
            if (text.front() == '+')
                text.remove_prefix(1);
            double value = 0;
            float asFloat = 0;
            // The text is parsed twice, once to each precision. Rounding the double to a float
            // afterwards would round twice and can differ in the last bit from the float nearest
            // to the written number.
            const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
            const auto f = std::from_chars(text.data(), text.data() + text.size(), asFloat);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value))
                fail("\"" + printableText(text) + "\" is not a number");
            if (f.ec != std::errc())
                asFloat = value > 0 ? std::numeric_limits<float>::infinity()
                                    : -std::numeric_limits<float>::infinity();
            tokens.push_back({TokenKind::absolute, value, asFloat});
            continue;
        }
        // The three alphabets share no character, so the order of these lookups does not change
        // the result. An 'E' that reaches this point is the squeezed digit 5, because a real
        // exponent was consumed with its number above.
        int first = sqzDigit(c);
        TokenKind kind = TokenKind::absolute;
        if (first == 99) {
            first = difDigit(c);
            kind = TokenKind::difference;
        }
        if (first == 99) {
            first = dupDigit(c);
            kind = TokenKind::duplicate;
        }
        if (first == 99) {
            if (c == '?')
                fail("a value is missing (\"?\")");
            fail("the character \"" + printableText(std::string_view(&c, 1)) +
                 "\" is not part of a number");
        }
        ++p;
        // The digits are gathered on the positive magnitude and the sign is put back at the end.
        // For "j23" the leading -1 gives 1, then 12, then 123, and the value is -123; adding
        // digits to a negative number would go wrong.
        const bool negative = first < 0;
        long long magnitude = negative ? -first : first;
        std::size_t digits = 1;
        while (p < line.size() && isDigit(line[p])) {
            // The leading letter counts as the first digit. Eighteen digits fit a long long
            // whatever they are, so the multiplication below cannot overflow.
            if (++digits > 18)
                fail("a compressed number has more than 18 digits");
            magnitude = magnitude * 10 + (line[p] - '0');
            ++p;
        }
        const double value = static_cast<double>(negative ? -magnitude : magnitude);
        tokens.push_back({kind, value, toFloat(value)});
    }
    return tokens;
}

// Two arrays of equal length: index i of both is the same point. push in decode adds to both at
// once.
struct Points {
    std::vector<double> values;
    std::vector<float> floats; // the AFFN numbers read to single precision directly
};

// Turns the lines of a table into y values. The state below lives across lines, because a
// difference builds on the last value of the line before. For "0A0J1K" the tokens are x = 0, then
// 10, +11 and +2, giving 10, 21, 23. A next line "3B3J" has x = 3, then 23 as the Y check, which
// is compared and not stored, then 24.
Points decode(const std::vector<std::string_view>& lines, std::size_t firstLine,
              const std::string& file, std::size_t maxPoints) {
    Points out;
    bool have = false; // a value before this point
    double last = 0;   // the last value
    float lastFloat = 0;
    TokenKind lastKind = TokenKind::absolute;
    double lastDifference = 0;
    bool endedWithDifference = false; // the line before ended in DIF form: a Y check follows
    // The limit is tested before each value is added, so a huge repeat count stops at maxPoints
    // instead of filling memory first.
    const auto push = [&](double v, float f, const auto& fail) {
        if (out.values.size() >= maxPoints)
            fail("the table holds more points than it says (" + std::to_string(maxPoints) + ")");
        out.values.push_back(v);
        out.floats.push_back(f);
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t number = firstLine + k;
        const std::string_view shown = lines[k];
        const std::string_view line = trimmed(withoutComment(lines[k]));
        if (line.empty())
            continue;
        const auto fail = [&](const std::string& why) { failLine(file, number, shown, why); };
        const std::vector<Token> tokens = tokensOf(line, file, number, shown);
        // Leaves the state alone, as an empty line does, so a Y check that is due stays due.
        if (tokens.empty()) // separators alone
            continue;
        // The x only has to be there in absolute form. The loop below starts at the second token,
        // and the x is not compared with the axis that the labels give.
        if (tokens.front().kind != TokenKind::absolute)
            fail("the line does not begin with its x value");
        bool yOnLine = false;
        // A copy for this line: the first y clears it, while endedWithDifference keeps its value
        // until the line is done.
        bool checkPending = endedWithDifference;
        for (std::size_t t = 1; t < tokens.size(); ++t) {
            const Token& token = tokens[t];
            switch (token.kind) {
            case TokenKind::absolute:
                if (checkPending) {
                    checkPending = false;
                    // The comparison is exact. Whole numbers add up without error in a double up
                    // to 2^53, so a mismatch means that a value was lost or altered.
                    if (token.value != last)
                        fail("the Y check " + formatGeneralC(token.value) +
                             " is not the value the line before ended with (" +
                             formatGeneralC(last) + ")");
                } else {
                    push(token.value, token.asFloat, fail);
                }
                last = token.value;
                lastFloat = token.asFloat;
                have = true;
                // This holds for a Y check too. A line with just x and the check therefore ends in
                // absolute form, and the line after it needs no check.
                lastKind = TokenKind::absolute;
                break;
            case TokenKind::difference:
                if (!have)
                    fail("a difference (DIF) has no value before it");
                // Without this test the difference would be added to the last value and the
                // missing check would go unnoticed.
                if (checkPending)
                    fail("the line after a difference does not begin with its Y check");
                last += token.value;
                lastFloat = toFloat(last);
                push(last, lastFloat, fail);
                lastKind = TokenKind::difference;
                lastDifference = token.value;
                break;
            case TokenKind::duplicate:
                // An x alone does not count, because yOnLine is set by the y tokens. The count
                // cannot reach back to a value of the line before.
                if (!yOnLine)
                    fail("a repeat count (DUP) has no value before it on its line");
                if (token.value < 1)
                    fail("a repeat count (DUP) of 0");
                // The count includes the value already stored, so the loop starts at 1. After a
                // difference it is the difference that is repeated: 10, then "J" gives 11, and "U"
                // (3) adds 12 and 13. After an absolute value, 10 with "U" becomes 10, 10, 10.
                // lastKind stays as it was, so a line ending in a repeated difference still calls
                // for a Y check.
                for (double n = 1; n < token.value; ++n) {
                    if (lastKind == TokenKind::difference) {
                        last += lastDifference;
                        lastFloat = toFloat(last);
                    }
                    push(last, lastFloat, fail);
                }
                break;
            }
            yOnLine = true;
        }
        // A line with an x and no y changes nothing, and a check that was due passes on to the
        // next line.
        if (yOnLine)
            endedWithDifference = lastKind == TokenKind::difference;
    }
    return out;
}

// --------------------------------------------------------------------------------- the LDRs

struct Ldr {
    std::string label;             // canonical
    std::string value;             // the first line's text after '=', comment removed, trimmed
    std::size_t line;              // 1-based
    std::size_t firstDataLine = 0; // the lines after it up to the next label
    std::size_t dataLines = 0;
};

// Splits the file into labels. Each line that does not begin with "##" belongs to the label before
// it, blank and comment lines included, so a label's data lines are one unbroken run and line
// numbers can be computed from the index.
std::vector<Ldr> ldrsOf(const std::vector<std::string>& lines, const std::string& file) {
    std::vector<Ldr> ldrs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trimmed(lines[i]);
        if (line.substr(0, 2) != "##") {
            if (!ldrs.empty())
                ++ldrs.back().dataLines;
            else if (!trimmed(withoutComment(line)).empty())
                failLine(file, i + 1, lines[i], "text before the first label (##TITLE=)");
            continue;
        }
        // The first "=" ends the label; later ones belong to the value, as in "##PAGE= N=1".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            failLine(file, i + 1, lines[i], "a label without \"=\"");
        Ldr ldr;
        ldr.label = canonicalLabel(line.substr(2, equals - 2));
        ldr.value = std::string(trimmed(withoutComment(line.substr(equals + 1))));
        ldr.line = i + 1;
        ldr.firstDataLine = i + 1; // index of the next line
        ldrs.push_back(std::move(ldr));
    }
    return ldrs;
}

// Empty items are kept, because the position of an item is its column: "X,,I" gives "X", "" and
// "I". An empty value gives one empty item, not an empty list.
std::vector<std::string> listOf(std::string_view value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        // Without a further comma the length wraps to a huge number, and substr cuts it to the
        // rest of the text.
        items.emplace_back(trimmed(value.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// ------------------------------------------------------------------------------ the tables

enum class XUnits { seconds, hertz, ppm };

// One decoded table together with what its labels said about it. In a finished set of tables all
// have the same number of points, which readJcampText enforces as it adds them.
struct Table {
    bool imaginary = false;
    std::size_t line = 0; // of its label
    std::uint32_t points = 0;
    double first = 0, last = 0; // x of its first and last point
    XUnits units = XUnits::seconds;
    double factor = 1; // of its y values
    Points data;
    // The number of the ##PAGE= the table stood under; empty if there was no page or its value is
    // not a number.
    std::optional<double> pageValue;
    std::string pageName, pageUnits;
};

// The labels outside NTUPLES blocks, under their canonical names. When a label occurs twice the
// later one replaces the earlier. The line number is kept so that a bad value can be reported
// where it stands.
struct Header {
    std::map<std::string, std::pair<std::string, std::size_t>> labels; // value, line
    std::optional<std::string> value(const std::string& label) const {
        const auto it = labels.find(label);
        if (it == labels.end())
            return std::nullopt;
        return it->second.first;
    }
};

// Checks and converts the values of labels, failing at the label's own line. It holds references,
// so the lines and the file name must outlive it.
struct Reader {
    const std::vector<std::string>& lines;
    const std::string& file;

    [[noreturn]] void failAt(const Ldr& ldr, const std::string& why) const {
        failLine(file, ldr.line, lines[ldr.line - 1], why);
    }

    // Unlike numberOf below, which yields nothing for a bad number, this is for values that the
    // table cannot do without, and it throws.
    double number(const Ldr& ldr, std::string_view text, const std::string& what) const {
        const auto v = parseNumber(trimmed(text));
        if (!v || !std::isfinite(*v))
            failAt(ldr, what + " \"" + printableText(trimmed(text)) + "\" is not a number");
        return *v;
    }

    // Zero is refused along with negative numbers, so a table has at least one point and al - 1
    // cannot wrap in the code that uses the count.
    std::uint32_t count(const Ldr& ldr, std::string_view text, const std::string& what) const {
        const auto v = parseInteger(trimmed(text));
        if (!v || *v < 1 || *v > std::numeric_limits<std::uint32_t>::max())
            failAt(ldr, what + " \"" + printableText(trimmed(text)) +
                            "\" is not a whole number from 1 to 4294967295");
        return static_cast<std::uint32_t>(*v);
    }

    XUnits units(const Ldr& ldr, const std::string& text) const {
        const std::string u = canonicalLabel(text);
        if (u == "SECONDS" || u == "SECOND" || u == "SEC" || u == "S")
            return XUnits::seconds;
        if (u == "HZ" || u == "HERTZ")
            return XUnits::hertz;
        if (u == "PPM")
            return XUnits::ppm;
        failAt(ldr, "the x units \"" + printableText(text) + "\" are not seconds, Hz or ppm");
    }

    // "(X++(R..R))": the x and y symbols.
    std::pair<std::string, std::string> form(const Ldr& ldr, const std::string& value) const {
        // Blanks go and letters become capitals, so "(x++(r..r)), xydata" is compared as
        // "(X++(R..R)),XYDATA".
        std::string f;
        for (const char c : value)
            if (c != ' ' && c != '\t')
                f += asciiUpper(c);
        const std::size_t plus = f.find("++(");
        const std::size_t dots = f.find("..");
        if (f.size() < 9 || f[0] != '(' || plus == std::string::npos || dots == std::string::npos ||
            dots < plus) {
            // Both branches refuse the file; this one gives the more helpful reason for pairs and
            // triples.
            if (f.find("XY..XY") != std::string::npos || f.find("XYW..XYW") != std::string::npos)
                failAt(ldr, "a table of (x, y) pairs, not of equally spaced points");
            failAt(ldr, "the table form \"" + printableText(value) +
                            "\" is not (X++(Y..Y)) or (X++(R..R)) and (X++(I..I))");
        }
        // In "(X++(R..R)),XYDATA" plus is 2 and dots is 6, so x is the one character at 1 and y
        // the one at 5. As dots comes after the whole of "++(", the length of y cannot go below
        // zero.
        const std::string x = f.substr(1, plus - 1);
        const std::string y = f.substr(plus + 3, dots - plus - 3);
        const std::size_t close = f.find("))", dots);
        // The symbol must be the same on both sides of the dots; "(X++(R..I))" is refused.
        if (close == std::string::npos || f.substr(dots + 2, close - dots - 2) != y)
            failAt(ldr, "the table form \"" + printableText(value) + "\" is not (X++(Y..Y))");
        const std::string rest = f.substr(close + 2);
        if (!rest.empty() && rest != ",XYDATA")
            failAt(ldr, "the table \"" + printableText(value) + "\" is not XYDATA");
        return {x, y};
    }

    // Too many points fail inside decode, on the line where the excess appears. Too few can be
    // seen only at the end and are reported at the table's label.
    Points points(const Ldr& ldr, std::uint32_t expected) const {
        std::vector<std::string_view> data;
        for (std::size_t k = 0; k < ldr.dataLines; ++k)
            data.emplace_back(lines[ldr.firstDataLine + k]);
        // One is added to turn the index of the first data line into its line number.
        Points p = decode(data, ldr.firstDataLine + 1, file, expected);
        if (p.values.size() != expected)
            failAt(ldr, "the table holds " + std::to_string(p.values.size()) + " points, not the " +
                            std::to_string(expected) + " it says");
        return p;
    }
};

// An absent label and one that does not parse look the same to the caller. Where that difference
// matters, the caller must ask the header as well.
std::optional<double> numberOf(const Header& h, const std::string& label) {
    const auto v = h.value(label);
    if (!v)
        return std::nullopt;
    return parseNumber(trimmed(*v));
}

} // namespace

// No point count is declared here, so no limit is set and the number of points is not checked.
// firstLine is the 1-based number of lines[0], used in messages.
std::vector<double> decodeAsdf(const std::vector<std::string_view>& lines, std::size_t firstLine,
                               const std::string& shownFile) {
    return decode(lines, firstLine, shownFile, std::numeric_limits<std::size_t>::max()).values;
}

void readJcampFile(TFID_2D& set, const std::string& path) {
    const std::string text = readFileBytes(path);
    readJcampText(set, text, path);
    // Set after the parsing, because readJcampText replaces the whole set and would discard a name
    // stored earlier.
    set.fileName = path;
}

// Works in stages: sort the labels into scopes and decode each table as it is met, check the kind
// of data, pair the tables into records, derive the frequencies and the dwell time, then fill a
// new set. A failure at any stage throws before the caller's set is assigned.
void readJcampText(TFID_2D& set, std::string_view text, const std::string& file) {
    // Left in place, the mark would hide the "##" of the first line, which would then be refused
    // as text before the first label.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") // a UTF-8 byte order mark
        text.remove_prefix(3);
    const std::vector<std::string> lines = splitLines(std::string(text));
    const std::vector<Ldr> ldrs = ldrsOf(lines, file);
    const Reader reader{lines, file};
    if (ldrs.empty() || ldrs.front().label != "TITLE")
        failFile(file, "it does not begin with ##TITLE=, as a JCAMP-DX file does");

    // Labels go to one of three scopes: the file's header, the NTUPLES block or the current page.
    // Which one is decided in the loop below by inNtuples and by whether page is empty.
    Header header;
    std::map<std::string, std::string> ntuple; // label -> value of the NTUPLES block
    bool inNtuples = false;
    std::map<std::string, std::string> page; // labels of the current page
    std::optional<double> pageValue;
    std::string pageSymbol;
    std::vector<Table> tables;
    bool ended = false;

    // The lists of an NTUPLES block are parallel: the place of a symbol in ##SYMBOL= is its column
    // in all the others. With "X,R,I" the symbol R is column 1, and its factor is item 1 of
    // ##FACTOR=.
    const auto columnOf = [&](const Ldr& at, const std::string& symbol) {
        const std::vector<std::string> symbols = listOf(ntuple["SYMBOL"]);
        for (std::size_t k = 0; k < symbols.size(); ++k)
            if (canonicalLabel(symbols[k]) == symbol)
                return k;
        reader.failAt(at, "the symbol " + printableText(symbol) + " is not in ##SYMBOL=");
    };
    // A missing label, a list that is too short and an empty item all count as no value.
    const auto item = [&](const std::string& label,
                          std::size_t column) -> std::optional<std::string> {
        const auto it = ntuple.find(label);
        if (it == ntuple.end())
            return std::nullopt;
        const std::vector<std::string> items = listOf(it->second);
        if (column >= items.size() || items[column].empty())
            return std::nullopt;
        return items[column];
    };

    // Starts at 1 because the first label was checked to be TITLE above. Labels after ##END= are
    // not looked at.
    for (std::size_t k = 1; k < ldrs.size() && !ended; ++k) {
        const Ldr& ldr = ldrs[k];
        const std::string& label = ldr.label;
        if (label.empty())
            continue; // "##= comment"
        // Since the opening TITLE is skipped, another one means a second block.
        if (label == "TITLE" || label == "BLOCKS")
            reader.failAt(ldr, "a file of several blocks is not read; give the block of the "
                               "spectrum or FID alone");
        if (label == "END") {
            ended = true;
        } else if (label == "NTUPLES") {
            inNtuples = true;
        } else if (label == "ENDNTUPLES") {
            inNtuples = false;
        } else if (label == "PAGE") {
            page.clear();
            // "T2=0.5" gives the symbol "T2" and the value 0.5. Without "=" there is no symbol and
            // the whole text is tried as the number.
            const std::size_t equals = ldr.value.find('=');
            pageSymbol = equals == std::string::npos ? std::string()
                                                     : canonicalLabel(ldr.value.substr(0, equals));
            pageValue = parseNumber(
                trimmed(equals == std::string::npos ? ldr.value : ldr.value.substr(equals + 1)));
        } else if (label == "XYPOINTS" || label == "PEAKTABLE" || label == "PEAKASSIGNMENTS") {
            reader.failAt(ldr, "a table of (x, y) pairs, not of equally spaced points");
        } else if (label == "XYDATA" || label == "DATATABLE") {
            const std::pair<std::string, std::string> form = reader.form(ldr, ldr.value);
            const std::string& xSymbol = form.first;
            const std::string& ySymbol = form.second;
            Table t;
            t.line = ldr.line;
            if (label == "DATATABLE") {
                if (!inNtuples)
                    reader.failAt(ldr, "a ##DATA TABLE= outside an ##NTUPLES= block");
                // Both symbols must be known before any list is read: the axis comes from the x
                // column, the factor and the name from the y column.
                const std::size_t xc = columnOf(ldr, xSymbol);
                const std::size_t yc = columnOf(ldr, ySymbol);
                const auto need = [&](const char* l, std::size_t c, const char* shown) {
                    const auto v = item(l, c);
                    if (!v)
                        reader.failAt(ldr, std::string("##") + shown + "= gives no value for " +
                                               printableText(xSymbol));
                    return *v;
                };
                const auto pagePoints = page.find("NPOINTS");
                // A page's own NPOINTS comes before the block's VAR_DIM, which is required only
                // when the page gives none.
                t.points = reader.count(ldr,
                                        pagePoints != page.end() ? pagePoints->second
                                                                 : need("VARDIM", xc, "VAR_DIM"),
                                        "the number of points");
                t.first = reader.number(ldr, need("FIRST", xc, "FIRST"), "the first x");
                t.last = reader.number(ldr, need("LAST", xc, "LAST"), "the last x");
                t.units = reader.units(ldr, need("UNITS", xc, "UNITS"));
                if (const auto f = item("FACTOR", yc))
                    t.factor = reader.number(ldr, *f, "the factor");
                const std::string name = canonicalLabel(item("VARNAME", yc).value_or(""));
                // A name such as "FID/IMAG" becomes "FIDIMAG" and marks the table as imaginary
                // even when its symbol is not "I".
                t.imaginary = ySymbol == "I" || name.find("IMAG") != std::string::npos;
                t.pageValue = pageValue;
                // The page's symbol is a column of the block like x and y, and its name and units
                // are found the same way. If no symbol matches, both stay empty and the table's
                // page is not taken for a delay.
                if (!pageSymbol.empty()) {
                    const std::vector<std::string> symbols = listOf(ntuple["SYMBOL"]);
                    for (std::size_t c = 0; c < symbols.size(); ++c)
                        if (canonicalLabel(symbols[c]) == pageSymbol) {
                            t.pageName = item("VARNAME", c).value_or("");
                            t.pageUnits = canonicalLabel(item("UNITS", c).value_or(""));
                        }
                }
            } else {
                // Outside NTUPLES there is one value per label and no columns, so the axis comes
                // straight from the header. The labels must therefore stand before the table.
                const auto need = [&](const char* l, const char* shown) {
                    const auto v = header.value(l);
                    if (!v)
                        reader.failAt(ldr, std::string("the table has no ##") + shown + "=");
                    return *v;
                };
                t.points = reader.count(ldr, need("NPOINTS", "NPOINTS"), "the number of points");
                t.first = reader.number(ldr, need("FIRSTX", "FIRSTX"), "the first x");
                t.last = reader.number(ldr, need("LASTX", "LASTX"), "the last x");
                t.units = reader.units(ldr, need("XUNITS", "XUNITS"));
                if (const auto f = header.value("YFACTOR"))
                    t.factor = reader.number(ldr, *f, "the y factor");
                t.imaginary = ySymbol == "I";
            }
            if (t.factor == 0)
                reader.failAt(ldr, "the factor of the points is 0");
            // The code below takes its point count and axis from the first table and indexes every
            // table with them, so a shorter one would be read past its end.
            if (!tables.empty() && t.points != tables.front().points)
                reader.failAt(ldr, "the table holds " + std::to_string(t.points) +
                                       " points where the first (line " +
                                       std::to_string(tables.front().line) + ") holds " +
                                       std::to_string(tables.front().points));
            // Before the points are made: a repeat count makes millions of them in a few bytes.
            checkRecordsFit("\"" + printableText(file) + "\"", tables.size() / 2 + 1, t.points);
            t.data = reader.points(ldr, t.points);
            tables.push_back(std::move(t));
        } else if (inNtuples && !page.empty()) {
            // page is not empty from ##PAGE= on, because the end of the loop body stores the
            // marker in it. Until the first page the labels belong to the block.
            page[label] = ldr.value;
        } else if (inNtuples) {
            ntuple[label] = ldr.value;
        } else {
            header.labels[label] = {ldr.value, ldr.line};
        }
        // A page's own labels follow its ##PAGE=; the marker keeps them apart from the block's.
        if (label == "PAGE")
            page["PAGE"] = ldr.value;
    }
    if (tables.empty())
        failFile(file, "it holds no table of points (##XYDATA= or ##DATA TABLE=)");

    // The kind of data.
    const std::string type = canonicalLabel(header.value("DATATYPE").value_or(""));
    // The canonical type has no blanks, so "NMR FID" is tested as "NMRFID".
    if (type.find("NMR") == std::string::npos ||
        (type.find("FID") == std::string::npos && type.find("SPECTRUM") == std::string::npos))
        failFile(file, "its ##DATA TYPE= \"" +
                           printableText(header.value("DATATYPE").value_or("")) +
                           "\" is not NMR FID or NMR SPECTRUM");
    // A type naming both words counts as an FID.
    const bool spectra = type.find("FID") == std::string::npos;
    const Table& axis = tables.front();
    // True in both bad cases: a spectrum in seconds, or an FID in Hz or ppm.
    if (spectra == (axis.units == XUnits::seconds))
        failFile(file, spectra ? "a spectrum's x is in seconds" : "an FID's x is not in seconds");

    // One record per pair of real and imaginary tables, in the order they come.
    struct Record {
        // Both point into tables, which must not grow or move while the records are in use. Either
        // may stay null, when a table has no partner.
        const Table* real = nullptr;
        const Table* imag = nullptr;
    };
    std::vector<Record> records;
    for (const Table& t : tables) {
        if (records.empty() || (t.imaginary ? records.back().imag : records.back().real))
            records.emplace_back();
        (t.imaginary ? records.back().imag : records.back().real) = &t;
    }
    const std::uint32_t al = axis.points;
    // Checked again with the true count: four real tables make four records, while the check at
    // the fourth table assumed pairs and allowed for two.
    checkRecordsFit("\"" + printableText(file) + "\"", records.size(), al);

    // The parameters. A file of this program's gives its own values exactly.
    const bool own = header.value("$ZNMRPOINTS").has_value();
    const auto observe = numberOf(header, ".OBSERVEFREQUENCY");
    // Turns zero and negative numbers into no value, so that value_or can fall through to the next
    // source.
    const auto positive = [](std::optional<double> v) { return v && *v > 0 ? v : std::nullopt; };
    double dw = 0;
    if (al > 1) {
        // The width counts one step for each point, one more than lies between the first and last
        // x. Five points from 0 to 400 Hz are 100 Hz apart and span 500 Hz, which gives a dwell
        // time of 2000 microseconds below.
        double span = std::fabs(axis.last - axis.first) * al / (al - 1);
        if (axis.units == XUnits::ppm) {
            if (!positive(observe))
                failFile(file, "its x is in ppm but it gives no ##.OBSERVE FREQUENCY=");
            // One ppm is as many Hz as the observe frequency has MHz.
            span *= *observe;
        }
        if (axis.units == XUnits::seconds) {
            if (!(axis.last > axis.first))
                failFile(file, "the time of its last point is not after that of its first");
            // An FID gives its dwell time directly, in microseconds: four points from 0 to 0.003 s
            // are 1000 apart.
            dw = (axis.last - axis.first) / (al - 1) * 1e6;
        } else if (span > 0) {
            dw = 1e6 / span;
        }
    }
    double carrier = 0, reference = 0;
    float sf1 = 0;
    // Stays -1 unless the file states a group delay; need refuses negative ones, so the two cannot
    // be confused.
    double groupDelay = -1;
    if (own) {
        // Each a number of 0 or more; DW and SF1 within a float's range.
        const auto need = [&](const char* l, bool single) {
            // May be called only for a label known to be present, since the failure message uses
            // the iterator without a test. Each call below asks header.value first.
            const auto it = header.labels.find(l);
            const auto v = numberOf(header, l);
            if (!v || *v < 0 || (single && *v > std::numeric_limits<float>::max()))
                failLine(file, it->second.second, lines[it->second.second - 1],
                         single ? "the value is not a number from 0 to the largest 32-bit float"
                                : "the value is not a number of 0 or more");
            return *v;
        };
        const auto points = numberOf(header, "$ZNMRPOINTS");
        // Compared with the tables before the other values are used, so parameters that belong to
        // a different number of points are refused.
        if (!points || *points != al)
            failFile(file, "its ##$ZNMR POINTS= is not the tables' " + std::to_string(al));
        // Replaces the dwell time worked out from the axis. A 0 passes need but is refused by the
        // common check further down.
        if (header.value("$ZNMRDW"))
            dw = static_cast<float>(need("$ZNMRDW", true));
        if (header.value("$ZNMRSF1"))
            sf1 = static_cast<float>(need("$ZNMRSF1", true));
        if (header.value("$ZNMRCARRIER"))
            carrier = need("$ZNMRCARRIER", false);
        if (header.value("$ZNMRREFERENCE"))
            reference = need("$ZNMRREFERENCE", false);
        if (header.value("$ZNMRGROUPDELAY"))
            groupDelay = need("$ZNMRGROUPDELAY", false);
    } else {
        // The transmitter's frequency: Bruker's SFO1, or the observe frequency.
        carrier = positive(numberOf(header, "$SFO1")).value_or(positive(observe).value_or(0));
        // Tested before the cast to sf1, which would be undefined for a double beyond the float's
        // range.
        if (carrier > std::numeric_limits<float>::max())
            failFile(file, "its observe frequency is beyond the range of a 32-bit float");
        sf1 = static_cast<float>(carrier);
        // For an FID, or when any of these is missing, the reference stays 0. More than one point
        // is needed for the division by al - 1 below.
        if (spectra && carrier > 0 && al > 1 && dw > 0) {
            // The ppm of the file's first point: its x, or what the offset labels say.
            std::optional<double> firstPpm;
            // Signed: negative when the ppm fall from the first point to the last, the usual
            // direction of a spectrum.
            double spanPpm = 0;
            if (axis.units == XUnits::ppm) {
                firstPpm = axis.first;
                spanPpm = axis.last - axis.first;
            } else if (positive(observe)) {
                // Hz divided by MHz gives ppm.
                firstPpm = axis.first / *observe;
                spanPpm = (axis.last - axis.first) / *observe;
            }
            // Replaces the ppm of the first point but leaves the span as the axis gave it. The
            // shift reference, read next, takes precedence over this.
            if (const auto offset = numberOf(header, "$OFFSET"))
                firstPpm = *offset;
            if (const auto shift = header.value(".SHIFTREFERENCE")) {
                const std::vector<std::string> parts = listOf(*shift);
                const auto pointNumber = parts.size() == 4 ? parseInteger(parts[2]) : std::nullopt;
                const auto ppm = parts.size() == 4 ? parseNumber(parts[3]) : std::nullopt;
                // Moves back from the referenced point, counted from 1, to the first. With 11
                // points, a span of -10 and 7 ppm at point 3, the first point is at 7 + 10 * 2 /
                // 10 = 9 ppm.
                if (pointNumber && ppm && *pointNumber >= 1 && *pointNumber <= al && firstPpm)
                    firstPpm = *ppm - spanPpm * static_cast<double>(*pointNumber - 1) / (al - 1);
            }
            // A frequency stated in the file is preferred to one worked out from the axis.
            if (const auto sf = positive(numberOf(header, "$SF")))
                reference = *sf;
            else if (firstPpm) {
                // Point 0 lies SW/2 above the carrier and holds the highest ppm.
                const double highestPpm = std::max(*firstPpm, *firstPpm + spanPpm);
                // 1e6 / dw is the width in Hz, and half of it in MHz is added to the carrier. With
                // 400 MHz and 125 microseconds the width is 8000 Hz and the edge lies at 400.004
                // MHz; if that edge is at 15 ppm, the reference is about 399.998 MHz.
                const double highestMHz = carrier + 0.5e-6 * (1e6 / dw);
                reference = highestMHz / (1 + highestPpm * 1e-6);
                // An offset of a million ppm or more gives no frequency.
                if (!std::isfinite(reference) || !(reference > 0))
                    reference = 0;
            }
        }
    }
    // Covers both sources of dw, the axis and the file's own label. The last test catches a value
    // that is above 0 as a double but rounds to 0 as a float.
    if (!(dw > 0) || !std::isfinite(dw) || dw > std::numeric_limits<float>::max() ||
        !(static_cast<float>(dw) > 0))
        failFile(file, "its x axis gives no dwell time (a single point, or the first and last x "
                       "are the same)");

    TFID_2D out(static_cast<float>(dw), al);
    out.setSf1(sf1);
    out.carrierMHz = carrier;
    out.referenceMHz = reference;
    out.groupDelayPoints = groupDelay;
    // A spectrum's points run from the highest frequency down, as the plots draw them.
    const bool reversed = spectra && axis.last > axis.first;
    // Records keep the order of the file, which the list of delays below relies on.
    for (const Record& r : records) {
        out.add();
        TFID& f = out.FID.back();
        f.setDW(out.dw());
        f.domain = spectra ? TDomain::dmFrequency : TDomain::dmTime;
        for (const Table* t : {r.real, r.imag}) {
            // A record without this part keeps what add() put there.
            if (t == nullptr)
                continue;
            std::vector<double>& to = t->imaginary ? f.imag.sig : f.real.sig;
            for (std::uint32_t i = 0; i < al; ++i) {
                // With four points reversed, places 0, 1, 2, 3 are filled from 3, 2, 1, 0. The
                // real and imaginary parts turn round alike, so they stay matched.
                const std::uint32_t from = reversed ? al - 1 - i : i;
                const double scaled = t->data.values[from] * t->factor;
                // Tested on the scaled value, since a factor can push a number that fits beyond
                // the range. The point named is its place in the file, not in the reversed record.
                if (std::fabs(scaled) > std::numeric_limits<float>::max())
                    failLine(file, t->line, lines[t->line - 1],
                             "point " + std::to_string(from + 1) +
                                 " is beyond the range of a 32-bit float");
                // With a factor of 1 the float parsed from the text is taken as it is, so it has
                // been rounded just once. Otherwise the product is formed in double precision and
                // rounded at the end.
                to[i] = t->factor == 1 ? static_cast<double>(t->data.floats[from])
                                       : static_cast<double>(static_cast<float>(scaled));
            }
        }
        // Called after both parts are filled, since it has to see the final values.
        f.updateAbs();
    }
    // The pages of an array of delays give each record its delay.
    if (records.size() > 1 && records.front().real != nullptr) {
        const Table& t = records.front().real ? *records.front().real : *records.front().imag;
        // The page units were reduced to canonical form when the table was read, so "Seconds"
        // matches too.
        if (t.pageUnits == "SECONDS") {
            std::vector<double> delays;
            for (const Record& r : records) {
                const Table& first = r.real ? *r.real : *r.imag;
                if (first.pageValue && *first.pageValue >= 0)
                    delays.push_back(*first.pageValue);
            }
            // All or nothing: if one record lacks a usable delay the list is dropped, because a
            // shorter one would no longer match the records by index.
            if (delays.size() == records.size()) {
                out.arrayedDelayName = t.pageName;
                out.arrayedDelaysSeconds = std::move(delays);
            }
        }
    }
    out.savedAsSpectra = spectra;
    out.pointsGiven = true;
    out.dwellGiven = true;
    // The one place where the caller's set changes. Everything that can refuse the file has run by
    // now, so a failed read leaves the old data as it was.
    set = std::move(out);
}

} // namespace znmr
