// Live update: a variable of a compiled program gets a new value without compiling again. The
// lines at the variable's places are rewritten in the listing and collected, with channel
// headers, for the pulser, which overwrites the same addresses in its program memory.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "common/number_format.h"
#include "compiler/instruction_line.h"
#include "compiler/ppg_compiler.h"

namespace znmr {

namespace {

// The largest duration the 40-bit operand holds, in clock counts (the compiler's own limit).
constexpr double maxCounts = 1099000000000.0;
// A frequency group's first four words last 10 counts each; the fifth carries the rest.
constexpr std::uint64_t frequencyWordsCounts = 40;

const char* const notCompiled = "Pulse program has not been compiled yet.";
const char* const timeFormOnly = "updateVariable(variableName:string; num:double; "
                                 "uni:TUnitOfTime) is valid only for time variables.";
const char* const outOfRange = "Out of Range.";
const char* const frequencyLineTooShort = "Out of range (this line uses frequency setting, and "
                                          "at least 44 clock counts are required).";
const char* const dwOutOfRange = "Out of range for DW (25ns to 1 ms).";
const char* const alOutOfRange = "Out of Range. AL should be an integer from 1 to 16384.";
const char* const loopOutOfRange = "Out of Range for loop variable.";

bool within(double x, double lo, double hi) {
    return x >= lo && x <= hi; // false for NaN
}

// The old line with the output lines of `gate` replaced by `bits`; the other gates' lines stay.
std::string withGateBits(const std::string& old, const TGateControlWord* gate, TlineBitsSet bits) {
    TlineBitsSet word = outputWordOf(old);
    if (gate != nullptr) {
        for (int m = 0; m < gate->Length(); ++m) {
            const TlineBits line = gate->getAssignment(m);
            if (line >= 0 && line < 64)
                word &= ~(TlineBitsSet{1} << line);
        }
    }
    word |= bits;
    return withOutputWord(old, word);
}

// One update, worked out in full on a copy of the listing before anything of the program is
// changed, so that a refusal at the last place leaves the program as it was.
class Patch {
public:
    explicit Patch(TnmrPPG& program) : ppg(program), listing(program.compiledPPG) {}

    // Duration lines at every place of v for a time of `counts` clock counts, each channel
    // under its header and "CH1" after the last. Empty on success, else the refusal.
    std::string durations(const TVariable& v, std::uint64_t counts) {
        for (int k = 0; k < channels(); ++k) {
            command.push_back(header(k));
            for (int m = 0; m < v.Count(k); ++m) {
                const int p = v.whereIs(k, m);
                if (!exists(k, p))
                    continue;
                if (linesOfCommand(k, p) == 5 && exists(k, p + 4)) {
                    // The frequency group keeps its four 10-count words; its fifth word takes
                    // the rest of the time.
                    if (counts < frequencyWordsCounts + kOutBaseCounts)
                        return frequencyLineTooShort;
                    rewrite(k, p + 4,
                            withOperand(line(k, p + 4),
                                        counts - frequencyWordsCounts - kOutBaseCounts));
                } else {
                    rewrite(k, p, withOperand(line(k, p), counts - kOutBaseCounts));
                }
            }
        }
        command.push_back("CH1");
        return {};
    }

    // Loop counts go to the pulser only: the listing keeps the count it was compiled with.
    void loopCounts(const TVariable& v, std::uint64_t count) {
        for (int k = 0; k < channels(); ++k) {
            command.push_back(header(k));
            for (int m = 0; m < v.Count(k); ++m) {
                const int p = v.whereIs(k, m);
                if (exists(k, p))
                    command.push_back(withOperand(line(k, p), count));
            }
        }
        command.push_back("CH1");
        command.emplace_back();
    }

    // The bits of the place's gate for word `part` (1-based) of the command at the place.
    using Encoding = std::function<TlineBitsSet(const TGateControlWord& gate, int ps, int part)>;

    // Gate-word lines for every line of the command at every place of v (five for a frequency
    // write when `frequencyGroup`), headers only for channels with places, one empty line at
    // the end.
    void gateWords(const TVariable& v, bool frequencyGroup, const Encoding& encode) {
        for (int k = 0; k < channels(); ++k) {
            if (v.Count(k) == 0)
                continue;
            command.push_back(header(k));
            for (int m = 0; m < v.Count(k); ++m) {
                const int p = v.whereIs(k, m);
                if (!exists(k, p))
                    continue;
                const int gi = v.gateIndex(k, m);
                const TGateControlWord* gate =
                    gi >= 0 && gi < ppg.gates.Count() ? &ppg.gates[gi] : nullptr;
                const int n = frequencyGroup ? 5 : linesOfCommand(k, p);
                for (int part = 1; part <= n; ++part) {
                    const int address = p + part - 1;
                    if (!exists(k, address))
                        break;
                    const TlineBitsSet bits =
                        gate != nullptr ? encode(*gate, v.psAD9858(k, m), part) : 0;
                    rewrite(k, address, withGateBits(line(k, address), gate, bits));
                }
            }
        }
        command.emplace_back();
    }

    void commit() {
        ppg.compiledPPG = std::move(listing);
        ppg.updateCommand = std::move(command);
    }

private:
    int channels() const { return std::min(ppg.NOFChannels(), static_cast<int>(listing.size())); }
    static std::string header(int k) { return "CH" + std::to_string(k + 1); }
    bool exists(int k, int p) const {
        return p >= 0 && p < static_cast<int>(listing[static_cast<std::size_t>(k)].size());
    }
    const std::string& line(int k, int p) const {
        return listing[static_cast<std::size_t>(k)][static_cast<std::size_t>(p)];
    }
    int linesOfCommand(int k, int p) const {
        const auto& counts = ppg.NOfLinesPerCommand[static_cast<std::size_t>(k)];
        if (static_cast<std::size_t>(p) >= counts.size())
            return 1;
        const auto n = parseInteger(counts[static_cast<std::size_t>(p)]);
        return n && *n > 1 ? static_cast<int>(*n) : 1;
    }
    // Later places on the same line (two gates of one command) build on the rewritten text.
    void rewrite(int k, int p, const std::string& text) {
        listing[static_cast<std::size_t>(k)][static_cast<std::size_t>(p)] = text;
        command.push_back(text);
    }

    TnmrPPG& ppg;
    std::vector<TStrings> listing;
    TStrings command;
};

bool refuse(TnmrPPG& ppg, const std::string& message) {
    ppg.Messages.push_back(message);
    ppg.erra = true;
    return false;
}

bool succeed(TnmrPPG& ppg, Patch& patch, TVariable& v) {
    patch.commit();
    v.updated = true;
    ppg.Messages.push_back(v.Name + " has been modified to " + formatGeneral(v.Numeric) +
                           v.unitOfTimeString + ".");
    return true;
}

std::string rangeRefusal(const TVariable& v, double t) {
    return within(t, v.Min(), v.Max()) ? std::string()
                                       : "Out of range for variable " + v.Name + ".";
}

// Whole clock counts of t µs, rounded to the nearest (halves away from zero). Refused below the
// pulser's 4-count minimum and above what the 40-bit field holds.
std::string countsOf(const TnmrPPG& ppg, double t, std::uint64_t& counts) {
    const double n = std::round(t * ppg.CLK);
    if (!within(n, static_cast<double>(kOutBaseCounts), maxCounts))
        return outOfRange;
    counts = static_cast<std::uint64_t>(n);
    return {};
}

void setTime(TVariable& v, double us, TUnitOfTime unit) {
    v.Value = us;
    v.Numeric = fromMicroseconds(us, unit);
    v.unitOfTime = unit;
    v.unitOfTimeString = unitString(unit);
}

// ACQTIME follows AL x DW: its places are staged for the acquisition parameters `aux`. Empty on
// success, else the refusal.
std::string stageAcqTime(const TnmrPPG& ppg, const auxParameters& aux, Patch& patch) {
    const int k = ppg.Variables.index("ACQTIME");
    if (k < 0)
        return {};
    const TVariable& acq = ppg.Variables[k];
    const double t = aux.ACQTIME();
    std::string refusal = rangeRefusal(acq, t);
    std::uint64_t counts = 0;
    if (refusal.empty())
        refusal = countsOf(ppg, t, counts);
    if (refusal.empty())
        refusal = patch.durations(acq, counts);
    return refusal;
}

void commitAcqTime(TnmrPPG& ppg, const auxParameters& aux) {
    ppg.auxParams = aux;
    const int k = ppg.Variables.index("ACQTIME");
    if (k < 0)
        return;
    TVariable& acq = ppg.Variables[k];
    acq.Value = aux.ACQTIME();
    acq.Numeric = aux.ACQTIME() / 1000;
    acq.unitOfTime = TUnitOfTime::milliSeconds;
    acq.unitOfTimeString = unitString(TUnitOfTime::milliSeconds);
    acq.updated = true;
}

bool updateDW(TnmrPPG& ppg, TVariable& dw, double t, TUnitOfTime unit) {
    if (!within(t, 0.025, 1000))
        return refuse(ppg, dwOutOfRange);
    // The receiver samples on a 25 ns grid.
    t = std::round(t * 40) / 40;
    auxParameters aux = ppg.auxParams;
    aux.setDW(t);
    Patch patch(ppg);
    if (const std::string refusal = stageAcqTime(ppg, aux, patch); !refusal.empty())
        return refuse(ppg, refusal);
    setTime(dw, t, unit);
    commitAcqTime(ppg, aux);
    return succeed(ppg, patch, dw);
}

bool updateTime(TnmrPPG& ppg, TVariable& v, double num, TUnitOfTime uni) {
    // A bare number is microseconds, and is shown as such.
    const TUnitOfTime unit = uni == TUnitOfTime::noUnit ? TUnitOfTime::microSeconds : uni;
    const double t = toMicroseconds(num, unit);
    if (const std::string refusal = rangeRefusal(v, t); !refusal.empty())
        return refuse(ppg, refusal);
    if (v.Name == "DW")
        return updateDW(ppg, v, t, unit);
    std::uint64_t counts = 0;
    if (const std::string refusal = countsOf(ppg, t, counts); !refusal.empty())
        return refuse(ppg, refusal);
    Patch patch(ppg);
    if (const std::string refusal = patch.durations(v, counts); !refusal.empty())
        return refuse(ppg, refusal);
    setTime(v, static_cast<double>(counts) / ppg.CLK, unit);
    return succeed(ppg, patch, v);
}

bool updateAL(TnmrPPG& ppg, TVariable& al, double num) {
    const double a = std::round(num);
    if (!within(a, 1, 16384))
        return refuse(ppg, alOutOfRange);
    auxParameters aux = ppg.auxParams;
    aux.setAL(a);
    Patch patch(ppg);
    if (const std::string refusal = stageAcqTime(ppg, aux, patch); !refusal.empty())
        return refuse(ppg, refusal);
    al.Value = al.Numeric = a;
    commitAcqTime(ppg, aux);
    return succeed(ppg, patch, al);
}

bool updateLoop(TnmrPPG& ppg, TVariable& v, double num) {
    const double a = std::round(num);
    if (!within(a, v.Min(), v.Max()))
        return refuse(ppg, loopOutOfRange);
    Patch patch(ppg);
    patch.loopCounts(v, static_cast<std::uint64_t>(a));
    v.Value = v.Numeric = a;
    return succeed(ppg, patch, v);
}

bool updateGateValue(TnmrPPG& ppg, TVariable& v, double value, bool frequencyGroup,
                     const Patch::Encoding& encode) {
    Patch patch(ppg);
    patch.gateWords(v, frequencyGroup, encode);
    v.Value = v.Numeric = value;
    return succeed(ppg, patch, v);
}

bool updateInteger(TnmrPPG& ppg, TVariable& v, double num) {
    const double a = std::round(num);
    if (!within(a, v.Min(), v.Max()))
        return refuse(ppg, outOfRange);
    const auto k = static_cast<long long>(a);
    return updateGateValue(ppg, v, a, false,
                           [k](const TGateControlWord& gate, int, int) { return gate.output(k); });
}

bool updateAmplitude(TnmrPPG& ppg, TVariable& v, double value) {
    if (!within(value, v.Min(), v.Max()))
        return refuse(ppg, outOfRange);
    return updateGateValue(ppg, v, value, false, [value](const TGateControlWord& gate, int, int) {
        return gate.output(static_cast<float>(value));
    });
}

bool updatePhase(TnmrPPG& ppg, TVariable& v, double value) {
    if (!isPlausiblePhase(value))
        return refuse(ppg, outOfRange);
    return updateGateValue(ppg, v, value, false, [value](const TGateControlWord& gate, int, int) {
        return gate.output(static_cast<float>(value));
    });
}

bool updateFrequency(TnmrPPG& ppg, TVariable& v, double mhz) {
    if (!isPlausibleFrequency(mhz))
        return refuse(ppg, outOfRange);
    return updateGateValue(
        ppg, v, mhz, true, [mhz](const TGateControlWord& gate, int ps, int part) {
            // The delta-frequency word (PS -1) is a step, not a carrier: no offset.
            const double offset = ps == -1 || gate.Kind() != TKindOfGate::AD9858
                                      ? 0
                                      : static_cast<const TAD9858Word&>(gate).Offset;
            return gate.output(ps, (mhz + offset) * 1000000, part);
        });
}

// The start both forms share: a clean slate, then the compiled program and the variable. The
// variable, or nullptr with the refusal made.
TVariable* variableToUpdate(TnmrPPG& ppg, const std::string& variableName) {
    ppg.Messages.clear();
    ppg.erra = false;
    ppg.updateCommand.clear();
    if (!ppg.compiled) {
        refuse(ppg, notCompiled);
        return nullptr;
    }
    const int k = ppg.Variables.index(variableName);
    if (k < 0) {
        refuse(ppg, "Cannot find the variable " + variableName + ".");
        return nullptr;
    }
    return &ppg.Variables[k];
}

} // namespace

bool TnmrPPG::updateVariable(const std::string& variableName, double num, TUnitOfTime uni) {
    TVariable* found = variableToUpdate(*this, variableName);
    if (!found)
        return false;
    TVariable& v = *found;
    if (v.typeOfVar != TType::TimeVariable)
        return refuse(*this, timeFormOnly);
    return updateTime(*this, v, num, uni);
}

bool TnmrPPG::updateVariable(const std::string& variableName, double num) {
    TVariable* found = variableToUpdate(*this, variableName);
    if (!found)
        return false;
    TVariable& v = *found;
    // A declared AL is an integer and the default one a loop count; either way it is the
    // acquisition length.
    if (v.Name == "AL")
        return updateAL(*this, v, num);
    switch (v.typeOfVar) {
    case TType::TimeVariable:
        return updateTime(*this, v, num, TUnitOfTime::microSeconds);
    case TType::LoopVariable:
    case TType::NAVariable:
        return updateLoop(*this, v, num);
    case TType::intVariable:
        return updateInteger(*this, v, num);
    case TType::ampVariable:
        return updateAmplitude(*this, v, num);
    case TType::phaseVariable:
        return updatePhase(*this, v, num);
    case TType::freqVariable:
        return updateFrequency(*this, v, num);
    }
    return false;
}

} // namespace znmr
