#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "compiler/async_sequences.h"
#include "compiler/gates.h"
#include "compiler/phase_lists.h"
#include "compiler/shaped_pulses.h"
#include "compiler/text_cache.h"
#include "compiler/variables.h"

namespace znmr {

using TStrings = std::vector<std::string>;

// One pulse program and its compiled form: per channel the instruction listing with its
// companion lists, the variable table with where-used records, and the diagnostics. An object is
// compiled once; make a new one for the next compile.
class TnmrPPG {
public:
    explicit TnmrPPG(int NOfChannels);
    TnmrPPG(int NOfChannels, const std::string& fn);

    int NOFChannels() const { return FNOfChannels; }

    // Loads the program file into ppgLines: 0, or -1 with code 500 reported.
    int loadFromFile(const std::string& fn);
    // Runs all passes; afterwards erra tells failure and compiled success.
    void compile();

    // Live update of a compiled listing (live_update.cpp). Both forms clear Messages, erra and
    // updateCommand; on success the variable holds the new value, the listing lines at its places
    // are rewritten and updateCommand holds the lines to send to the pulser (channel headers and
    // end lines included), with "<name> has been modified to <value><unit>." in Messages. On
    // failure erra is set, Messages holds one line and nothing else changes. Return !erra.
    // The first form is for time variables, num given in unit uni.
    bool updateVariable(const std::string& variableName, double num, TUnitOfTime uni);
    // Any kind; a time variable's num is in microseconds.
    bool updateVariable(const std::string& variableName, double num);

    // Results, channel c in entry c-1.
    TStrings ppgLines;
    TStrings preamble, mainPPG;
    std::vector<TStrings> compiledPPG;
    std::vector<TStrings> NOfLinesPerCommand;
    std::vector<TStrings> mnemonic;
    // Per channel and listing line, the program line it came from as an index into ppgLines
    // (as messages number lines); -1 for lines the compiler made itself (phase-list and shape
    // loading, READY).
    std::vector<std::vector<int>> sourceLines;
    TStrings Messages;
    TStrings info;
    TStrings Warnings;
    TStrings reservedWords;
    TVariables Variables;
    TStrings updateCommand;
    TPhaseListArray phListArray;
    TAcqPhaseList acqPhaseList;
    TShapedPulseArray shapedPulseArray;
    TAsyncPPGList asyncPPGList;
    TGates gates;
    auxParameters auxParams;
    double CLK = 160; // MHz: clock counts per microsecond

    bool erra = false;
    bool compiled = false;
    std::string ppgFileName, ppgFilePath; // ppgFilePath ends with a separator (or is empty)
    std::string gateDefFileName, gateDefFileDir;
    bool pathDefined = false;
    TStrings importFileNames;
    int currentImportedFileIndex = -1;
    bool acqPhaseDefined = false;

    // The line inserted ahead of the init line: every channel resets its phase-list pointers
    // once before the scan loop.
    static constexpr const char* phasePointerInitLine =
        "pulse(1u; F1PhasePointer_Init, F2PhasePointer_Init, F3PhasePointer_Init)";
    static constexpr int maxLinesPerChannel = 2048;

private:
    // Where the scanner stands: enough to name a line in a message.
    struct ScanPos {
        int lnum = 0;
        bool imported = false;
        int importIndex = -1;
        int lineOffset = 0; // the offset in force there, which later passes change
    };

    // --- driver (ppg_driver.cpp)
    bool splitProgram();
    void compileChannel();
    void reserveListing(std::size_t lines);
    bool checkTrailer();
    void doImport();

    // --- scanner (ppg_scanner.cpp)
    void nextLine();
    // Most steps stay on the line and meet no comment; the rest take the long way.
    void nextChar() {
        if (!EndOfFile && static_cast<std::size_t>(cnum) < lb.size()) {
            const char c = asciiUpper(lb[static_cast<std::size_t>(cnum)]);
            if (c != '{') {
                ++cnum;
                ch = c;
                return;
            }
        }
        nextCharSlow();
    }
    void nextCharSlow();
    void skipBlanks();
    bool expectChar(char c);
    void skipTo(const char* set);
    // The character under the scanner as written (not upper-cased); 0 past the line.
    char rawCh() const;
    // Reads a word from the characters of `set` (and A..Z), staying on the current line.
    std::string readWord(const char* extra);
    // Collects the characters up to one of `stops` (not consumed); blanks dropped when
    // dropBlanks. False when the text ended first.
    bool collectUpTo(const char* stops, bool dropBlanks, std::string& out);
    ScanPos pos() const { return {lnum, imported, currentImportedFileIndex, lineOffset}; }
    // Appends lines to the text the scanner reads.
    void addWorkingLines(const TStrings& lines);

    // --- diagnostics (ppg_messages.cpp)
    void reportError(int code, const TStrings& args = {});
    void reportErrorAt(const ScanPos& at, int code, const TStrings& args = {});
    void addWarning(const std::string& text) { Warnings.push_back(text); }

    // --- values (ppg_values.cpp)
    struct Duration {
        double us = 0;
        double numeric = 0;
        TUnitOfTime unit = TUnitOfTime::nanoSeconds;
        int variable = -1; // index of the variable named, or -1 for a number
    };
    struct Value {
        double value = 0;
        int variable = -1;
    };
    bool readDuration(Duration& d);
    bool readValue(Value& v);
    bool readNumberText(std::string& text);
    // A value given by a variable's name, which runs to ')' or ';'.
    bool readNamedValue(double& value, int& variable);
    bool isReserved(const std::string& s) const;

    // --- preamble (ppg_preamble.cpp)
    void parsePreamble();
    bool preambleStatement(const std::string& keyword, const ScanPos& start);
    bool readDeclarationName(std::string& name);
    bool finishDeclaration(std::string& caption, bool& captionGiven, ScanPos& semicolon);
    void stepPastSemicolon() { nextChar(); }
    void declareTime();
    void declareValue(const std::string& keyword);
    void declareAux();
    void readUses();
    void readClk();
    void finishPreamble();
    void setDeclared(TVariable& v, double value, double numeric, const std::string& caption,
                     const ScanPos& semicolon);
    // --- phase lists and shapes (ppg_list_statements.cpp)
    bool collectListDefinition(std::string& text, ScanPos& semicolon);
    void declarePhaseList();
    void declareAcqPhase();
    void declareShape(TKindOfShape kind, const char* gateKind);
    // A placeholder gate for a list or shape named like it; false (code `code`) when the name
    // is empty or already a gate's.
    bool addPlaceholderGate(const std::string& name, const char* kind, int order, int channel,
                            int code, const char* what);

    // --- commands (ppg_commands.cpp)
    void statementLoop();
    void mainStatement(const std::string& word, const ScanPos& start);
    void cmdInit();
    void cmdPulse(const ScanPos& start);
    void cmdDelay();
    void cmdLoop();
    void cmdEndLoop(const ScanPos& start);
    void cmdWait(bool high, const ScanPos& start);
    void cmdRelax(const ScanPos& start);
    // Uses made while a PULSE is read wait until it is known which of its lines carries them.
    void flushPendingUses(int line);
    // '(' and the loop unit, 1 or 2.
    bool readLoopUnit(int& unit);
    bool readPulseDuration(std::uint64_t& counts);
    void emitInstruction(std::uint8_t op, std::uint64_t operand, TlineBitsSet word,
                         const char* count, std::string description);
    // Appends a line made elsewhere (shape data, placeholders) with its companions.
    void emitLine(std::string line, const char* count, std::string description);
    // "OUT (0x<op>) for <us> us (<counts>=0x<counts-4>+4 counts) " and the word's gates text.
    std::string outDescription(std::uint8_t op, std::uint64_t counts, TlineBitsSet word);
    void recordUse(int variable, int gateIndex, int ps = 0);
    // Microseconds to clock counts (at least 4): reports codes 27 and 28, warns on truncation.
    std::uint64_t timeToCounts(double x);

    // --- shaped pulses and asynchronous sequences (ppg_shapes.cpp, ppg_async.cpp)
    void emitShapeLoadLines();
    bool emitShapeSelection(const ScanPos& start, std::uint64_t counts);
    std::string shapeSelectLine(const TShapedPulse& shape) const;
    std::string shapeSelectDescription(const TShapedPulse& shape) const;
    void cmdAsync(const ScanPos& start);
    void cmdSync(const ScanPos& start);
    void compileAsyncSequences();

    // --- gate list (ppg_gate_list.cpp)
    void parseGateList();
    bool gateArgument(TGateControlWord& gate, int gateIndex, bool ownChannel);
    bool readGateArgument(bool dropBlanks, std::string& arg);
    // '(' and the argument up to ')'; without '(' the gate's missingCode.
    bool openGateArgument(const TGateControlWord& gate, int missingCode, bool dropBlanks,
                          std::string& arg);
    // An argument that names a variable: 1 (value set and the use recorded), 0 when it names
    // none, -1 when the variable is of another kind (wrongKindCode reported).
    int gateVariable(const std::string& name, TType type, int wrongKindCode, int gi, int ps,
                     double& value);

    int listingSize() const {
        return static_cast<int>(compiledPPG[static_cast<std::size_t>(currentCH - 1)].size());
    }

    // Scanner state. lb is the line under the scanner, of importedLines or workingLines.
    std::string_view lb;
    int cnum = 0;
    int lnum = 0;
    int lnum_bak = 0;
    // The program line of the statement being compiled, for sourceLines.
    int statementSourceLine = 0;
    char ch = ' ';
    bool EndOfFile = false;

    // Command state.
    bool Yes_AD9858 = false;
    std::vector<std::array<TlineBitsSet, 5>> AD9858Buffer;
    std::array<bool, 3> lp{}; // loop units 1 and 2 open (entry 0 unused)
    int FNOfChannels;
    int currentCH = 1;
    bool asyncQ = false;
    bool asyncFlag = false;
    int lineOffset = 0;
    int phListArrayOffset = 0;
    bool shapeQ = false;
    int shapedPulseIndex = 0;
    bool imported = false;
    TlineBitsSet lineset = 0;
    struct PendingUse {
        int variable;
        int gateIndex;
        int ps;
    };
    std::vector<PendingUse> pendingUses;
    bool deferUses = false;
    // Where the channel's RELAX stood: faults found at the end of the channel name that line.
    ScanPos relaxPos;
    bool relaxSeen = false;

    // Description parts that repeat line after line; the durations hold for descriptionClk.
    SmallTextCache durationTexts;
    SmallTextCache gateTexts;
    double descriptionClk = 0;

    // The text being compiled, as the lines of preamble, the list setup, mainPPG or a sequence
    // it is made of: those stay put while it is read, and a channel need not copy its program.
    std::vector<const std::string*> workingLines;
    TStrings importedLines;
};

} // namespace znmr
