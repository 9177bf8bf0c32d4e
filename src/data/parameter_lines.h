#pragma once

#include <string>
#include <string_view>

namespace znmr {

// A line of a parameter file as the readers compare it: lower case, no leading or trailing
// control characters or blanks, and no space anywhere ("  Point = 1024 " reads "point=1024").
std::string normalizedParameterLine(std::string_view line);

} // namespace znmr
