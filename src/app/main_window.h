#pragma once

// The main window: it owns every long-lived object of the program (the acquisition station with
// the link and its threads, the compiled program, the data sets, the settings) and puts the
// pages together. The backend of the link (the FTDI devices or the simulated spectrometer) is
// chosen here, once, unless the options bring one.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/array_panel.h"
#include "acquisition/digital_filter_panel.h"
#include "acquisition/job_queue.h"
#include "acquisition/run_controller.h"
#include "acquisition/station.h"
#include "acquisition/variables_panel.h"
#include "app/model/data_process_model.h"
#include "app/model/plot_interaction.h"
#include "app/model/settings.h"
#include "link/gpib.h"
#include "link/gpib_terminal.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/transport/device_bus.h"
#include "link/usb_link.h"
#include "simulator/spectrometer.h"

class QLabel;
class QTabWidget;

namespace znmr::app {

class AcquisitionPlotPanel;
class CompiledPage;
class EditorPage;
class NmrPage;
class ProcessingPlotPanel;
class StyleDialog;
class QtDispatcher;

struct MainWindowOptions {
    // A name in the table of backends (simulator/backends.h), or "auto": the FTDI pair when
    // attached, else the simulator.
    std::string backend = "auto";
    // The settings file; empty: the user's config folder.
    std::string iniFile;
    // The simulated spectrometer's sample file; empty: the settings file's, else the built-in.
    std::string sampleFile;
    // The clock of the link and of every timed step (the backend's buses run on it); none:
    // the steady clock.
    std::shared_ptr<link::Clock> clock;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr const char* caption = "ZORVANEK NMR 1.01-alpha4  13 May 2013";

    QTabWidget* pages() const { return pages_; }
    NmrPage* nmrPage() const { return nmrPage_; }
    EditorPage* editorPage() const { return editorPage_; }
    PlotInteraction& plots() { return *plots_; }
    acquisition::RunController& run() { return station_->run(); }
    link::UsbLink& usb() { return station_->usb(); }
    acquisition::Station& station() { return *station_; }
    // Opens a pulse program in the editor and compiles it (the command line's --open).
    // False when the file could not be opened.
    bool openAndCompile(const QString& file);
    acquisition::ArrayPanel& arrayPanel() { return station_->array(); }
    acquisition::JobQueuePanel& jobQueue() { return *station_->jobs(); }
    const Settings& settings() const { return settings_; }
    const std::string& dataBaseName() const { return station_->dataBaseName(); }
    // The lines of the "Information" pane: the run's, the array steps' and the saved-at lines.
    const link::LogLines& information() const { return information_; }

    // "Path" once the dialog gave a name: the data files take its name without extensions, in
    // a folder of that name beside it. Nothing is created on disk.
    void setDataPath(const std::string& chosen);
    // "Save" beside the run button.
    void dataSaveButtonClick();
    // Applies an experiment file: its program opened, compiled and transferred, then its
    // arrays, filter and acquisition options. Empty on success, else why it stopped.
    std::string loadExperiment(const std::string& path);
    // Loads data into the Data Process page as its buttons do, with the file given instead of
    // chosen (the command line's --process-data): a Bruker folder (acqus), a Varian folder
    // (procpar) or a saved .sm2p file; then, when `recipe` is not empty, applies that recipe
    // file through the page's list, and shows the whole record, its real part only. The
    // messages the page would have shown are returned instead (none: it worked).
    std::vector<std::string> processData(const std::string& path, const std::string& recipe);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Messages;
    class StationSide;
    class JobHooks;
    class DataDialogs;

    void render();
    void startUp();
    sim::SimulatedSpectrometerOptions simulatorOptions();
    // The link label in the status bar: its backend, and whether it is open.
    void showLinkState();
    void readSettingsFile();
    void writeSettingsFile();
    // On the first start, the screen's size decides; later, the settings file's geometry.
    void placeWindow();
    // The station's folder and base name, shown and kept in the settings.
    void showDataLocation();
    // The compiled program changes: the run, the Variables tab and the filter follow it.
    void useProgram(TnmrPPG* ppg);
    void transfer();
    void compiled(TnmrPPG* ppg);
    void showStyleDialog(bool acquisition);
    void choosePath();
    // At start: a journal left by a run that was not saved is offered for recovery.
    void offerJournal();
    void addInformation(const std::string& line);
    // The run's own lines, mirrored into information_.
    void runInformation(const std::string& line);

    MainWindowOptions options_;
    std::filesystem::path iniPath_;
    bool keepJournal_ = false; // closed during a run: the journal waits for the next start
    Settings settings_;
    std::unique_ptr<Messages> messages_;
    std::unique_ptr<StationSide> stationSide_;
    std::unique_ptr<JobHooks> jobHooks_;
    QtDispatcher* dispatcher_ = nullptr; // a child of the window
    std::unique_ptr<acquisition::Station> station_;
    link::LogLines information_;
    // The backend's magnet supply, until the settings say whether it is used.
    std::shared_ptr<link::GpibBus> gpibBus_;
    TnmrPPG* ppg_ = nullptr;         // the program of the last compile, owned by the editor
    TFID_2D processedData_{1.0f, 1}; // the data of the Data Process page
    std::unique_ptr<PlotInteraction> plots_;
    std::unique_ptr<DataDialogs> dataDialogs_;
    std::unique_ptr<DataProcessModel> dataProcess_; // after plots_: it unhooks itself from them

    QTabWidget* pages_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    NmrPage* nmrPage_ = nullptr;
    EditorPage* editorPage_ = nullptr;
    CompiledPage* compiledPage_ = nullptr;
    AcquisitionPlotPanel* acqPlot_ = nullptr;
    ProcessingPlotPanel* procPlot_ = nullptr;
    StyleDialog* styleDialog_ = nullptr; // made once, shown on demand
};

} // namespace znmr::app
