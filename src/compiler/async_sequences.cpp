#include "compiler/async_sequences.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/ascii.h"

namespace znmr {

int TAsyncPPG::whereIs(int k) const {
    if (k < 0 || k >= Count())
        return -1;
    return FWhereIs[static_cast<std::size_t>(k)];
}

int TAsyncPPGList::index(const std::string& name) const {
    for (std::size_t i = 0; i < asyncPPG.size(); ++i)
        if (equalIgnoringCase(asyncPPG[i].name, name))
            return static_cast<int>(i);
    return -1;
}

void TAsyncPPGList::add(const TAsyncPPG& a) {
    TAsyncPPG copy;
    copy.name = a.name;
    copy.channel = a.channel;
    copy.asyncMode = a.asyncMode;
    copy.sequence = a.sequence;
    asyncPPG.push_back(std::move(copy));
}

void TAsyncPPGList::clear() {
    asyncPPG.clear();
    itemIndex = -1;
}

namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        c = asciiUpper(c);
    return u;
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A header line: "async" as the first five characters after leading blanks, any case.
bool isHeader(std::string_view line) {
    const auto k = line.find_first_not_of(" \t");
    return k != std::string_view::npos && line.size() - k >= 5 &&
           equalIgnoringCase(line.substr(k, 5), "async");
}

TrailerFault fault(int code, int fileLine, std::vector<std::string> args = {}) {
    return {code, fileLine, std::move(args)};
}

// Reads the header on file line `fileLine` into a's name and channel, or gives its fault.
std::optional<TrailerFault> readHeader(std::string_view line, int fileLine,
                                       const TAsyncPPGList& list, TAsyncPPG& a) {
    const std::string n = std::to_string(fileLine + 1);
    const std::string rest = trimBlanks(line.substr(line.find_first_not_of(" \t") + 5));
    if (rest.empty() || rest[0] != '(')
        return fault(201, fileLine, {n});
    const auto close = rest.find(')');
    if (close == std::string::npos)
        return fault(202, fileLine, {n});
    const std::string inside = upper(trimBlanks(std::string_view(rest).substr(1, close - 1)));
    // Only a comment may follow the declaration.
    const std::string_view after = std::string_view(rest).substr(close + 1);
    const auto t = after.find_first_not_of(" \t");
    if (t != std::string_view::npos && after[t] != '{')
        return fault(203, fileLine, {std::string(1, after[t]) + " at line " + n});

    const auto semi = inside.find(';');
    if (semi == std::string::npos || semi == 0 || semi + 1 == inside.size() || inside.size() < 3)
        return fault(204, fileLine, {n});

    const std::string channel = trimBlanks(std::string_view(inside).substr(0, semi));
    int value = 0;
    for (char c : channel) {
        if (!isDigit(c))
            return fault(210, fileLine);
        // Any value above 3 is as wrong as any other: saturate rather than overflow.
        value = value > 3 ? value : value * 10 + (c - '0');
    }
    if (value != 2 && value != 3)
        return fault(205, fileLine, {n});

    const std::string name = trimBlanks(std::string_view(inside).substr(semi + 1));
    if (!isLetter(name[0]) && name[0] != '_')
        return fault(208, fileLine);
    for (char c : name)
        if (!isLetter(c) && !isDigit(c) && c != '_' && !isBlank(c))
            return fault(209, fileLine, {n});
    if (list.index(name) >= 0)
        return fault(207, fileLine, {name});

    a.name = name;
    a.channel = value;
    return std::nullopt;
}

} // namespace

// The text of a sequence mirrors, line for line, the part of the trailer since the end of the
// previous block (or since the relax line): the g gap lines and the header become g + 1 empty
// lines, each body line is kept (upper case, trimmed), and the closing line becomes one empty
// line. The line passed over after a closing line is the first gap line of the next block.
//
// That is what the compiler's message numbers rest on. With P preamble lines and M file lines
// from after the start line through the relax line, mainPPG holds M + 1 lines (the inserted
// phase-pointer line) and trailer[0] is file line P + M + 1 counted from 1. The compiler reports
// line lnum (from 1) of a sequence text as
//     m = lnum + lineOffset - 1,  lineOffset = P + (M + 1) + (lengths of the earlier texts),
// and since the earlier texts cover the trailer exactly up to this block's gap, m is the file
// number of the trailer line that text line lnum stands for.
//
// A line of exactly one NUL character is dropped without being counted, so it shifts the numbers
// of the blocks after it by one.
std::optional<TrailerFault> readTrailer(const std::vector<std::string>& trailer, int firstFileLine,
                                        TAsyncPPGList& list) {
    int g = 0;
    std::size_t i = 0;
    while (i < trailer.size()) {
        const std::string& line = trailer[i];
        const int fileLine = firstFileLine + static_cast<int>(i);
        if (line.size() == 1 && line[0] == '\0') {
            ++i;
            continue;
        }
        const auto k = line.find_first_not_of(" \t");
        if (k == std::string::npos || line[k] == '{') {
            ++g;
            ++i;
            continue;
        }
        if (!isHeader(line))
            return fault(200, fileLine, {std::to_string(fileLine + 1)});

        TAsyncPPG a;
        if (auto f = readHeader(line, fileLine, list, a))
            return f;

        std::vector<std::string> body;
        std::size_t j = i + 1;
        bool closed = false;
        for (; j < trailer.size(); ++j) {
            std::string l = upper(trimBlanks(trailer[j]));
            if (startsWith(l, "CONTINUE") || startsWith(l, "STANDBY")) {
                a.asyncMode = l[0] == 'C' ? TAsyncMode::asContinue : TAsyncMode::asStandby;
                closed = true;
                break;
            }
            body.push_back(std::move(l));
        }
        if (!closed)
            return fault(206, fileLine, {a.name});

        a.sequence.assign(static_cast<std::size_t>(g) + 1, std::string());
        a.sequence.insert(a.sequence.end(), body.begin(), body.end());
        a.sequence.emplace_back();
        list.add(a);

        // The line after the closing line is not examined; it opens the next gap.
        i = j + 2;
        g = 1;
    }
    return std::nullopt;
}

} // namespace znmr
