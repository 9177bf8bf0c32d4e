#pragma once

// What the compiler cannot know about a program but the spectrometer will refuse or spoil, held
// against the device description (device_description.h): the sizes of the pulser's memories,
// the receiver's AL and DW ranges and its data rate against the link, a program that never
// opens the receiver, more acquisitions per scan than records, an acquisition still running
// when the next pulse or acquisition comes, a dead time shorter than the receiver needs, gates
// on longer or more often than their amplifiers bear or without the gates they need, a standby
// sequence cut short by its SYNC, and a repetition too fast for the sample's longitudinal
// relaxation. Each finding names the program line to change; information lines (a repetition
// the receiver stretches) harm nothing.

#include <optional>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "simulator/device_description.h"
#include "simulator/sample.h"

namespace znmr::sim {

struct CheckOptions {
    DeviceDescription device;
    // Blocks go to the host every `step` scans.
    int step = 1;
    // Acquisitions per scan the run takes into records of their own.
    int nst = 1;
};

struct Finding {
    int line = 0;      // 1-based program line; 0 when no line applies
    std::string check; // "sequence-memory", "shape-memory", ...
    std::string message;
    // An information line: worth knowing, harms nothing.
    bool information = false;
    bool operator==(const Finding&) const = default;
};

// Checks a compiled program (ppg.compiled must be true). The sample supplies the receiver and
// transmitter gates (the built-in ones without it) and, only when given, the T1 the relaxation
// delay is held against. Findings come in the order of the checks, then by channel and line.
// The program is played loops-once for its memories and in full, waits held, for its first
// scans.
std::vector<Finding> checkProgram(const TnmrPPG& ppg,
                                  const std::optional<SampleDescription>& sample,
                                  const CheckOptions& options = {});

} // namespace znmr::sim
