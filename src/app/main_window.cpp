#include "app/main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "acquisition/data_set.h"
#include "acquisition/experiment_file.h"
#include "app/compiled_page.h"
#include "app/data_process_page.h"
#include "app/editor_page.h"
#include "app/fid_plot_widget.h"
#include "app/model/journal_offer.h"
#include "app/nmr_page.h"
#include "app/plot_panel.h"
#include "app/qt_dispatcher.h"
#include "app/style_dialog.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "data/fft_core.h"
#include "plot/fid_plot.h"
#include "plot/plot_style.h"
#include "simulator/bus_choice.h"

namespace znmr::app {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The file part of a name without its extensions; a name with two loses both.
std::string withoutExtensions(std::string name) {
    for (int i = 0; i < 2; ++i)
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
            name.erase(dot);
    return name;
}

} // namespace

// The link's message boxes and its status lines.
class MainWindow::Messages final : public link::LinkMessages {
public:
    explicit Messages(MainWindow& w) : w_(w) {}
    void showError(const std::string& text) override {
        QMessageBox::warning(&w_, "ZORVANEK NMR", q(text));
    }
    void log(const std::string& text) override {
        w_.statusBar()->showMessage(q(text), 5000);
        w_.showLinkState();
    }

private:
    MainWindow& w_;
};

// What the pulser link asks of the window.
class MainWindow::Controls final : public link::PulserControls {
public:
    explicit Controls(MainWindow& w) : w_(w) {}
    void sendStarted(std::size_t n) override {
        w_.compiledPage_->setTransferEnabled(false);
        w_.nmrPage_->showProgress(static_cast<int>(n));
        w_.nmrPage_->runStopButton()->setEnabled(false);
    }
    void sendProgress(std::size_t i) override { w_.nmrPage_->setProgress(static_cast<int>(i)); }
    void sendFinished() override {
        w_.nmrPage_->hideProgress();
        w_.render();
    }
    void prepareTransfer() override {
        w_.editorPage_->setCompileEnabled(false);
        w_.run_->clearRepeatScan();
        if (!w_.filter_.manual())
            w_.filter_.setAutomaticCutoff();
        w_.pages_->setCurrentIndex(2);
        w_.run_->setEnableArray(false);
        w_.variables_->setProgram(w_.ppg_);
        w_.nmrPage_->showVariablesPage();
        if (w_.ppg_)
            w_.nmrPage_->setCurrentProgramName(
                q(std::filesystem::path(w_.ppg_->ppgFileName).filename().string()));
    }
    void enableRunStop() override { w_.run_->setRunStopEnabled(true); }
    void transferDone() override {
        // A new, empty set for the program just transferred, with the AL and DW the receiver
        // will be given (the variables', which live updates change).
        const auto take = w_.editorPage_->model().receiverTake();
        auto data = std::make_shared<acquisition::AcquiredData>(take ? take->dw : 1.0f,
                                                                take ? take->al : 1);
        data->with([this](TFID_2D& set) { plot::applyStyle(w_.settings_.acqStyle, set); });
        w_.run_->setAcquiredData(std::move(data));
        w_.render();
    }
    void showTerminal() override { w_.nmrPage_->showTerminalPage(); }
    void stopFidReceiver() override { w_.run_->stopFidReceiver(); }
    void sequenceFinished() override {
        w_.run_->sequenceFinished();
        w_.render();
    }

private:
    MainWindow& w_;
};

class MainWindow::RunHooks final : public acquisition::RunHooks {
public:
    explicit RunHooks(MainWindow& w) : w_(w) {}
    bool confirm(const std::string& question) override {
        return QMessageBox::question(&w_, "ZORVANEK NMR", q(question)) == QMessageBox::Yes;
    }
    void showError(const std::string& text) override {
        QMessageBox::warning(&w_, "ZORVANEK NMR", q(text));
    }
    std::string dataFilePath() const override { return w_.settings_.DataFilePath; }
    std::string dataFile() const override {
        return w_.settings_.DataFilePath + "/" + w_.dataBaseName_ + ".sm2d";
    }
    void saveDataSet() override { w_.saveDataSet(); }
    std::string journalPath() const override { return windowJournalPath(w_.iniPath_).string(); }
    std::vector<std::string> arrayedVariableNames() const override {
        return w_.array_ ? w_.array_->arrayedVariableNames() : std::vector<std::string>{};
    }
    int arrayLength() const override { return w_.array_ ? w_.array_->arrayLength() : 1; }
    void arrayStep() override {
        if (!w_.array_)
            return;
        // From the second point on the counter is the array panel's.
        w_.nmrPage_->showArrayPanelCount(true);
        w_.array_->arrayStep();
        w_.render();
    }
    void resetArrayToFirst() override {
        if (w_.array_)
            w_.array_->resetArrayToFirst();
    }
    bool jobRunning() const override { return w_.jobs_ && w_.jobs_->jobRunning(); }
    void terminateJob() override {
        if (w_.jobs_)
            w_.jobs_->terminateJob();
    }
    void jobFinished() override {
        if (w_.jobs_)
            w_.jobs_->jobFinished();
    }
    void prepareAcquiredData(TFID_2D& set) override {
        // A new run: the counter shows the run's first point again.
        w_.nmrPage_->showArrayPanelCount(false);
        plot::applyStyle(w_.settings_.acqStyle, set);
        // The plot's range, scale and parts as its controls stand; the range trackbars run
        // to AL - 2 and AL - 1.
        PlotInteraction& p = *w_.plots_;
        const std::uint32_t al = set.al();
        p.setTrackBarMaximum(Plot::acquisition, RangeBar::ini,
                             al < 3 ? 0 : static_cast<int>(al - 2));
        p.setTrackBarMaximum(Plot::acquisition, RangeBar::fin,
                             al < 1 ? 0 : static_cast<int>(al - 1));
        const PlotControls& c = p.controls(Plot::acquisition);
        set.Fxfin = al > 0 ? al - 1 : 0;
        plot::setXini(set, static_cast<std::uint32_t>(c.ini.position));
        plot::setXfin(set, static_cast<std::uint32_t>(c.fin.position));
        set.receiverScale = p.acqScale() == AcqScale::receiver;
        set.autoscale = p.acqScale() == AcqScale::data;
        set.plotReal = c.real;
        set.plotImag = c.imag;
        set.plotAbs = c.abs;
        set.plotMode = c.polar ? TplotMode::pmPolar : TplotMode::pmNormal;
    }
    void drawFid(std::uint32_t) override {
        if (w_.acqPlot_)
            w_.acqPlot_->paintBox()->redraw();
        w_.render();
    }
    void disableApply() override { w_.variables_->disableApply(); }

private:
    MainWindow& w_;
};

class MainWindow::PanelHooks final : public acquisition::VariablesPanelHooks {
public:
    explicit PanelHooks(MainWindow& w) : w_(w) {}
    void showError(const std::string& text) override {
        QMessageBox::warning(&w_, "ZORVANEK NMR", q(text));
    }
    void dwChanged() override {
        if (!w_.ppg_)
            return;
        const int dw = w_.ppg_->Variables.index("DW");
        if (dw >= 0)
            w_.filter_.setCompiledDw(static_cast<float>(w_.ppg_->Variables[dw].Value));
        w_.filter_.setAutomaticCutoff();
    }
    void naChanged() override { w_.run_->rewriteNALoops(); }
    void setMagnetCurrent(double value) override {
        if (w_.gpib_)
            w_.gpib_->setMagnetCurrent(value);
    }

private:
    MainWindow& w_;
};

class MainWindow::ArrayHooks final : public acquisition::ArrayPanelHooks {
public:
    explicit ArrayHooks(MainWindow& w) : w_(w) {}
    void showError(const std::string& text) override {
        QMessageBox::warning(&w_, "ZORVANEK NMR", q(text));
    }

private:
    MainWindow& w_;
};

// What the job queue asks of the window. The two flags are read from the queue's thread; the
// links keep them as atomics.
class MainWindow::JobHooks final : public acquisition::JobHost {
public:
    explicit JobHooks(MainWindow& w) : w_(w) {}
    bool running() const override { return w_.pulser_->running(); }
    bool transferring() const override { return w_.pulser_->transferring(); }
    std::string loadExperiment(const std::string& path) override { return w_.loadExperiment(path); }
    void selectJobItem(std::size_t index) override {
        w_.jobs_->select(static_cast<int>(index));
        w_.render();
    }
    void enableRunButton() override { w_.run_->setRunStopEnabled(true); }
    void startRun() override {
        // An experiment that left no compiled program cannot run; the queue would wait for
        // its run for ever, so it ends here.
        if (!w_.ppg_ || !w_.ppg_->compiled) {
            w_.jobs_->terminateJob();
            return;
        }
        w_.run_->startRun();
        w_.render();
    }
    std::vector<std::string> jobListLines() const override { return w_.jobs_->lines(); }
    void finished() override {
        w_.jobs_->reap();
        w_.render();
    }

private:
    MainWindow& w_;
};

// The page's Qt dialogs, except while the window loads a file it was given: then the file
// dialog answers with that file and messages are collected, not shown.
class MainWindow::DataDialogs final : public QtDataProcessDialogs {
public:
    using QtDataProcessDialogs::QtDataProcessDialogs;

    void script(std::string file) {
        file_ = std::move(file);
        scripted_ = true;
        messages_.clear();
    }
    std::vector<std::string> endScript() {
        scripted_ = false;
        return std::move(messages_);
    }

    void showMessage(const std::string& text) override {
        if (scripted_)
            messages_.push_back(text);
        else
            QtDataProcessDialogs::showMessage(text);
    }
    std::optional<std::string> chooseFile(DataFileChooser which) override {
        if (scripted_)
            return file_;
        return QtDataProcessDialogs::chooseFile(which);
    }
    // A replay that stopped goes to the editor's red "Error(s)" pane, where compile errors go.
    void showReplayError(const std::vector<std::string>& lines) override {
        if (replayErrors)
            replayErrors(lines);
        else
            QtDataProcessDialogs::showReplayError(lines);
    }
    std::function<void(const std::vector<std::string>&)> replayErrors;

private:
    bool scripted_ = false;
    std::string file_;
    std::vector<std::string> messages_;
};

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)),
      clock_(std::make_shared<link::SteadyClock>()) {
    setWindowTitle(caption);
    setObjectName("MainForm");
    dispatcher_ = new QtDispatcher(256, this);
    bus_ = sim::chooseBus(options_.backend, clock_, simulatorOptions());
    messages_ = std::make_unique<Messages>(*this);
    controls_ = std::make_unique<Controls>(*this);
    runHooks_ = std::make_unique<RunHooks>(*this);
    panelHooks_ = std::make_unique<PanelHooks>(*this);
    usb_ = std::make_unique<link::UsbLink>(*bus_, *messages_);
    pulser_ =
        std::make_unique<link::PulserLink>(*usb_, *dispatcher_, *clock_, *messages_, *controls_);
    receiver_ = std::make_unique<link::ReceiverLink>(*usb_, *clock_);
    variables_ = std::make_unique<acquisition::VariablesPanel>(*pulser_, *clock_, *panelHooks_);
    run_ = std::make_unique<acquisition::RunController>(*usb_, *pulser_, *receiver_, filter_,
                                                        *clock_, wall_, *dispatcher_, *runHooks_);
    run_->setVariableSetter([this](int index, TUnitOfTime unit, double value) {
        return variables_->setVariable(index, unit, value);
    });
    run_->setInfoListener([this](const std::string& line) {
        runInformation(line);
        nmrPage_->showInformationPage();
        render();
    });
    arrayHooks_ = std::make_unique<ArrayHooks>(*this);
    array_ = std::make_unique<acquisition::ArrayPanel>(*variables_, *pulser_, *clock_, wall_,
                                                       *arrayHooks_);
    array_->setRunController(run_.get());
    array_->setInfoListener([this](const std::string& line) { addInformation(line); });
    jobHooks_ = std::make_unique<JobHooks>(*this);
    jobs_ = std::make_unique<acquisition::JobQueuePanel>(*jobHooks_, *clock_, *dispatcher_);

    plots_ = std::make_unique<PlotInteraction>(
        [this](const std::function<void(TFID_2D&)>& fn) { run_->acquiredData()->with(fn); },
        [this](const std::function<void(TFID_2D&)>& fn) { fn(processedData_); });
    plots_->setAcquisitionStarted([this] { return run_->acquisitionStarted(); });

    pages_ = new QTabWidget;
    pages_->setObjectName("PageControl1");
    editorPage_ = new EditorPage;
    pages_->addTab(editorPage_, "PPG Editor");
    compiledPage_ = new CompiledPage(*editorPage_);
    pages_->addTab(compiledPage_, "Compiled PPG");
    connect(editorPage_, &EditorPage::compiled, this, [this](TnmrPPG* ppg) { compiled(ppg); });
    connect(editorPage_, &EditorPage::transferRequested, this, [this] { transfer(); });
    connect(compiledPage_, &CompiledPage::transferRequested, this, [this] { transfer(); });
    connect(editorPage_, &EditorPage::caretMoved, this, [this](int line, int column) {
        statusBar()->showMessage(QString("%1: %2").arg(line).arg(column));
    });
    nmrPage_ = new NmrPage({*run_, *variables_, *pulser_, *receiver_, filter_, *usb_});
    acqPlot_ = new AcquisitionPlotPanel(*plots_);
    nmrPage_->setPlotPanel(acqPlot_);
    nmrPage_->setInformationMemo(&information_);
    nmrPage_->setArrayPanel(array_.get());
    nmrPage_->setJobQueue(jobs_.get());
    connect(nmrPage_, &NmrPage::pathRequested, this, [this] { choosePath(); });
    connect(nmrPage_, &NmrPage::loadExperimentRequested, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Load Experiment",
                                                          q(editorPage_->model().ppgFilePath()),
                                                          "zorvanek NMR experimental file (*.exp)");
        if (file.isEmpty())
            return;
        const std::string error = loadExperiment(file.toStdString());
        if (!error.empty())
            QMessageBox::warning(this, "ZORVANEK NMR", q(error));
    });
    connect(nmrPage_, &NmrPage::dataSaveRequested, this, [this] { dataSaveButtonClick(); });
    pages_->addTab(nmrPage_, "NMR");
    auto* dataProcess = new QWidget;
    dataProcess->setObjectName("DataProcessPage");
    auto* dataLayout = new QHBoxLayout(dataProcess);
    procPlot_ = new ProcessingPlotPanel(*plots_);
    dataDialogs_ = std::make_unique<DataDialogs>(this);
    dataDialogs_->replayErrors = [this](const std::vector<std::string>& lines) {
        editorPage_->model().showExternalErrors(lines);
        editorPage_->render();
    };
    dataProcess_ = std::make_unique<DataProcessModel>(
        processedData_, *plots_, *dataDialogs_, *dispatcher_,
        DataProcessModel::Options{defaultCacheFolder(), [this](TFID_2D& set) {
                                      plot::applyStyle(settings_.procStyle, set);
                                  }});
    auto* side =
        new DataProcessPage(*dataProcess_, *plots_, [this] { procPlot_->paintBox()->redraw(); });
    side->pageControl()->addTab(new ReturnValuesPanel(*plots_), "Return values");
    // The operation pages need about 480 pixels; the plot takes the rest.
    dataLayout->addWidget(procPlot_, 3);
    dataLayout->addWidget(side, 2);
    pages_->addTab(dataProcess, "Data Process");

    styleDialog_ = new StyleDialog(this);
    connect(acqPlot_, &AcquisitionPlotPanel::styleRequested, this,
            [this] { showStyleDialog(true); });
    connect(procPlot_, &ProcessingPlotPanel::styleRequested, this,
            [this] { showStyleDialog(false); });
    connect(styleDialog_, &StyleDialog::applied, this,
            [this](StyleTarget target, const plot::PlotStyle& style) {
                // applyAcqStyle / applyProcStyle: the style goes into the set and is drawn.
                if (target == StyleTarget::acquisition) {
                    settings_.acqStyle = style;
                    run_->acquiredData()->with([&](TFID_2D& set) { plot::applyStyle(style, set); });
                    acqPlot_->paintBox()->redraw();
                } else {
                    settings_.procStyle = style;
                    plot::applyStyle(style, processedData_);
                    procPlot_->paintBox()->redraw();
                }
            });
    setCentralWidget(pages_);
    // The link's state stays in view at the right of the status bar; the left is the editor's
    // caret and passing messages.
    linkLabel_ = new QLabel(this);
    linkLabel_->setObjectName("linkStatusLabel");
    statusBar()->addPermanentWidget(linkLabel_);
    showLinkState();
    startUp();
}

void MainWindow::showLinkState() {
    if (!linkLabel_ || !usb_)
        return;
    const std::string backend = usb_->backendName();
    linkLabel_->setText(
        q(usb_->usbOpened() ? "Link: " + backend : "Link closed (" + backend + ")"));
}

MainWindow::~MainWindow() {
    // The threads go before the objects they use, and the pages, which listen to the models,
    // before the models.
    jobs_.reset();
    // A window that closes has nothing to recover at its next start, unless it was closed
    // during a run; only a program that did not live to close leaves its journal.
    // (discardJournal keeps it while a reception may still be writing into it.)
    if (!keepJournal_)
        run_->discardJournal();
    run_.reset();
    if (usb_)
        usb_->closeUSB();
    delete takeCentralWidget();
}

std::vector<std::string> MainWindow::processData(const std::string& path,
                                                 const std::string& recipe) {
    namespace fs = std::filesystem;
    // The loader a path goes to: the file that marks an experiment folder, else a saved set.
    struct Folder {
        const char* marker;
        void (DataProcessModel::*load)();
    };
    static constexpr Folder folders[] = {
        {"acqus", &DataProcessModel::importAvanceButtonClick},
        {"procpar", &DataProcessModel::Button3Click},
    };
    std::string file = path;
    void (DataProcessModel::*load)() = &DataProcessModel::readFIDButtonClick;
    std::error_code ignored;
    for (const Folder& f : folders)
        if (fs::is_directory(path, ignored) && fs::exists(fs::path(path) / f.marker, ignored)) {
            file = (fs::path(path) / f.marker).string();
            load = f.load;
        }
    dataDialogs_->script(file);
    (dataProcess_.get()->*load)();
    dataProcess_->finishLongOperation();
    std::vector<std::string> messages = dataDialogs_->endScript();
    if (!recipe.empty() && messages.empty()) {
        dataDialogs_->script(recipe);
        dataProcess_->loadRecipeButtonClick();
        messages = dataDialogs_->endScript();
    }
    // The loaders keep the range bars where they were; a zero fill leaves part of the record
    // beyond them. Shown whole and real only, the spectrum reads at a glance.
    plots_->ProcIniTrackBarChange(0);
    plots_->ProcFinTrackBarChange(plots_->controls(Plot::processing).fin.maximum);
    plots_->Proc_ImagCheckBoxClick(false);
    plots_->Proc_AbsCheckBoxClick(false);
    return messages;
}

sim::SimulatedSpectrometerOptions MainWindow::simulatorOptions() {
    sim::SimulatedSpectrometerOptions o;
    const std::string file =
        !options_.sampleFile.empty()
            ? options_.sampleFile
            : simulatorSampleFile(options_.iniFile.empty()
                                      ? defaultIniPath()
                                      : std::filesystem::path(options_.iniFile));
    if (!file.empty()) {
        try {
            o.sample = sim::readSample(file);
        } catch (const std::exception& e) {
            // The window comes up all the same, on the built-in sample.
            QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
        }
    }
    return o;
}

void MainWindow::readSettingsFile() {
    iniPath_ =
        options_.iniFile.empty() ? defaultIniPath() : std::filesystem::path(options_.iniFile);
    try {
        settings_ = readSettings(iniPath_);
    } catch (const FileError& e) {
        // The window opens all the same, with the settings of a first start.
        settings_ = defaultSettings();
        QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
    }
    try {
        setTransformThreads(processingThreads(settings_));
    } catch (const std::invalid_argument& e) {
        // The processing runs all the same, on one thread per CPU.
        QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
    }
    std::vector<Rect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect a = primary->availableGeometry();
        screens.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == QGuiApplication::primaryScreen())
            continue;
        const QRect a = screen->availableGeometry();
        screens.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    const Rect r = clampGeometry(settings_.window, screens);
    setGeometry(r.left, r.top, r.width, r.height);
    nmrPage_->setDataFolder(q(settings_.DataFilePath));
    dataBaseName_ = znmr::app::dataBaseName(settings_.DataFilePath);
    editorPage_->model().setHistory(settings_.historyFiles);
    editorPage_->model().setPpgFilePath(settings_.ppgFilePath);
    editorPage_->model().setUseGpib(settings_.useGPIB == 1);
    editorPage_->render();
    run_->acquiredData()->with([this](TFID_2D& set) { plot::applyStyle(settings_.acqStyle, set); });
    plot::applyStyle(settings_.procStyle, processedData_);
}

void MainWindow::writeSettingsFile() {
    settings_.historyFiles = editorPage_->model().history();
    settings_.ppgFilePath = editorPage_->model().ppgFilePath();
    const QRect g = geometry();
    settings_.window = {g.x(), g.y(), g.width(), g.height()};
    try {
        writeSettings(iniPath_, settings_);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
    }
}

void MainWindow::startUp() {
    readSettingsFile();
    usb_->openUSB();
    filter_.showFilter();
    pages_->setCurrentIndex(2);
    nmrPage_->showInformationPage();
    pulser_->clear();
    run_->setRunStopEnabled(false);
    pulser_->sendStartupLines();
    // The scale radio buttons start at "Receiver scale"; the sets follow them.
    plots_->FIDReceiverScaleRadioButtonClick();
    if (settings_.useGPIB == 1) {
        // The simulated spectrometer comes with a simulated magnet supply; otherwise the
        // system's GPIB library is bound now.
        if (usb_->backendName() == "simulated spectrometer") {
            gpibBus_ = std::make_unique<link::SimulatedMagnetSupply>();
        } else {
            auto bus = std::make_unique<link::LinuxGpibBus>();
            const int loaded = bus->load();
            if (loaded != link::LinuxGpibBus::loaded)
                statusBar()->showMessage(
                    loaded == link::LinuxGpibBus::libraryMissing
                        ? "The GPIB library libgpib.so.0 cannot be loaded."
                        : "The GPIB library libgpib.so.0 lacks an entry point this program uses.",
                    10000);
            gpibBus_ = std::move(bus);
        }
        gpib_ = std::make_unique<link::GpibTerminal>(*gpibBus_);
        gpib_->startUp();
        nmrPage_->setGpibTerminal(gpib_.get());
    } else {
        nmrPage_->removeGpibPage();
    }
    offerJournal();
    render();
}

void MainWindow::offerJournal() {
    const std::filesystem::path journal = windowJournalPath(iniPath_);
    const std::optional<JournalOffer> offer =
        journalOffer(journal, settings_.DataFilePath, dataBaseName_);
    if (!offer)
        return;
    std::error_code ec;
    if (!offer->recoverable) {
        if (QMessageBox::question(this, "ZORVANEK NMR", q(offer->question),
                                  QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes)
            std::filesystem::remove(journal, ec);
        return;
    }
    const auto answer = QMessageBox::question(
        this, "ZORVANEK NMR", q(offer->question),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No)
        std::filesystem::remove(journal, ec);
    if (answer != QMessageBox::Yes)
        return;
    const QString file = QFileDialog::getSaveFileName(this, "Save the recovered data",
                                                      q(offer->suggestedFile), "Data (*.sm2p)");
    if (file.isEmpty())
        return; // the journal stays for the next start
    try {
        addInformation(recoverWindowJournal(*offer, journal, file.toStdString()));
    } catch (const std::exception& e) {
        QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
    }
}

void MainWindow::useProgram(TnmrPPG* ppg) {
    run_->setProgram(ppg);
    variables_->setProgram(ppg);
    // A new program has no arrays yet: the Array tab starts over (the previous program is
    // gone, so the panel takes the new one first).
    array_->setProgram(ppg);
    array_->enableArrayCheckBoxClick(false);
    if (ppg) {
        const int dw = ppg->Variables.index("DW");
        filter_.setCompiledDw(
            dw >= 0 ? std::optional<float>(static_cast<float>(ppg->Variables[dw].Value))
                    : std::nullopt);
    } else {
        filter_.setCompiledDw(std::nullopt);
    }
    render();
}

bool MainWindow::openAndCompile(const QString& file) {
    if (!editorPage_->openFile(file))
        return false;
    editorPage_->model().compile();
    editorPage_->render();
    compiledPage_->render();
    // A failed compile sends nothing.
    if (ppg_ && ppg_->compiled)
        transfer();
    return true;
}

void MainWindow::compiled(TnmrPPG* ppg) {
    // The run and the Variables tab follow the new program; the scan type returns to normal.
    ppg_ = ppg;
    useProgram(ppg && ppg->compiled ? ppg : nullptr);
    // Without a send: the pulser still holds the old program.
    if (ppg && ppg->compiled && !run_->running())
        run_->resetScanType();
    if (ppg && ppg->compiled) {
        // A send disables TRANSFER while it lasts; after a good compile it is enabled.
        compiledPage_->setTransferEnabled(true);
        pages_->setCurrentWidget(compiledPage_);
    }
}

void MainWindow::showStyleDialog(bool acquisition) {
    styleDialog_->setStyle(StyleTarget::acquisition, settings_.acqStyle);
    styleDialog_->setStyle(StyleTarget::processing, settings_.procStyle);
    styleDialog_->select(acquisition ? StyleTarget::acquisition : StyleTarget::processing);
    styleDialog_->show();
    styleDialog_->raise();
}

void MainWindow::transfer() {
    pulser_->transfer(editorPage_->model().ppgCompiled() && ppg_,
                      ppg_ ? ppg_->compiledPPG : std::vector<TStrings>{});
    render();
}

void MainWindow::render() {
    // The run unchecks "Enable Array experiment" (a transfer, a run with nothing arrayed); the
    // Array tab follows it.
    if (array_ && array_->enableArrayChecked() && !run_->options().enableArray)
        array_->enableArrayCheckBoxClick(false);
    if (nmrPage_)
        nmrPage_->render();
}

void MainWindow::runInformation(const std::string& line) {
    // The run empties its pane at the start of a sequence and then writes its first line.
    if (run_->infoMemo().lines().size() == 1)
        information_.clear();
    information_.add(line);
}

void MainWindow::addInformation(const std::string& line) {
    information_.add(line);
    nmrPage_->showInformationPage();
    render();
}

void MainWindow::choosePath() {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, "Enter directory name", q(settings_.DataFilePath));
    if (!chosen.isEmpty())
        setDataPath(chosen.toStdString());
}

void MainWindow::setDataPath(const std::string& chosen) {
    std::string name = chosen;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    const std::string base =
        withoutExtensions(slash == std::string::npos ? name : name.substr(slash + 1));
    if (base.empty())
        return;
    dataBaseName_ = base;
    settings_.DataFilePath = slash == std::string::npos ? base : name.substr(0, slash + 1) + base;
    nmrPage_->setDataFolder(q(settings_.DataFilePath));
}

void MainWindow::dataSaveButtonClick() {
    if (!ppg_ || !ppg_->compiled)
        return;
    const std::string& folder = settings_.DataFilePath;
    if (folder.empty()) {
        QMessageBox::warning(this, "ZORVANEK NMR", "Choose the data folder with \"Path\" first.");
        return;
    }
    if (!run_->options().createSubdirectory) {
        std::error_code ec;
        if (!std::filesystem::exists(folder, ec) || run_->running()) {
            // A folder that cannot be made is reported by the save, naming its file.
            std::filesystem::create_directories(folder, ec);
        } else if (QMessageBox::question(this, "ZORVANEK NMR",
                                         q(folder + acquisition::run_text::overwriteSuffix)) ==
                   QMessageBox::No) {
            return;
        }
    }
    saveDataSet();
}

void MainWindow::saveDataSet() {
    if (!ppg_ || !ppg_->compiled)
        return;
    acquisition::DataSetRequest request;
    request.dataFilePath = settings_.DataFilePath;
    request.dataBaseName = dataBaseName_;
    request.createSubdirectory = run_->options().createSubdirectory;
    request.program = ppg_;
    request.infoLines = information_.lines();
    request.savedAt = wall_.localNow();
    request.carrierFrequencyText = nmrPage_->carrierFrequencyText().toStdString();
    request.editorFileName = editorPage_->model().currentFileName();
    acquisition::DataSetResult result;
    try {
        request.experiment = acquisition::currentExperimentSettings(
            run_->options(), filter_, ppg_->Variables, request.carrierFrequencyText, dataBaseName_,
            std::filesystem::path(request.editorFileName).filename().string());
        // The set stays locked while it is written, so the receiver cannot add a record to
        // it half-way.
        result = run_->acquiredData()->with([&](const TFID_2D& set) {
            request.acquiredData = &set;
            return acquisition::saveDataSet(request);
        });
    } catch (const std::exception& e) {
        QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
        return;
    }
    if (!result.savedAtLine.empty())
        addInformation(result.savedAtLine);
    // Saved: the run's journal has done its work (a save during the run keeps it).
    if (!run_->running())
        run_->discardJournal();
    // The editor and its history now point into the data set.
    if (!result.programCopy.empty())
        editorPage_->openFile(q(result.programCopy));
    render();
}

std::string MainWindow::loadExperiment(const std::string& path) {
    acquisition::ExperimentSettings s;
    try {
        s = acquisition::loadExperiment(path);
    } catch (const FileError& e) {
        return e.what();
    }
    const acquisition::ExperimentLocation where = acquisition::experimentLocation(path, s);
    settings_.DataFilePath = where.dataFilePath;
    dataBaseName_ = where.dataBaseName;
    nmrPage_->setDataFolder(q(settings_.DataFilePath));

    // A failed compile sends nothing; the settings below still go to the window.
    if (!openAndCompile(q(where.ppgFile)))
        return missingFileMessage(where.ppgFile);

    std::string error;
    if (s.arrayEnabled) {
        for (const acquisition::ArraySetting& a : s.arrays) {
            // The file keeps times in microseconds.
            std::optional<std::string> refused;
            if (a.kind == TKindOfArray::Linear) {
                refused = array_->setLinearArray(
                    a.variable, formatGeneral(a.initialValue), TUnitOfTime::microSeconds,
                    formatGeneral(a.increment), TUnitOfTime::microSeconds,
                    std::to_string(s.arrayLength));
            } else {
                std::vector<acquisition::ListedValue> values;
                for (const double x : a.values)
                    values.push_back({formatGeneral(x), TUnitOfTime::microSeconds});
                refused = array_->setListedArray(a.variable, values);
            }
            if (refused) {
                error = *refused;
                break;
            }
        }
    } else if (array_->enableArrayChecked()) {
        array_->enableArrayCheckBoxClick(false);
    }
    acquisition::applyExperimentFilter(s, filter_);

    acquisition::AcquisitionOptions o = run_->options();
    nmrPage_->setCarrierFrequencyText(q(acquisition::applyExperimentOptions(s, o)));
    run_->applyOptions(o);
    render();
    return error;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (run_->running()) {
        const auto answer = QMessageBox::question(
            this, "ZORVANEK NMR", "The pulse program is still running. Exit anyway?");
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        // Closing in the middle of a run leaves the settings file as it was, and the run's
        // journal for the next start.
        keepJournal_ = true;
        run_->stopRun();
        event->accept();
        return;
    }
    writeSettingsFile();
    event->accept();
}

} // namespace znmr::app
