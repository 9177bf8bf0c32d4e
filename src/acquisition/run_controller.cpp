#include "acquisition/run_controller.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "acquisition/data_set.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "compiler/instruction_line.h"
#include "data/process_1d.h"

namespace znmr::acquisition {

using namespace std::chrono_literals;

namespace {

constexpr char enterKey = 13;
constexpr char backspaceKey = 8;
// NA while a repeat scan runs: more scans than anyone waits for, so only Stop ends it.
constexpr double repeatScanNA = 9999999;
constexpr auto settlePause = 100ms;
constexpr auto arrayResetPause = 200ms;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i)
        s += (i ? separator : "") + names[i];
    return s;
}

} // namespace

std::tm SystemWallClock::localNow() const {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, whereas localtime shares one static buffer
    // between threads.
    localtime_r(&t, &local);
    return local;
}

std::string runTimeText(const std::tm& t) {
    // tm counts years from 1900 and months from 0. Nothing is padded: 5 March 2024, 09:07:03
    // becomes "2024/3/5 9:7:3".
    return std::to_string(t.tm_year + 1900) + "/" + std::to_string(t.tm_mon + 1) + "/" +
           std::to_string(t.tm_mday) + " " + std::to_string(t.tm_hour) + ":" +
           std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec);
}

// Carries the reception's news to the controller. The controller detaches it when it goes,
// so a notification still queued then does nothing.
class RunController::Relay final : public ReceptionObserver {
public:
    // owner_ is a plain pointer without a lock, so detach() and the notifications have to come on
    // the same thread.
    explicit Relay(RunController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    void blockReceived(const BlockDisplay& display) override {
        if (!owner_)
            return;
        owner_->controls_.acqCountText = display.counterText;
        owner_->hooks_.drawFid(display.fidIndex);
        owner_->changed();
    }
    void receptionLog(const std::string& line) override {
        if (owner_)
            owner_->addInfo(line);
    }
    // A receiver that is gone ends the run as Stop would; the acquired set stays for a save.
    void receptionFailed(const std::string& message) override {
        if (!owner_)
            return;
        owner_->addInfo(message);
        owner_->hooks_.showError(message);
        // A failure reported after the run has ended is only shown; stopRun() would log a second
        // end and send another 'I'.
        if (owner_->running())
            owner_->stopRun();
    }

private:
    RunController* owner_;
};

// The data set exists from the start, so startRun() can read the old plot scale and the phase
// handlers can test for an empty set without a null check.
RunController::RunController(link::UsbLink& usb, link::PulserLink& pulser,
                             link::ReceiverLink& receiver, DigitalFilterPanel& filter,
                             link::Clock& clock, const WallClock& wall, Dispatcher& dispatcher,
                             RunHooks& hooks)
    : usb_(usb), pulser_(pulser), receiver_(receiver), filter_(filter), clock_(clock), wall_(wall),
      dispatcher_(dispatcher), hooks_(hooks),
      acquiredData_(std::make_shared<AcquiredData>(10.0f, 1024)),
      relay_(std::make_shared<Relay>(this)) {}

RunController::~RunController() {
    // Detached before the reception is ended, so nothing it still reports reaches a controller
    // that is being destroyed.
    relay_->detach();
    reception_.reset(); // stops and joins the thread before the link it reads can go
}

void RunController::changed() {
    if (onChange_)
        onChange_();
}

void RunController::addInfo(const std::string& line) {
    info_.add(line);
    if (onInfo_)
        onInfo_(line);
}

void RunController::showInformation() {
    controls_.shownPage = InfoPage::information;
}

std::string RunController::now() const {
    return runTimeText(wall_.localNow());
}

// Empty text, "abc", "0" and "-3" all give 1; "8" gives 8. The result can therefore be used as a
// count without another check.
std::int64_t RunController::boxNumber(const std::string& text) {
    const auto n = parseInteger(text);
    return n && *n >= 1 ? *n : 1;
}

// A negative result means that there is no program or that it has no NA; callers test for it
// before indexing Variables.
int RunController::naIndex() const {
    return ppg_ ? ppg_->Variables.index("NA") : -1;
}

link::ReceiverSettings RunController::receiverSettings() const {
    link::ReceiverSettings s;
    auto value = [this](const char* name, double fallback) {
        const int i = ppg_ ? ppg_->Variables.index(name) : -1;
        return i >= 0 ? ppg_->Variables[i].Value : fallback;
    };
    s.al = value("AL", 1024);
    s.na = value("NA", 1);
    s.dw = static_cast<float>(value("DW", 10));
    s.nst = nst_;
    s.nacq = options_.nacqMore ? boxNumber(options_.nacqText) : 1;
    s.step = options_.stepEvery ? boxNumber(options_.stepText) : 1;
    return s;
}

ReceptionSettings RunController::receptionSettings() const {
    ReceptionSettings settings;
    settings.al = static_cast<std::uint32_t>(al_);
    settings.na = static_cast<std::uint32_t>(na_);
    settings.step = static_cast<std::uint32_t>(step_);
    settings.nst = nst_;
    settings.nacq = static_cast<std::uint32_t>(nacq_);
    settings.repeatScan = options_.repeatScan;
    settings.fftRepeatScan = options_.fftRepeatScan;
    settings.spinNoise = options_.spinNoise;
    settings.dfScaleCorrection = link::filterScaleCorrection(filter_.filter());
    return settings;
}

void RunController::discardJournal() {
    if (reception_ && !reception_->finished())
        return; // a block may still be on its way into it
    if (journal_)
        journal_->remove();
    journal_.reset();
}

void RunController::runStopButtonClick() {
    if (!ppg_)
        return;
    if (running())
        stopRun();
    else
        startRun();
}

bool RunController::startRun() {
    if (options_.autoSave && !options_.createSubdirectory) {
        const std::string file = hooks_.dataFile();
        std::error_code ec;
        if (!file.empty() && std::filesystem::exists(file, ec) &&
            !hooks_.confirm(hooks_.dataFilePath() + run_text::overwriteSuffix))
            return false;
    }
    // A reception still draining after a Stop must be done before anything else reads.
    reception_.reset();
    drainReceiver();
    // The drain and the settings may still be on their way to the receiver when this returns
    // (the window's link sends them from its thread); the values they bring are known here.

    const link::ReceiverSettingsCommands sent =
        receiver_.sendSettings(receiverSettings(), filter_.filter());
    if (!sent.ok()) {
        // A value the receiver cannot take would make every later number of the run wrong.
        hooks_.showError(sent.fault);
        return false;
    }
    al_ = sent.values.al;
    na_ = sent.values.na;
    dw_ = sent.values.dw;
    dwCount_ = sent.values.dwCount;
    nacq_ = sent.values.nacq;
    step_ = sent.values.step;

    if (options_.enableArray && hooks_.arrayedVariableNames().empty()) {
        options_.enableArray = false;
        arrayMode_ = false;
    }
    if (arrayMode_) {
        controls_.arrayCountVisible = true;
        controls_.arrayCountText = "Array (" + joined(hooks_.arrayedVariableNames(), ", ") +
                                   ") 1/" + std::to_string(hooks_.arrayLength());
    } else {
        controls_.arrayCountVisible = false;
    }

    const float oldScale = acquiredData_->with([](const TFID_2D& set) { return set.plotScale; });
    auto data = std::make_shared<AcquiredData>(dw_, static_cast<std::uint32_t>(al_));
    data->with([&](TFID_2D& set) {
        set.plotScale = oldScale;
        set.repeatScan = options_.repeatScan;
        hooks_.prepareAcquiredData(set);
        set.setAcqPhase(static_cast<float>(parseNumber(options_.acqPhaseText).value_or(0)));
        set.saveMode = options_.saveTextData ? TsaveMode::smBoth : TsaveMode::smBinary;
    });
    // The journal is there before the first block, or the run does not start: a run whose
    // journal cannot be written could not be saved beside it either.
    journal_.reset();
    if (const std::string path = hooks_.journalPath(); !path.empty()) {
        JournalSettings head;
        data->with([&](const TFID_2D& set) {
            head.al = set.al();
            head.dw = set.dw();
            head.sf1 = set.sf1();
            head.acqPhase = set.acqPhase();
            head.carrierMHz = set.carrierMHz;
            head.referenceMHz = set.referenceMHz;
        });
        head.reception = receptionSettings();
        head.records =
            static_cast<std::uint32_t>(arrayMode_ ? std::max(hooks_.arrayLength(), 1) : 1) * nst_;
        // The delays the end of the sequence will give the whole set.
        if (ppg_)
            if (auto delays = arrayedDelaysOf(*ppg_, head.records)) {
                head.delayName = std::move(delays->name);
                head.delaysSeconds = std::move(delays->seconds);
            }
        try {
            journal_ = std::make_shared<RunJournal>(path, head, clock_);
        } catch (const FileError& e) {
            hooks_.showError(e.what());
            return false;
        }
    }
    acquiredData_ = std::move(data);
    acquisitionStarted_ = true;

    pulser_.setRunning(true);
    aborted_ = false;
    controls_.runStopCaption = run_text::stopCaption;
    controls_.saveEnabled = true;
    controls_.repeatScanEnabled = false;
    if (options_.autoSave)
        controls_.pathEnabled = false;
    controls_.autoSaveEnabled = false;
    controls_.enableArrayEnabled = false;
    controls_.variableComboEnabled = false;
    controls_.arrayVariableGroupEnabled = false;
    if (!options_.repeatScan) {
        controls_.acqPhaseReadOnly = true;
        controls_.acqPhaseUpDownEnabled = false;
    }
    changed();
    // Once the receiver has its settings, the scans start when what the pulser was given has
    // settled: steps of the links' queues, so the window goes on meanwhile. A Stop in between
    // ends the run there.
    std::weak_ptr<Relay> alive = relay_;
    receiver_.afterSent([this, alive] {
        if (alive.expired() || aborted_ || !running())
            return;
        pulser_.pause(settlePause, &clock_);
        pulser_.afterSent([this, alive] {
            if (alive.expired() || aborted_ || !running())
                return;
            startScans();
        });
    });
    return true;
}

void RunController::startScans() {
    if (!usb_.usbOpened()) {
        announceScans();
        return;
    }
    aborted_ = false;
    controls_.runStopCaption = run_text::stopCaption;
    controls_.variableEditEnabled = false;
    controls_.variableListEnabled = false;

    reception_.reset();
    drainReceiver();
    // The scans begin once the drain is done: the reception must be the receiver's only reader.
    std::weak_ptr<Relay> alive = relay_;
    receiver_.afterSent([this, alive] {
        if (alive.expired() || aborted_)
            return;
        beginScans();
        announceScans();
    });
}

void RunController::beginScans() {
    if (usb_.usbOpened()) {
        // Whatever the pulser said before the run is not part of it; the run begins after, so
        // that a "*" among it cannot end the run.
        pulser_.discardWaiting();
        pulser_.setRunning(true);
        pulser_.appendToTerminal("G");
        controls_.digitalFilterEnabled = false;
        controls_.dataTransferEnabled = false;
        controls_.transferEnabled = false;
        controls_.timeUnitEnabled = false;
        controls_.variableEditEnabled = false;
        controls_.acqCountVisible = true;
        controls_.acqCountText = "0 scans";

        pulser_.sendCommand('G');
        if (std::optional<link::BlockChannel> blocks = receiver_.startRun()) {
            reception_ = std::make_unique<TReceiveFIDThread>(
                *blocks, clock_, dispatcher_, acquiredData_, receptionSettings(), relay_);
            // A journal that could not be written was said once; the array's later points go
            // on without it as the first one did.
            if (journal_ && journal_->failure().empty())
                reception_->setJournal(journal_);
            reception_->start();
        }
    }
}

void RunController::announceScans() {
    if (!(arrayMode_ && arrayIndex_ != 1)) {
        info_.clear();
        const std::string time = now();
        showInformation();
        addInfo("");
        addInfo("Sequence started at " + time + ".");
    }
    changed();
}

void RunController::stopRun() {
    // With the link closed nothing was started, but the run must still return to idle: the
    // Stop caption would otherwise stay for good.
    pulser_.setRunning(false);
    aborted_ = true;
    controls_.runStopCaption = run_text::runCaption;
    if (usb_.usbOpened()) {
        if (hooks_.jobRunning())
            hooks_.terminateJob();
        if (reception_)
            reception_->requestStop();
        // The pauses are the pulser's, between what goes out to it.
        pulser_.pause(settlePause, &clock_);
        if (arrayMode_) {
            hooks_.resetArrayToFirst();
            pulser_.pause(arrayResetPause, &clock_);
            arrayIndex_ = 1;
        }
    }
    // The editor, the list and the unit box were disabled only by a run on an open link, so
    // enabling them here whatever the link is changes nothing otherwise.
    enableAfterRun();

    const std::string time = now();
    showInformation();
    addInfo("Sequence aborted (" + controls_.acqCountText + ") at " + time + ".");
    pulser_.appendToTerminal("I");
    pulser_.sendCommand('I');
    changed();
}

void RunController::stopFidReceiver() {
    if (!reception_)
        return;
    // The pulser ends its sequence only when the receiver has sent its last block, so what is
    // on its way still belongs to the run: let the reception take it, then wait for it, so
    // that a save that follows holds every block.
    reception_->requestFinish();
    reception_->join();
    // The reception kept the journal durable while it waited for blocks; the last second of
    // it is made durable here, off the reception's thread.
    if (journal_)
        journal_->sync();
}

// Shared by both ways out of a run, so an abort and a normal end give back the same controls.
void RunController::enableAfterRun() {
    controls_.timeUnitEnabled = true;
    controls_.variableEditEnabled = true;
    controls_.variableListEnabled = true;
    controls_.digitalFilterEnabled = true;
    controls_.dataTransferEnabled = true;
    controls_.acqPhaseReadOnly = false;
    controls_.acqPhaseUpDownEnabled = true;
    controls_.repeatScanEnabled = true;
    controls_.autoSaveEnabled = true;
    controls_.pathEnabled = true;
    controls_.enableArrayEnabled = true;
    controls_.variableComboEnabled = true;
    controls_.arrayVariableGroupEnabled = true;
}

void RunController::sequenceFinished() {
    controls_.runStopEnabled = false;
    changed();
    if (arrayMode_ && arrayIndex_ < hooks_.arrayLength() && !aborted_) {
        hooks_.arrayStep();
    } else {
        if (arrayMode_) {
            hooks_.resetArrayToFirst();
            pulser_.pause(arrayResetPause, &clock_);
            arrayIndex_ = 1;
        }
        enableAfterRun();
        const std::string time = now();
        showInformation();
        addInfo("Sequence FINISHED at " + time + ".");
        if (ppg_)
            acquiredData_->with([this](TFID_2D& set) { setArrayedDelays(set, *ppg_); });
        if (!aborted_ && options_.autoSave)
            hooks_.saveDataSet();
        pulser_.setRunning(false);
        controls_.runStopCaption = run_text::runCaption;
        if (hooks_.jobRunning())
            hooks_.jobFinished();
    }
    controls_.runStopEnabled = true;
    changed();
}

void RunController::drainReceiver() {
    std::weak_ptr<Relay> alive = relay_;
    receiver_.drain([this, alive](const std::string& line) {
        if (!alive.expired())
            addInfo(line);
    });
}

void RunController::rewriteNALoops() {
    hooks_.disableApply();
    if (!ppg_)
        return;
    // NA is the program's NA variable: right after an update of NA this is the new value,
    // where the count last sent to the receiver would still be the old one.
    const int na = naIndex();
    const double naValue = na >= 0 ? ppg_->Variables[na].Value : ppg_->auxParams.NA;
    const auto count = static_cast<std::uint64_t>(std::llround(naValue * nst_));
    std::vector<std::string> lines;
    for (int n = 1; n <= 3; ++n) {
        lines.push_back("CH" + std::to_string(n));
        if (na < 0 || n > ppg_->NOFChannels())
            continue;
        const TVariable& v = ppg_->Variables[na];
        const auto& listing = ppg_->compiledPPG[static_cast<std::size_t>(n - 1)];
        for (int m = 0; m < v.Count(n - 1); ++m) {
            const int p = v.whereIs(n - 1, m);
            if (p < 0 || static_cast<std::size_t>(p) >= listing.size())
                continue;
            const std::string& line = listing[static_cast<std::size_t>(p)];
            if (line.size() < instructionColumns::width)
                continue;
            lines.push_back(withOperand(line, count));
        }
    }
    lines.emplace_back("CH1");
    lines.emplace_back();
    pulser_.sendLines(link::EchoMode::silent, lines);
}

void RunController::repeatScanCheckBoxClick(bool checked) {
    // Without a program there is no NA to change, so the option goes back to off, and changed()
    // lets the window show that.
    if (!ppg_) {
        options_.repeatScan = false;
        changed();
        return;
    }
    options_.repeatScan = checked;
    controls_.fftVisible = checked;
    const int na = naIndex();
    if (checked) {
        // Must be read before NA is overwritten. An NA of 16 is saved, replaced by 9999999, and
        // written back as 16 when the box is unchecked; without an NA variable 1 is saved.
        savedNA_ = na >= 0 ? std::llround(ppg_->Variables[na].Value) : 1;
        if (setVariable_ && na >= 0)
            setVariable_(na, TUnitOfTime::microSeconds, repeatScanNA);
    } else {
        // The transform option belongs to the repeat scan and does not outlive it.
        options_.fftRepeatScan = false;
        if (setVariable_ && na >= 0)
            setVariable_(na, TUnitOfTime::microSeconds, static_cast<double>(savedNA_));
    }
    changed();
}

void RunController::applyOptions(const AcquisitionOptions& o) {
    // Spin noise first: checking it also chooses the text file and every-scan transfer, which
    // the loaded values then set as they were saved.
    if (o.spinNoise != options_.spinNoise)
        spinNoiseCheckBoxClick(o.spinNoise);
    setAutoSave(o.autoSave);
    setCreateSubdirectory(o.createSubdirectory);
    setSaveTextData(o.saveTextData);
    // Comes before the step settings because a scan type other than the first selects every-scan
    // transfer, which would otherwise replace the loaded choice.
    if (o.nstIndex != options_.nstIndex)
        nstComboBoxChange(o.nstIndex);
    // The text goes before the button, since stepRadioButton2Click() takes step_ from it; the same
    // holds for nacq below.
    setStepText(o.stepText);
    if (o.stepEvery)
        stepRadioButton2Click();
    else
        stepRadioButton1Click();
    setNacqText(o.nacqText);
    if (o.nacqMore)
        nacqRadioButton2Click();
    else
        nacqRadioButton1Click();
    setAcqPhaseText(o.acqPhaseText);
    setEnableArray(o.enableArray);
    // Brings the NA loops into line with the loaded scan type, even when the type did not change.
    // The repeat scan options in o are not applied.
    rewriteNALoops();
}

// Unlike unchecking the box, this does not write the saved NA back to the program.
void RunController::clearRepeatScan() {
    options_.repeatScan = false;
    options_.fftRepeatScan = false;
    controls_.fftVisible = false;
    changed();
}

void RunController::setRunStopEnabled(bool on) {
    controls_.runStopEnabled = on;
    changed();
}

void RunController::fftRepeatScanCheckBoxClick(bool checked) {
    options_.fftRepeatScan = checked;
    // The reception was given its settings when it was created, so a change during a run has to be
    // passed on.
    if (running() && reception_)
        reception_->setFftRepeatScan(checked);
    changed();
}

void RunController::spinNoiseCheckBoxClick(bool checked) {
    options_.spinNoise = checked;
    // Unchecking leaves the text file and the every-scan transfer as they are.
    if (checked) {
        options_.saveTextData = true;
        stepRadioButton1Click();
    }
    changed();
}

void RunController::stepRadioButton1Click() {
    options_.stepEvery = false;
    controls_.stepBoxEnabled = false;
    step_ = 1;
    changed();
}

void RunController::stepRadioButton2Click() {
    options_.stepEvery = true;
    controls_.stepBoxEnabled = true;
    step_ = boxNumber(options_.stepText);
    changed();
}

bool RunController::stepComboBoxKeyPress(char key) {
    if (key == enterKey) {
        const auto n = parseInteger(options_.stepText);
        // Only an explicit zero is corrected on Enter. Empty text stays, and boxNumber() reads it
        // as 1.
        if (n && *n == 0)
            options_.stepText = "1";
        changed();
        return true;
    }
    return isDigit(key) || key == backspaceKey;
}

void RunController::nacqRadioButton1Click() {
    options_.nacqMore = false;
    controls_.nacqBoxEnabled = false;
    nacq_ = 1;
    changed();
}

void RunController::nacqRadioButton2Click() {
    options_.nacqMore = true;
    controls_.nacqBoxEnabled = true;
    nacq_ = boxNumber(options_.nacqText);
    changed();
}

void RunController::nstComboBoxChange(int index) {
    if (!ppg_ || index < 0 || index > 15) {
        options_.nstIndex = 0;
        changed();
        return;
    }
    options_.nstIndex = index;
    // Index 0 to 15 stands for nst_ 1 to 16. It must be set before rewriteNALoops(), which
    // multiplies by it.
    nst_ = static_cast<std::uint16_t>(index + 1);
    if (index != 0)
        stepRadioButton1Click();
    rewriteNALoops();
    changed();
}

// Does not send the NA loops again, unlike choosing index 0 in nstComboBoxChange().
void RunController::resetScanType() {
    options_.nstIndex = 0;
    nst_ = 1;
    changed();
}

void RunController::setSaveTextData(bool on) {
    options_.saveTextData = on;
    if (acquiredData_)
        acquiredData_->with(
            [on](TFID_2D& set) { set.saveMode = on ? TsaveMode::smBoth : TsaveMode::smBinary; });
}

void RunController::setAcquiredData(std::shared_ptr<AcquiredData> data) {
    acquiredData_ = std::move(data);
    setSaveTextData(options_.saveTextData);
}

void RunController::clearCounters() {
    if (running())
        return;
    controls_.acqCountText.clear();
    controls_.arrayCountText.clear();
    changed();
}

void RunController::setEnableArray(bool on) {
    options_.enableArray = on;
    arrayMode_ = on;
}

void RunController::applyAcqPhase(double value) {
    const bool any = acquiredData_->with([&](TFID_2D& set) {
        if (set.length_2D() == 0)
            return false;
        // The stored data already carries the old phase, so only the difference is applied: going
        // from 30 to 45 turns it by 15. The old value must be read before setAcqPhase() replaces
        // it.
        const double difference = value - set.acqPhase();
        set.setAcqPhase(static_cast<float>(value));
        TFIDPhase0 phase;
        phase.setAngle(difference);
        phase.Process(set);
        return true;
    });
    // Drawn after with() has returned, and only when there was data. The last record is shown: of
    // four, index 3.
    if (any)
        hooks_.drawFid(acquiredData_->with([](const TFID_2D& set) { return set.length_2D() - 1; }));
}

bool RunController::acqPhaseEditKeyPress(char key) {
    if (controls_.acqPhaseReadOnly)
        return false;
    const bool empty = acquiredData_->with([](const TFID_2D& set) { return set.length_2D() == 0; });
    // Without data there is nothing to turn, so the key is refused and the text returns to "0".
    if (empty) {
        options_.acqPhaseText = "0";
        changed();
        return false;
    }
    // Enter applies the text but is not passed on as input. Text that is not a number brings an
    // error and leaves the data untouched.
    if (key == enterKey) {
        const auto value = parseNumber(options_.acqPhaseText);
        if (!value)
            hooks_.showError(run_text::invalidAcqPhase);
        else
            applyAcqPhase(*value);
        changed();
        return false;
    }
    return isDigit(key) || key == '.' || key == backspaceKey;
}

void RunController::acqPhaseUpDownClick() {
    // Text that is not a number is ignored here without a message, unlike on Enter.
    if (const auto value = parseNumber(options_.acqPhaseText))
        applyAcqPhase(*value);
    changed();
}

} // namespace znmr::acquisition
