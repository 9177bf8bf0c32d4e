#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/digital_filter.h"

namespace znmr::link {

// The receiver's command form: "SET ", a two-letter name, a blank and a value. Values are the
// low 32 bits in upper-case hexadecimal, 8 digits.
std::string receiverHex(std::int64_t value);

// The bytes sendReceiverCommand writes for `text`: one byte per character, a..z in upper case,
// then CR (never a line feed).
std::string receiverCommandBytes(std::string_view text);

// What the run start takes from the window for "sendReceiverSettings". The AL, NA and DW
// variables hold what the pulse program says; nacq and STEP are the numbers of their boxes, or
// 1 when the box is disabled; NST is the run state's count.
struct ReceiverSettings {
    double al = 1024;
    double na = 1;
    std::int64_t nst = 1;
    std::int64_t nacq = 1;
    float dw = 1; // microseconds
    std::int64_t step = 1;
};

// The values the window keeps after sending them.
struct ReceiverRunValues {
    std::int64_t al = 0;
    std::int64_t na = 0; // the NA variable rounded (the scan count sent is NST * NA * nacq)
    float dw = 0;
    std::uint32_t dwCount = 0; // DW in 25 ns units
    std::int64_t nacq = 0;
    std::int64_t step = 0;
};

struct ReceiverSettingsCommands {
    // The command lines in the order they are sent (AL, NA, DW, ST, AF and, with taps, CO),
    // without their CR; receiverCommandBytes gives what goes on the wire.
    std::vector<std::string> lines;
    ReceiverRunValues values;
    // Not empty when a value cannot be sent (not a number, or too large for 64 bits): then
    // there are no lines.
    std::string fault;
    bool ok() const { return fault.empty(); }
    // What goes on the wire for each line, CR included, one write (and reply) per line.
    std::vector<std::string> bytes() const;
};

// The commands sendReceiverSettings sends for these settings and this filter. Values wrap to
// their low 32 bits as the receiver takes them.
ReceiverSettingsCommands receiverSettingsCommands(const ReceiverSettings& settings,
                                                  const TDigitalFilter& filter);

// round(DW / 25 ns) for DW in microseconds, halves to even; nullopt when it does not fit in
// 64 bits (or DW is not a number).
std::optional<std::int64_t> dwellCount(float dw);

// The window keeps the cutoff c in double precision and gives the filter c rounded to single.
// The trackbar and the label are worked out from c: in double, position * 0.5 / 500 * 1000 is
// position again for every position, so a position set by showFilter stays where it is; in
// single it would not (0.251f * 1000 is below 251).

// The automatic cutoff for a dwell time in microseconds: (0.55 / DW) / 4, the quotient rounded
// to single first, at most 0.5. nullopt for a DW that is not a positive number.
std::optional<double> automaticCutoff(float dw);

// The trackbar position showFilter gives a cutoff: the whole part of c * 1000, kept within the
// trackbar's 5 .. 500.
constexpr int trackbarMin = 5;
constexpr int trackbarMax = 500;
int trackbarPositionFor(double cutoff);
// The cutoff the trackbar's change handler sets: position * 0.5 / 500.
double cutoffForTrackbar(int position);

// cutoffFreqLabel: c * 4000 kHz with one decimal and the regional separator ("52.0 kHz").
std::string cutoffLabel(double cutoff);

// Received values are scaled by this: 0.003125 while the filter has taps, else 1.
float filterScaleCorrection(const TDigitalFilter& filter);

} // namespace znmr::link
