// The scanner shared by every statement parser. Letters a..z reach the parsers upper-cased;
// '{' starts a comment that runs to the end of its line; the end of a line is not a blank, so
// argument lists may continue on the next line.

#include "common/ascii.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

namespace {

// A NUL, which binary files do contain, is in no set.
bool inSet(const char* set, char c) {
    if (c == '\0')
        return false;
    for (; *set != '\0'; ++set)
        if (*set == c)
            return true;
    return false;
}

// Characters gathered for a string a few dozen at a time: names and numbers are read a
// character at a time, and appending each one to the string costs more than the step itself.
class CharBuffer {
public:
    explicit CharBuffer(std::string& out) : out_(out) {}
    void put(char c) {
        if (n_ == sizeof chars_)
            flush();
        chars_[n_++] = c;
    }
    void flush() {
        out_.append(chars_, n_);
        n_ = 0;
    }

private:
    std::string& out_;
    char chars_[32];
    std::size_t n_ = 0;
};

} // namespace

void PpgCompilation::addWorkingLines(const TStrings& lines) {
    for (const std::string& line : lines)
        workingLines.push_back(&line);
}

void PpgCompilation::nextLine() {
    if (EndOfFile)
        return;
    ++lnum;
    if (imported && lnum > static_cast<int>(importedLines.size())) {
        // The imported file is exhausted: go on with the line after the import line.
        imported = false;
        lnum = lnum_bak + 1;
    }
    const std::size_t lines = imported ? importedLines.size() : workingLines.size();
    if (lnum > static_cast<int>(lines)) {
        EndOfFile = true;
        // Nothing stands under the scanner any more; no stale character may match a test.
        ch = '\0';
        return;
    }
    const auto i = static_cast<std::size_t>(lnum - 1);
    lb = imported ? importedLines[i] : *workingLines[i];
    cnum = 1;
    ch = lb.empty() ? ' ' : asciiUpper(lb[0]);
}

void PpgCompilation::nextCharSlow() {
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

char PpgCompilation::rawCh() const {
    if (EndOfFile || cnum < 1 || cnum > static_cast<int>(lb.size()))
        return '\0';
    return lb[static_cast<std::size_t>(cnum - 1)];
}

void PpgCompilation::skipBlanks() {
    while (isBlank(ch) && !EndOfFile)
        nextChar();
}

bool PpgCompilation::expectChar(char c) {
    skipBlanks();
    if (EndOfFile || ch != c) {
        reportError(0, {std::string(1, c)});
        return false;
    }
    return true;
}

void PpgCompilation::skipTo(const char* set) {
    skipBlanks();
    while (!EndOfFile && !inSet(set, ch))
        nextChar();
}

std::string PpgCompilation::readWord(const char* extra) {
    std::string word;
    CharBuffer buffer(word);
    const int line = lnum;
    const bool inImport = imported;
    while (!EndOfFile && lnum == line && imported == inImport &&
           ((ch >= 'A' && ch <= 'Z') || inSet(extra, ch))) {
        buffer.put(ch);
        nextChar();
    }
    buffer.flush();
    return word;
}

bool PpgCompilation::collectUpTo(const char* stops, bool dropBlanks, std::string& out) {
    out.clear();
    CharBuffer buffer(out);
    while (!EndOfFile && !inSet(stops, ch)) {
        if (!(dropBlanks && isBlank(ch)))
            buffer.put(ch);
        nextChar();
    }
    buffer.flush();
    return !EndOfFile;
}

} // namespace znmr
