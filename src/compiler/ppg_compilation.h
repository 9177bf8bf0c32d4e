#pragma once

// The working side of a compile, private to the compiler: only its passes (ppg_*.cpp) include
// this; everyone else sees TnmrPPG.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "compiler/ppg_compiler.h"
#include "compiler/text_cache.h"

namespace znmr {

// Where the scanner stands: enough to name a line in a message.
struct ScanPos {
    int lnum = 0;
    bool imported = false;
    int importIndex = -1;
    int lineOffset = 0; // the offset in force there, which later passes change
};

// Reports a numbered error at a place ("[ERROR (code) AT LINE n] : text") into the program's
// Messages, and marks the compile failed.
void reportProgramError(TnmrPPG& ppg, const ScanPos& at, int code, const TStrings& args);

// One compile of one program: the scanner, the parsers and the state they share while they
// read it. It is made for the compile and gone after it, so nothing of one compile's reading
// reaches the next; what it finds it writes into the TnmrPPG it was made for.
class PpgCompilation {
public:
    explicit PpgCompilation(TnmrPPG& ppg);
    PpgCompilation(const PpgCompilation&) = delete;
    PpgCompilation& operator=(const PpgCompilation&) = delete;

    // Runs all passes; afterwards the program's erra tells failure and compiled success.
    void run();

private:
    static constexpr const char* phasePointerInitLine = TnmrPPG::phasePointerInitLine;
    static constexpr int maxLinesPerChannel = TnmrPPG::maxLinesPerChannel;
    // Words no declaration may take as its name.
    static constexpr std::array<std::string_view, 14> reservedWords{
        "ACQTIME", "NA",  "AL",   "PD",      "DW",          "TIME",     "LOOP",
        "AUX",     "ACQ", "FILE", "GENERAL", "ACQUISITION", "TRANSFER", "DIGITALFILTER"};

    TnmrPPG& ppg;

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

    // The program's inputs and the results the passes fill, under the names they have there.
    const TStrings& ppgLines;
    TStrings& preamble;
    TStrings& mainPPG;
    std::vector<TStrings>& compiledPPG;
    std::vector<TStrings>& NOfLinesPerCommand;
    std::vector<TStrings>& mnemonic;
    std::vector<std::vector<int>>& sourceLines;
    TStrings& Messages;
    TStrings& info;
    TStrings& Warnings;
    TVariables& Variables;
    TPhaseListArray& phListArray;
    TAcqPhaseList& acqPhaseList;
    TShapedPulseArray& shapedPulseArray;
    TAsyncPPGList& asyncPPGList;
    TGates& gates;
    auxParameters& auxParams;
    double& CLK;
    bool& erra;
    bool& compiled;
    const std::string& ppgFilePath;
    std::string& gateDefFileName;
    std::string& gateDefFileDir;
    TStrings& importFileNames;
    const int FNOfChannels;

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
    int currentCH = 1;
    bool asyncQ = false;
    bool asyncFlag = false;
    int lineOffset = 0;
    int phListArrayOffset = 0;
    bool shapeQ = false;
    int shapedPulseIndex = 0;
    bool imported = false;
    TlineBitsSet lineset = 0;
    bool pathDefined = false;          // a "uses" statement named the gate file
    int currentImportedFileIndex = -1; // the file being imported, in importFileNames
    bool acqPhaseDefined = false;      // ACQPHASE was set; otherwise +x, with a warning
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
