/*
 * Reads values back out of output words by way of each gate's line numbers. The constructor copies
 * a gate table into two parallel vectors, which the other methods only read; field() looks a gate
 * up by name, phaseMachine() gathers one channel's phase gates through it, and gatesOn() goes the
 * other way, from a word to gate names.
 */
#include "sequence/gate_map.h"

#include <algorithm>
#include <cctype>

namespace znmr::sequence {
namespace {

std::string upperCase(std::string s) {
    // The lambda takes an unsigned char because std::toupper is undefined for the negative values
    // a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return s;
}

} // namespace

std::uint64_t GateField::value(std::uint64_t word) const {
    if (!defined()) {
        return 0;
    }
    std::uint64_t v = 0;
    const std::size_t bits = std::min<std::size_t>(lines.size(), 64);
    for (std::size_t i = 0; i < bits; ++i) {
        const int line = lines[i];
        if (line >= 0 && line <= 63 && ((word >> line) & 1U) != 0) {
            v |= std::uint64_t{1} << i;
        }
    }
    return v;
}

std::uint64_t GateField::fullScale() const {
    if (!defined() || lines.empty()) {
        return 0;
    }
    // A shift by 64 is undefined, so 64 or more lines get all ones directly; 8 lines give 255.
    return lines.size() >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lines.size()) - 1;
}

GateMap::GateMap(const TGates& gates) {
    for (int i = 0; i < gates.Count(); ++i) {
        const TGateControlWord& g = gates[i];
        GateField f;
        f.channel = g.channel();
        for (int b = 0; b < g.Length(); ++b) {
            f.lines.push_back(g.getAssignment(b));
        }
        names_.push_back(upperCase(g.name));
        fields_.push_back(std::move(f));
    }
}

std::optional<GateMap> GateMap::fromFile(const std::string& path, std::string& error) {
    TGates gates;
    if (!gates.readFromFile(path)) {
        error.clear();
        for (const auto& m : gates.messages) {
            error += error.empty() ? m : "\n" + m;
        }
        // A read that fails without messages still gives the caller a text to show.
        if (error.empty()) {
            error = "The gate definition file \"" + path + "\" could not be read.";
        }
        return std::nullopt;
    }
    return GateMap(gates);
}

GateField GateMap::field(const std::string& name) const {
    const std::string key = upperCase(name);
    // With duplicate names the first in file order wins.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == key) {
            return fields_[i];
        }
    }
    return {};
}

PhaseMachineGates GateMap::phaseMachine(int channel) const {
    const std::string f = "F" + std::to_string(channel);
    // A gate of another channel never reads this channel's word.
    auto own = [this, channel](const std::string& name) {
        // The acquisition gates' names carry no channel number, so this comparison alone decides
        // which channel holds them.
        GateField g = field(name);
        return g.channel == channel ? g : GateField{};
    };
    PhaseMachineGates m;
    m.listSelect = own(f + "PHASELIST");
    m.cycleInit = own(f + "PHASECYCLE_INIT");
    m.mode = own(f + "PHASEMODE");
    m.listLength = own(f + "PHASELISTLENGTH");
    m.command = own(f + "PHASECOMMAND");
    m.pointerInit = own(f + "PHASEPOINTER_INIT");
    m.toggle = own(f + "TOGGLEPHASE");
    m.phase = own(f + "PHASE");
    m.acqPhase = own("ACQ_PHASE");
    m.acqSelect = own("ACQ_PHASE_CS");
    return m;
}

std::vector<std::string> GateMap::gatesOn(int channel, std::uint64_t word) const {
    std::vector<std::string> on;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const GateField& g = fields_[i];
        if (g.channel != channel) {
            continue;
        }
        const bool any = std::any_of(g.lines.begin(), g.lines.end(), [word](int line) {
            return line >= 0 && line <= 63 && ((word >> line) & 1U) != 0;
        });
        if (any) {
            on.push_back(names_[i]);
        }
    }
    return on;
}

} // namespace znmr::sequence
