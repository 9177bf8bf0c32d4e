#pragma once

// The number, count and column forms of what znmr prints for people (peaks, integrals, fits).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace znmr::cli {

// Fixed decimals in the locale's notation, like the other numbers znmr prints for people.
inline std::string fixed(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// "1 record", "3 records".
inline std::string recordsText(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

// Right-aligned in `width` characters; a longer text keeps one blank before it.
inline std::string column(const std::string& text, std::size_t width) {
    return text.size() >= width ? " " + text : std::string(width - text.size(), ' ') + text;
}

} // namespace znmr::cli
