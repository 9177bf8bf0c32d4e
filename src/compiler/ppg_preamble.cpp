// The preamble: gate file, clock, variables and acquisition parameters, up to START.
#include <cmath>
#include <filesystem>

#include "common/ascii.h"
#include "common/file_lookup.h"
#include "common/number_format.h"
#include "compiler/ppg_compilation.h"
#include "compiler/program_paths.h"

namespace znmr {

namespace {

// The finite test comes first because an infinity equals its own floor and would otherwise pass.
// 4.0 and -3.0 are whole, 4.5 and NaN are not.
bool isWhole(double x) {
    return std::isfinite(x) && x == std::floor(x);
}

} // namespace

// Hands each keyword to preambleStatement until START, an error or the end of the text. A program
// that ends before START is reported with error 41.
void PpgCompilation::parsePreamble() {
    nextLine();
    while (!erra) {
        if (EndOfFile) {
            reportError(41);
            return;
        }
        if (ch == ' ' || ch == ';') {
            nextChar();
            continue;
        }
        // An opening brace drops the rest of its line; no closing brace is looked for.
        if (ch == '{') {
            nextLine();
            continue;
        }
        if ((ch >= 'A' && ch <= 'Z') || ch == '.' || ch == '_') {
            const ScanPos start = pos();
            const std::string keyword = readWord("._");
            if (!preambleStatement(keyword, start))
                return; // START, or a fault
            continue;
        }
        reportError(6, {std::string(1, ch)});
        return;
    }
}

// Returns false at START as well as after an error, so telling the two apart takes a look at erra.
// The handlers report their own errors and return nothing, which is why erra also decides the
// result for the other keywords.
bool PpgCompilation::preambleStatement(const std::string& keyword, const ScanPos& start) {
    if (keyword == "START") {
        // Only blanks or a comment may follow START on its line.
        while (!EndOfFile && lnum == start.lnum && isBlank(ch))
            nextChar();
        // Still being on the START line here means a non-blank character follows it.
        if (!EndOfFile && lnum == start.lnum) {
            reportError(50);
            return false;
        }
        // Defaults can be filled in only now, since an AUX statement may appear anywhere before
        // START.
        finishPreamble();
        return false;
    }
    if (keyword == "USES")
        readUses();
    else if (keyword == "CLK")
        readClk();
    else if (keyword == "TIME")
        declareTime();
    else if (keyword == "LOOP" || keyword == "AMP" || keyword == "INT" || keyword == "PHASE" ||
             keyword == "FREQ")
        declareValue(keyword);
    else if (keyword == "AUX")
        declareAux();
    else if (keyword == "PHASELIST")
        declarePhaseList();
    else if (keyword == "ACQPHASE")
        declareAcqPhase();
    else if (keyword == "AMPSHAPE")
        declareShape(TKindOfShape::shAmplitude, "AMPSHAPE");
    else if (keyword == "PHASESHAPE")
        declareShape(TKindOfShape::shPhase, "PHASESHAPE");
    else if (keyword == "APSHAPE")
        declareShape(TKindOfShape::shAP, "APSHAPE");
    else
        reportErrorAt(start, 66, {keyword});
    return !erra;
}

// Leaves the scanner just after '='. Blanks inside the name are dropped, so "T 1 =" declares T1.
bool PpgCompilation::readDeclarationName(std::string& name) {
    skipBlanks();
    if (!collectUpTo("=", true, name)) {
        reportError(0, {"="});
        return false;
    }
    nextChar();
    return true;
}

// Moves from the value to the closing ';', taking in a caption in parentheses if there is one.
// Without one, caption keeps what the caller put in it, which is how "No caption" survives in
// declareTime. ch stays on ';', and callers step past it only after their checks, so errors are
// reported on this statement.
bool PpgCompilation::finishDeclaration(std::string& caption, bool& captionGiven,
                                       ScanPos& semicolon) {
    captionGiven = false;
    skipTo("(;");
    if (!EndOfFile && ch == '(') {
        nextChar();
        std::string text;
        while (!EndOfFile && ch != ')') {
            // Captions keep the letters as written.
            if (rawCh() != '\0')
                text += rawCh();
            nextChar();
        }
        if (EndOfFile) {
            reportError(0, {")"});
            return false;
        }
        nextChar();
        caption = text;
        captionGiven = true;
        skipTo(";");
    }
    if (EndOfFile) {
        // The statement ran on through the START line.
        reportError(41);
        return false;
    }
    semicolon = pos();
    return true;
}

// For a time, value is in microseconds and numeric is the number in the declared unit: 5 ms is
// stored as 5000 and 5. Quantities without a unit pass the same number twice.
void PpgCompilation::setDeclared(TVariable& v, double value, double numeric,
                                 const std::string& caption, const ScanPos& semicolon) {
    v.Value = value;
    v.Numeric = numeric;
    v.Caption = caption;
    v.declarationPosition = semicolon.lnum + lineOffset - 1;
    v.addedByDefault = false;
}

void PpgCompilation::declareTime() {
    std::string name;
    if (!readDeclarationName(name))
        return;
    Duration d;
    if (!readDuration(d))
        return;
    std::string caption = "No caption";
    bool captionGiven = false;
    ScanPos semicolon;
    if (!finishDeclaration(caption, captionGiven, semicolon))
        return;
    if (isReserved(name)) {
        reportError(131, {name});
        return;
    }
    if (Variables.defined(name)) {
        reportError(4);
        return;
    }
    Variables.add(name, TType::TimeVariable);
    TVariable& v = Variables.byName(name);
    // Written as a negation so that NaN, which fails both comparisons, is refused too. The upper
    // bound of 1e10 us is 10000 s.
    if (!(d.us >= 0.025 && d.us <= 10000000000.0)) {
        reportError(74, {name});
        return;
    }
    setDeclared(v, d.us, d.numeric, caption, semicolon);
    v.unitOfTime = d.unit;
    v.unitOfTimeString = unitString(d.unit);
    stepPastSemicolon();
}

void PpgCompilation::declareValue(const std::string& keyword) {
    std::string name;
    if (!readDeclarationName(name))
        return;
    Value val;
    if (!readValue(val))
        return;
    std::string caption;
    bool captionGiven = false;
    ScanPos semicolon;
    if (!finishDeclaration(caption, captionGiven, semicolon))
        return;
    const double x = val.value;

    // PHASE has no branch of its own and relies on this starting value. A new keyword passed in
    // from preambleStatement without a branch here would silently become a phase variable too.
    TType type = TType::phaseVariable;
    if (keyword == "LOOP") {
        type = TType::LoopVariable;
        if (!isWhole(x)) {
            reportError(1);
            return;
        }
    } else if (keyword == "AMP") {
        type = TType::ampVariable;
    } else if (keyword == "INT") {
        type = TType::intVariable;
    } else if (keyword == "FREQ") {
        type = TType::freqVariable;
    }
    if (isReserved(name)) {
        reportError(132, {name});
        return;
    }
    // LOOP is tested for a whole number before the reserved-word check and INT after it, which
    // decides the message when both are wrong.
    if (type == TType::intVariable && !isWhole(x)) {
        reportError(1);
        return;
    }
    if (Variables.defined(name)) {
        reportError(4);
        return;
    }
    Variables.add(name, type);
    TVariable& v = Variables.byName(name);
    switch (type) {
    case TType::LoopVariable:
        // Plain comparisons are enough here because isWhole has already turned away NaN and
        // infinities; AMP has had no such test, so its range check is negated.
        if (x < 1 || x > 65535) {
            reportError(72, {name});
            return;
        }
        break;
    case TType::ampVariable:
        if (!(x >= 0 && x <= 100)) {
            reportError(70, {name});
            return;
        }
        break;
    case TType::intVariable:
        if (x < -2147483647.0 || x > 2147483647.0) {
            reportError(71, {name});
            return;
        }
        break;
    // The phase and frequency tests are the ones gateArgument applies, so variables and literals
    // obey the same limits. A frequency is tested again at the gate, because Offset is added
    // there.
    case TType::phaseVariable:
        if (!isPlausiblePhase(x)) {
            reportError(5);
            return;
        }
        break;
    case TType::freqVariable:
        if (!isPlausibleFrequency(x)) {
            reportError(113);
            return;
        }
        break;
    default:
        break;
    }
    setDeclared(v, x, x, caption, semicolon);
    stepPastSemicolon();
}

// Accepts just PD, AL, NA and DW. The value goes to two places that must agree, auxParams and the
// variable table, and the define flag set beside it keeps finishPreamble from putting a default in
// its place.
void PpgCompilation::declareAux() {
    std::string name;
    if (!readDeclarationName(name))
        return;
    if (name != "PD" && name != "AL" && name != "NA" && name != "DW") {
        reportError(120, {name});
        return;
    }
    // The caption of an AUX statement is read and ignored: the parameters have fixed captions.
    std::string ignored;
    bool captionGiven = false;
    ScanPos semicolon;

    if (name == "PD" || name == "DW") {
        Duration d;
        if (!readDuration(d) || !finishDeclaration(ignored, captionGiven, semicolon))
            return;
        double us = d.us;
        if (name == "PD") {
            if (us > 10000000000.0) {
                reportError(122);
                return;
            }
            auxParams.PD = us;
            auxParams.definePD = true;
        } else {
            // 0.025 us is 25 ns; the negation refuses NaN as well.
            if (!(us >= 0.025)) {
                reportError(128);
                return;
            }
            if (us > 1000000.0) {
                reportError(129);
                return;
            }
            auxParams.setDW(us);
            auxParams.defineDW = true;
            // The variable takes the dwell time as auxParams now holds it, so the two agree even
            // if setDW adjusts the value.
            us = auxParams.DW();
        }
        Variables.add(name, TType::TimeVariable);
        TVariable& v = Variables.byName(name);
        setDeclared(v, us, d.numeric, name == "PD" ? "Pulse Delay" : "Dwell time", semicolon);
        v.unitOfTime = d.unit;
        v.unitOfTimeString = unitString(d.unit);
        stepPastSemicolon();
        return;
    }

    Value val;
    if (!readValue(val) || !finishDeclaration(ignored, captionGiven, semicolon))
        return;
    const double x = val.value;
    if (name == "AL") {
        if (!isWhole(x)) {
            reportError(125);
            return;
        }
        if (x < 2) {
            reportError(123);
            return;
        }
        if (x > 32768) {
            reportError(124);
            return;
        }
        auxParams.setAL(x);
        auxParams.defineAL = true;
        Variables.add("AL", TType::intVariable);
        setDeclared(Variables.byName("AL"), x, x, "Acquisition Length", semicolon);
    } else {
        if (!isWhole(x)) {
            reportError(126);
            return;
        }
        // Clamped before the cast, because converting a double outside the range of unsigned is
        // undefined: -3 becomes 0 and 5e9 becomes 4294967295. The range error itself is reported
        // further down.
        auxParams.NA = x < 0 ? 0u : (x > 4294967295.0 ? 4294967295u : static_cast<unsigned>(x));
        auxParams.defineNA = true;
        Variables.add("NA", TType::NAVariable);
        if (x < 1 || x > 4294967295.0) {
            reportError(127);
            return;
        }
        setDeclared(Variables.byName("NA"), x, x, "Number of Accum", semicolon);
    }
    stepPastSemicolon();
}

// declarePhaseList and declareAcqPhase look for their mandatory gates in the table this loads, so
// USES belongs before them.
void PpgCompilation::readUses() {
    if (pathDefined) {
        reportError(142);
        return;
    }
    skipBlanks();
    if (EndOfFile || ch != '=') {
        reportError(140);
        return;
    }
    nextChar();
    std::string name;
    if (!collectUpTo(";", true, name)) {
        reportError(141);
        return;
    }
    auto [dir, file] = splitDirectory(name);
    gateDefFileDir = folderOfNamedFile(ppgFilePath, dir);
    gateDefFileName = file;
    pathDefined = true;

    const std::string wanted = toPortablePath(gateDefFileDir + gateDefFileName);
    const FileLookup lookup = findFileIgnoringCase(wanted);
    // An ambiguous match is refused instead of choosing one of the candidates; the lookup's own
    // message goes ahead of error 101 to explain it.
    if (lookup.status == FileLookup::Status::Ambiguous) {
        Messages.push_back(lookup.message());
        reportError(101, {gateDefFileName});
        return;
    }
    // A folder, FIFO or device under the name is not the file missing: say what is there.
    if (!lookup.found())
        if (const std::string what = nonRegularMatchIgnoringCase(wanted); !what.empty()) {
            Messages.push_back(what);
            reportError(101, {gateDefFileName});
            return;
        }
    // With no match the wanted path is still tried, and if readFromFile then fails, its own
    // messages are passed on ahead of error 101.
    const std::string path = lookup.found() ? lookup.path.string() : wanted;
    if (!gates.readFromFile(path)) {
        Messages.insert(Messages.end(), gates.messages.begin(), gates.messages.end());
        reportError(101, {gateDefFileName});
        return;
    }
    for (const auto& g : gates.gate) {
        if (isReserved(g->name)) {
            reportError(130, {g->name});
            return;
        }
    }
    // Replaces whatever info held before; finishPreamble later appends the ACQTIME line to it.
    info = gates.info;
    stepPastSemicolon();
}

void PpgCompilation::readClk() {
    skipBlanks();
    if (EndOfFile || ch != '=') {
        reportError(143);
        return;
    }
    nextChar();
    std::string text;
    if (!collectUpTo(";", true, text)) {
        reportError(144);
        return;
    }
    // Every duration is divided by the clock: a clock of zero or below is no clock.
    const auto x = parseNumber(text);
    // The negated comparison also refuses NaN.
    if (!x || !(*x > 0)) {
        reportError(145);
        return;
    }
    CLK = *x;
    stepPastSemicolon();
}

// Supplies each acquisition parameter that no AUX statement has set, with a warning, both in
// auxParams and as a variable.
void PpgCompilation::finishPreamble() {
    auto addDefault = [this](const std::string& name, TType type, double value, double numeric,
                             TUnitOfTime unit, const std::string& caption) {
        Variables.add(name, type);
        TVariable& v = Variables.byName(name);
        v.Value = value;
        v.Numeric = numeric;
        v.unitOfTime = unit;
        v.unitOfTimeString = unitString(unit);
        v.Caption = caption;
        v.declarationPosition = 0;
        v.addedByDefault = true;
    };

    if (!acqPhaseDefined)
        addWarning(" [Warning] : Acquisition phase is not explicitly specified in the current "
                   "pulse program, and accordingly it has been fixed to +x.");
    if (!auxParams.definePD) {
        addWarning(" [Warning] : Pulse delay (PD) is not explicitly specified, and accrodingly "
                   "PD has been set to the default value of 1 s.");
        // Value is in microseconds and Numeric in the given unit, so 1 s is passed as 1000000 and
        // 1.
        addDefault("PD", TType::TimeVariable, 1000000, 1, TUnitOfTime::Seconds, "Pulse Delay");
        auxParams.PD = 1000000;
    }
    if (!auxParams.defineNA) {
        addWarning(" [Warning] : Number of acquisition (NA) is not explicitly specified, and "
                   "accrodingly NA has been set to the default value of 1.");
        addDefault("NA", TType::NAVariable, 1, 1, TUnitOfTime::noUnit, "Number of Accum");
        auxParams.NA = 1;
    }
    if (!auxParams.defineAL) {
        addWarning(" [Warning] : Acquisition length (AL) is not explicitly specified, and "
                   "accordingly AL has been set to the default value of 1024.");
        addDefault("AL", TType::LoopVariable, 1024, 1024, TUnitOfTime::noUnit,
                   "Acquisition Length");
        auxParams.setAL(1024);
    }
    if (!auxParams.defineDW) {
        addWarning(" [Warning] : Dwell time (DW) is not explicitly specified, and accordingly DW "
                   "has been set to the default value of 10 us.");
        addDefault("DW", TType::TimeVariable, 10, 10, TUnitOfTime::microSeconds, "Dwell time");
        auxParams.setDW(10);
    }
    // Computed last, since it depends on AL and DW, whether declared or default. With 1024 points
    // at 10 us it is 10240 us, and Numeric becomes 10.24 in milliseconds.
    const double acq = auxParams.ACQTIME();
    addDefault("ACQTIME", TType::TimeVariable, acq, acq / 1000, TUnitOfTime::milliSeconds,
               "DW x AL");
    info.push_back(" [Info] : ACQTIME has automatically been set to " + formatGeneral(acq) +
                   " us (DW x AL)");
}

} // namespace znmr
