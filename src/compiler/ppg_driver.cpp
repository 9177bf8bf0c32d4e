// The compile driver: splits the program into preamble, main part and trailer, parses the
// preamble once and compiles the main part once per channel.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "common/errors.h"
#include "common/file_lookup.h"
#include "common/text_file.h"
#include "compiler/ppg_compilation.h"
#include "compiler/program_paths.h"

namespace znmr {

namespace {

// Cuts the loaded program lines at the start, init and relax lines, has the trailer read, then
// runs the scanner over the preamble once and over the main part again for each channel. The
// passes share the scanner state, which is reset before each of them, and erra, which ends the
// compile after the pass that set it. The scanner's text is a list of pointers to strings held
// elsewhere, so readyLine has to outlive every compile.
const std::string readyLine = "READY";

// Keeps the final separator, of either kind, so a file name can be appended directly: "a/b.ppg"
// gives "a/", and a bare "b.ppg" gives an empty folder.
std::string folderOf(const std::string& fn) {
    const auto slash = fn.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : fn.substr(0, slash + 1);
}

// Whether a line, after leading blanks, begins with the word (any case), on its first
// characters only: "startup" also begins with start.
bool beginsWith(const std::string& line, const char* word) {
    // Only the line's letters are folded, so word must be given in lower case. "  Relax(1s)"
    // begins with "relax"; a blank line begins with nothing.
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    for (const char* w = word; *w != '\0'; ++w, ++i) {
        if (i >= line.size())
            return false;
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *w)
            return false;
    }
    return true;
}

// The largest program file read: 2048 sequence lines per channel fill the pulser's memory, and
// 512 characters a line leave room for any caption or comment. The lines of a 55 MB file took
// 1.55 GB before the compile could say that its listing does not fit.
constexpr std::uintmax_t mostProgramBytes = std::uintmax_t{1} << 20;

// The lines of a program file without the UTF-8 byte-order mark an editor may put in front of
// the first one: it is no character of the language, and the first line would not compile.
std::vector<std::string> programLines(const std::filesystem::path& fn) {
    std::error_code ec;
    // What is no regular file is refused by the reader, which says what it is.
    if (std::filesystem::is_regular_file(fn, ec)) {
        if (const std::uintmax_t size = std::filesystem::file_size(fn, ec);
            !ec && size > mostProgramBytes)
            throw FileError("\"" + fn.string() + "\": too large for a pulse program (" +
                            std::to_string(size) + " bytes; the limit is " +
                            std::to_string(mostProgramBytes) +
                            ", 2048 sequence lines of 512 characters)");
    }
    std::vector<std::string> lines = readLines(fn);
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF"))
        lines.front().erase(0, 3);
    return lines;
}

} // namespace

TnmrPPG::TnmrPPG(int NOfChannels)
    : compiledPPG(static_cast<std::size_t>(NOfChannels)),
      NOfLinesPerCommand(static_cast<std::size_t>(NOfChannels)),
      mnemonic(static_cast<std::size_t>(NOfChannels)),
      sourceLines(static_cast<std::size_t>(NOfChannels)), Variables(NOfChannels),
      phListArray(NOfChannels), shapedPulseArray(NOfChannels), FNOfChannels(NOfChannels) {}

// Records the name and folder only; the program still has to be read with loadFromFile. The folder
// is what imports are resolved against.
TnmrPPG::TnmrPPG(int NOfChannels, const std::string& fn) : TnmrPPG(NOfChannels) {
    ppgFileName = fn;
    ppgFilePath = folderOf(fn);
}

int TnmrPPG::loadFromFile(const std::string& fn) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fn, ec)) {
        // No line is read yet: the message names the line before the first.
        reportProgramError(*this, ScanPos{}, 500, {fn});
        return -1;
    }
    try {
        ppgLines = programLines(fn);
    } catch (const FileError& e) {
        Messages.push_back(e.what());
        return -1;
    }
    return 0;
}

void TnmrPPG::compile() {
    PpgCompilation(*this).run();
}

PpgCompilation::PpgCompilation(TnmrPPG& program)
    : ppg(program), ppgLines(program.ppgLines), preamble(program.preamble),
      mainPPG(program.mainPPG), compiledPPG(program.compiledPPG),
      NOfLinesPerCommand(program.NOfLinesPerCommand), mnemonic(program.mnemonic),
      sourceLines(program.sourceLines), Messages(program.Messages), info(program.info),
      Warnings(program.Warnings), Variables(program.Variables), phListArray(program.phListArray),
      acqPhaseList(program.acqPhaseList), shapedPulseArray(program.shapedPulseArray),
      asyncPPGList(program.asyncPPGList), gates(program.gates), auxParams(program.auxParams),
      CLK(program.CLK), erra(program.erra), compiled(program.compiled),
      ppgFilePath(program.ppgFilePath), gateDefFileName(program.gateDefFileName),
      gateDefFileDir(program.gateDefFileDir), importFileNames(program.importFileNames),
      FNOfChannels(program.NOFChannels()),
      AD9858Buffer(static_cast<std::size_t>(program.NOFChannels())) {}

bool PpgCompilation::splitProgram() {
    preamble.clear();
    mainPPG.clear();
    std::size_t i = 0;
    const std::size_t n = ppgLines.size();
    for (; i < n; ++i) {
        preamble.push_back(ppgLines[i]);
        if (beginsWith(ppgLines[i], "start"))
            break;
    }
    if (i == n) {
        preamble.clear();
        reportError(198);
        return false;
    }
    for (++i; i < n; ++i) {
        if (beginsWith(ppgLines[i], "init")) {
            mainPPG.push_back(phasePointerInitLine);
            mainPPG.push_back(ppgLines[i]);
            break;
        }
        mainPPG.push_back(ppgLines[i]);
    }
    if (i == n) {
        reportError(197);
        return false;
    }
    for (++i; i < n; ++i) {
        mainPPG.push_back(ppgLines[i]);
        if (beginsWith(ppgLines[i], "relax"))
            break;
    }
    if (i == n) {
        reportError(199);
        return false;
    }
    return true;
}

bool PpgCompilation::checkTrailer() {
    // mainPPG holds the inserted phase-pointer line, which the file does not.
    const std::size_t first = preamble.size() + mainPPG.size() - 1;
    const TStrings trailer(ppgLines.begin() + static_cast<std::ptrdiff_t>(first), ppgLines.end());
    asyncPPGList.clear();
    if (const auto fault = readTrailer(trailer, static_cast<int>(first), asyncPPGList)) {
        reportErrorAt({fault->fileLine + 1, false, -1, 0}, fault->code, fault->args);
        return false;
    }
    return true;
}

void PpgCompilation::run() {
    erra = false;
    compiled = false;
    lnum = 0;
    lineOffset = 0;
    if (!splitProgram() || !checkTrailer())
        return;

    info.clear();
    Messages.clear();
    Warnings.clear();
    for (int c = 0; c < FNOfChannels; ++c) {
        compiledPPG[static_cast<std::size_t>(c)].clear();
        NOfLinesPerCommand[static_cast<std::size_t>(c)].clear();
        mnemonic[static_cast<std::size_t>(c)].clear();
        sourceLines[static_cast<std::size_t>(c)].clear();
    }
    auxParams.clearDefined();
    acqPhaseDefined = false;
    lineOffset = 0;
    pathDefined = false;
    gateDefFileName.clear();

    workingLines.clear();
    addWorkingLines(preamble);
    lnum = 0;
    EndOfFile = false;
    imported = false;
    parsePreamble();
    if (erra)
        return;

    for (int c = 1; c <= FNOfChannels; ++c) {
        currentCH = c;
        // The lists are loaded by ordinary 1 us pulses ahead of READY.
        phListArray.gen(c);
        workingLines.clear();
        addWorkingLines(phListArray.source);
        if (c == 1) {
            acqPhaseList.gen();
            addWorkingLines(acqPhaseList.source);
        }
        phListArrayOffset = static_cast<int>(workingLines.size());
        workingLines.push_back(&readyLine);
        addWorkingLines(mainPPG);
        reserveListing(workingLines.size());
        lnum = 0;
        compileChannel();
        const int lines = listingSize();
        if (lines > maxLinesPerChannel) {
            // Reported at the statement that made the first line past the maximum. The scanner's
            // own position is no line of the file by now: the trailing asynchronous sequences'
            // pass left its offset at the end of the main part, on top of the main part's count.
            const int line = sourceLines[static_cast<std::size_t>(c - 1)]
                                        [static_cast<std::size_t>(maxLinesPerChannel)];
            if (line >= 0)
                reportErrorAt({line + 1, false, -1, 0}, 7, {std::to_string(lines)});
            else
                reportError(7, {std::to_string(lines)});
            return;
        }
        if (erra)
            return;
    }
    compiled = true;
}

void PpgCompilation::reserveListing(std::size_t lines) {
    // Most program lines make one listing line; shapes and frequency writes make more, and the
    // vectors grow for those.
    const auto c = static_cast<std::size_t>(currentCH - 1);
    lines += 8;
    compiledPPG[c].reserve(lines);
    NOfLinesPerCommand[c].reserve(lines);
    mnemonic[c].reserve(lines);
    sourceLines[c].reserve(lines);
}

void PpgCompilation::compileChannel() {
    erra = false;
    EndOfFile = false;
    imported = false;
    lnum = 0;
    nextLine();
    asyncQ = false;
    asyncFlag = false;
    lp = {};
    relaxSeen = false;
    lineOffset = static_cast<int>(preamble.size()) - phListArrayOffset - 1;

    statementSourceLine = -1;
    emitShapeLoadLines();
    statementLoop();
    if (erra)
        return;
    compileAsyncSequences();
    if (erra)
        return;
    const ScanPos end = relaxSeen ? relaxPos : pos();
    if (lp[1])
        reportErrorAt(end, 22, {"1"});
    else if (lp[2])
        reportErrorAt(end, 22, {"2"});
}

void PpgCompilation::doImport() {
    if (imported) {
        reportError(800);
        return;
    }
    skipBlanks();
    if (EndOfFile || ch != '(') {
        reportError(801);
        return;
    }
    nextChar();
    std::string name;
    if (!collectUpTo(")", true, name)) {
        reportError(802);
        return;
    }
    auto [dir, file] = splitDirectory(name);
    const std::string path = folderOfNamedFile(ppgFilePath, dir) + file;

    const FileLookup lookup = findFileIgnoringCase(toPortablePath(path));
    if (lookup.status == FileLookup::Status::Ambiguous)
        Messages.push_back(lookup.message());
    if (!lookup.found()) {
        reportError(803, {path});
        if (const std::string what = nonRegularMatchIgnoringCase(toPortablePath(path));
            !what.empty())
            Messages.push_back(what);
        return;
    }
    try {
        importedLines = programLines(lookup.path);
    } catch (const FileError& e) {
        reportError(803, {path});
        Messages.push_back(e.what());
        return;
    }
    auto it = std::find(importFileNames.begin(), importFileNames.end(), path);
    if (it == importFileNames.end())
        it = importFileNames.insert(importFileNames.end(), path);
    currentImportedFileIndex = static_cast<int>(it - importFileNames.begin());
    imported = true;
    lnum_bak = lnum;
    lnum = 0;
    nextChar();
}

} // namespace znmr
