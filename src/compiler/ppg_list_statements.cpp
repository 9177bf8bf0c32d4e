// Preamble statements that declare phase lists, the acquisition phase list and shaped pulses.
#include "common/ascii.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

// On success text holds the definition with its blanks removed and its ')' restored, for example
// "A(1,2)" from " A (1, 2) ;". ch is left on ';', whose position is handed back so that later
// errors can point at it.
bool PpgCompilation::collectListDefinition(std::string& text, ScanPos& semicolon) {
    // The character right after the keyword is passed over; the definition runs through the
    // first ')' with its blanks dropped.
    nextChar();
    text.clear();
    while (!EndOfFile && ch != ')') {
        if (!isBlank(ch))
            text += ch;
        nextChar();
    }
    if (EndOfFile) {
        reportError(0, {")"});
        return false;
    }
    text += ')';
    nextChar();
    skipBlanks();
    if (EndOfFile || ch != ';') {
        reportError(0, {";"});
        return false;
    }
    semicolon = pos();
    return true;
}

// Registers a declared list or shape under its own name in the gate table, which is how
// parseGateList can later find it like any other gate. order and channel tie the gate to its
// entry.
bool PpgCompilation::addPlaceholderGate(const std::string& name, const char* kind, int order,
                                        int channel, int code, const char* what) {
    // The gate table would refuse the name; the existing gate must stay as it is.
    if (name.empty()) {
        reportError(code, {std::string(what) + " identifier must not be empty."});
        return false;
    }
    if (gates.index(name) >= 0) {
        reportError(code, {"The name " + name + " is already used by a gate."});
        return false;
    }
    // The new gate is taken to be the last one, so the refusals above must come first: if add did
    // nothing, setChannel would alter another gate.
    gates.add(name, kind, order);
    gates[gates.Count() - 1].setChannel(channel);
    return true;
}

void PpgCompilation::declarePhaseList() {
    std::string text;
    ScanPos semicolon;
    if (!collectListDefinition(text, semicolon))
        return;
    if (phListArray.Add(text) != 0) {
        reportError(35, {phListArray.msg});
        return;
    }
    const TPhaseList& list = phListArray.phaseList.back();
    const std::string selector = "F" + std::to_string(list.Channel()) + "PHASELIST";
    // gateArgument looks up this same selector when a pulse uses the list, so a missing one is
    // already caught at the declaration.
    if (gates.index(selector) < 0) {
        reportErrorAt(semicolon, 36, {selector, gateDefFileName});
        return;
    }
    if (!addPlaceholderGate(list.Name(), "PHASELIST", list.Order(), list.Channel(), 35,
                            "Phase-list")) {
        // Undoes the Add so that the refused list does not stay behind; the reference list must
        // not be used after this.
        phListArray.deleteList(phListArray.count() - 1);
        return;
    }
    stepPastSemicolon();
}

void PpgCompilation::declareAcqPhase() {
    skipBlanks();
    if (EndOfFile || ch != '=') {
        reportError(39);
        return;
    }
    nextChar();
    std::string text;
    while (!EndOfFile && ch != ';') {
        if (!isBlank(ch))
            text += ch;
        nextChar();
    }
    if (EndOfFile) {
        reportError(40);
        return;
    }
    text += ';';
    const ScanPos semicolon = pos();
    if (acqPhaseList.ReadFromString(text) != 0) {
        reportError(38, {acqPhaseList.msg});
        return;
    }
    if (gates.index("ACQ_PHASE") < 0) {
        reportErrorAt(semicolon, 44, {"ACQ_PHASE", gateDefFileName});
        return;
    }
    // finishPreamble reads this flag and, when it is unset, warns that the phase is fixed to +x.
    acqPhaseDefined = true;
    stepPastSemicolon();
}

// The three shape keywords share this path and differ only in kind and gateKind. The gate gets the
// shape's order, which gateArgument later hands over as shapedPulseIndex.
void PpgCompilation::declareShape(TKindOfShape kind, const char* gateKind) {
    std::string text;
    ScanPos semicolon;
    if (!collectListDefinition(text, semicolon))
        return;
    if (shapedPulseArray.Add(text, kind) != 0) {
        reportError(80, {shapedPulseArray.msg});
        return;
    }
    const TShapedPulse& shape = shapedPulseArray.Shape.back();
    if (!addPlaceholderGate(shape.Name(), gateKind, shape.Order(), shape.Channel(), 80,
                            "Shaped pulse")) {
        shapedPulseArray.deleteShape(shapedPulseArray.count() - 1);
        return;
    }
    stepPastSemicolon();
}

} // namespace znmr
