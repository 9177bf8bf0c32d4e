#pragma once

// What the compiler cannot know about a program but the spectrometer will refuse or spoil: the
// sizes of the pulser's memories, the receiver's data rate against the link, an acquisition that
// is still running when the next pulse goes out, and a repetition too fast for the sample's
// longitudinal relaxation. Each finding is a warning naming the program line to change.

#include <optional>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "simulator/sample.h"

namespace znmr::sim {

// The device model the checks hold a program against.
struct DeviceLimits {
    int sequenceLines = 2048;                  // per channel
    int shapePoints = 4096;                    // per channel, all shapes together
    int phaseListEntries = 32;                 // per list, the acquisition-phase list too
    double linkBytesPerSecond = 1000000.0;     // receiver data the link carries
    static constexpr int bytesPerPoint = 8;    // one complex point of an acquisition block
    static constexpr double relaxationT1s = 5; // PD should be at least this many T1
};

struct CheckOptions {
    DeviceLimits limits;
    // Blocks go to the host every `step` scans.
    int step = 1;
};

struct Finding {
    int line = 0;      // 1-based program line; 0 when no line applies
    std::string check; // "sequence-memory", "shape-memory", ...
    std::string message;
    bool operator==(const Finding&) const = default;
};

// Checks a compiled program (ppg.compiled must be true). The sample supplies the receiver and
// transmitter gates (the built-in ones without it) and, only when given, the T1 the relaxation
// delay is held against. Findings come in the order of the checks, then by channel and line.
std::vector<Finding> checkProgram(const TnmrPPG& ppg,
                                  const std::optional<SampleDescription>& sample,
                                  const CheckOptions& options = {});

} // namespace znmr::sim
