#include "acquisition/station.h"

#include <filesystem>
#include <system_error>

#include "common/number_format.h"

namespace znmr::acquisition {

namespace {

// The file part of a name without its extensions; a name with two loses both.
std::string withoutExtensions(std::string name) {
    for (int i = 0; i < 2; ++i)
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
            name.erase(dot);
    return name;
}

std::optional<float> compiledDw(const TnmrPPG* ppg) {
    const int dw = ppg ? ppg->Variables.index("DW") : -1;
    if (dw < 0)
        return std::nullopt;
    return static_cast<float>(ppg->Variables[dw].Value);
}

} // namespace

class Station::Wiring final : public RunHooks,
                              public VariablesPanelHooks,
                              public ArrayPanelHooks,
                              public link::PulserControls {
public:
    explicit Wiring(Station& s) : s_(s) {}

    // Shared by run control and both tabs.
    void showError(const std::string& text) override { s_.hooks_.showError(text); }

    // RunHooks.
    bool confirm(const std::string& question) override { return s_.hooks_.confirm(question); }
    std::string dataFilePath() const override { return s_.dataFilePath_; }
    std::string dataFile() const override { return s_.dataFile(); }
    void saveDataSet() override { s_.hooks_.automaticSave(); }
    std::string journalPath() const override { return s_.journalPath(); }
    std::vector<std::string> arrayedVariableNames() const override {
        return s_.array_->arrayedVariableNames();
    }
    int arrayLength() const override { return s_.array_->arrayLength(); }
    void arrayStep() override {
        s_.hooks_.arrayStepping();
        s_.array_->arrayStep();
        s_.hooks_.arrayStepped();
    }
    void resetArrayToFirst() override { s_.array_->resetArrayToFirst(); }
    bool jobRunning() const override { return s_.jobs_ && s_.jobs_->jobRunning(); }
    void terminateJob() override {
        if (s_.jobs_)
            s_.jobs_->terminateJob();
    }
    void jobFinished() override {
        s_.hooks_.jobRunEnded();
        if (s_.jobs_)
            s_.jobs_->jobFinished();
    }
    void prepareAcquiredData(TFID_2D& set) override { s_.hooks_.prepareAcquiredData(set); }
    void drawFid(std::uint32_t k) override { s_.hooks_.drawFid(k); }
    void disableApply() override { s_.variables_->disableApply(); }

    // VariablesPanelHooks.
    void dwChanged() override {
        if (!s_.ppg_)
            return;
        if (const auto dw = compiledDw(s_.ppg_))
            s_.filter_.setCompiledDw(*dw);
        s_.filter_.setAutomaticCutoff();
    }
    void naChanged() override { s_.run_->rewriteNALoops(); }
    void setMagnetCurrent(double value) override {
        if (s_.gpib_)
            s_.gpib_->setMagnetCurrent(value);
    }

    // PulserControls.
    void sendStarted(std::size_t n) override { s_.hooks_.sendStarted(n); }
    void sendProgress(std::size_t i) override { s_.hooks_.sendProgress(i); }
    void sendFinished() override { s_.hooks_.sendFinished(); }
    void prepareTransfer() override {
        // A transfer starts afresh: no repeat scan, the filter on the program's DW unless its
        // cutoff was set by hand, no array until one is set for the new listing.
        s_.run_->clearRepeatScan();
        if (!s_.filter_.manual())
            s_.filter_.setAutomaticCutoff();
        s_.run_->setEnableArray(false);
        s_.variables_->setProgram(s_.ppg_);
        s_.hooks_.transferStarting();
    }
    void enableRunStop() override { s_.run_->setRunStopEnabled(true); }
    void transferDone() override { s_.hooks_.transferDone(); }
    void showTerminal() override { s_.hooks_.showTerminal(); }
    void stopFidReceiver() override {
        if (!s_.closed_)
            s_.run_->stopFidReceiver();
    }
    void sequenceFinished() override {
        if (!s_.closed_)
            s_.run_->sequenceFinished();
        s_.hooks_.sequenceFinished();
    }

private:
    Station& s_;
};

Station::Station(std::unique_ptr<link::DeviceBus> bus, std::shared_ptr<link::Clock> clock,
                 Dispatcher& dispatcher, link::LinkMessages& messages, StationHooks& hooks)
    : clock_(std::move(clock)), bus_(std::move(bus)), dispatcher_(dispatcher), messages_(messages),
      hooks_(hooks), wiring_(std::make_unique<Wiring>(*this)) {
    usb_ = std::make_unique<link::UsbLink>(*bus_, messages_);
    pulser_ = std::make_unique<link::PulserLink>(*usb_, dispatcher_, *clock_, messages_, *wiring_);
    receiver_ = std::make_unique<link::ReceiverLink>(*usb_, *clock_);
    variables_ = std::make_unique<VariablesPanel>(*pulser_, *clock_, *wiring_);
    run_ = std::make_unique<RunController>(*usb_, *pulser_, *receiver_, filter_, *clock_, wall_,
                                           dispatcher_, *wiring_);
    run_->setVariableSetter([this](int index, TUnitOfTime unit, double value) {
        return variables_->setVariable(index, unit, value);
    });
    run_->setInfoListener([this](const std::string& line) { hooks_.runInformation(line); });
    run_->setChangeListener([this] { hooks_.runChanged(); });
    array_ = std::make_unique<ArrayPanel>(*variables_, *pulser_, *clock_, wall_, *wiring_);
    array_->setRunController(run_.get());
    array_->setInfoListener([this](const std::string& line) { hooks_.information(line); });
}

Station::~Station() {
    shutDown();
}

void Station::close() {
    if (closed_)
        return;
    closed_ = true;
    // A reception still taking a run's last block reads the receiver: it ends before the link
    // closes under it.
    if (run_)
        run_->stopFidReceiver();
    usb_->closeUSB();
}

void Station::shutDown() {
    // The threads go before the objects they use: the queue's, the reception's, then the
    // link's own.
    jobs_.reset();
    closed_ = true;
    run_.reset();
    if (usb_)
        usb_->closeUSB();
}

void Station::attachGpib(std::shared_ptr<link::GpibBus> bus) {
    gpib_.reset();
    gpibBus_ = std::move(bus);
    if (!gpibBus_)
        return;
    gpib_ = std::make_unique<link::GpibTerminal>(*gpibBus_);
    gpib_->startUp();
}

void Station::setProgram(TnmrPPG* ppg) {
    ppg_ = ppg && ppg->compiled ? ppg : nullptr;
    run_->setProgram(ppg_);
    variables_->setProgram(ppg_);
    // A new program has no arrays yet: the Array tab starts over (the previous program is
    // gone, so the panel takes the new one first).
    array_->setProgram(ppg_);
    array_->enableArrayCheckBoxClick(false);
    filter_.setCompiledDw(compiledDw(ppg_));
}

bool Station::install(std::unique_ptr<TnmrPPG> program) {
    setProgram(program.get());
    owned_ = std::move(program);
    // The transfer sets the automatic cutoff (prepareTransfer) for the DW given here; set a
    // second time the cutoff would no longer be the trackbar's.
    filter_.setCompiledDw(compiledDw(ppg_).value_or(10.0f));
    return pulser_->transfer(ppg_ != nullptr, ppg_ ? ppg_->compiledPPG : std::vector<TStrings>{});
}

void Station::automaticCutoff() {
    filter_.setCompiledDw(compiledDw(ppg_).value_or(10.0f));
    filter_.setAutomaticCutoff();
}

ExperimentLoad Station::loadExperiment(const std::string& path) {
    ExperimentSettings settings;
    try {
        settings = acquisition::loadExperiment(path);
    } catch (const std::exception& e) {
        return {ExperimentLoad::Stage::file, e.what()};
    }
    const ExperimentLocation where = experimentLocation(path, settings);
    setDataLocation(where.dataFilePath, where.dataBaseName);
    if (const std::optional<std::string> stopped = hooks_.openProgram(where.ppgFile))
        return {ExperimentLoad::Stage::program, *stopped};

    // A refused array is the load's failure; the filter and the options are the experiment's
    // all the same.
    const std::optional<std::string> refused = applyArrays(settings);
    applyExperimentFilter(settings, filter_);
    AcquisitionOptions options = run_->options();
    carrierFrequencyText_ = applyExperimentOptions(settings, options);
    run_->applyOptions(options);
    if (refused)
        return {ExperimentLoad::Stage::arrays, *refused};
    return {};
}

std::optional<std::string> Station::applyArrays(const ExperimentSettings& s) {
    if (!s.arrayEnabled) {
        if (array_->enableArrayChecked())
            array_->enableArrayCheckBoxClick(false);
        return std::nullopt;
    }
    if (ppg_) {
        // The file's arrays are taken as a whole or not at all: first whether every variable
        // can be arrayed and the program takes every point, with the file's names.
        std::vector<ArrayValues> arrays;
        for (const ArraySetting& a : s.arrays) {
            const int index = ppg_->Variables.index(a.variable);
            if (index < 0)
                return "Arrayed variable \"" + a.variable + "\" is not in the pulse program.";
            if (!canBeArrayed(ppg_->Variables[index]))
                return "Arrayed variable " + a.variable + " cannot be arrayed.";
            arrays.push_back({a.variable, a.values});
        }
        if (const auto refused = arrayValueRefusal(*ppg_, arrays))
            return "Arrayed variable " + *refused;
    }
    for (const ArraySetting& a : s.arrays) {
        // The file keeps times in microseconds.
        std::optional<std::string> refused;
        if (a.kind == TKindOfArray::Linear) {
            refused =
                array_->setLinearArray(a.variable, formatGeneral(a.initialValue),
                                       TUnitOfTime::microSeconds, formatGeneral(a.increment),
                                       TUnitOfTime::microSeconds, std::to_string(s.arrayLength));
        } else {
            std::vector<ListedValue> values;
            for (const double x : a.values)
                values.push_back({formatGeneral(x), TUnitOfTime::microSeconds});
            refused = array_->setListedArray(a.variable, values);
        }
        if (refused)
            return refused;
    }
    return std::nullopt;
}

bool Station::setDataPath(const std::string& chosen) {
    std::string name = chosen;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    const std::string base =
        withoutExtensions(slash == std::string::npos ? name : name.substr(slash + 1));
    if (base.empty())
        return false;
    setDataLocation(slash == std::string::npos ? base : name.substr(0, slash + 1) + base, base);
    return true;
}

void Station::setDataLocation(std::string dataFilePath, std::string dataBaseName) {
    dataFilePath_ = std::move(dataFilePath);
    dataBaseName_ = std::move(dataBaseName);
}

std::string Station::dataFile() const {
    if (dataFilePath_.empty() || dataBaseName_.empty())
        return {};
    return dataFilePath_ + "/" + dataBaseName_ + ".sm2d";
}

std::string Station::journalPath() const {
    if (!journalPath_.empty())
        return journalPath_;
    if (run_->options().autoSave && !dataFilePath_.empty() && !dataBaseName_.empty())
        return journalPathFor(dataFilePath_ + "/" + dataBaseName_);
    return {};
}

DataSetResult Station::save(const std::string& dataFilePath, const std::string& dataBaseName,
                            bool subdirectory) {
    DataSetRequest request;
    request.dataFilePath = dataFilePath;
    request.dataBaseName = dataBaseName;
    request.createSubdirectory = subdirectory;
    request.program = ppg_;
    request.infoLines = hooks_.informationLines();
    request.savedAt = wall_.localNow();
    request.carrierFrequencyText = carrierFrequencyText_;
    request.editorFileName =
        hooks_.editorFileName().value_or(ppg_ ? ppg_->ppgFileName : std::string());
    if (ppg_)
        request.experiment = currentExperimentSettings(
            run_->options(), filter_, ppg_->Variables, carrierFrequencyText_, dataBaseName,
            std::filesystem::path(request.editorFileName).filename().string());
    DataSetResult result;
    auto write = [&](const TFID_2D* set) {
        request.acquiredData = set;
        result = saveDataSet(request);
    };
    // The set stays locked while it is written, so the receiver cannot add a record to it
    // half-way.
    if (const std::shared_ptr<AcquiredData> acquired = run_->acquiredData())
        acquired->with([&](const TFID_2D& set) { write(&set); });
    else
        write(nullptr);
    if (!result.savedAtLine.empty())
        hooks_.information(result.savedAtLine);
    hooks_.saved(result);
    return result;
}

void Station::saveButtonClick() {
    if (!ppg_)
        return;
    // A folder without a name of its own (the home folder of a first start) names no data set.
    if (dataFilePath_.empty() || dataBaseName_.empty()) {
        hooks_.showError("Choose the data folder with \"Path\" first.");
        return;
    }
    if (!run_->options().createSubdirectory) {
        std::error_code ec;
        // Only a folder that holds something can be overwritten.
        const bool nothingThere = !std::filesystem::exists(dataFilePath_, ec) ||
                                  (std::filesystem::is_directory(dataFilePath_, ec) &&
                                   std::filesystem::is_empty(dataFilePath_, ec));
        if (nothingThere || run_->running()) {
            // A folder that cannot be made is reported by the save, naming its file.
            std::filesystem::create_directories(dataFilePath_, ec);
        } else if (!hooks_.confirm(dataFilePath_ + run_text::overwriteSuffix)) {
            return;
        }
    }
    saveToDataFolder();
}

void Station::saveToDataFolder() {
    if (!ppg_)
        return;
    try {
        save(dataFilePath_, dataBaseName_, run_->options().createSubdirectory);
    } catch (const std::exception& e) {
        hooks_.showError(e.what());
        return;
    }
    // Saved: the run's journal has done its work (a save during the run keeps it).
    if (!run_->running())
        run_->discardJournal();
}

JobQueuePanel& Station::makeJobQueue(JobHost& host) {
    jobs_ = std::make_unique<JobQueuePanel>(host, *clock_, dispatcher_);
    return *jobs_;
}

} // namespace znmr::acquisition
