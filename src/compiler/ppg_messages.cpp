/*
 * Turns a numbered compiler error into a finished message and records it on the program. A report
 * starts in PpgCompilation with either the current scan position or a saved one, and both ways
 * lead to reportProgramError. There a prefix gives the code and line, errorText fills the
 * arguments into the text for that code, and the result joins the program's message list. The same
 * step sets the flags that mark the program as failed. Nothing is thrown, so the caller has to
 * return by itself after a report.
 */
#include "compiler/ppg_messages.h"

#include <map>

#include "compiler/ppg_compilation.h"

namespace znmr {

namespace {

// {0}, {1} ... mark the inserted values.
const std::map<int, const char*>& errorTable() {
    // Built once, on the first call, and shared by later ones. The numbers are what callers pass
    // to reportError, so changing one means changing its callers, and a number entered twice would
    // leave just one of the two texts without a compile error. Marks and callers must match as
    // well: 300 takes one gate name, 211 takes four values.
    static const std::map<int, const char*> table = {
        {0, "Cannot find {0}."},
        {1, "Must be integer expression!"},
        {2, "Must be number expression!"},
        {3, "{0}"}, // the caller prepares "Invalid expression: ..."
        {4, "Duplicated ID!"},
        {5, "Out of range!"},
        {6, "Invalid character: {0}"},
        {7, "Compiled ppg has {0} lines, which exceeds the maximum available (2048) lines."},
        {8, "\",\" cannot be followed by \")\"."},
        {10, "\";\" or \")\" expected."},
        {21, "Available loop units are 1 or 2!"},
        {22, "Loop counter {0} is not closed."},
        {23, "You are trying either to close loop {0} that does not exist, or to cross "
             "loop-endlp and async-sync cycles."},
        {24, "Loop-endlp and async-sync cycles cannot be crossed with each other."},
        {27, "Time duration must not be shorter than 4 clock counts."},
        {28, "Time too long!"},
        {35, "Phase-list definition error: {0}"},
        {36, "A mandatory phaselist gate \"{0}\" is not defined in the current gate definition "
             "file \"{1}\"."},
        {37, "Multiple use of {0} within the same line."},
        {38, "Error in acquisition-phase setting: {0}"},
        {39, "\"=\" expected after \"ACQPHASE\""},
        {40, "\";\" expected at the end of ACQPHASE setting."},
        {41, "PPG empty (\"start\" missing?)."},
        {44, "A mandatory gate \"{0}\" is not defined in the current gate definition file "
             "\"{1}\"."},
        {50, "Invalid character after \"start\"."},
        {66, "Invalid command: {0}"},
        {70, "Amplitude variable {0} is out of range. It should be between 0.0 and 100.0."},
        {71, "Integer variable {0} is out of range. "},
        {72, "Loop variable {0} is out of range. It should be between 1 and 65535."},
        {74, "time variable {0} is out of range. It should be between 0.04 us and 10000 s."},
        {80, "Shaped pulse definition error: {0}"},
        {101, "Failed to read the gate-definition file {0}."},
        {102, "Invalid gate identifier{0}."},
        {103, "Gate identifier \"{0}\" is not defined."},
        {104, "The gate {0} is defined as a logic gate and should not be followed by a "
              "parenthesis."},
        {105, "The gate {0} is defined as an amplitude gate and should have a parameter."},
        {106, "Number can no longer be used for the gates. Please define a gate variable."},
        {107, "Multiple usage of gate variable \"{0}\"."},
        {108, "The gate \"{0}\" is defined as a logic_vector gate and should have a parameter."},
        {109, "The gate \"{0}\" is defined as an AD9858 gate and should have a parameter."},
        {111, ""},
        {112, "The second parameter of AD9858 gate \"{0}\" must be a number expression "
              "(frequency in MHz)."},
        {113, "Frequency is out of range."},
        {114, "The gate {0} is defined as a phaselist gate and should not be followed by a "
              "parenthesis."},
        {115, "Frequency cannot be set in the wait_H/wait_L commands."},
        {116, "The gate \"{0}\" is defined as an integer gate and should have a parameter."},
        {120, "Unknown parameter %{0}. The candidates are %NA, %AL, %PD, and %DW."},
        {122, "PD (Pulse Delay) is too long! it should not exceed 10000 s."},
        {123, "AL (Acquisition Length) should at least be 2."},
        {124, "AL (Acquisition Length) should not exceed 32768."},
        {125, "AL (Acquisition Length) should be an integer."},
        {126, "NA (Number of Acquisitions) should be an integer."},
        {127, "NA (Number of Acquisitions) should at least be 1, and at most be 4294967295"},
        {128, "DW (DWell time) should at least be 25 ns."},
        {129, "DW (DWell time) should not exceed 1 ms."},
        {130, "You are trying to define a gate parameter named \"{0}\", but it is a reserved "
              "word."},
        {131, "You are trying to define a time variable named \"{0}\", but it is a reserved "
              "word."},
        {132, "You are trying to define a variable \"{0}\", but it is a reserved word."},
        {140, "\"=\" expected after \"uses\"."},
        {141, "\";\" is missing in the \"uses\" command."},
        {142, "Multiple usage of a \"uses\" command."},
        {143, "\"=\" expected after \"CLK\"."},
        {144, "\";\" is missing in the \"CLK\" command."},
        {145, "Invalid number in the \"CLK\" command."},
        {150, "Unit of time (n, u, m, or s) is missing!"},
        {197, "\"Init\" command missing"},
        {198, "Cannot find the start of the main part of the pulse program (PPG empty or "
              "\"Start\" command missing?)."},
        {199, "Cannot find the end of the pulse program (PPG empty or \"Relax\" command "
              "missing?)."},
        {200, "Syntax error at line {0}"},
        {201, "Parenthesis \"(\" missing in \"async\" declaration at line {0}."},
        {202, "Parenthesis \")\" missing in \"async\" declaration at line {0}."},
        {203, "Invalid character {0}."},
        {204, "Invalid usage of ASYNC declaration at line {0}. Usage: async(ch;name)."},
        {205, "At line {0}, only 2 or 3 is allowed for an asynchronous channel."},
        {206, "Cannot find the end (\"continue\" command) of the asynchronous sequence {0}."},
        {207, "Multiple definition of an asynchronous sequence identifier {0}."},
        {208, "The first character of an asynchronous sequence identifier should be an "
              "alphabetical character."},
        {209, "Invalid character for an asynchronous sequence identifier at line {0}."},
        {210, "Asynchronous sequence channel must be an integer number."},
        {211, "Cannot use \"{0}\" defined as a gate parameter for channel {1} in an "
              "asynchronous sequnece \"{2}\" defined for channel {3}."},
        {220, "The command \"init\" is not allowed in an asynchronous sequence."},
        {221, "The command \"relax\" is not allowed in an asynchronous sequence"},
        {222, "The command \"async\" is not allowed in an asynchronous sequence"},
        {223, "The command \"sync\" is not allowed in an asynchronous sequence"},
        {224, "The asynchronous sequence \"{0}\" does not exist!"},
        {225, "Asynchronous operation has not been ended up with re-synchronization. Plaease "
              "use a \"sync\" command before the \"relax\" command."},
        {226, "Cannot find the other parenthesis \")\" in the \"async\" command"},
        {228, "A parenthesis \"(\" is missing in the \"async\" command."},
        {229, "A parenthesis \"(\" is missing in the \"sync\" command."},
        {230, "Number expected for the parameter of \"sync\"."},
        {231, "Invalid parameter for the \"sync\" command. Only 2 or 3 is allowed."},
        {232, "Cannot use an asynchronous sequence \"{0}\" here, because another asynchronous "
              "sequence for channel {1} is already active."},
        {233, "You are trying to finish an asynchronous sequence on channel {0} that has not "
              "been started."},
        {234, "Multiple usage of \"{0}\"."},
        {250, "The 1st argument of the wait_H/wait_L command should be TRIG_E, TRIG_R, TRIG_0, "
              "TRIG_1, TRIG_2, or TRIG_3"},
        {251, "In the wait_H/wait_L command, \";\" or \")\" expected after TRIG_?"},
        {252, "Shaped pulse cannot be used in the wait_H/wait_L commands."},
        {300, "The parameter for amplitude gate {0} is out of range (0 to 100)."},
        {301, "\"{0}\" is not an amplitude variable."},
        {302, "\"{0}\" is not a phase variable."},
        {303, "\"{0}\" is not an integer variable."},
        {304, "\"{0}\" is not a frequency variable."},
        {400, "Frequency setting on AD9858 requires >50/CLK."},
        {500, "File \"{0}\" does not exist."},
        {800, "Cannot import from the imported file."},
        {801, "Import: \"(\" expected."},
        {802, "Import: \")\" expected."},
        {803, "Cannot open the input file \"{0}\""},
    };
    return table;
}

} // namespace

// Copies the text for code with args in place of the numbered marks: code 6 with the argument "#"
// gives "Invalid character: #". A number that is not in the table gives an empty string, so the
// message then consists of its prefix alone.
std::string errorText(int code, const std::vector<std::string>& args) {
    const auto& table = errorTable();
    auto it = table.find(code);
    if (it == table.end())
        return "";
    std::string out;
    for (const char* p = it->second; *p != '\0'; ++p) {
        // A mark is exactly a brace, one digit and a brace, so args 0 to 9 can be reached and
        // "{12}" would be copied as plain text. The tests stop at the first mismatch, so a '{' at
        // the end of the text meets the closing NUL and reads no further.
        if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
            auto k = static_cast<std::size_t>(p[1] - '0');
            // A mark without a matching argument vanishes from the text. An inserted argument is
            // not scanned again, so braces inside it come out unchanged.
            if (k < args.size())
                out += args[k];
            // Two steps here and one from the loop pass the three characters of the mark.
            p += 2;
            continue;
        }
        out += *p;
    }
    return out;
}

std::string errorPrefix(int code, int line) {
    return "[ERROR (" + std::to_string(code) + ") AT LINE " + std::to_string(line) + "] : ";
}

std::string errorPrefix(int code, int line, const std::string& importPath) {
    return "[ERROR (" + std::to_string(code) + ") AT LINE " + std::to_string(line) + " OF " +
           importPath + "] : ";
}

// Works on the program it is given and needs no PpgCompilation. Messages are appended in the order
// they are reported, so a second error does not replace the first.
void reportProgramError(TnmrPPG& ppg, const ScanPos& at, int code, const TStrings& args) {
    std::string prefix;
    if (at.imported && at.importIndex >= 0 &&
        at.importIndex < static_cast<int>(ppg.importFileNames.size()))
        prefix = errorPrefix(code, at.lnum,
                             ppg.importFileNames[static_cast<std::size_t>(at.importIndex)]);
    else
        prefix = errorPrefix(code, at.lnum + at.lineOffset - 1);
    ppg.Messages.push_back(prefix + errorText(code, args));
    // parsePreamble loops only while erra is unset, and preambleStatement returns its inverse, so
    // one report is enough to end the preamble.
    ppg.erra = true;
    ppg.compiled = false;
}

// Uses the place the scanner has reached, which can be well past the start of the faulty statement
// when its text was collected first.
void PpgCompilation::reportError(int code, const TStrings& args) {
    reportErrorAt(pos(), code, args);
}

// Serves faults found after the scanner has moved on: preambleStatement keeps the start of a
// keyword and reports an unknown one there.
void PpgCompilation::reportErrorAt(const ScanPos& at, int code, const TStrings& args) {
    reportProgramError(ppg, at, code, args);
}

} // namespace znmr
