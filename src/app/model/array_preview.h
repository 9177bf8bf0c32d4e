#pragma once

// What the Array tab shows of an array before it runs: the values each arrayed variable will
// take, in the unit the Variables tab shows it in, and how long the run will last, so that an
// operator sees a mistyped unit or a run of hours before starting it. No Qt.

#include <optional>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"

namespace znmr::app {

struct ArrayPreview {
    // One line per arrayed variable, in array order: "VD: 10m, 40m, 70m, …, 310m (11 values)".
    std::vector<std::string> valueLines;
    // The run's length: every point's pulse sequence played in full (its scans included) and
    // the pauses in which the pulser takes each point's values. Nothing when it cannot be told:
    // no program, no array, a value the program refuses, or a sequence that never ends.
    std::optional<double> totalSeconds;
    // "Total time of the run: 11 points, 5.35 s", or why it cannot be told.
    std::string totalLine;
};

// The preview of the arrays of a compiled program, arrayLength points long. The points are
// tried on the program by live updates and undone after: it is left as it was.
ArrayPreview arrayPreview(TnmrPPG& program, int arrayLength);

// The preview as the tab renders it, often: worked out again only when the program, its list
// of arrayed variables, the array length, its first channel's listing or a variable's value
// (NA, PD) have changed since the last time.
class ArrayPreviewCache {
public:
    const ArrayPreview& preview(TnmrPPG* program, const std::vector<std::string>& listLines,
                                int arrayLength);

private:
    const TnmrPPG* program_ = nullptr;
    std::vector<std::string> listLines_;
    int arrayLength_ = -1;
    std::vector<std::string> listing_;
    std::vector<double> values_;
    ArrayPreview preview_;
};

// A length of time for a person: "0.25 s", "42 s", "3 min 20 s", "2 h 05 min".
std::string formatRunTime(double seconds);

} // namespace znmr::app
