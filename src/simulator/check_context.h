#pragma once

// What the program checks share: the program and the device, the program's loops-once shape
// and its full play, and the texts of durations and lines. Internal to the checks.

#include <array>
#include <string>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "sequence/gate_map.h"
#include "sequence/pulser_executor.h"
#include "simulator/device_checks.h"
#include "simulator/device_description.h"
#include "simulator/program_play.h"
#include "simulator/sample.h"

namespace znmr::sim::checks {

// Derived figures (rates, durations) carry rounding noise beyond what anyone acts on.
std::string number(double x);
// A duration in the unit a reader expects for its size.
std::string duration(double us);
// The 1-based program line of channel c's listing line i; 0 for a line the compiler made.
int programLine(const TnmrPPG& ppg, int channel, std::size_t i);
// The line declaring "<KEYWORD> <name> =": the lists and shapes keep no line of their own.
int declarationLine(const TnmrPPG& ppg, const std::string& keyword, const std::string& name);
// The declaration of a variable ("PD", "AL"), or `fallback` when the program leaves it at its
// default.
int variableLine(const TnmrPPG& ppg, const std::string& name, int fallback);

struct Context {
    const TnmrPPG& ppg;
    const CheckOptions& options;
    const SampleDescription& probe;
    const sequence::GateMap& gates;
    std::array<std::vector<std::string>, sequence::kChannels> listings;
    sequence::GateField receiver;
    std::vector<sequence::GateField> transmitter;
    const sequence::ProgramShape& shape;
    const sequence::LoopMark* scanLoop = nullptr;
    double loopsOnceScanUs = 0; // one pass of the scan loop with no wait held
    int relaxLine = 0;          // where the scan loop closes: what sets the repetition
    PlayedProgram played;

    const DeviceDescription& device() const { return options.device; }
    double us(std::uint64_t counts) const { return double(counts) / ppg.CLK; }
    std::uint64_t counts(double us) const;
    int line(const PlayedSegment& s) const {
        return programLine(ppg, s.channel, static_cast<std::size_t>(s.line));
    }
    int line(int channel, int listingLine) const {
        return programLine(ppg, channel, static_cast<std::size_t>(listingLine));
    }
    double windowUs() const { return ppg.auxParams.AL() * ppg.auxParams.DW(); }
    bool transmitterOn(const PlayedSegment& s) const;
    // The real repetition in microseconds: the full play's, else one loops-once pass.
    double repetitionUs() const;
};

// The receiver: its AL and DW ranges, a program that never opens it, acquisitions per scan,
// windows that run into the next pulse or acquisition, the stretched repetition and the data
// rate.
void checkReceiverSettings(const Context& c, std::vector<Finding>& out);
void checkAcquisitions(const Context& c, std::vector<Finding>& out);
// The gates: those another needs, continuous on-time, duty cycle, the dead time before the
// receiver, and standby sequences cut short.
void checkGates(const Context& c, std::vector<Finding>& out);

} // namespace znmr::sim::checks
