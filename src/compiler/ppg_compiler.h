#pragma once

#include <string>
#include <vector>

#include "compiler/async_sequences.h"
#include "compiler/gates.h"
#include "compiler/phase_lists.h"
#include "compiler/shaped_pulses.h"
#include "compiler/variables.h"

namespace znmr {

using TStrings = std::vector<std::string>;

// One pulse program and its compiled form: per channel the instruction listing with its
// companion lists, the variable table with where-used records, and the diagnostics. An object is
// compiled once; make a new one for the next compile. Where the scanner and the parsers stand
// while they work is no part of it: each compile keeps that in a PpgCompilation of its own
// (ppg_compilation.h), which writes its results here.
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
    TStrings importFileNames;

    // The line inserted ahead of the init line: every channel resets its phase-list pointers
    // once before the scan loop.
    static constexpr const char* phasePointerInitLine =
        "pulse(1u; F1PhasePointer_Init, F2PhasePointer_Init, F3PhasePointer_Init)";
    static constexpr int maxLinesPerChannel = 2048;

private:
    int FNOfChannels;
};

} // namespace znmr
