// The gate list of PULSE and WAIT commands: it builds the output word of one instruction.
#include <cmath>

#include "common/ascii.h"
#include "common/number_format.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number that fits the 32 bits of an integer gate argument.
std::optional<long long> parseInt32(const std::string& s) {
    // Blanks around the number are accepted, but a value outside 32 bits is refused: 2147483647
    // passes and 2147483648 gives no value.
    const auto k = parseInteger(trimBlanks(s));
    if (!k || *k < -2147483648LL || *k > 2147483647LL)
        return std::nullopt;
    return k;
}

// Drops the fraction toward zero, so 7.9 gives 7 and -7.9 gives -7. The bounds lie just inside the
// range of long long, because converting a larger double is undefined; the negated test also sends
// NaN to 0.
long long truncateToInt(double x) {
    if (!(x > -9.2e18 && x < 9.2e18))
        return 0;
    return static_cast<long long>(x);
}

} // namespace

// Expects ch on '(' and, on success, leaves the scanner just after the closing ')'. The argument
// ends at the first ')', so it cannot hold parentheses of its own.
bool PpgCompilation::readGateArgument(bool dropBlanks, std::string& arg) {
    nextChar(); // past '('
    if (!collectUpTo(")", dropBlanks, arg)) {
        reportError(0, {")"});
        return false;
    }
    nextChar(); // past ')'
    return true;
}

// Reads the comma-separated gates up to the closing ')' and ORs the bits of the current channel's
// gates into lineset, which is not cleared here. Each return except the one after ')' follows a
// reported error.
void PpgCompilation::parseGateList() {
    for (auto& g : gates.gate)
        g->used = false;
    Yes_AD9858 = false;
    skipBlanks();
    if (!EndOfFile && ch == ';')
        nextChar();
    while (true) {
        skipBlanks();
        if (EndOfFile) {
            reportError(0, {")"});
            return;
        }
        if (isDigit(ch)) {
            reportError(106);
            return;
        }
        if (!(ch >= 'A' && ch <= 'Z')) {
            reportError(102, {std::string(1, ch)});
            return;
        }
        std::string name;
        collectUpTo("(),", true, name);
        const int gi = gates.index(name);
        if (gi < 0) {
            reportError(103, {name});
            return;
        }
        if (EndOfFile) {
            reportError(0, {")"});
            return;
        }
        TGateControlWord& gate = gates[gi];
        // Gates of other channels are still looked up and their arguments passed over, but they
        // add nothing to this channel's output.
        bool own = gate.channel() == currentCH;
        if (asyncQ && !own) {
            // A sequence runs on its own channel only.
            const auto& sequence =
                asyncPPGList.asyncPPG[static_cast<std::size_t>(asyncPPGList.itemIndex)];
            reportError(211, {name, std::to_string(gate.channel()), sequence.name,
                              std::to_string(currentCH)});
            return;
        }
        // While asyncFlag is set, clearing own makes gateArgument step over the argument without
        // producing output; this is a warning and not an error.
        if (own && asyncFlag) {
            addWarning("[Warning] : Gate parameter \"" + name + "\" used at line " +
                       std::to_string(lnum + lineOffset) + " was ignored, because channel " +
                       std::to_string(currentCH) + " is under asynchronous operation.");
            own = false;
        }
        // gateArgument consumes no parenthesis for a logic gate or a phase list, so one is refused
        // here, before the rest of the loop meets it.
        if (ch == '(' && gate.Kind() == TKindOfGate::logic) {
            reportError(104, {name});
            return;
        }
        if (ch == '(' && gate.Kind() == TKindOfGate::phaselist) {
            reportError(114, {name});
            return;
        }
        // The phaselist case marks the list-select gate as well, so naming F1PHASELIST after a
        // phase list of channel 1 is caught here too. Scanning goes on after this error.
        if (gate.used)
            reportError(107, {name});
        if (!gateArgument(gate, gi, own))
            return;
        if (own)
            gate.used = true;

        skipBlanks();
        if (!EndOfFile && ch == ',') {
            nextChar();
            skipBlanks();
            if (!EndOfFile && ch == ')') {
                reportError(8);
                return;
            }
            continue;
        }
        if (!EndOfFile && ch == ')') {
            nextChar();
            return;
        }
    }
}

bool PpgCompilation::openGateArgument(const TGateControlWord& gate, int missingCode,
                                      bool dropBlanks, std::string& arg) {
    if (ch != '(') {
        reportError(missingCode, {gate.name});
        return false;
    }
    return readGateArgument(dropBlanks, arg);
}

// Returns 1 with value filled from the variable, 0 when no variable has this name, or -1 after
// reporting a variable of the wrong type. On 0 value is untouched, and the caller reads the text
// as a number instead.
int PpgCompilation::gateVariable(const std::string& name, TType type, int wrongKindCode, int gi,
                                 int ps, double& value) {
    const int k = Variables.index(name);
    if (k < 0)
        return 0;
    if (Variables[k].typeOfVar != type) {
        reportError(wrongKindCode, {name});
        return -1;
    }
    value = Variables[k].Value;
    if (!asyncFlag)
        recordUse(k, gi, ps);
    return 1;
}

// Returns false only after an error was reported. Kinds that take an argument read it before
// testing own, since the scanner must end up after ')' even when the gate adds no output.
bool PpgCompilation::gateArgument(TGateControlWord& gate, int gi, bool own) {
    const std::string& g = gate.name;
    std::string arg;
    double value = 0;
    switch (gate.Kind()) {
    case TKindOfGate::logic:
        if (own)
            lineset |= gate.output();
        return true;

    case TKindOfGate::amplitude: {
        if (!openGateArgument(gate, 105, true, arg))
            return false;
        if (!own)
            return true;
        // Only a literal is range-checked below; declareValue already holds AMP variables to 0
        // through 100.
        const int named = gateVariable(arg, TType::ampVariable, 301, gi, 0, value);
        if (named < 0)
            return false;
        if (named == 0) {
            const auto x = parseNumber(arg);
            if (!x) {
                reportError(3, {"Invalid expression: " + g + "(" + arg + ")"});
                return false;
            }
            if (*x < 0 || *x > 100) {
                reportError(300, {g});
                return false;
            }
            value = *x;
        }
        lineset |= gate.output(static_cast<float>(value));
        return true;
    }

    case TKindOfGate::phase: {
        if (!openGateArgument(gate, 105, false, arg))
            return false;
        if (!own)
            return true;
        const int named = gateVariable(arg, TType::phaseVariable, 302, gi, 0, value);
        if (named < 0)
            return false;
        if (named == 0) {
            const auto x = parseNumber(trimBlanks(arg));
            if (!x) {
                reportError(3, {"Invalid expression: " + arg});
                return false;
            }
            value = *x;
        }
        if (!isPlausiblePhase(value)) {
            reportError(5);
            return false;
        }
        lineset |= gate.output(static_cast<float>(value));
        return true;
    }

    case TKindOfGate::logic_vector:
    case TKindOfGate::int_: {
        if (!openGateArgument(gate, gate.Kind() == TKindOfGate::int_ ? 116 : 108, false, arg))
            return false;
        if (!own)
            return true;
        const int named = gateVariable(arg, TType::intVariable, 303, gi, 0, value);
        if (named < 0)
            return false;
        long long k = truncateToInt(value);
        if (named == 0) {
            const auto x = parseInt32(arg);
            if (!x) {
                reportError(3, {"Invalid expression: " + arg});
                return false;
            }
            k = *x;
        }
        lineset |= gate.output(k);
        return true;
    }

    case TKindOfGate::AD9858: {
        if (!openGateArgument(gate, 109, true, arg))
            return false;
        if (!own)
            return true;
        int ps = 0;
        std::string frequency = arg;
        // The argument is either a frequency in MHz, or a number from -1 to 3, a semicolon and the
        // frequency: "2;150" gives ps 2 and frequency "150", while "150" leaves ps at 0.
        if (const auto semicolon = arg.find(';'); semicolon != std::string::npos) {
            const auto p = parseInteger(arg.substr(0, semicolon));
            if (!p || *p < -1 || *p > 3) {
                reportError(111);
                return false;
            }
            ps = static_cast<int>(*p);
            frequency = arg.substr(semicolon + 1);
        }
        const int named = gateVariable(frequency, TType::freqVariable, 304, gi, ps, value);
        if (named < 0)
            return false;
        if (named == 0) {
            const auto x = parseNumber(frequency);
            if (!x) {
                reportError(112, {g});
                return false;
            }
            value = *x;
        }
        const auto& dds = static_cast<const TAD9858Word&>(gate);
        // With ps -1 the frequency is used as it stands: it may be negative and Offset is left
        // out. Otherwise the value must be plausible both before and after Offset is added.
        if ((value < 0 && ps != -1) || !isPlausibleFrequency(value) ||
            (ps != -1 && !isPlausibleFrequency(value + dds.Offset))) {
            reportError(113);
            return false;
        }
        // Converts MHz to Hz: with an Offset of 10, a value of 150 gives 160000000, or 150000000
        // when ps is -1.
        const double hz = ps == -1 ? value * 1000000 : (value + dds.Offset) * 1000000;
        Yes_AD9858 = true;
        auto& buffer = AD9858Buffer[static_cast<std::size_t>(currentCH - 1)];
        // These words go to the channel's AD9858Buffer and not into lineset. Channels and word
        // numbers count from 1, array slots from 0.
        for (int w = 1; w <= 5; ++w)
            buffer[static_cast<std::size_t>(w - 1)] = gate.output(ps, hz, w);
        return true;
    }

    case TKindOfGate::phaselist: {
        if (!own)
            return true;
        // The pulse takes its phase from the list: the channel's list-select gate carries the
        // list's order.
        const std::string selectorName = "F" + std::to_string(currentCH) + "PHASELIST";
        const int si = gates.index(selectorName);
        if (si < 0) {
            reportError(36, {selectorName, gateDefFileName});
            return false;
        }
        TGateControlWord& selector = gates[si];
        // The selector carries one list number, so a second phase list for the channel in the same
        // line is an error; ORing two orders could select a different list.
        if (selector.used) {
            reportError(37, {selectorName});
            return false;
        }
        if (selector.channel() == currentCH)
            lineset |= selector.output(
                static_cast<long long>(static_cast<const TphaseListWord&>(gate).order));
        selector.used = true;
        return true;
    }

    // A shape adds no bits to lineset; it leaves its order in shapedPulseIndex, and a second shape
    // in the list replaces the first.
    case TKindOfGate::shape:
        if (own) {
            shapeQ = true;
            shapedPulseIndex = static_cast<const TshapeWord&>(gate).order;
        }
        return true;
    }
    return true;
}

} // namespace znmr
