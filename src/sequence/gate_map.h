#pragma once

// How the simulator reads output words back into values: the lines of each gate it cares about,
// taken from the same gate definition file the program was compiled with. A field's value is
// the number whose bit i is the state of the gate's value line i (lines beyond 63 read as 0).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/gates.h"

namespace znmr::sequence {

// The lines of one gate: value bit i is output line lines[i] of channel `channel`.
struct GateField {
    int channel = 0; // 0: the gate is not defined
    std::vector<int> lines;
    bool defined() const { return channel != 0; }
    // The field's value in a word; 0 when undefined.
    std::uint64_t value(std::uint64_t word) const;
    // A one-line gate: is it on in the word? false when undefined.
    bool on(std::uint64_t word) const { return value(word) != 0; }
    // 2^bits - 1, the largest value (0 when undefined).
    std::uint64_t fullScale() const;
};

// The gates of the phase-list machinery of one channel (upper-case names F{c}PHASELIST, ...).
// F{c}PHASELIST and F{c}PhaseList name the same gate (names compare in upper case), as do
// F{c}TOGGLEPHASE and F{c}TogglePhase.
struct PhaseMachineGates {
    GateField listSelect;  // F{c}PHASELIST: list being loaded, or the list a pulse takes
    GateField cycleInit;   // F{c}PHASECYCLE_INIT: clears the channel's lists
    GateField mode;        // F{c}PHASEMODE: 2 writes the length, 1 an entry
    GateField listLength;  // F{c}PHASELISTLENGTH
    GateField command;     // F{c}PHASECOMMAND: the strobe
    GateField pointerInit; // F{c}PHASEPOINTER_INIT: resets pointers
    GateField toggle;      // F{c}TOGGLEPHASE: advances pointers
    GateField phase;       // F{c}PHASE: entry value, a phase word
    GateField acqPhase;    // ACQ_PHASE (only on the channel that holds it)
    GateField acqSelect;   // ACQ_PHASE_CS
};

// Every gate of a gate table by upper-case name, with lookups for the machinery above.
class GateMap {
public:
    GateMap() = default;
    explicit GateMap(const TGates& gates);
    // Reads the gate definition file; nullopt with the file's messages in `error` when it fails.
    static std::optional<GateMap> fromFile(const std::string& path, std::string& error);

    // The gate of that name (any case); an undefined field when absent.
    GateField field(const std::string& name) const;
    PhaseMachineGates phaseMachine(int channel) const;
    // The names of the gates with a line set in the word of that channel, in gate-file order.
    std::vector<std::string> gatesOn(int channel, std::uint64_t word) const;
    bool empty() const { return names_.empty(); }

private:
    std::vector<std::string> names_; // upper case, file order
    std::vector<GateField> fields_;
};

} // namespace znmr::sequence
