#pragma once

// The arrayed delays of a set's records (TFID_2D::arrayedDelaysSeconds) as the files carry
// them: the parameter file's own "delays=NAME:V1,V2,..." line (seconds, '.' the decimal point),
// the "Variables:" and "Array(s):" lines of this program's acquired data sets, Bruker's vdlist
// and a Varian procpar's arrayed parameter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fid.h"

namespace znmr {

struct ArrayedDelays {
    std::string name;
    std::vector<double> seconds;
};

// A delay of 0 or more: a number with '.' as the decimal point followed by an optional unit
// letter, s, m (ms), u (us) or n (ns), in either case; a bare number is taken in
// `bareUnitSeconds`. Nothing for any other text, a negative or a non-finite delay.
std::optional<double> delaySeconds(std::string_view text, double bareUnitSeconds = 1);

// "delays=NAME:V1,V2,..." for a set that carries delays, nothing otherwise.
std::optional<std::string> arrayedDelaysLine(const TFID_2D& set);
// The text after "delays=" (as written, case kept): nothing when it is not a name, a colon and
// one or more delays in seconds.
std::optional<ArrayedDelays> parseArrayedDelays(std::string_view value);

// The arrayed time variables of the parameter lines of an acquired data set, in the order of
// their "Array(s):" lines: a "Variables:" line gives the value a unit letter ("VD (recovery
// delay) = 100m"), which marks it a time, and its "Array(s):" line lists the values in
// microseconds ("VD: 3 values ( 1000 2000 5000 )"). Empty when no arrayed variable is a time.
// Throws ConversionError naming the file and line for an "Array(s):" line of a time variable
// that cannot be read.
std::vector<ArrayedDelays> acquiredTimeArrays(const std::vector<std::string>& lines,
                                              const std::string& fileName);

// A Bruker delay list (vdlist): one delay a line, a bare number in seconds; blank lines and
// lines starting with '#' are passed over. Throws ConversionError naming the file and line of a
// value that is not a delay.
std::vector<double> brukerDelayList(const std::string& fileName);

} // namespace znmr
