#pragma once

// The "PPG Editor" and "Compiled PPG" pages without their widgets: the text being edited and the
// file it belongs to, the recent-files list, the Compile commands with what they show (the
// error, warning and information panes and the per-channel listing) and the export of the
// listing. Questions, messages and file dialogs go through EditorHooks, so the rules can be
// exercised without a window. Main thread only.
//
// Compiling always reads the saved file, never the text in the editor: what is compiled is what
// another run of the program would compile from the same file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "sequence/held_listings.h"

namespace znmr::app {

namespace editor_text {
inline constexpr std::string_view discardTexts =
    "Are you sure to discard the current texts without saving?";
inline constexpr std::string_view saveBeforeCompiling =
    "Please save the pulse program before compiling";
inline constexpr std::string_view refusedWhileRunning =
    "The pulse program is running: stop it before compiling or transferring.";
inline constexpr std::string_view compiledClean = "Compilation has been successful.";
inline constexpr std::string_view compiledOneWarning =
    "Compilation has been successful, but please watch a warning message.";
} // namespace editor_text

// Text colours of the panes, 0xRRGGBB.
namespace pane_color {
inline constexpr std::uint32_t red = 0xFF0000;   // errors
inline constexpr std::uint32_t green = 0x008000; // the success line
inline constexpr std::uint32_t blue = 0x0000FF;  // warnings
inline constexpr std::uint32_t navy = 0x000080;  // the listing of channels 1 to 3
inline constexpr std::uint32_t black = 0x000000; // the listing of any further channel
} // namespace pane_color

// The programmer has three channels; every compile is made for all of them.
inline constexpr int editorChannelCount = 3;

// "Are you sure to overwrite the existing file" followed at once by the file name and "?".
std::string overwriteQuestion(const std::string& path);
// "<file name> has been modified. Are you sure to discard it?"; for a text that belongs to no
// file, the question of New and Open (there is no name to put in front).
std::string discardModifiedQuestion(const std::string& currentFile);
// "File <path> does not exist."
std::string missingFileMessage(const std::string& path);
// The line of the error pane after a successful compile with this many warnings.
std::string compileSuccessText(std::size_t warnings);
// The status bar's caret position: "<line> : <column>", both counted from 1.
std::string caretText(int line, int column);
// One line of the channel listing: the instruction, "  | ", the count, " |  ", the description.
std::string listingLine(const std::string& instruction, const std::string& count,
                        const std::string& description);
// The export file of a channel: the chosen name with its extension replaced by ".ch<n>".
std::string exportFileName(const std::string& chosen, int channel);
// The folder part of a path, with its trailing separator; empty when it has none.
std::string folderOfPath(const std::string& path);

// A place in a pulse program file: a line counted from 1.
struct SourceLocation {
    std::string file;
    int line = 0;

    bool operator==(const SourceLocation&) const = default;
};

// Where a compiler message points: "[ERROR (c) AT LINE m] : ..." names the compiled program
// (`program`), "[ERROR (c) AT LINE m OF path] : ..." an imported file. The compiler counts the
// program's lines from 0, except inside the asynchronous sequences after the relax line, whose
// lines it counts from 1 (the trailer's own structure faults, codes 200 to 210, from 0 again);
// the lines of an imported file from 1. Nothing for other lines and for messages without a
// line (codes 197 to 199 show line -1).
std::optional<SourceLocation> errorSourceLocation(const std::string& message,
                                                  const TnmrPPG& program);

enum class Answer { yes, no };
// The "Modulation" page beside the editor asks through the same dialogs for its parameter table
// and for the file its generated lines go to.
enum class FileChooser { open, saveAs, exportListing, openModulationParams, saveModulationLines };
enum class CompileOutcome {
    refused,  // no saved file: the save request was shown, nothing else changed
    failed,   // the compiler (or reading the file) failed: the error pane tells why
    succeeded // the listing and TRANSFER are ready
};

// What the model asks of the window.
class EditorHooks {
public:
    virtual ~EditorHooks() = default;
    // A confirmation box with Yes and No.
    virtual Answer ask(const std::string& question) = 0;
    // A message box with one OK button.
    virtual void showMessage(const std::string& text) = 0;
    // A file dialog starting in `folder` and proposing `proposed` (a full path or empty); the
    // path chosen, or nothing when the operator cancels. For saveAs and exportListing the
    // dialog must not ask about overwriting: the model asks itself where it has to.
    virtual std::optional<std::string> chooseFile(FileChooser which, const std::string& folder,
                                                  const std::string& proposed) = 0;
    // Every compile replaced the program object (`ppg` is the new one; the previous one is
    // gone): the window takes it for the run and the Variables tab, resets the scan type to
    // normal acquisition, shows infoLines() in the information pane and, when ppg->compiled,
    // brings the "Compiled PPG" page to the front. Called before transferRequested.
    virtual void compileFinished(TnmrPPG* /*ppg*/) {}
    // "Compile && Transfer" compiled successfully: the window runs the TRANSFER command.
    virtual void transferRequested() {}
};

class EditorModel {
public:
    static constexpr std::size_t maxHistoryEntries = 20;

    // The hooks must outlive the model.
    explicit EditorModel(EditorHooks& hooks);
    ~EditorModel();
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;

    // --- the text and its file
    // The editor's text, lines joined by '\n'.
    std::string text() const;
    const std::vector<std::string>& lines() const { return lines_; }
    // Changes whenever the model replaces the text (a load, New); the widget copies text() into
    // the editor only then, so that the operator's own edits never move the caret.
    unsigned textVersion() const { return textVersion_; }
    // The operator edited the text.
    void editText(const std::string& text);

    const std::string& currentFileName() const { return currentPPGFileName_; }
    bool fileDefined() const { return ppgFileDefined_; }
    // The text differs from what its file holds (or, without a file, is not empty): an edit
    // undone by hand is no change.
    bool modified() const { return modified_; }
    // Save is offered only for unsaved changes to a named file.
    bool saveEnabled() const { return modified_ && !currentPPGFileName_.empty(); }
    // Compile is offered while there is a program and no run: a run's sequence must not change
    // under it.
    bool compileEnabled() const { return compileEnabled_ && !runActive(); }
    void setCompileEnabled(bool on) { compileEnabled_ = on; }
    // Tells whether a pulse program runs now; compiling and transferring are refused then.
    void setRunQuery(std::function<bool()> running) { running_ = std::move(running); }
    bool runActive() const { return running_ && running_(); }
    // What the window's title adds for the editor: the file's name (or "Untitled") with " *"
    // while the text has unsaved changes; empty for an untouched editor without a file.
    std::string titleText() const;

    // The folder the file dialogs start in, with its trailing separator (kept in nmr.ini).
    const std::string& ppgFilePath() const { return ppgFilePath_; }
    void setPpgFilePath(const std::string& folder) { ppgFilePath_ = folder; }

    // The commands of the tool bar. Each returns whether it was carried out.
    bool newFile();
    bool open();
    bool save();
    bool saveAs();
    // Loads a file into the editor without asking (what Open does once a file is chosen) and
    // lists it in the history unless it is there already.
    bool openPPGFile(const std::string& path);

    // --- the recent files, newest first (kept in nmr.ini)
    const std::vector<std::string>& history() const { return historyFiles_; }
    // The list as the window read it at start-up; cut to maxHistoryEntries.
    void setHistory(std::vector<std::string> paths);
    // One line per entry: "name  (folder/)".
    std::vector<std::string> historyLines() const;
    // The selected entry, -1 for none.
    int selectedHistoryEntry() const { return selectedHistory_; }
    // The operator selected entry `index` of the list.
    void historyClick(int index);
    // The pop-up "Close" on the selected entry.
    void closeHistoryEntry();

    // --- compiling
    CompileOutcome compile();
    // Compiles and, on success, asks the window to transfer.
    CompileOutcome compileAndTransfer();
    // The program of the last compile (nullptr before the first); replaced by every compile.
    TnmrPPG* ppg() const { return ppg_.get(); }
    // The last compile succeeded.
    bool ppgCompiled() const { return ppgCompiled_; }
    bool transferEnabled() const { return transferEnabled_ && !runActive(); }
    // Sending the listing disables TRANSFER until the next successful compile.
    void setTransferEnabled(bool on) { transferEnabled_ = on; }
    // With the GPIB terminal in use, a compiled program gets the amplitude variable
    // "Magnet Current", so the magnet current can be set like any variable.
    void setUseGpib(bool on) { useGpib_ = on; }

    // The receiver's acquisition length and dwell time (microseconds) as the last successful
    // compile gives them: AL rounded to an integer, DW in single precision.
    struct ReceiverTake {
        std::uint32_t al = 0;
        float dw = 0;
    };
    std::optional<ReceiverTake> receiverTake() const;

    // The names the highlighter marks: the gates and variables of the last compile.
    std::vector<std::string> gateNames() const;
    std::vector<std::string> variableNames() const;

    // Errors of another page shown in the "Error(s)" pane, in red, in place of what it held
    // (a replay of the Data Process page that stopped).
    void showExternalErrors(const std::vector<std::string>& lines);

    // The "Error(s)", "Warning(s)" and information panes.
    const std::vector<std::string>& errorLines() const { return errorLines_; }
    std::uint32_t errorColor() const { return errorColor_; }
    const std::vector<std::string>& warningLines() const { return warningLines_; }
    const std::vector<std::string>& infoLines() const { return infoLines_; }

    // The line (from 1) of the current file the first error of the last compile points at, to
    // be marked in the editor; nothing after a success or when the error lies in another file.
    std::optional<int> errorLineInEditor() const;

    // Where line `paneLine` (from 0) of the error pane points.
    std::optional<SourceLocation> errorLocation(std::size_t paneLine) const;
    // A double-click on an error line: opens the file it names when that is not the current
    // one (asking first when the text has unsaved changes) and gives the line (from 1) to put
    // the caret on; nothing when the line points nowhere or the file was not opened.
    std::optional<int> goToError(std::size_t paneLine);

    // --- the "Compiled PPG" page
    // "CH1" .. "CH3" after a successful compile; a failed compile leaves the previous listing.
    const std::vector<std::string>& channelItems() const { return channelItems_; }
    int selectedChannel() const { return selectedChannel_; }
    // The operator selected channel item `item` (from 0; -1: none).
    void selectChannel(int item);
    // The selected channel's listing as the pulser holds it: the compiled lines with what live
    // updates and array steps sent over them (the description column stays the compiled one).
    const std::vector<std::string>& listingLines() const;
    std::uint32_t listingColor() const;
    // Lines sent to the pulser (PulserLink's listener): written over the listing shown as the
    // pulser writes them; true when a line changed. A compile starts again from its listing.
    bool takeSentLines(const std::vector<std::string>& lines);
    const sequence::HeldListings::Listings& heldListings() const { return held_.listings(); }
    // "Export to File" is possible while the current program is compiled.
    bool exportEnabled() const { return ppg_ && ppg_->compiled; }
    bool exportListing();

private:
    // Open step 1: the file's lines into the editor. False (with the reason shown) when the
    // file cannot be read; the editor then keeps its text.
    bool loadIntoEditor(const std::string& path);
    void insertAtTop(const std::string& path);
    int historyIndex(const std::string& path) const;
    bool confirmDiscard(const std::string& question);
    void clearEditor();
    void takeListing(const TnmrPPG& ppg);
    void formatListing(const TnmrPPG& ppg);

    EditorHooks& hooks_;
    std::vector<std::string> lines_;
    std::vector<std::string> savedLines_; // what the file holds, as last loaded or written
    std::function<bool()> running_;
    unsigned textVersion_ = 0;
    bool modified_ = false;
    std::string currentPPGFileName_;
    bool ppgFileDefined_ = false;
    std::string ppgFilePath_;
    bool compileEnabled_ = true;

    std::vector<std::string> historyFiles_;
    int selectedHistory_ = -1;

    std::unique_ptr<TnmrPPG> ppg_;
    bool ppgCompiled_ = false;
    bool transferEnabled_ = false;
    bool useGpib_ = false;
    std::vector<std::string> errorLines_;
    std::uint32_t errorColor_ = pane_color::red;
    std::vector<std::string> warningLines_;
    std::vector<std::string> infoLines_;

    std::vector<std::string> channelItems_;
    sequence::HeldListings held_;
    std::vector<std::vector<std::string>> listing_; // per channel item, the lines shown
    int selectedChannel_ = -1;
};

} // namespace znmr::app
