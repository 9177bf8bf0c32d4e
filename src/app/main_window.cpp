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
#include <QStyle>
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
#include "app/model/acquired_display.h"
#include "app/model/journal_offer.h"
#include "app/nmr_page.h"
#include "app/plot_panel.h"
#include "app/qt_dispatcher.h"
#include "app/style_dialog.h"
#include "app/window_hooks.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "data/fft_core.h"
#include "plot/fid_plot.h"
#include "plot/plot_style.h"
#include "simulator/backends.h"

namespace znmr::app {

namespace {

// The bytes are read as UTF-8, so text handed over by the models has to be in that encoding.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setWindowTitle(caption);
    setObjectName("MainForm");
    dispatcher_ = new QtDispatcher(256, this);
    std::shared_ptr<link::Clock> clock =
        options_.clock ? options_.clock : std::make_shared<link::SteadyClock>();
    sim::OpenedBackend backend = sim::openBackend(options_.backend, {clock, simulatorOptions()});
    // The magnet supply's bus waits for the settings, which say whether it is used.
    gpibBus_ = std::move(backend.gpib);
    std::unique_ptr<link::DeviceBus> bus = std::move(backend.bus);
    messages_ = std::make_unique<Messages>(*this);
    stationSide_ = std::make_unique<StationSide>(*this);
    station_ = std::make_unique<acquisition::Station>(std::move(bus), std::move(clock),
                                                      *dispatcher_, *messages_, *stationSide_);
    // The window goes on while the pulser is given its lines and pauses, and the receiver its
    // settings.
    station_->pulser().setSendFromThread(true);
    station_->receiver().setSendFromThread(dispatcher_);
    jobHooks_ = std::make_unique<JobHooks>(*this);
    station_->makeJobQueue(*jobHooks_);

    plots_ = std::make_unique<PlotInteraction>(
        [this](const std::function<void(TFID_2D&)>& fn) { run().acquiredData()->with(fn); },
        [this](const std::function<void(TFID_2D&)>& fn) { fn(processedData_); });
    plots_->setAcquisitionStarted([this] { return run().acquisitionStarted(); });

    pages_ = new QTabWidget;
    pages_->setObjectName("PageControl1");
    editorPage_ = new EditorPage;
    pages_->addTab(editorPage_, "PPG Editor");
    compiledPage_ = new CompiledPage(*editorPage_);
    pages_->addTab(compiledPage_, "Compiled PPG");
    station_->pulser().setSentLinesListener(
        [this](const auto& lines) { compiledPage_->takeSentLines(lines); });
    connect(editorPage_, &EditorPage::compiled, this, [this](TnmrPPG* ppg) { compiled(ppg); });
    connect(editorPage_, &EditorPage::transferRequested, this, [this] { transfer(); });
    connect(compiledPage_, &CompiledPage::transferRequested, this, [this] { transfer(); });
    editorPage_->model().setRunQuery([this] { return station_->running(); });
    connect(editorPage_, &EditorPage::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? QString(caption) : QString(caption) + " - " + title);
    });
    connect(editorPage_, &EditorPage::programOpened, this, [this] {
        run().clearCounters();
        station_->variables().clearLog();
        render();
    });
    connect(editorPage_, &EditorPage::caretMoved, this, [this](int line, int column) {
        statusBar()->showMessage(QString("%1: %2").arg(line).arg(column));
    });
    acquisition::Station& st = *station_;
    nmrPage_ =
        new NmrPage({st.run(), st.variables(), st.pulser(), st.receiver(), st.filter(), st.usb()});
    acqPlot_ = new AcquisitionPlotPanel(*plots_);
    nmrPage_->setPlotPanel(acqPlot_);
    nmrPage_->setInformationMemo(&information_);
    nmrPage_->setArrayPanel(&st.array());
    nmrPage_->setJobQueue(st.jobs());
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
                    run().acquiredData()->with([&](TFID_2D& set) { plot::applyStyle(style, set); });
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
    if (!linkLabel_ || !station_)
        return;
    const std::string backend = usb().backendName();
    linkLabel_->setText(
        q(usb().usbOpened() ? "Link: " + backend : "Link closed (" + backend + ")"));
}

MainWindow::~MainWindow() {
    // The threads go before the objects they use, and the pages, which listen to the models,
    // before the models.
    station_->dropJobQueue();
    // A window that closes has nothing to recover at its next start, unless it was closed
    // during a run; only a program that did not live to close leaves its journal.
    // (discardJournal keeps it while a reception may still be writing into it.)
    if (!keepJournal_)
        run().discardJournal();
    station_->shutDown();
    delete takeCentralWidget();
}

// Works the Data Process page as its buttons would, with the file dialog answered in advance, and
// returns the messages that came up. An empty list means nothing was reported. The recipe is
// replayed only when the load itself gave no message.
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
    // With an error code the file checks do not throw; a path that cannot be read simply counts as
    // no experiment folder.
    std::error_code ignored;
    // A folder "/data/exp1" that holds "acqus" becomes "/data/exp1/acqus" with the Avance loader.
    // The loop does not stop at a match, so in a folder with both markers the later entry decides.
    // A path without a marker goes unchanged to the loader for saved sets.
    for (const Folder& f : folders)
        if (fs::is_directory(path, ignored) && fs::exists(fs::path(path) / f.marker, ignored)) {
            file = (fs::path(path) / f.marker).string();
            load = f.load;
        }
    dataDialogs_->script(file);
    (dataProcess_.get()->*load)();
    // The load has to be finished before the script ends; a message that came later would open a
    // real dialog instead of joining the list.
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
    // The maximum is read after the load, so the end follows the length of the record now held.
    plots_->ProcFinTrackBarChange(plots_->controls(Plot::processing).fin.maximum);
    plots_->Proc_ImagCheckBoxClick(false);
    plots_->Proc_AbsCheckBoxClick(false);
    return messages;
}

// The sample file named on the command line comes first, then the one found through the settings
// file. With neither, the options keep their built-in sample. The settings path is worked out here
// because iniPath_ is not set until readSettingsFile() runs.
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
    placeWindow();
    if (!settings_.nmrSplitter.empty())
        nmrPage_->setSplitterSizes(
            QList<int>(settings_.nmrSplitter.begin(), settings_.nmrSplitter.end()));
    station_->setDataLocation(settings_.DataFilePath,
                              znmr::app::dataBaseName(settings_.DataFilePath));
    station_->setJournalPath(windowJournalPath(iniPath_).string());
    showDataLocation();
    editorPage_->model().setHistory(settings_.historyFiles);
    editorPage_->model().setPpgFilePath(settings_.ppgFilePath);
    editorPage_->model().setUseGpib(settings_.useGPIB == 1);
    editorPage_->render();
    run().acquiredData()->with([this](TFID_2D& set) { plot::applyStyle(settings_.acqStyle, set); });
    plot::applyStyle(settings_.procStyle, processedData_);
}

void MainWindow::placeWindow() {
    // The geometry set is the client area's; the title bar sits above it, so the screens are
    // taken without the band it needs at their top, and it never lies off the screen.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const auto area = [titleBar](const QScreen* screen) {
        const QRect a = screen->availableGeometry();
        return Rect{a.x(), a.y() + titleBar, a.width(), std::max(1, a.height() - titleBar)};
    };
    std::vector<Rect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.push_back(area(primary));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.push_back(area(screen));
    if (!hasSavedWindow(iniPath_) && !screens.empty()) {
        const FirstStart first = firstStartPlacement(screens.front());
        setGeometry(first.window.left, first.window.top, first.window.width, first.window.height);
        if (first.maximised)
            setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    const Rect r = clampGeometry(settings_.window, screens);
    setGeometry(r.left, r.top, r.width, r.height);
}

void MainWindow::writeSettingsFile() {
    settings_.historyFiles = editorPage_->model().history();
    settings_.ppgFilePath = editorPage_->model().ppgFilePath();
    // A maximised window keeps the place it returns to.
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    if (nmrPage_) {
        const QList<int> sizes = nmrPage_->splitterSizes();
        settings_.nmrSplitter.assign(sizes.begin(), sizes.end());
    }
    settings_.window = {g.x(), g.y(), g.width(), g.height()};
    try {
        writeSettings(iniPath_, settings_);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, "ZORVANEK NMR", q(e.what()));
    }
}

void MainWindow::startUp() {
    readSettingsFile();
    station_->open();
    station_->filter().showFilter();
    pages_->setCurrentIndex(2);
    nmrPage_->showInformationPage();
    station_->pulser().clear();
    run().setRunStopEnabled(false);
    station_->pulser().sendStartupLines();
    // The scale radio buttons start at "Receiver scale"; the sets follow them.
    plots_->FIDReceiverScaleRadioButtonClick();
    if (settings_.useGPIB == 1 && gpibBus_) {
        // The backend's magnet supply bus (the system's GPIB library is bound now).
        if (const std::string problem = gpibBus_->prepare(); !problem.empty())
            statusBar()->showMessage(q(problem), 10000);
        station_->attachGpib(std::move(gpibBus_));
        nmrPage_->setGpibTerminal(station_->gpib());
    } else {
        nmrPage_->removeGpibPage();
    }
    offerJournal();
    render();
}

void MainWindow::offerJournal() {
    const std::filesystem::path journal = windowJournalPath(iniPath_);
    const std::optional<JournalOffer> offer =
        journalOffer(journal, station_->dataFilePath(), station_->dataBaseName());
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
    station_->setProgram(ppg);
    render();
}

// Returns false only when the file cannot be opened. A program that opens but does not compile
// still gives true, so a caller that needs a runnable program has to look at ppg_->compiled.
bool MainWindow::openAndCompile(const QString& file) {
    if (!editorPage_->openFile(file))
        return false;
    // The compile has to reach compiled() before the test below, because that slot is what points
    // ppg_ at the new program.
    editorPage_->model().compile();
    editorPage_->render();
    compiledPage_->render();
    // A failed compile sends nothing.
    if (ppg_ && ppg_->compiled)
        transfer();
    return true;
}

void MainWindow::compiled(TnmrPPG* ppg) {
    // The compiler's information lines replace what the pane held.
    information_.clear();
    for (const std::string& line : editorPage_->model().infoLines())
        information_.add(line);
    // Every compile starts from normal acquisition, whether it succeeds or not; without a send:
    // the pulser still holds the old program.
    if (!run().running())
        run().resetScanType();
    // The run and the Variables tab follow the new program.
    ppg_ = ppg;
    useProgram(ppg && ppg->compiled ? ppg : nullptr);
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
    // Modal, so that the plot it edits cannot be given other data while it is open; shown
    // rather than run, so that the window's timers and the run go on behind it.
    styleDialog_->setWindowModality(Qt::ApplicationModal);
    styleDialog_->show();
    styleDialog_->raise();
}

void MainWindow::transfer() {
    // A running sequence is not overwritten under the run.
    if (station_->running()) {
        QMessageBox::information(this, "ZORVANEK NMR",
                                 q(std::string(editor_text::refusedWhileRunning)));
        return;
    }
    station_->pulser().transfer(editorPage_->model().ppgCompiled() && ppg_,
                                ppg_ ? ppg_->compiledPPG : std::vector<TStrings>{});
    render();
}

void MainWindow::render() {
    // The run unchecks "Enable Array experiment" (a transfer, a run with nothing arrayed); the
    // Array tab follows it.
    if (station_ && arrayPanel().enableArrayChecked() && !run().options().enableArray)
        arrayPanel().enableArrayCheckBoxClick(false);
    if (nmrPage_)
        nmrPage_->render();
}

void MainWindow::runInformation(const std::string& line) {
    // The run empties its pane at the start of a sequence and then writes its first line.
    if (run().infoMemo().lines().size() == 1)
        information_.clear();
    information_.add(line);
}

void MainWindow::addInformation(const std::string& line) {
    information_.add(line);
    nmrPage_->showInformationPage();
    render();
}

void MainWindow::choosePath() {
    // A save dialog: the name typed need not exist; its folder is made when the data is saved.
    const PathDialogStart start = pathDialogStart(station_->dataFilePath(), homeFolder());
    std::error_code ec;
    std::filesystem::create_directories(start.folder, ec); // the dialog opens only in a folder
    const QString chosen =
        QFileDialog::getSaveFileName(this, "Path", q(start.proposed), "Enter directory name (*)",
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        setDataPath(chosen.toStdString());
}

void MainWindow::showDataLocation() {
    settings_.DataFilePath = station_->dataFilePath();
    nmrPage_->setDataFolder(q(settings_.DataFilePath));
}

void MainWindow::setDataPath(const std::string& chosen) {
    if (station_->setDataPath(chosen))
        showDataLocation();
}

void MainWindow::dataSaveButtonClick() {
    station_->setCarrierFrequencyText(nmrPage_->carrierFrequencyText().toStdString());
    station_->saveButtonClick();
    render();
}

std::string MainWindow::loadExperiment(const std::string& path) {
    const acquisition::ExperimentLoad load = station_->loadExperiment(path);
    showDataLocation();
    using Stage = acquisition::ExperimentLoad::Stage;
    if (load.stage == Stage::done || load.stage == Stage::arrays) {
        nmrPage_->setCarrierFrequencyText(q(station_->carrierFrequencyText()));
        render();
    }
    return load.error;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (run().running()) {
        const auto answer = QMessageBox::question(
            this, "ZORVANEK NMR", "The pulse program is still running. Exit anyway?");
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        // Closing in the middle of a run leaves the settings file as it was, and the run's
        // journal for the next start.
        keepJournal_ = true;
        run().stopRun();
        event->accept();
        return;
    }
    writeSettingsFile();
    event->accept();
}

} // namespace znmr::app
