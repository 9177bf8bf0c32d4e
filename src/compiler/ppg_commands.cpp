// The commands of the main part and the instruction lines they emit.
#include <cmath>
#include <utility>

#include "common/number_format.h"
#include "compiler/instruction_line.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct TriggerFlag {
    const char* name;
    const char* listingName;
    std::uint64_t mask;
};

constexpr TriggerFlag triggerFlags[] = {
    {"TRIG_E", "TRIG_E", 0x01}, {"TRIG_R", "RCVR_BUSY", 0x02}, {"TRIG_0", "TRIG_0", 0x04},
    {"TRIG_1", "TRIG_1", 0x08}, {"TRIG_2", "TRIG_2", 0x10},    {"TRIG_3", "TRIG_3", 0x20},
};

// The largest duration the 40-bit operand holds, in clock counts.
constexpr double maxCounts = 1099000000000.0;

} // namespace

void PpgCompilation::statementLoop() {
    while (!EndOfFile && !erra) {
        if (ch == ' ') {
            nextChar();
        } else if ((ch >= 'A' && ch <= 'Z') || ch == '_') {
            const ScanPos start = pos();
            // Lines before the main part's READY are the generated list loading; an imported
            // statement belongs to the IMPORT line that brought it in.
            statementSourceLine = start.imported ? lnum_bak + start.lineOffset - 1
                                  : asyncQ || start.lnum > phListArrayOffset + 1
                                      ? start.lnum + start.lineOffset - 1
                                      : -1;
            const std::string word = readWord("_");
            // The inserted phase-pointer line stands in the text ahead of INIT, one line more
            // than the file has until INIT takes it back out of the offset.
            if (word == "INIT" && statementSourceLine > 0)
                --statementSourceLine;
            mainStatement(word, start);
        } else if (ch == '{') {
            nextLine();
        } else {
            reportError(6, {std::string(1, ch)});
        }
    }
}

void PpgCompilation::mainStatement(const std::string& word, const ScanPos& start) {
    // An asynchronous sequence is the channel's own: no scan loop, no jumps out of it.
    if (asyncQ) {
        const int refused = word == "INIT"    ? 220
                            : word == "RELAX" ? 221
                            : word == "ASYNC" ? 222
                            : word == "SYNC"  ? 223
                                              : 0;
        if (refused != 0) {
            reportErrorAt(start, refused);
            return;
        }
    }
    if (word == "INIT")
        cmdInit();
    else if (word == "PULSE")
        cmdPulse(start);
    else if (word == "DELAY")
        cmdDelay();
    else if (word == "LOOP")
        cmdLoop();
    else if (word == "ENDLP")
        cmdEndLoop(start);
    else if (word == "ACCUM")
        return; // the receiver accumulates by itself
    else if (word == "RELAX")
        cmdRelax(start);
    else if (word == "READY")
        emitInstruction(
            opcode::READY, 0, 0, "1",
            "READY (0xFF): Standby until all other rf channels have been ready for the next "
            "operation.");
    else if (word == "EXTTRIG")
        emitInstruction(opcode::WAIT_HIGH, 1, 0, "1",
                        "WAIT_HIGH (0xA2): Standby until the external triger has been detected.");
    else if (word == "WAIT_H")
        cmdWait(true, start);
    else if (word == "WAIT_L")
        cmdWait(false, start);
    else if (word == "IMPORT")
        doImport();
    else if (word == "ASYNC")
        cmdAsync(start);
    else if (word == "SYNC")
        cmdSync(start);
    else
        reportErrorAt(start, 66, {word});
}

void PpgCompilation::emitInstruction(std::uint8_t op, std::uint64_t operand, TlineBitsSet word,
                                     const char* count, std::string description) {
    emitLine(instructionLine(listingSize(), op, operand, word), count, std::move(description));
}

void PpgCompilation::emitLine(std::string line, const char* count, std::string description) {
    const auto c = static_cast<std::size_t>(currentCH - 1);
    compiledPPG[c].push_back(std::move(line));
    NOfLinesPerCommand[c].emplace_back(count);
    mnemonic[c].push_back(std::move(description));
    sourceLines[c].push_back(statementSourceLine);
}

void PpgCompilation::recordUse(int variable, int gateIndex, int ps) {
    if (variable < 0)
        return;
    if (deferUses) {
        pendingUses.push_back({variable, gateIndex, ps});
        return;
    }
    Variables[variable].addUse(currentCH - 1, listingSize(), gateIndex, ps);
}

void PpgCompilation::flushPendingUses(int line) {
    for (const PendingUse& u : pendingUses)
        Variables[u.variable].addUse(currentCH - 1, line, u.gateIndex, u.ps);
    pendingUses.clear();
    deferUses = false;
}

std::uint64_t PpgCompilation::timeToCounts(double x) {
    if (x < 4 / CLK) {
        reportError(27);
        x = 4 / CLK;
    }
    if (x > maxCounts / CLK) {
        reportError(28);
        x = maxCounts / CLK;
    }
    double product = x * CLK;
    if (!(product >= 4))
        product = 4; // also a clock so small that 4 / CLK overflowed
    if (product > maxCounts)
        product = maxCounts;
    // Decimal durations are rarely exact in binary: 3.7 us at 160 MHz is 592.0000000000001
    // counts, which is whole to the user and must not be reported as truncated.
    const double nearest = std::nearbyint(product);
    if (std::fabs(product - nearest) <= 1e-9 * product)
        product = nearest;
    const double n = std::floor(product);
    if (n != product)
        addWarning("Time duration (" + formatGeneral(x) + " us) was truncated to " +
                   formatGeneral(n / CLK) + " us");
    return static_cast<std::uint64_t>(n);
}

std::string PpgCompilation::outDescription(std::uint8_t op, std::uint64_t counts,
                                           TlineBitsSet word) {
    if (CLK != descriptionClk) {
        durationTexts.clear();
        descriptionClk = CLK;
    }
    const std::string& duration = durationTexts.get(counts, [&] {
        return ") for " + formatGeneral(static_cast<double>(counts) / CLK) + " us (" +
               std::to_string(counts) + "=0x" + hex(counts - kOutBaseCounts, 10) + "+4 counts) ";
    });
    const std::string& gatesPart = gateTexts.get(word, [word] { return gatesText(word); });
    std::string s;
    const std::string opText = opcodeText(op);
    s.reserve(7 + opText.size() + duration.size() + gatesPart.size());
    s += "OUT (0x";
    s += opText;
    s += duration;
    s += gatesPart;
    return s;
}

bool PpgCompilation::readPulseDuration(std::uint64_t& counts) {
    if (!expectChar('('))
        return false;
    nextChar();
    Duration d;
    if (!readDuration(d))
        return false;
    if (!asyncFlag)
        recordUse(d.variable, -1);
    counts = timeToCounts(d.us);
    skipBlanks();
    return true;
}

void PpgCompilation::cmdInit() {
    const int na = Variables.index("NA");
    recordUse(na, -1);
    const double value = na >= 0 ? Variables[na].Value : auxParams.NA;
    const auto count =
        static_cast<std::uint64_t>(value < 0 ? 0 : (value > 4294967295.0 ? 4294967295.0 : value));
    emitInstruction(opcode::LOOP0, count, 0, "1",
                    "LOOP0 (0x10) with number of iterations set by %NA=" + std::to_string(count) +
                        " (0x00" + hex(count, 8) + ")");
    // The init line stands one line later in the working text than in the file, behind the
    // inserted phase-pointer pulse.
    lineOffset -= 1;
}

void PpgCompilation::cmdPulse(const ScanPos& start) {
    lineset = 0;
    Yes_AD9858 = false;
    // A shaped pulse carries its values on its third line; which line that is, is known only
    // once the gate list has been read.
    pendingUses.clear();
    deferUses = true;
    std::uint64_t n = 0;
    const bool read = readPulseDuration(n);
    if (read && (EndOfFile || (ch != ';' && ch != ')')))
        reportError(10);
    if (read && !erra) {
        if (ch == ';') {
            shapeQ = false;
            parseGateList();
        } else {
            nextChar();
        }
    }
    const int first = listingSize();
    if (erra || asyncFlag) {
        // Parsed, but a channel running its own sequence emits nothing here.
        flushPendingUses(first);
        shapeQ = false;
        return;
    }
    if (Yes_AD9858) {
        flushPendingUses(first);
        shapeQ = false;
        if (n < 50) {
            reportErrorAt(start, 400);
            return;
        }
        // A frequency write is five words: four bytes of the tuning word, 10 counts each, then
        // the update, which takes the rest, so the group lasts as long as the pulse.
        const auto& buffer = AD9858Buffer[static_cast<std::size_t>(currentCH - 1)];
        for (int w = 0; w < 5; ++w) {
            const std::uint64_t counts = w < 4 ? 10 : n - 40;
            const TlineBitsSet word = lineset | buffer[static_cast<std::size_t>(w)];
            emitInstruction(opcode::OUT, counts - kOutBaseCounts, word, w == 0 ? "5" : "0",
                            outDescription(opcode::OUT, counts, word));
        }
        return;
    }
    if (shapeQ) {
        shapeQ = false;
        flushPendingUses(first + 2);
        if (!emitShapeSelection(start, n))
            return;
        emitInstruction(opcode::OUT_SHAPED, n - kOutBaseCounts, lineset, "1",
                        outDescription(opcode::OUT_SHAPED, n, lineset));
        return;
    }
    flushPendingUses(first);
    emitInstruction(opcode::OUT, n - kOutBaseCounts, lineset, "1",
                    outDescription(opcode::OUT, n, lineset));
}

void PpgCompilation::cmdDelay() {
    lineset = 0;
    std::uint64_t n = 0;
    if (!readPulseDuration(n))
        return;
    if (!expectChar(')'))
        return;
    if (!asyncFlag)
        emitInstruction(opcode::OUT, n - kOutBaseCounts, 0, "1", outDescription(opcode::OUT, n, 0));
    nextChar();
}

bool PpgCompilation::readLoopUnit(int& unit) {
    skipTo("(");
    if (EndOfFile) {
        reportError(0, {"("});
        return false;
    }
    nextChar();
    skipBlanks();
    std::string text;
    readNumberText(text);
    const auto x = parseNumber(text);
    if (!x || (*x != 1 && *x != 2)) {
        reportError(21);
        return false;
    }
    unit = static_cast<int>(*x);
    return true;
}

void PpgCompilation::cmdLoop() {
    int unit = 0;
    if (!readLoopUnit(unit))
        return;
    if (lp[static_cast<std::size_t>(unit)]) {
        reportError(22, {std::to_string(unit)});
        return;
    }
    skipTo(";");
    if (EndOfFile) {
        reportError(0, {";"});
        return;
    }
    nextChar();
    skipBlanks();
    double count = 0;
    if (!EndOfFile && (isDigit(ch) || ch == '-')) {
        std::string text;
        readNumberText(text);
        const auto x = parseNumber(text);
        if (!x) {
            reportError(3, {"Invalid expression: " + text});
            return;
        }
        count = *x;
    } else {
        std::string name;
        collectUpTo(")", true, name);
        const int k = Variables.index(name);
        if (k < 0) {
            reportError(0, {name});
            return;
        }
        if (!asyncFlag)
            recordUse(k, -1);
        count = Variables[k].Value;
    }
    if (!(count >= 1 && count <= 65535)) {
        reportError(5);
        return;
    }
    if (count != std::floor(count)) {
        reportError(1);
        return;
    }
    if (!expectChar(')'))
        return;
    if (asyncFlag) {
        // The main part's loops do not run on a channel that is in its own sequence.
        nextChar();
        return;
    }
    lp[static_cast<std::size_t>(unit)] = true;
    const auto iterations = static_cast<std::uint64_t>(count);
    emitInstruction(unit == 1 ? opcode::LOOP1 : opcode::LOOP2, iterations, 0, "1",
                    "LOOP" + std::to_string(unit) + " (0x" + (unit == 1 ? "11" : "12") +
                        ") with number of iterations " + std::to_string(iterations) + " (0x" +
                        hex(iterations, 10) + ")");
    nextChar();
}

void PpgCompilation::cmdEndLoop(const ScanPos& start) {
    int unit = 0;
    if (!readLoopUnit(unit))
        return;
    if (!expectChar(')'))
        return;
    if (asyncFlag) {
        // A loop opened before the channel left the main sequence cannot close inside it.
        if (lp[static_cast<std::size_t>(unit)])
            reportErrorAt(start, 24);
        else
            nextChar();
        return;
    }
    if (!lp[static_cast<std::size_t>(unit)]) {
        reportErrorAt(start, 23, {std::to_string(unit)});
        return;
    }
    lp[static_cast<std::size_t>(unit)] = false;
    emitInstruction(unit == 1 ? opcode::END_LOOP1 : opcode::END_LOOP2, 0, 0, "1",
                    "END_LOOP" + std::to_string(unit) + " (0x" + (unit == 1 ? "19" : "1A") + ")");
    nextChar();
}

void PpgCompilation::cmdWait(bool high, const ScanPos& start) {
    if (!expectChar('('))
        return;
    nextChar();
    skipBlanks();
    // The flag is one word; whatever stands between it and the ';' or ')' is a fault of its own.
    std::string flag;
    while (!EndOfFile && ch != ';' && ch != ')' && ch != ' ' && ch != '\t') {
        flag += ch;
        nextChar();
    }
    const TriggerFlag* trigger = nullptr;
    for (const auto& t : triggerFlags)
        if (flag == t.name)
            trigger = &t;
    if (trigger == nullptr) {
        reportError(250);
        return;
    }
    skipBlanks();
    if (EndOfFile || (ch != ';' && ch != ')')) {
        reportError(251);
        return;
    }
    lineset = 0;
    Yes_AD9858 = false;
    if (ch == ';') {
        shapeQ = false;
        parseGateList();
    } else {
        nextChar();
    }
    if (erra)
        return;
    // Both faults name the command's own line, although the scanner may be past it.
    if (shapeQ) {
        reportErrorAt(start, 252);
        return;
    }
    if (Yes_AD9858) {
        reportErrorAt(start, 115);
        return;
    }
    if (asyncFlag)
        return;
    const std::string name = high ? "WAIT_HIGH (0xA2)" : "WAIT_LOW (0xA3)";
    emitInstruction(high ? opcode::WAIT_HIGH : opcode::WAIT_LOW, trigger->mask, lineset, "1",
                    name + " for the " + trigger->listingName + " flag " + gatesText(lineset));
}

void PpgCompilation::cmdRelax(const ScanPos& start) {
    relaxPos = start;
    relaxSeen = true;
    if (asyncFlag) {
        reportErrorAt(start, 225);
        return;
    }
    const int pd = Variables.index("PD");
    if (pd < 0) {
        reportError(0, {"PD"});
        return;
    }
    if (!asyncFlag)
        recordUse(pd, -1);
    const double pdValue = Variables[pd].Value;
    const std::uint64_t n = timeToCounts(pdValue);
    emitInstruction(opcode::OUT, n - kOutBaseCounts, 0, "1",
                    "OUT (0xA1) for a time interval set by PD=" + formatGeneral(pdValue / 1000000) +
                        " s.");

    // The toggle pulse advances the phase-list pointers once per scan.
    const std::string toggle = "F" + std::to_string(currentCH) + "TOGGLEPHASE";
    const int g = gates.index(toggle);
    if (g < 0) {
        reportErrorAt(start, 36, {toggle, gateDefFileName});
        return;
    }
    const TGateControlWord& gate = gates[g];
    TlineBitsSet word = 0;
    if (gate.Kind() == TKindOfGate::logic) {
        word = gate.output();
    } else {
        const TlineBits line = gate.Length() > 0 ? gate.getAssignment(0) : -1;
        if (line >= 0 && line <= 63)
            word = TlineBitsSet{1} << line;
    }
    if (gate.channel() != currentCH)
        word = 0;
    const std::uint64_t t = timeToCounts(1.0);
    emitInstruction(opcode::OUT, t - kOutBaseCounts, word, "1",
                    outDescription(opcode::OUT, t, word));
    emitInstruction(opcode::WAIT_LOW, 2, 0, "1", "WAIT_LOW (0xA3) for the RCVR_BUSY flag");
    emitInstruction(opcode::END_LOOP0, 0, 0, "1", "END_LOOP0 (0x18)");
    emitInstruction(opcode::OUT, 0x186A0, 0, "1", "OUT (0xA1) for 100000=0x186A0 counts");
    emitInstruction(opcode::END_PPG, 0, 0, "1", "END_PPG (0x00)");
    EndOfFile = true;
}

} // namespace znmr
