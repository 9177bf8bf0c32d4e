#pragma once

// What the spectrometer's hardware holds and bears, as an INI file beside the gate file (the
// gate file's name with the extension ".device", e.g. examples/spectrometer.device):
//
//   [Pulser]
//   SequenceLines=2048        ; listing lines per channel
//   ShapePoints=65541         ; shape memory per channel, all shapes together
//   PhaseListEntries=128      ; entries per phase list, the acquisition-phase list too
//
//   [Receiver]
//   MinAL=1, MaxAL=16384      ; complex points per acquisition
//   MinDW=0.025, MaxDW=...    ; dwell time in us
//   BlockBuffer=4             ; finished blocks the receiver keeps while the host reads
//   DeadTime=1                ; us: least time from a transmitter gate's end to the receiver gate
//
//   [USB]
//   BytesPerSecond=1000000    ; receiver data the link carries
//
//   [Gate TX]                 ; one section a gate the hardware limits
//   LongestOn=20000           ; us of continuous on-time at most (absent: no limit)
//   DutyCycle=10              ; percent of on-time at most over DutyWindow (absent: no limit)
//   DutyWindow=100000         ; us
//   Amplitude=AMP1            ; the on-time counts by the square of this amplitude's fraction
//   Requires=BLANK            ; gates that must be on whenever this one is, comma-separated
//
// Keys and section names compare without regard to case; a key left out keeps the built-in
// value, which is what examples/spectrometer.device says. The simulator takes its memories,
// receiver ranges and block buffer from here; the program checks report the rest.

#include <optional>
#include <string>
#include <vector>

namespace znmr::sim {

struct GateLimit {
    std::string gate;                  // upper case
    double longestOnUs = 0;            // 0: no limit
    double dutyCyclePercent = 0;       // 0: no limit
    double dutyWindowUs = 0;           // the window the duty cycle is taken over
    std::string amplitudeGate;         // upper case; empty: on-time counts in full
    std::vector<std::string> required; // upper case: gates that must be on with it

    bool operator==(const GateLimit&) const = default;
};

// The built-in gate limits: the observe amplifier (TX) and the decoupler (DEC).
std::vector<GateLimit> defaultGateLimits();

struct DeviceDescription {
    int sequenceLines = 2048;
    int shapePoints = 65541; // 16-bit addresses plus the last data line written at the top
    int phaseListEntries = 128;
    int minAL = 1;
    int maxAL = 16384;
    double minDWUs = 0.025;                // one count of the receiver's 40 MHz dwell clock
    double maxDWUs = 4294967295.0 * 0.025; // the largest 32-bit dwell count
    int blockBuffer = 4;
    double deadTimeUs = 1.0;
    double usbBytesPerSecond = 1000000.0;
    std::vector<GateLimit> gates = defaultGateLimits();

    static constexpr int bytesPerPoint = 8; // one complex point of an acquisition block

    // The limits of a gate (any case); nullptr when the description sets none.
    const GateLimit* gate(const std::string& name) const;

    bool operator==(const DeviceDescription&) const = default;
};

// The built-in description: what examples/spectrometer.device says.
DeviceDescription defaultDevice();

// The description file that goes with a gate file: its name with the extension ".device", in
// its folder (found without regard to case, as the gate file is). Empty when there is none.
std::string deviceFileBeside(const std::string& gateFilePath);

// Reads a description. Throws std::runtime_error naming the file, and for a bad value its
// section, key and value ("spectrometer.device: [Receiver] MaxAL: 0 is not a whole number from
// 1 to 16777216").
DeviceDescription readDevice(const std::string& path);

// The description beside the gate file, or the built-in one when there is none; throws as
// readDevice for a bad one.
DeviceDescription deviceFor(const std::string& gateFilePath);

} // namespace znmr::sim
