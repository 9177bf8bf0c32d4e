#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace znmr {

// Case and blanks by ASCII only: pulse programs and INI files come from systems that fold case
// for ASCII letters, and folding bytes >= 0x80 by the C locale would give different answers on
// different machines.
inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiUpperText(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), asciiUpper);
    return out;
}

inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

// The blanks of the pulse-program language and of INI values: space and tab.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline std::string trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Text without the control bytes and blanks at either end (every byte up to the space), as the
// text readers of the foreign parameter files have always trimmed their lines.
inline std::string_view trimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// The value of a hexadecimal digit in either case, or -1 for any other byte: listings, filter
// coefficients and line sets are written in hexadecimal by hand as well as by this program.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Whether a byte is a control byte (below 0x20, or DEL), and the \xNN that shows one.
inline bool isControlByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}
inline std::string_view escapedControlByte(char c, char (&out)[4]) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto u = static_cast<unsigned char>(c);
    out[0] = '\\';
    out[1] = 'x';
    out[2] = hex[u >> 4];
    out[3] = hex[u & 0xF];
    return {out, 4};
}

// Text of an input shown in a message: a NUL or another control byte would end the message early,
// move the cursor or ring the terminal, so each is shown as \xNN instead.
inline std::string printableText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char escaped[4];
    for (const char c : s) {
        if (isControlByte(c))
            out += escapedControlByte(c, escaped);
        else
            out += c;
    }
    return out;
}

} // namespace znmr
