// The scanner shared by every statement parser. Letters a..z reach the parsers upper-cased;
// '{' starts a comment that runs to the end of its line; the end of a line is not a blank, so
// argument lists may continue on the next line.
#include <cstring>

#include "common/ascii.h"
#include "compiler/ppg_compiler.h"

namespace znmr {

namespace {

// strchr would find the terminator for a NUL, which binary files do contain.
bool inSet(const char* set, char c) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

} // namespace

const TStrings& TnmrPPG::currentText() const {
    return imported ? importedLines : workingLines;
}

void TnmrPPG::nextLine() {
    if (EndOfFile)
        return;
    ++lnum;
    if (imported && lnum > static_cast<int>(importedLines.size())) {
        // The imported file is exhausted: go on with the line after the import line.
        imported = false;
        lnum = lnum_bak + 1;
    }
    const TStrings& text = currentText();
    if (lnum > static_cast<int>(text.size())) {
        EndOfFile = true;
        // Nothing stands under the scanner any more; no stale character may match a test.
        ch = '\0';
        return;
    }
    lb = text[static_cast<std::size_t>(lnum - 1)];
    cnum = 1;
    ch = lb.empty() ? ' ' : asciiUpper(lb[0]);
}

void TnmrPPG::nextChar() {
    if (EndOfFile)
        return;
    ++cnum;
    if (cnum > static_cast<int>(lb.size()))
        nextLine();
    else
        ch = asciiUpper(lb[static_cast<std::size_t>(cnum - 1)]);
    while (ch == '{' && !EndOfFile)
        nextLine();
}

char TnmrPPG::rawCh() const {
    if (EndOfFile || cnum < 1 || cnum > static_cast<int>(lb.size()))
        return '\0';
    return lb[static_cast<std::size_t>(cnum - 1)];
}

void TnmrPPG::skipBlanks() {
    while (isBlank(ch) && !EndOfFile)
        nextChar();
}

bool TnmrPPG::expectChar(char c) {
    skipBlanks();
    if (EndOfFile || ch != c) {
        reportError(0, {std::string(1, c)});
        return false;
    }
    return true;
}

void TnmrPPG::skipTo(const char* set) {
    skipBlanks();
    while (!EndOfFile && !inSet(set, ch))
        nextChar();
}

std::string TnmrPPG::readWord(const char* extra) {
    std::string word;
    const int line = lnum;
    const bool inImport = imported;
    while (!EndOfFile && lnum == line && imported == inImport &&
           ((ch >= 'A' && ch <= 'Z') || inSet(extra, ch))) {
        word += ch;
        nextChar();
    }
    return word;
}

bool TnmrPPG::collectUpTo(const char* stops, bool dropBlanks, std::string& out) {
    out.clear();
    while (!EndOfFile && !inSet(stops, ch)) {
        if (!(dropBlanks && isBlank(ch)))
            out += ch;
        nextChar();
    }
    return !EndOfFile;
}

} // namespace znmr
