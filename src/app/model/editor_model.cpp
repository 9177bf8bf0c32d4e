/*
 * Keeps the state behind a pulse program editor: the text as lines, the last saved copy, the list
 * of recent files, and the result of the last compilation. Questions, file choosers and messages
 * go out through the hooks, so the methods here decide and the hooks' owner displays. Text enters
 * by editing or by loading a file, must be saved before it can be compiled, and the compiled
 * program then feeds the listing, the receiver settings and the lookup of error lines. A refusal,
 * such as a declined question or a file that cannot be read, returns early and leaves the text as
 * it was.
 */
#include "app/model/editor_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "acquisition/variables_panel.h"
#include "app/model/settings.h"
#include "common/errors.h"
#include "common/file_lookup.h"
#include "common/text_file.h"
#include "compiler/program_paths.h"

namespace znmr::app {

namespace {

// Only '/' separates folders here; a path without one is returned whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error_code overload keeps a failing query from throwing; a missing path and a directory both
// give false.
bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Reads an unsigned decimal number at `at`; false when there is no digit.
bool readNumber(std::string_view s, std::size_t& at, int& value) {
    const std::size_t start = at;
    long long v = 0;
    // At most nine digits are taken, so the value fits an int (999999999 at most). With a tenth
    // digit the reading stops before it, and the caller's next skip then fails on that digit.
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 9)
        v = v * 10 + (s[at++] - '0');
    value = static_cast<int>(v);
    return at > start;
}

// Moves `at` past `expected` only on a match, so a failed try leaves the position free for another
// alternative. Since `at` grows only by characters that were there, it never passes the end, which
// substr would answer with an exception.
bool skip(std::string_view s, std::size_t& at, std::string_view expected) {
    if (s.substr(at, expected.size()) != expected)
        return false;
    at += expected.size();
    return true;
}

// The codes of the trailer's own structure (headers, closing lines), reported before the
// asynchronous sequences are compiled and counted from 0 like the main part.
bool isTrailerStructureCode(int code) {
    return code >= 200 && code <= 210;
}

} // namespace

std::string overwriteQuestion(const std::string& path) {
    return "Are you sure to overwrite the existing file" + fileNameOf(path) + "?";
}

// Text that has no file yet has no name to show, so it gets the general question.
std::string discardModifiedQuestion(const std::string& currentFile) {
    if (currentFile.empty())
        return std::string(editor_text::discardTexts);
    return fileNameOf(currentFile) + " has been modified. Are you sure to discard it?";
}

std::string missingFileMessage(const std::string& path) {
    return "File " + path + " does not exist.";
}

std::string compileSuccessText(std::size_t warnings) {
    if (warnings == 0)
        return std::string(editor_text::compiledClean);
    if (warnings == 1)
        return std::string(editor_text::compiledOneWarning);
    return "Compilation has been successful, but please watch " + std::to_string(warnings) +
           " warning messages.";
}

std::string caretText(int line, int column) {
    return std::to_string(line) + " : " + std::to_string(column);
}

std::string listingLine(const std::string& instruction, const std::string& count,
                        const std::string& description) {
    return instruction + "  | " + count + " |  " + description;
}

// Replaces an existing extension rather than adding to it: "/x/seq.ppg" with channel 2 becomes
// "/x/seq.ch2", and a chosen "seq.ch1" leads to "seq.ch2" for the second channel as well.
std::string exportFileName(const std::string& chosen, int channel) {
    std::filesystem::path p(chosen);
    p.replace_extension(".ch" + std::to_string(channel));
    return p.string();
}

// The result keeps its final '/', so "/a/b.ppg" gives "/a/"; a bare file name gives an empty
// string.
std::string folderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Parses "[ERROR (code) AT LINE m] : " or "[ERROR (code) AT LINE m OF file] : " from the start of
// the message and returns a line counted from 1. Text of another shape gives nothing, so ordinary
// pane lines can be passed in freely. The program is needed for its name and for the lengths that
// tell main part and trailer apart.
std::optional<SourceLocation> errorSourceLocation(const std::string& message,
                                                  const TnmrPPG& program) {
    const std::string_view s = message;
    std::size_t at = 0;
    int code = 0;
    int m = 0;
    if (!skip(s, at, "[ERROR (") || !readNumber(s, at, code) || !skip(s, at, ") AT LINE "))
        return std::nullopt;
    // The sign is consumed so that the number behind it still parses; a negative line then means
    // the message has no place in a source file.
    const bool negative = skip(s, at, "-");
    if (!readNumber(s, at, m) || negative)
        return std::nullopt;

    if (skip(s, at, " OF ")) {
        const std::size_t end = s.find("] : ", at);
        if (end == std::string_view::npos || end == at || m < 1)
            return std::nullopt;
        // The compiler names the file as the program wrote it (perhaps with '\' and in upper
        // case); the file on disk is the one its import read.
        const std::string named = toPortablePath(std::string(s.substr(at, end - at)));
        // When no file matches, the converted name is returned as it is, and opening it later
        // reports the failure.
        const FileLookup lookup = findFileIgnoringCase(named);
        return SourceLocation{lookup.found() ? lookup.path.string() : named, m};
    }
    if (!skip(s, at, "] : "))
        return std::nullopt;

    // mainPPG holds one inserted line, so the trailer starts at this index of the file.
    const std::size_t trailerStart = program.preamble.size() + program.mainPPG.size() - 1;
    const bool countedFromOne = !program.mainPPG.empty() &&
                                static_cast<std::size_t>(m) >= trailerStart &&
                                !isTrailerStructureCode(code);
    const int line = countedFromOne ? m : m + 1;
    if (line < 1)
        return std::nullopt;
    return SourceLocation{program.ppgFileName, line};
}

EditorModel::EditorModel(EditorHooks& hooks) : hooks_(hooks) {}

EditorModel::~EditorModel() = default;

// Newlines stand between lines only, so there is none after the last line.
std::string EditorModel::text() const {
    std::string s;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            s += '\n';
        s += lines_[i];
    }
    return s;
}

// The modified flag comes from comparing with the saved lines, not from the fact of an edit, so
// typing a change and taking it back leaves the text unmodified. textVersion_ stays as it is here;
// it advances when the model itself replaces the text.
void EditorModel::editText(const std::string& text) {
    lines_ = splitLines(text);
    modified_ = lines_ != savedLines_;
    compileEnabled_ = true;
}

// Asks only when there are unsaved changes, and anything but a yes counts as a refusal. Callers
// must ask before they touch the text or the history.
bool EditorModel::confirmDiscard(const std::string& question) {
    return !modified_ || hooks_.ask(question) == Answer::yes;
}

void EditorModel::clearEditor() {
    lines_.clear();
    savedLines_.clear();
    ++textVersion_;
    modified_ = false;
}

// The history list itself stays; only its selection is dropped, because the new text belongs to no
// entry.
bool EditorModel::newFile() {
    if (!confirmDiscard(std::string(editor_text::discardTexts)))
        return false;
    clearEditor();
    ppgFileDefined_ = false;
    selectedHistory_ = -1;
    currentPPGFileName_.clear();
    return true;
}

bool EditorModel::open() {
    if (!confirmDiscard(std::string(editor_text::discardTexts)))
        return false;
    const auto chosen = hooks_.chooseFile(FileChooser::open, ppgFilePath_, currentPPGFileName_);
    if (!chosen || chosen->empty())
        return false;
    return openPPGFile(*chosen);
}

// Shared by every way of opening a file; it leaves the history to its callers. It asks nothing
// about unsaved changes, so confirmDiscard has to come first.
bool EditorModel::loadIntoEditor(const std::string& path) {
    try {
        // readLines throws before the assignment takes place, so after a failure the old text, its
        // name and its modified state still belong together.
        lines_ = readLines(path);
    } catch (const FileError& e) {
        hooks_.showMessage(e.what());
        return false;
    }
    ++textVersion_;
    savedLines_ = lines_;
    modified_ = false;
    compileEnabled_ = true;
    // Another program's warnings say nothing about this one.
    if (path != currentPPGFileName_)
        warningLines_.clear();
    ppgFilePath_ = folderOfPath(path);
    // Must follow the comparison above, which needs the previous name to tell a reload from a
    // change of program.
    currentPPGFileName_ = path;
    ppgFileDefined_ = true;
    return true;
}

// Opening does not reorder the list: a listed file is only selected, an unlisted one goes on top.
// Saving, in contrast, moves the file to the top.
bool EditorModel::openPPGFile(const std::string& path) {
    if (!loadIntoEditor(path))
        return false;
    const int known = historyIndex(path);
    if (known < 0)
        insertAtTop(path);
    else
        selectedHistory_ = known; // a listed file keeps its place
    return true;
}

bool EditorModel::save() {
    if (!saveEnabled())
        return false;
    try {
        writeLines(currentPPGFileName_, lines_);
    } catch (const std::exception& e) {
        hooks_.showMessage(e.what());
        return false;
    }
    // The saved copy is updated only after the write has succeeded, so a failed save leaves the
    // text marked as modified.
    savedLines_ = lines_;
    modified_ = false;
    const int at = historyIndex(currentPPGFileName_);
    if (at < 0) {
        insertAtTop(currentPPGFileName_);
    } else {
        const auto it = historyFiles_.begin() + at;
        // Moves the one entry to the front and keeps the order of the rest: with `at` = 2, A B C D
        // becomes C A B D.
        std::rotate(historyFiles_.begin(), it, it + 1);
        selectedHistory_ = 0;
    }
    return true;
}

bool EditorModel::saveAs() {
    const auto chosen = hooks_.chooseFile(FileChooser::saveAs, ppgFilePath_, currentPPGFileName_);
    if (!chosen || chosen->empty())
        return false;
    const std::string path = *chosen;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && hooks_.ask(overwriteQuestion(path)) == Answer::no)
        return false;
    try {
        writeLines(path, lines_);
    } catch (const std::exception& e) {
        hooks_.showMessage(e.what());
        return false;
    }
    // From here on the editor belongs to the new file; a cancelled choice or a failed write has
    // returned before the name changes.
    ppgFilePath_ = folderOfPath(path);
    currentPPGFileName_ = path;
    ppgFileDefined_ = true;
    savedLines_ = lines_;
    modified_ = false;
    // A second entry when the file is listed already: the newest use is always on top.
    insertAtTop(path);
    return true;
}

void EditorModel::insertAtTop(const std::string& path) {
    historyFiles_.insert(historyFiles_.begin(), path);
    // The entry at the end, the one longest without being put on top, drops out when the list is
    // full.
    if (historyFiles_.size() > maxHistoryEntries)
        historyFiles_.resize(maxHistoryEntries);
    selectedHistory_ = 0;
}

// Returns the first match, so of two entries for the same file the upper one is found; -1 when the
// path is not listed. Paths are compared as exact text.
int EditorModel::historyIndex(const std::string& path) const {
    const auto it = std::find(historyFiles_.begin(), historyFiles_.end(), path);
    return it == historyFiles_.end() ? -1 : static_cast<int>(it - historyFiles_.begin());
}

// The paths are taken without checking that the files exist; historyClick does that when an entry
// is used.
void EditorModel::setHistory(std::vector<std::string> paths) {
    if (paths.size() > maxHistoryEntries)
        paths.resize(maxHistoryEntries);
    historyFiles_ = std::move(paths);
    selectedHistory_ = currentPPGFileName_.empty() ? -1 : historyIndex(currentPPGFileName_);
}

std::vector<std::string> EditorModel::historyLines() const {
    std::vector<std::string> out;
    out.reserve(historyFiles_.size());
    for (const auto& path : historyFiles_)
        out.push_back(historyLine(path));
    return out;
}

// Selects the entry first and puts the selection back on the current file when the switch does not
// take place. That fallback is -1 when the current file is not listed.
void EditorModel::historyClick(int index) {
    if (index < 0 || index >= static_cast<int>(historyFiles_.size()))
        return;
    selectedHistory_ = index;
    const std::string path = historyFiles_[static_cast<std::size_t>(index)];
    // A click on the file already in the editor does not reload it, so unsaved edits survive.
    if (path == currentPPGFileName_)
        return;
    if (!isFile(path)) {
        hooks_.showMessage(missingFileMessage(path));
        // The entry of a vanished file is removed, which shifts the later ones up; the selection
        // is therefore looked up again instead of reusing an index.
        historyFiles_.erase(historyFiles_.begin() + index);
        selectedHistory_ = historyIndex(currentPPGFileName_);
        return;
    }
    if (!confirmDiscard(discardModifiedQuestion(currentPPGFileName_)) || !loadIntoEditor(path)) {
        selectedHistory_ = historyIndex(currentPPGFileName_);
        return;
    }
}

// Removes the selected entry and loads a neighbour in its place. The question comes before the
// removal, so a refusal leaves the list whole.
void EditorModel::closeHistoryEntry() {
    const int p = selectedHistory_;
    if (p < 0 || p >= static_cast<int>(historyFiles_.size()))
        return;
    if (!confirmDiscard(discardModifiedQuestion(currentPPGFileName_)))
        return;
    historyFiles_.erase(historyFiles_.begin() + p);
    if (historyFiles_.empty()) {
        selectedHistory_ = -1;
        currentPPGFileName_.clear();
        clearEditor();
        ppgFileDefined_ = false;
        return;
    }
    // The entry above takes over: closing index 2 selects 1. Closing index 0 selects the entry
    // that has moved up to 0, which exists because the list is not empty here.
    selectedHistory_ = p == 0 ? 0 : p - 1;
    loadIntoEditor(historyFiles_[static_cast<std::size_t>(selectedHistory_)]);
}

// Compiles the file on disk, not the lines in memory, which is why unsaved text is refused. A
// refusal leaves the panes and the previous program untouched; past that point the previous
// program is replaced, whether the compilation succeeds or fails.
CompileOutcome EditorModel::compile() {
    if (runActive()) {
        hooks_.showMessage(std::string(editor_text::refusedWhileRunning));
        return CompileOutcome::refused;
    }
    if (!ppgFileDefined_ || saveEnabled()) {
        hooks_.showMessage(std::string(editor_text::saveBeforeCompiling));
        return CompileOutcome::refused;
    }
    errorLines_.clear();
    errorColor_ = pane_color::red;
    infoLines_.clear();
    warningLines_.clear();

    auto next = std::make_unique<TnmrPPG>(editorChannelCount, currentPPGFileName_);
    next->ppgLines.clear();
    bool readable = true;
    try {
        // A file that vanished since it was saved is the compiler's error 500.
        if (next->loadFromFile(currentPPGFileName_) == 0)
            next->compile();
    } catch (const FileError& e) {
        readable = false;
        hooks_.showMessage(e.what());
    }
    // A failed program is kept too, because errorLocation needs its line counts to place the
    // messages. The model lets go of the previous program here, so a pointer handed out by an
    // earlier compileFinished must not be used until the call below supplies the new one.
    ppg_ = std::move(next);
    TnmrPPG& ppg = *ppg_;
    infoLines_ = ppg.info;
    warningLines_ = ppg.Warnings;

    // All three are needed: an unreadable file ends in the catch block, and a failed load skips
    // compile(), so the absence of an error flag alone would not prove success.
    const bool ok = readable && !ppg.erra && ppg.compiled;
    if (!ok) {
        ppgCompiled_ = false;
        transferEnabled_ = false;
        errorLines_ = ppg.Messages;
    } else {
        errorColor_ = pane_color::green;
        errorLines_ = {compileSuccessText(ppg.Warnings.size())};
        takeListing(ppg);
        ppgCompiled_ = true;
        transferEnabled_ = true;
        // Added after the compilation and before compileFinished, so the hook already finds the
        // variable in the program.
        if (useGpib_)
            ppg.Variables.add(std::string(acquisition::variables_text::magnetCurrent),
                              TType::ampVariable);
    }
    // Called after failures as well, once all panes and flags are set, so the hook can read a
    // consistent state from the model. The model keeps ownership of the program.
    hooks_.compileFinished(ppg_.get());
    return ok ? CompileOutcome::succeeded : CompileOutcome::failed;
}

CompileOutcome EditorModel::compileAndTransfer() {
    const CompileOutcome outcome = compile();
    if (outcome == CompileOutcome::succeeded && ppgCompiled_)
        hooks_.transferRequested();
    return outcome;
}

// The order matters: formatListing reads its instructions from held_, so held_ has to be filled
// first.
void EditorModel::takeListing(const TnmrPPG& ppg) {
    sequence::HeldListings::Listings compiled;
    // Bounded by both sizes, since the program may have a different number of channels than the
    // held listings; slots without a counterpart stay empty.
    for (std::size_t c = 0; c < compiled.size() && c < ppg.compiledPPG.size(); ++c)
        compiled[c] = ppg.compiledPPG[c];
    held_ = sequence::HeldListings(std::move(compiled));
    channelItems_.clear();
    for (int c = 0; c < ppg.NOFChannels(); ++c)
        channelItems_.push_back("CH" + std::to_string(c + 1));
    formatListing(ppg);
    // The first channel is shown at once, so the page never opens on an empty listing.
    selectedChannel_ = channelItems_.empty() ? -1 : 0;
}

// Replaces the held instructions by the lines sent and formats the listing anew. Without a
// compiled program, or when held_ does not accept the lines, it returns false and the listing on
// display stays.
bool EditorModel::takeSentLines(const std::vector<std::string>& lines) {
    if (!ppg_ || !ppg_->compiled || !held_.take(lines))
        return false;
    formatListing(*ppg_);
    return true;
}

// Pushes one entry for every channel, even an empty one, so that listing_ has the same length as
// channelItems_ and selectedChannel_ can index both.
void EditorModel::formatListing(const TnmrPPG& ppg) {
    listing_.clear();
    for (int c = 0; c < ppg.NOFChannels(); ++c) {
        const auto k = static_cast<std::size_t>(c);
        std::vector<std::string> lines;
        static const std::vector<std::string> none;
        const auto& compiled = k < held_.listings().size() ? held_.listings()[k] : none;
        for (std::size_t i = 0; i < compiled.size(); ++i) {
            const auto& counts = ppg.NOfLinesPerCommand[k];
            const auto& names = ppg.mnemonic[k];
            // Counts and names come from the compilation while the instructions may come from sent
            // lines, so the lists can differ in length; a missing count or name is left blank.
            lines.push_back(listingLine(compiled[i], i < counts.size() ? counts[i] : "",
                                        i < names.size() ? names[i] : ""));
        }
        listing_.push_back(std::move(lines));
    }
}

// A program variable named AL or DW takes precedence over the auxiliary parameter. AL is rounded
// to the nearest integer, so 1023.6 gives 1024.
std::optional<EditorModel::ReceiverTake> EditorModel::receiverTake() const {
    if (!ppgCompiled_ || !ppg_)
        return std::nullopt;
    const TnmrPPG& ppg = *ppg_;
    ReceiverTake take;
    const int al = ppg.Variables.index("AL");
    const double alValue = al >= 0 ? ppg.Variables[al].Value : ppg.auxParams.AL();
    take.al = static_cast<std::uint32_t>(std::lround(alValue));
    const int dw = ppg.Variables.index("DW");
    take.dw = static_cast<float>(dw >= 0 ? ppg.Variables[dw].Value : ppg.auxParams.DW());
    return take;
}

std::vector<std::string> EditorModel::gateNames() const {
    std::vector<std::string> names;
    if (ppg_)
        for (const auto& gate : ppg_->gates.gate)
            names.push_back(gate->name);
    return names;
}

std::vector<std::string> EditorModel::variableNames() const {
    std::vector<std::string> names;
    if (ppg_)
        for (const auto& v : ppg_->Variables.Variable)
            names.push_back(v.Name);
    return names;
}

// Without a file and without edits the title is empty; edits without a file give "Untitled *".
std::string EditorModel::titleText() const {
    if (currentPPGFileName_.empty() && !modified_)
        return {};
    const std::string name =
        currentPPGFileName_.empty() ? std::string("Untitled") : fileNameOf(currentPPGFileName_);
    return modified_ ? name + " *" : name;
}

// The first pane line that names a place decides. When it lies in another file the result is
// nothing, and later lines are not searched for one in the editor.
std::optional<int> EditorModel::errorLineInEditor() const {
    if (ppgCompiled_ || !ppg_)
        return std::nullopt;
    for (std::size_t i = 0; i < errorLines_.size(); ++i)
        if (const auto at = errorLocation(i))
            return at->file == currentPPGFileName_ ? std::optional<int>(at->line) : std::nullopt;
    return std::nullopt;
}

std::optional<SourceLocation> EditorModel::errorLocation(std::size_t paneLine) const {
    if (!ppg_ || paneLine >= errorLines_.size())
        return std::nullopt;
    return errorSourceLocation(errorLines_[paneLine], *ppg_);
}

// Opens the file of the error if it is not the current one and returns the line to go to; placing
// the caret is left to the caller. Nothing is returned when the discard is declined or the file
// cannot be opened.
std::optional<int> EditorModel::goToError(std::size_t paneLine) {
    const auto at = errorLocation(paneLine);
    if (!at)
        return std::nullopt;
    if (at->file != currentPPGFileName_) {
        if (!confirmDiscard(std::string(editor_text::discardTexts)) || !openPPGFile(at->file))
            return std::nullopt;
    }
    return at->line;
}

// An index outside the list becomes -1, which listingLines answers with an empty listing.
void EditorModel::selectChannel(int item) {
    selectedChannel_ = item >= 0 && item < static_cast<int>(channelItems_.size()) ? item : -1;
}

const std::vector<std::string>& EditorModel::listingLines() const {
    // Static because a reference is returned. The reference to a channel's lines holds only until
    // formatListing rebuilds the listing.
    static const std::vector<std::string> none;
    return selectedChannel_ < 0 ? none : listing_[static_cast<std::size_t>(selectedChannel_)];
}

std::uint32_t EditorModel::listingColor() const {
    return selectedChannel_ < editorChannelCount ? pane_color::navy : pane_color::black;
}

// Writes one file per channel from the program's own compiled lines, without the counts and
// descriptions of the displayed listing and without lines taken over by takeSentLines.
bool EditorModel::exportListing() {
    if (!exportEnabled())
        return false;
    const TnmrPPG& ppg = *ppg_;
    const std::string proposed = ppg.ppgFileName.empty() ? "" : exportFileName(ppg.ppgFileName, 1);
    const auto chosen =
        hooks_.chooseFile(FileChooser::exportListing, folderOfPath(ppg.ppgFileName), proposed);
    if (!chosen || chosen->empty())
        return false;
    try {
        for (int c = 1; c <= ppg.NOFChannels(); ++c)
            writeLines(exportFileName(*chosen, c),
                       ppg.compiledPPG[static_cast<std::size_t>(c - 1)]);
    } catch (const std::exception& e) {
        hooks_.showMessage(e.what());
        return false;
    }
    return true;
}

// Replaces only the error pane; the compiled state is unchanged. errorLocation will read these
// lines against the last program compiled.
void EditorModel::showExternalErrors(const std::vector<std::string>& lines) {
    errorColor_ = pane_color::red;
    errorLines_ = lines;
}

} // namespace znmr::app
