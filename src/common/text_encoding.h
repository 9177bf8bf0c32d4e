#pragma once

#include <string>
#include <string_view>

namespace znmr {

// Pulse programs, captions and data files from the original platform are written in its ANSI
// code page (Windows-1252), files written here in UTF-8. Text that must be UTF-8 (JSON) is
// taken as it is when it is valid UTF-8 and read as Windows-1252 otherwise, so a "°" of either
// kind arrives as "°" and no byte is lost or refused.
bool isValidUtf8(std::string_view text);
std::string windows1252ToUtf8(std::string_view text);
std::string asUtf8(std::string_view text);

} // namespace znmr
