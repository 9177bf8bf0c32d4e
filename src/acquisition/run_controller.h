#pragma once

// Run control without a window: from "Run" to the end of the sequence. The controller prepares
// the receiver and the acquired set, starts the pulser, the receiver and the FID reception,
// takes the end of the sequence from the pulser link, stops on request and writes the run's
// lines into the information memo. It also keeps the acquisition options of the NMR and
// Options tabs (repeat scan and its FFT display, spin noise, data transfer every N scans, scans
// per single sequence, sub-acquisitions per scan, acquisition phase).
//
// What the window shows of it is one observable state, RunControls: the Run/Stop caption,
// which controls are enabled, the counter texts and the page in front. The window renders it
// after each change; nothing here draws or opens a dialog itself (RunHooks does those).
//
// Every call is made on the main thread.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/digital_filter_panel.h"
#include "acquisition/fid_reception.h"
#include "acquisition/run_journal.h"
#include "common/dispatcher.h"
#include "compiler/ppg_compiler.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/transport/device_bus.h"
#include "link/usb_link.h"

namespace znmr::acquisition {

namespace run_text {
inline constexpr const char* runCaption = "Run";
inline constexpr const char* stopCaption = "Stop";
inline constexpr const char* invalidAcqPhase = "Acq Phase: Invalid number.";
inline constexpr const char* overwriteSuffix = " already exists. Overwrite?";
} // namespace run_text

// The local date and time of the run messages.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::tm localNow() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    std::tm localNow() const override;
};

// year/month/day hour:minute:second, plain decimal numbers: "2013/5/13 9:5:0".
std::string runTimeText(const std::tm& t);

// The pages the controller brings to the front.
enum class InfoPage { none, information };

// What the window shows of the run and of the acquisition options.
struct RunControls {
    std::string runStopCaption = run_text::runCaption;
    bool runStopEnabled = true;
    bool saveEnabled = false; // "Save" of the acquired data
    bool repeatScanEnabled = true;
    bool fftVisible = false; // "FFT" beside "Repeat scan"
    bool pathEnabled = true;
    bool autoSaveEnabled = true;
    bool enableArrayEnabled = true;
    bool variableComboEnabled = true;
    bool arrayVariableGroupEnabled = true;
    bool acqPhaseReadOnly = false;
    bool acqPhaseUpDownEnabled = true;
    bool variableEditEnabled = true;
    bool variableListEnabled = true;
    bool timeUnitEnabled = true;
    bool digitalFilterEnabled = true;
    bool dataTransferEnabled = true;
    bool transferEnabled = true;
    bool stepBoxEnabled = false;
    bool nacqBoxEnabled = false;
    bool acqCountVisible = false;
    std::string acqCountText;
    bool arrayCountVisible = false;
    std::string arrayCountText;
    InfoPage shownPage = InfoPage::none;
};

// The options as their boxes hold them.
struct AcquisitionOptions {
    bool repeatScan = false;
    bool fftRepeatScan = false;
    bool spinNoise = false;
    bool saveTextData = false;   // "Save a text data file (.dat)"
    bool stepEvery = false;      // "Data transfer every" (true) or "... every scan"
    std::string stepText = "10"; // its scan count
    bool nacqMore = false;       // "More than 1" (true) or "1 (Default)"
    std::string nacqText = "2";  // its count
    int nstIndex = 0;            // NSTComboBox: 0 normal, 1 hypercomplex, then 3 .. 16
    std::string acqPhaseText = "0";
    bool autoSave = false;           // "Automatic data save"
    bool createSubdirectory = false; // "Create subdirectory automatically"
    bool enableArray = false;        // "Enable Array experiment"
};

// The rest of the window, as far as a run needs it. Defaults do nothing.
class RunHooks {
public:
    virtual ~RunHooks() = default;
    // A Yes/No question; true for Yes.
    virtual bool confirm(const std::string& /*question*/) { return true; }
    virtual void showError(const std::string& /*text*/) {}
    // The automatic save's folder and the data file a save would write; empty when unknown.
    virtual std::string dataFilePath() const { return {}; }
    virtual std::string dataFile() const { return {}; }
    virtual void saveDataSet() {}
    // Where the run's journal goes (beside the data set the run will be saved as); empty for a
    // run without one.
    virtual std::string journalPath() const { return {}; }
    // Array experiments: the arrayed variables, the array length, the step to the next point
    // (which ends by calling startScans) and the return to the first values.
    virtual std::vector<std::string> arrayedVariableNames() const { return {}; }
    virtual int arrayLength() const { return 1; }
    virtual void arrayStep() {}
    virtual void resetArrayToFirst() {}
    // The job queue.
    virtual bool jobRunning() const { return false; }
    virtual void terminateJob() {}
    virtual void jobFinished() {}
    // The plot: a new acquired set takes the plot's style, range and scale; records to draw.
    virtual void prepareAcquiredData(TFID_2D& /*set*/) {}
    virtual void drawFid(std::uint32_t /*k*/) {}
    // "Apply" of the Variables tab is disabled.
    virtual void disableApply() {}
};

class RunController {
public:
    // Applies a value to a program variable and sends it (the Variables tab's setVariable).
    using VariableSetter = std::function<bool(int index, TUnitOfTime unit, double value)>;

    RunController(link::UsbLink& usb, link::PulserLink& pulser, link::ReceiverLink& receiver,
                  DigitalFilterPanel& filter, link::Clock& clock, const WallClock& wall,
                  Dispatcher& dispatcher, RunHooks& hooks);
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // The compiled program (nullptr while none is); it must outlive its use here.
    void setProgram(TnmrPPG* ppg) { ppg_ = ppg && ppg->compiled ? ppg : nullptr; }
    void setVariableSetter(VariableSetter setter) { setVariable_ = std::move(setter); }
    // Told after every change of controls() and for every line the information memo gets.
    void setChangeListener(std::function<void()> fn) { onChange_ = std::move(fn); }
    void setInfoListener(std::function<void(const std::string&)> fn) { onInfo_ = std::move(fn); }

    // Handlers.
    void runStopButtonClick();
    bool startRun();
    // With the link open, the scans begin once the receiver has been drained: at once when the
    // main thread sends, else when the link's thread has done it.
    void startScans();
    void stopRun();
    // From the pulser link, when it reported the end of the sequence.
    void stopFidReceiver();
    void sequenceFinished();
    void drainReceiver();
    void rewriteNALoops();

    void repeatScanCheckBoxClick(bool checked);
    void fftRepeatScanCheckBoxClick(bool checked);
    void spinNoiseCheckBoxClick(bool checked);
    void stepRadioButton1Click();
    void stepRadioButton2Click();
    void setStepText(std::string text) { options_.stepText = std::move(text); }
    // Whether the key passes into the box; Enter makes a 0 a 1.
    bool stepComboBoxKeyPress(char key);
    void nacqRadioButton1Click();
    void nacqRadioButton2Click();
    void setNacqText(std::string text) { options_.nacqText = std::move(text); }
    void nstComboBoxChange(int index);
    // A new compile's scan type: normal acquisition (NST 1) without a word to the pulser, which
    // still holds the old program; the new one goes over with its own loop counts at TRANSFER.
    void resetScanType();
    // Another program was opened: the last run's scan counts are not its counts. Nothing
    // during a run.
    void clearCounters();
    void setAcqPhaseText(std::string text) { options_.acqPhaseText = std::move(text); }
    // Whether the key passes into the edit; Enter applies the typed phase.
    bool acqPhaseEditKeyPress(char key);
    // The up-down stepped the edit's text (setAcqPhaseText); apply it.
    void acqPhaseUpDownClick();
    void setAutoSave(bool on) { options_.autoSave = on; }
    void setCreateSubdirectory(bool on) { options_.createSubdirectory = on; }
    void setEnableArray(bool on);
    // "Save a text data file (.dat)": the set acquired last is saved that way from the next
    // Save on, not only the sets of later runs.
    void setSaveTextData(bool on);
    // Options loaded from an experiment file, replayed through the handlers of their controls
    // as clicks would be (each click only where it changes something), then the NA loops
    // rewritten for the scan type.
    void applyOptions(const AcquisitionOptions& loaded);
    // A transfer starts afresh: "Repeat scan" (and its "FFT") unchecked without touching NA,
    // which belongs to the program just transferred.
    void clearRepeatScan();
    // The window enables Run once a program has been transferred.
    void setRunStopEnabled(bool on);

    // State.
    const RunControls& controls() const { return controls_; }
    const AcquisitionOptions& options() const { return options_; }
    const link::LogLines& infoMemo() const { return info_; }
    bool running() const { return pulser_.running(); }
    bool aborted() const { return aborted_; }
    bool arrayMode() const { return arrayMode_; }
    int arrayIndex() const { return arrayIndex_; }
    void setArrayIndex(int i) { arrayIndex_ = i; }
    bool acquisitionStarted() const { return acquisitionStarted_; }
    // As last sent to the receiver.
    std::int64_t AL() const { return al_; }
    std::int64_t NA() const { return na_; }
    float DW() const { return dw_; }
    std::int64_t STEP() const { return step_; }
    std::int64_t nacq() const { return nacq_; }
    std::uint16_t NST() const { return nst_; }
    std::int64_t savedNA() const { return savedNA_; }
    // The acquired set of the current (or last) run; replaced at every run start.
    std::shared_ptr<AcquiredData> acquiredData() const { return acquiredData_; }
    // The set takes the text data option as it stands.
    void setAcquiredData(std::shared_ptr<AcquiredData> data);
    // The reception of the current (or last) run, nullptr before the first.
    const TReceiveFIDThread* reception() const { return reception_.get(); }
    // The journal of the current (or last) run; nullptr when it has none or it was discarded.
    const RunJournal* journal() const { return journal_.get(); }
    // The run's data set is saved: its journal goes. Call only once the reception has ended.
    void discardJournal();

private:
    class Relay;

    void changed();
    void addInfo(const std::string& line);
    void showInformation();
    // The second half of startScans, once the receiver is drained: the pulser's and the
    // receiver's "G" and the reception; then the run's first lines in the memo.
    void beginScans();
    void announceScans();
    std::string now() const;
    void enableAfterRun();
    link::ReceiverSettings receiverSettings() const;
    ReceptionSettings receptionSettings() const;
    // The number in a count box, at least 1 (an empty or unreadable box counts as 1).
    static std::int64_t boxNumber(const std::string& text);
    int naIndex() const;
    void applyAcqPhase(double value);

    link::UsbLink& usb_;
    link::PulserLink& pulser_;
    link::ReceiverLink& receiver_;
    DigitalFilterPanel& filter_;
    link::Clock& clock_;
    const WallClock& wall_;
    Dispatcher& dispatcher_;
    RunHooks& hooks_;
    VariableSetter setVariable_;
    std::function<void()> onChange_;
    std::function<void(const std::string&)> onInfo_;

    TnmrPPG* ppg_ = nullptr;
    RunControls controls_;
    AcquisitionOptions options_;
    link::LogLines info_;

    bool aborted_ = false;
    bool arrayMode_ = false;
    int arrayIndex_ = 1;
    bool acquisitionStarted_ = false;
    std::int64_t al_ = 0;
    std::int64_t na_ = 0;
    float dw_ = 0;
    std::uint32_t dwCount_ = 0;
    std::int64_t step_ = 1;
    std::int64_t nacq_ = 1;
    std::uint16_t nst_ = 1;
    std::int64_t savedNA_ = 0;

    std::shared_ptr<AcquiredData> acquiredData_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<RunJournal> journal_;
    std::unique_ptr<TReceiveFIDThread> reception_;
};

} // namespace znmr::acquisition
