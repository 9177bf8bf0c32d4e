#pragma once

// What the "Data Process" page does, without its widgets: loading data (a saved file pair, the
// latest acquisition, Bruker and Varian folders), applying one process operation at a time to
// the processed set and listing it, replaying the list on the next data that is loaded, and
// moving through the records of arrayed data.
//
// Every listed operation follows one pattern: nothing without data; the parameters (the edits'
// texts and the buttons' states, as the handlers receive them) are checked in a fixed order, a
// failed check shows its message and stops; a fresh element is applied to the set; on success
// a copy of its kind joins the list (or folds into the last element, see ProcessList) and the
// page and the plot follow. The model changes the set's display fields and the processing
// plot's trackbars through the plot interaction model; it tells its listener when the page's
// texts changed and when the plot is to be drawn again.
//
// The edits whose text the model itself rewrites (the record number, the zero-fill edit and
// combo box, the extrapolation edits, the first-order phase edit and the pivot edit) keep their
// text here; the page reports the operator's typing with the set...Text functions. Main thread
// only.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/model/data_tools.h"
#include "app/model/plot_interaction.h"
#include "common/dispatcher.h"
#include "data/fid.h"
#include "data/process_1d.h"
#include "data/process_array.h"
#include "data/process_list.h"

namespace znmr::app {

// What the page says under the operation list about what happened to it.
namespace process_list_text {
inline constexpr const char* replayed = "New data: the list was applied to it.";
inline constexpr const char* emptied = "New data: the list was emptied (\"Apply process\" is off).";
inline constexpr const char* newData = "New data: the list was emptied.";
inline constexpr const char* unreadable = "The data was not read whole: the list was emptied.";
inline constexpr const char* directEdits =
    "Undo and Delete step replay the list on the data as it was read; a change that is not "
    "listed was made since. Read the data again first.";
} // namespace process_list_text

// "The list stopped at step N: the steps from N on are not applied and were removed."
std::string replayStoppedNote(std::size_t step);

// The file a recipe is written to: the chosen name, with ".recipe" added when it has no
// extension.
std::string recipeFileName(const std::string& chosen);

// The file dialogs of the page.
enum class DataFileChooser {
    fid,    // a saved pair: "FID File|*.sm2p; *.sm2d;"
    bruker, // any file of a Bruker experiment folder (acqus and ser or fid)
    vnmr,   // any file of a Varian experiment folder (procpar and fid)
    text,   // the rows of "Create FID from text data"
    recipe, // a processing recipe to apply
};

// The save dialogs of the page.
enum class DataSaveChooser {
    processed,      // "Save processed data": a parameter file name, *.sm2p
    amplitudePhase, // "Export amplitude and phase" and the phase deviation test
    field,          // the lines of "Get Field"
    recipe,         // the operation list as a recipe
};

// The message boxes, file dialogs and error pane of the page; tests answer them without a
// screen.
class DataProcessDialogs {
public:
    virtual ~DataProcessDialogs() = default;
    virtual void showMessage(const std::string& text) = 0;
    // The chosen file; nothing when the dialog was cancelled.
    virtual std::optional<std::string> chooseFile(DataFileChooser which) = 0;
    // The name to write to; nothing when the dialog was cancelled.
    virtual std::optional<std::string> chooseSaveFile(DataSaveChooser which) = 0;
    // A replay that stopped: "Data-process error:" and the failing element's message.
    virtual void showReplayError(const std::vector<std::string>& lines) = 0;
};

// Told what changed; the defaults do nothing.
class DataProcessListener {
public:
    virtual ~DataProcessListener() = default;
    // The list lines, the texts the model keeps or the enabled states changed.
    virtual void pageChanged() {}
    // The processing plot shows something else: its current record and cursor are drawn again.
    virtual void plotRedrawRequested() {}
    // A click on the plot was not a pivot choice: "Return values" comes to the front.
    virtual void returnValuesRequested() {}
};

// The texts and states of the page's controls that the model writes.
struct DataProcessPageState {
    std::string currentFIDEdit = "1";
    std::string currentFIDLabel = "/1";
    std::string fileNameLabel;
    std::string zeroFillEdit = "0";
    std::vector<std::string> zeroFillItems;
    std::string zeroFillComboText;
    std::string extrapolateAddEdit = "0";
    std::string extrapolateAverageEdit = "0";
    std::string phase1Edit = "0";
    std::string setPivotEdit;
    bool pcwIncrementEnabled = true; // PCWphaseIncrementEdit with its two labels
    std::string listHint;            // the hint of the operation list: the clicked line
    // What the last load, replay, undo or deletion did to the list (process_list_text).
    std::string listNote;
    std::vector<std::string> snrMemo;
    std::vector<std::string> fieldMemo;
    // While a long operation works on its copy of the set, or a data file is read into a fresh
    // one, nothing may change the set: its result replaces it. The page disables its operation
    // buttons.
    bool busy = false;
    bool rootRunning = false; // the long operation is "Root Matrix"
    std::uint32_t rootPosition = 0;
    std::uint32_t rootMaximum = 0;
    bool dataReading = false; // the long operation reads a data file
    std::uint32_t readPosition = 0;
    std::uint32_t readMaximum = 0;
};

// The texts of the "Linear baseline correction" edits.
struct BaselineTexts {
    std::string x1, x2;
    std::string y1Re, y1Im;
    std::string y2Re, y2Im;
};

// $XDG_CACHE_HOME/zorvanek-nmr, or ~/.cache/zorvanek-nmr when that variable is unset, empty or
// not an absolute path: where "Get current FID" passes the acquired set through a file.
std::filesystem::path defaultCacheFolder();
std::filesystem::path defaultCacheFolder(const std::optional<std::string>& xdgCacheHome,
                                         const std::string& home);

// The zero-fill sizes offered for records of `al` points: the powers of two from the smallest
// one above al (at least 2) up to and including 32768; none beyond.
std::vector<std::uint32_t> zeroFillSizes(std::uint32_t al);

// Which keys an edit lets through (a rejected key is dropped). Backspace is '\b', Enter '\r';
// characters above code 255 are always rejected.
enum class KeyFilter {
    count,     // the cut, zero-fill, extrapolation and DC-offset edits: Backspace, digits
    width,     // apodizationWidthEdit: Backspace, '.', digits
    weight,    // weightingFactorEdit: Backspace, '-', '.', digits, 'E', 'e'
    phase,     // phase1Edit: Backspace, Enter, '-', '.', digits
    withEnter, // SetPivotEdit and currentFIDEdit: Backspace, Enter, digits
};
bool acceptsKey(KeyFilter filter, char32_t key);

// The message of a number edit whose text is not a number: "Invalid expression at position: "
// and the 1-based position of its first wrong character (one past the end when it stops
// short). Nothing when the text is a number.
std::optional<std::string> invalidExpression(const std::string& text);

// The recipe steps that the "Spectrum" page's controls make. They only put the texts of the
// controls in their places; reading them is the recipe table's alone (parseRecipeStep), so that
// the page, recipe files and znmr process accept the same steps.
// "grpdly", or "grpdly=POINTS" when the points edit holds more than blanks.
std::string groupDelayStep(const std::string& pointsText);
// "autophase" (one phase for the whole set), or "autophase=each" (each record its own).
std::string autoPhaseStep(bool eachRecord);
// "baseline=poly:ORDER", followed by ":" and the ranges when the ranges edit holds any: its parts
// between commas with their blanks trimmed ("10.5-9.8, 1.0-0.2" gives "10.5-9.8,1.0-0.2").
std::string polynomialBaselineStep(int order, const std::string& rangesText);
// "baseline=airpls", or "baseline=airpls:LAMBDA" when the lambda edit holds more than blanks.
std::string airplsBaselineStep(const std::string& lambdaText);
// "ref=NOW@WANTED".
std::string referenceStep(const std::string& nowText, const std::string& wantedText);

class DataProcessModel : private DataProcessHooks {
public:
    struct Options {
        // Where the acquired set is saved on its way into the processed set.
        std::filesystem::path cacheFolder = defaultCacheFolder();
        // Copies the processing plot style of the settings into the set.
        std::function<void(TFID_2D&)> applyProcStyle = [](TFID_2D&) {};
        // The seeds of the noise generator.
        SeedSource noiseSeeds = clockSeedSource();
    };

    // The set is replaced by "Get current FID" and refilled by the other loaders; the plot
    // model reaches the acquired set and keeps the processing plot's controls. The model sets
    // itself as the plot model's data-process hooks. The dispatcher brings the progress and
    // the result of the long operations (the matrix root, the covariance, reading a data file)
    // back to the main thread. All four must outlive it; a long operation still running is
    // stopped (or, for a read, finished) and waited for when the model goes.
    DataProcessModel(TFID_2D& processed, PlotInteraction& plots, DataProcessDialogs& dialogs,
                     Dispatcher& dispatcher, Options options);
    ~DataProcessModel() override;
    DataProcessModel(const DataProcessModel&) = delete;
    DataProcessModel& operator=(const DataProcessModel&) = delete;

    void setListener(DataProcessListener* listener); // nullptr: none

    const DataProcessPageState& state() const { return state_; }
    const ProcessList& operations() const { return list_; }
    const std::vector<std::string>& listLines() const { return list_.lines(); }
    bool autoProcess() const { return autoProcess_; }
    // The set holds records: the operations that need data can act.
    bool hasData() const { return processed_.length_2D() > 0; }
    // What the page's read-only tools (the relaxation fit) work on.
    const TFID_2D& processedSet() const { return processed_; }

    // --- the operator's typing and the check boxes the model reads later
    void setAutoProcess(bool on) { autoProcess_ = on; }
    void setCurrentFIDEditText(const std::string& text);
    void setZeroFillEditText(const std::string& text); // empties the combo box text
    void setZeroFillComboText(const std::string& text);
    void setExtrapolateTexts(const std::string& add, const std::string& average);
    void setPhase1EditText(const std::string& text);
    void setSetPivotEditText(const std::string& text);

    // --- loading; a file pair and the Bruker and Varian data are read on a worker (state().busy
    // and dataReading until they are in). Every loader treats the list alike: with "Apply
    // process" it is replayed on the new data, else emptied; a replay that stops keeps only
    // the steps it applied, so the list always says what was done to the data shown.
    void readFIDButtonClick();
    void getCurrentFIDButtonClick();
    void importAvanceButtonClick();
    void Button3Click(); // Varian

    // --- arrayed data
    void prevFIDButtonClick();
    void nextFIDButtonClick();
    void currentFIDEditEnter();

    // --- listed operations
    void FFTButtonClick();
    void IFFTButtonClick();
    void LTButtonClick(const std::string& aText);
    void ILTButtonClick(const std::string& aText);
    void stepPhaseZero(double degrees);
    void stepPhaseFirst(double degrees);
    void phase1EditEnter();
    void PivotApplyButtonClick();
    void cutHeadApplyButtonClick(const std::string& pointsText);
    void CutTailApplyButtonClick(const std::string& pointsText);
    void ZeroFillApplyButtonClick(bool append);
    void DCOffsetApplyButtonClick(const std::string& pointsText);
    void extrapolateApplyButtonClick();
    void apodizationApplyButtonClick(const std::string& widthText, TapodizationType type);
    void linearBaselineCorrectionApplyButtonClick(const BaselineTexts& texts);
    void AddFIDButtonClick(const std::string& weightText);
    void SubtractFIDButtonClick(const std::string& weightText);
    void JoinFIDButtonClick(const std::string& weightText);
    void MultiplyFIDButtonClick();
    void DivideFIDButtonClick();
    void multiplyScalarButtonClick(const std::string& scalarText);
    void divideScalarButtonClick(const std::string& scalarText);
    void transposeApplyButtonClick();
    void averageApplyButtonClick();
    // Works on a copy on a worker; state().busy until its result is applied and listed.
    void covarianceApplyButtonClick(bool hyperComplex, bool innerProduct);
    void crossCorrelationApplyButtonClick();
    void pcwApplyButtonClick(bool softwareIncrement, const std::string& incrementText);
    void FlattenApplyButtonClick();
    // Applies one recipe step as the buttons apply their elements: nothing without data, a
    // step that does nothing (or needs an array) does nothing, a text that is no step shows
    // what the operation of its name takes, an element that fails shows its message. The
    // steps the list does not keep (rootmatrix, sqr, longzerofill) have their own buttons and
    // are refused here.
    void applyStep(const std::string& recipeText);

    // --- taking steps back: the list without its last step, or without step `line` (from 0),
    // is replayed on the data as it was read (or made). Refused, with the reason shown, after
    // a change that is not listed (the direct edits), since the replay would lose it.
    bool undoEnabled() const { return !list_.lines().empty() && !state_.busy; }
    void undoButtonClick();
    void deleteStepButtonClick(std::size_t line);

    // --- tools that make new data (the list is emptied) or single numbers
    void createFIDFromTextButtonClick(const std::string& sf1Text, const std::string& dwText,
                                      const std::vector<std::string>& rows);
    // The rows of a chosen text file for the memo; nothing when cancelled or unreadable.
    std::optional<std::vector<std::string>> Button5Click();
    void noiseGenerateButtonClick(const std::string& alText, const std::string& length2DText,
                                  const std::string& amplitudeText);
    void aliasButtonClick(const std::string& numberText);
    void absMaxButtonClick(const std::string& carrierText, const std::string& gammaText);
    void fieldSaveButtonClick();
    void snrButtonClick();
    void sigmaNButtonClick();
    void sqrtButtonClick();
    void sqrTestButtonClick();

    // --- output and direct edits, never listed
    void Button1Click(bool textData, bool separateReIm);
    void exportAmpAndPhaseButtonClick(bool reversePhase);
    void appendApplyButtonClick(const std::string& realText, const std::string& imagText,
                                bool append);
    void appendFIDButtonClick();
    void toggleTimeFrequencyButtonClick();
    void reverseFIDOrderButtonClick();
    void Button2Click(); // 2D zero-fill
    void mriProcessButtonClick();
    // Starts the matrix root on a worker; state().rootRunning until its result is applied.
    void rootMatrixApplyButtonClick();

    // --- recipes
    void saveRecipeButtonClick();
    // Applies a recipe file to the data through the list; the first fault is shown.
    void loadRecipeButtonClick();

    // --- edit support
    void ZeroFillComboBoxDropDown();
    void ZeroFillComboBoxChange(std::size_t item);
    void pcwManualRotationCheckBoxClick(bool checked);
    void ProcessListBoxClick(std::size_t line);

    // --- what the window and the other pages use
    // Waits for the long operation that runs, if any, and applies its result now: for scripted
    // use, where the next step needs what was loaded.
    void finishLongOperation();
    void resetProcessedView();
    void updateProcPlotOption() override;
    void applyProcStyle();
    // The "Apply process" replay after new data; false when an element failed.
    bool replayOperations();

private:
    // The hooks of the plot model.
    void applyPivot(std::uint32_t point) override;
    void showReturnValuesPage() override;
    void currentRecordChosen(std::uint32_t record) override;

    // Apply pattern steps 3 to 5: applies the element; on success lists it and returns true,
    // else shows `failure` (the element's message when empty) unless the result is not checked.
    bool applyAndList(TProcessElement& element, bool checked = true,
                      const std::string& failure = {});
    // A whole decimal integer, or the conversion error shown.
    std::optional<long long> integerOf(const std::string& text);
    // A count edit: nothing (silently) when empty or 0, nothing after a conversion error.
    std::optional<std::uint32_t> countOf(const std::string& text);
    void weightedFileArithmetic(TFIDWeightedFileArithmetic& element, const std::string& weightText,
                                bool zeroWeightProceeds);
    bool chooseOperand(TFIDFileArithmetic& element);
    void scalar(TProcessElement& element, const std::string& text,
                const std::function<void(float)>& set);
    void cut(TProcessElement& element, const std::string& text,
             const std::function<void(std::uint32_t)>& set);

    // Both trackbar maxima at AL - 1 and, when `clip`, xfin inside the record.
    void fitRanges(bool clip);
    // Data of a length other than the plot's last are shown over their full range.
    void showFullRangeOfNewLength();
    void showSpectraByTheirRealPart();
    void finToMaximum();
    void showFirstRecord(); // currentFID 0, the navigation texts, a redraw
    void updateNavigation();
    // Fills a set that holds the parameters just read and no records; runs on the worker.
    using DataReader = std::function<void(TFID_2D&, ProgressIndicator&)>;
    // Range clipping, trackbar fitting and plotScale/autoscale of the loaders of files: the
    // parameters are read in place and the records deleted; then `readData` fills a copy on
    // the worker, which replaces the set when it is back. A file read without a fault is
    // followed by the replay when `replay`; a fault is shown.
    void loadFile(const std::string& label, const std::function<void(TFID_2D&)>& readPar,
                  DataReader readData);
    void dataRead(TFID_2D data, const std::optional<std::string>& fault);
    void afterLoad();
    // The set as loaded or made is what Undo and Delete step replay on.
    void keepRaw();
    // A change the list does not hold: the data as loaded no longer leads to the set shown.
    void directEdit() { raw_.reset(); }
    // The set as loaded with the `kept` list replayed on it; a step that fails ends the list.
    void replayFromRaw(const ProcessList& kept);

    void changed();
    void redraw();
    // Runs a tool, showing what it throws; false when it threw.
    bool guarded(const std::function<void()>& tool);
    // New data from a tool replaces the set and empties the list, as a read without replay.
    void takeNewData(NewData made, bool lastRecord);
    void rootMatrixDone(RootMatrixOutcome outcome);
    void covarianceDone(const TProcessElement& element, int result, TFID_2D data);

    // One long operation at a time runs on the worker. `work` gets a progress reporter and the
    // stop flag and hands back what is to be done with its result; that runs on the main
    // thread, after busy is cleared, and only while the model lives. `shown` takes the
    // progress on the main thread.
    using JobProgress = std::function<void(std::uint32_t position, std::uint32_t maximum)>;
    using JobDone = std::function<void()>;
    using JobWork = std::function<JobDone(const JobProgress&, const std::atomic<bool>& stop)>;
    void startJob(JobWork work, JobProgress shown);
    struct Job;
    // Runs the job's result unless that has run already (it is posted, and finishLongOperation
    // may take it first).
    void complete(Job& job);

    TFID_2D& processed_;
    PlotInteraction& plots_;
    DataProcessDialogs& dialogs_;
    Options options_;
    DataProcessListener* listener_ = nullptr;
    DataProcessPageState state_;
    ProcessList list_;
    std::optional<TFID_2D> raw_; // the set before the listed steps; none after a direct edit
    bool autoProcess_ = false;
    bool spectrumShown_ = false; // whether the last drawing showed a spectrum

    Dispatcher& dispatcher_;
    // Posted work checks it: after the model is gone it does nothing.
    std::shared_ptr<DataProcessModel*> alive_;
    std::shared_ptr<Job> job_; // the last one started
    std::jthread worker_;      // last: it is stopped and joined before the rest goes
};

} // namespace znmr::app
