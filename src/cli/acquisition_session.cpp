#include "cli/acquisition_session.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>

#include "acquisition/experiment_file.h"
#include "cli/program_loading.h"
#include "simulator/spectrometer.h"

namespace znmr::cli {

namespace {

using namespace std::chrono_literals;

std::atomic<int> interruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onInterrupt(int signal) {
    // The first signal decides the exit status.
    int none = 0;
    interruptSignal.compare_exchange_strong(none, signal);
}

} // namespace

InterruptGuard::InterruptGuard()
    : previousInterrupt_(std::signal(SIGINT, onInterrupt)),
      previousTerminate_(std::signal(SIGTERM, onInterrupt)),
      previousHangUp_(std::signal(SIGHUP, onInterrupt)) {
    interruptSignal = 0;
}

InterruptGuard::~InterruptGuard() {
    std::signal(SIGINT, previousInterrupt_);
    std::signal(SIGTERM, previousTerminate_);
    std::signal(SIGHUP, previousHangUp_);
}

bool InterruptGuard::interrupted() {
    return interruptSignal.load() != 0;
}

int InterruptGuard::signalNumber() {
    return interruptSignal.load();
}

int InterruptGuard::exitStatus() {
    return 128 + interruptSignal.load();
}

void ignoreOutputSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The pulser link's news of the end of the sequence goes to the run.
class AcquisitionSession::Controls final : public link::PulserControls {
public:
    acquisition::RunController* run = nullptr;
    bool finished = false;
    void stopFidReceiver() override {
        if (run)
            run->stopFidReceiver();
    }
    void sequenceFinished() override {
        if (run)
            run->sequenceFinished();
        // An array experiment goes on with its next point from there.
        finished = !run || !run->running();
    }
};

class AcquisitionSession::Hooks final : public acquisition::RunHooks {
public:
    explicit Hooks(AcquisitionSession& session) : s_(session) {}
    void showError(const std::string& text) override { s_.err_ << "znmr: " << text << '\n'; }
    // Nobody is there to answer: the command line replaces a data set only when told to
    // (--overwrite), and says so; otherwise it answers No, and the run does not start.
    bool confirm(const std::string& question) override {
        if (s_.overwrite_) {
            s_.out_ << question << " Yes\n";
            return true;
        }
        s_.err_ << "znmr: " << question
                << " No: nothing was run; give --overwrite to replace it, or save elsewhere\n";
        return false;
    }
    std::string dataFilePath() const override { return s_.dataFilePath_; }
    std::string journalPath() const override { return s_.journalPath(); }
    std::string dataFile() const override {
        if (s_.dataFilePath_.empty() || s_.dataBaseName_.empty())
            return {};
        return s_.dataFilePath_ + "/" + s_.dataBaseName_ + ".sm2d";
    }
    void saveDataSet() override { s_.saveAutomatically(); }
    std::vector<std::string> arrayedVariableNames() const override {
        return s_.array_.arrayedVariableNames();
    }
    // An array restored from an experiment file lives in the variable table only, so its
    // length is taken from there.
    int arrayLength() const override {
        const TnmrPPG* ppg = s_.program_.get();
        if (ppg && !ppg->Variables.arrayedVariableIndex.empty())
            return ppg->Variables[ppg->Variables.arrayedVariableIndex.front()].arrayLength();
        return s_.array_.arrayLength();
    }
    void arrayStep() override { s_.array_.arrayStep(); }
    void resetArrayToFirst() override { s_.array_.resetArrayToFirst(); }
    bool jobRunning() const override { return s_.queue_ && s_.queue_->jobRunning(); }
    void terminateJob() override {
        if (s_.queue_)
            s_.queue_->terminateJob();
    }
    void jobFinished() override {
        // A job's run that ended by itself short of its scans is said as it ends, and makes the
        // queue's exit status 1, as the same run does in znmr acquire.
        if (!s_.run_.aborted())
            if (const auto missing = s_.shortfall()) {
                s_.err_ << "znmr: " << *missing << '\n';
                ++s_.shortRuns_;
            }
        if (s_.queue_)
            s_.queue_->jobFinished();
    }

private:
    AcquisitionSession& s_;
};

class AcquisitionSession::PanelHooks final : public acquisition::VariablesPanelHooks {
public:
    explicit PanelHooks(std::ostream& err) : err_(err) {}
    void showError(const std::string& text) override { err_ << "znmr: " << text << '\n'; }

private:
    std::ostream& err_;
};

// The scan counter, kept on one line of a terminal; the information lines go above it.
class AcquisitionSession::Progress {
public:
    Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    void counter(const std::string& text) {
        if (!terminal_ || text == shown_)
            return;
        shown_ = text;
        out_ << "\r\033[K" << text << std::flush;
    }
    void line(const std::string& text) {
        if (terminal_ && !shown_.empty())
            out_ << "\r\033[K";
        out_ << text << '\n';
        if (terminal_ && !shown_.empty())
            out_ << shown_ << std::flush;
    }
    void end() {
        if (terminal_ && !shown_.empty())
            out_ << '\n';
        shown_.clear();
    }

private:
    std::ostream& out_;
    bool terminal_;
    std::string shown_;
};

namespace {

std::shared_ptr<link::Clock> makeClock(bool virtualTime) {
    if (virtualTime)
        return std::make_shared<link::VirtualClock>();
    return std::make_shared<link::SteadyClock>();
}

std::unique_ptr<link::DeviceBus> makeBus(const SessionOptions& o,
                                         std::shared_ptr<link::Clock> clock, std::ostream& out) {
    sim::SimulatedSpectrometerOptions simulation;
    simulation.seed = o.seed;
    simulation.pattern = o.pattern;
    if (o.sample)
        simulation.sample = *o.sample;
    // Virtual time has only the simulator to run.
    sim::OpenedBackend opened =
        sim::openBackend(o.backend, {std::move(clock), simulation}, o.virtualTime);
    out << "link: " << opened.bus->backendName() << '\n';
    return std::move(opened.bus);
}

} // namespace

bool loadSample(const std::string& file, SessionOptions& options, std::ostream& err) {
    if (file.empty())
        return true;
    try {
        options.sample = sim::readSample(file);
        return true;
    } catch (const std::exception& e) {
        err << "znmr: " << e.what() << '\n';
        return false;
    }
}

AcquisitionSession::AcquisitionSession(const SessionOptions& options, std::ostream& out,
                                       std::ostream& err)
    : out_(out), err_(err), overwrite_(options.overwrite), clock_(makeClock(options.virtualTime)),
      bus_(makeBus(options, clock_, out)), messages_(err), controls_(std::make_unique<Controls>()),
      hooks_(std::make_unique<Hooks>(*this)), panelHooks_(std::make_unique<PanelHooks>(err)),
      progress_(std::make_unique<Progress>(out, options.scanCounter)), usb_(*bus_, messages_),
      pulser_(usb_, dispatcher_, *clock_, messages_, *controls_), receiver_(usb_, *clock_),
      variables_(pulser_, *clock_, *panelHooks_),
      run_(usb_, pulser_, receiver_, filter_, *clock_, wall_, dispatcher_, *hooks_),
      array_(variables_, pulser_, *clock_, wall_, arrayHooks_) {
    controls_->run = &run_;
    array_.setRunController(&run_);
    array_.setInfoListener([this](const std::string& line) { info(line); });
    run_.setVariableSetter([this](int index, TUnitOfTime unit, double value) {
        return variables_.setVariable(index, unit, value);
    });
    run_.setInfoListener([this](const std::string& line) { info(line); });
    run_.setChangeListener([this] {
        if (run_.controls().acqCountVisible)
            progress_->counter(run_.controls().acqCountText);
    });
}

std::optional<std::string> AcquisitionSession::shortfall() const {
    const std::shared_ptr<acquisition::AcquiredData> acquired = run_.acquiredData();
    if (!acquired)
        return std::nullopt;
    const bool repeatScan = run_.options().repeatScan;
    const std::int64_t asked = run_.NA() * run_.nacq();
    return acquired->with([&](const TFID_2D& set) -> std::optional<std::string> {
        for (std::uint32_t k = 0; k < set.length_2D(); ++k) {
            const std::int64_t held = set.FID[k].actualNA;
            const std::string record = "record " + std::to_string(k + 1);
            if (repeatScan && held <= 0)
                return "the repeat scan ended before a block of " + record +
                       " came: it holds no scans (saved all the same)";
            if (!repeatScan && held < asked)
                return "the run ended with fewer scans than it asked for (" + record + " holds " +
                       std::to_string(held) + " of " + std::to_string(asked) +
                       "): what came is saved";
        }
        return std::nullopt;
    });
}

AcquisitionSession::~AcquisitionSession() {
    close();
}

bool AcquisitionSession::open() {
    return usb_.openUSB();
}

void AcquisitionSession::close() {
    if (!controls_->run)
        return;
    controls_->run = nullptr;
    // A reception still taking a run's last block reads the receiver: it ends before the link
    // closes under it.
    run_.stopFidReceiver();
    usb_.closeUSB();
    dispatcher_.runPending();
}

void AcquisitionSession::info(const std::string& line) {
    infoMemo_.add(line);
    progress_->line(line);
    checkOutput();
}

void AcquisitionSession::checkOutput() {
    if (outputFailureTold_)
        return;
    out_.flush();
    if (out_)
        return;
    // The stream keeps no reason (errno is long overwritten when the flush finds the failure).
    outputFailureTold_ = true;
    err_ << "znmr: cannot write to standard output; the run goes on and its data are saved as "
            "asked\n";
}

std::string AcquisitionSession::journalPath() const {
    if (!journalPath_.empty())
        return journalPath_;
    if (run_.options().autoSave && !dataFilePath_.empty() && !dataBaseName_.empty())
        return acquisition::journalPathFor(dataFilePath_ + "/" + dataBaseName_);
    return {};
}

void AcquisitionSession::automaticCutoff() {
    const int dw = program_ ? program_->Variables.index("DW") : -1;
    filter_.setCompiledDw(static_cast<float>(dw >= 0 ? program_->Variables[dw].Value : 10));
    filter_.setAutomaticCutoff();
}

bool AcquisitionSession::install(std::unique_ptr<TnmrPPG> program) {
    program_ = std::move(program);
    run_.setProgram(program_.get());
    variables_.setProgram(program_.get());
    array_.setProgram(program_.get());
    automaticCutoff();
    if (!pulser_.transfer(true, program_->compiledPPG) || messages_.failed)
        return false;
    dispatcher_.runPending();
    while (pulser_.transferring())
        clock_->sleepFor(1ms);
    return true;
}

std::string AcquisitionSession::loadExperiment(const std::string& path) {
    loadFailureStatus_ = 2;
    acquisition::ExperimentSettings settings;
    try {
        settings = acquisition::loadExperiment(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    const acquisition::ExperimentLocation where = acquisition::experimentLocation(path, settings);
    auto ppg = std::make_unique<TnmrPPG>(3, where.ppgFile);
    if (ppg->loadFromFile(where.ppgFile) != 0)
        return programLoadFailure(*ppg, where.ppgFile);
    ppg->compile();
    if (!ppg->compiled) {
        loadFailureStatus_ = 1;
        for (const auto& line : ppg->Messages)
            out_ << line << '\n';
        return "pulse program \"" + where.ppgFile + "\" does not compile";
    }
    if (!install(std::move(ppg)))
        return "the transfer of \"" + where.ppgFile + "\" failed";

    // The arrayed variables start at their first values, sent as the Variables tab sends them.
    const acquisition::ArrayApplication arrays =
        acquisition::applyExperimentArrays(settings, *program_);
    for (const int index : arrays.indexes) {
        const auto& values = program_->Variables[index].ArrayedValues;
        if (!values.empty())
            variables_.setVariable(index, TUnitOfTime::microSeconds, values.front());
    }
    // A refused array is the load's failure, which the caller says with the file's name.
    acquisition::applyExperimentFilter(settings, filter_);

    acquisition::AcquisitionOptions options = run_.options();
    carrierFrequencyText_ = acquisition::applyExperimentOptions(settings, options);
    run_.applyOptions(options);

    dataFilePath_ = where.dataFilePath;
    dataBaseName_ = where.dataBaseName;
    loadFailureStatus_ = arrays.error.empty() ? 0 : 1;
    return arrays.error;
}

void AcquisitionSession::startRun() {
    if (!running())
        run_.runStopButtonClick();
}

RunOutcome AcquisitionSession::runToEnd(std::optional<double> repeatScanSeconds) {
    RunOutcome outcome;
    controls_->finished = false;
    InterruptGuard guard;
    run_.runStopButtonClick();
    outcome.started = run_.running();
    if (!outcome.started) {
        outcome.status = 2;
    } else {
        const auto deadline =
            clock_->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::duration<double>(repeatScanSeconds.value_or(0)));
        auto timeUp = [&] { return repeatScanSeconds && clock_->now() >= deadline; };
        while (!controls_->finished) {
            dispatcher_.runUntil(
                [&] { return controls_->finished || guard.interrupted() || timeUp(); }, 10ms);
            if (controls_->finished)
                break;
            if (guard.interrupted() || timeUp()) {
                run_.stopRun();
                outcome.status = guard.interrupted() ? InterruptGuard::exitStatus() : 0;
                break;
            }
        }
        // The reception ends (a stopped one at once) before the set is saved.
        run_.stopFidReceiver();
        dispatcher_.runPending();
    }
    progress_->end();
    return outcome;
}

acquisition::DataSetResult AcquisitionSession::saveDataSet(const std::string& dataFilePath,
                                                           const std::string& dataBaseName,
                                                           bool subdirectory) {
    acquisition::DataSetRequest request;
    request.dataFilePath = dataFilePath;
    request.dataBaseName = dataBaseName;
    request.createSubdirectory = subdirectory;
    request.program = program_.get();
    request.infoLines = infoMemo_.lines();
    request.savedAt = wall_.localNow();
    request.carrierFrequencyText = carrierFrequencyText_;
    request.editorFileName = program_->ppgFileName;
    const std::string ppgName = std::filesystem::path(program_->ppgFileName).filename().string();
    request.experiment = acquisition::currentExperimentSettings(
        run_.options(), filter_, program_->Variables, carrierFrequencyText_, dataBaseName, ppgName);
    acquisition::DataSetResult result;
    const auto acquired = run_.acquiredData();
    auto write = [&](const TFID_2D* set) {
        request.acquiredData = set;
        result = acquisition::saveDataSet(request);
    };
    if (acquired)
        acquired->with([&](const TFID_2D& set) { write(&set); });
    else
        write(nullptr);
    if (!result.savedAtLine.empty())
        info(result.savedAtLine);
    out_ << "data set: " << result.folder << '\n';
    for (const std::string& file : result.files)
        out_ << "  " << file << '\n';
    return result;
}

void AcquisitionSession::saveAutomatically() {
    try {
        saveDataSet(dataFilePath_, dataBaseName_, run_.options().createSubdirectory);
        run_.discardJournal();
    } catch (const std::exception& e) {
        err_ << "znmr: " << e.what() << '\n';
        saveFailed_ = true;
    }
}

} // namespace znmr::cli
