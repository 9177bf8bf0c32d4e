#pragma once

// One acquisition station: the link to the spectrometer (UsbLink, PulserLink, ReceiverLink and
// the optional GPIB terminal) with everything a run needs around it: the digital filter, the
// Variables tab, run control, the Array tab and the job queue. The window and the command line
// build one each and supply only what differs between them through StationHooks: how a
// question is answered, where a message or an information line goes, what is drawn and how a
// pulse program is opened for an experiment file. Loading an experiment, applying its arrays
// and options and saving a data set happen here, once, for both.
//
// Main thread only, except running() and transferring(), which read the links' flags.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/array_panel.h"
#include "acquisition/data_set.h"
#include "acquisition/experiment_file.h"
#include "acquisition/job_queue.h"
#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "common/dispatcher.h"
#include "compiler/ppg_compiler.h"
#include "link/gpib.h"
#include "link/gpib_terminal.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/transport/device_bus.h"
#include "link/usb_link.h"

namespace znmr::acquisition {

// What a front end supplies. Every call is made on the main thread; the defaults do nothing.
class StationHooks {
public:
    virtual ~StationHooks() = default;

    // A message box with one OK button (run control, the Variables and Array tabs).
    virtual void showError(const std::string& /*text*/) {}
    // A Yes/No question; true for Yes.
    virtual bool confirm(const std::string& /*question*/) { return true; }

    // The transfer of a listing, as the pulser link reports it.
    virtual void sendStarted(std::size_t /*lineCount*/) {}
    virtual void sendProgress(std::size_t /*index*/) {}
    virtual void sendFinished() {}
    // The front end's part of a transfer before the lines go; the station has already made the
    // run, the filter and the Variables tab ready for the program.
    virtual void transferStarting() {}
    virtual void transferDone() {}
    virtual void showTerminal() {}
    // The end of a sequence has been handled by run control.
    virtual void sequenceFinished() {}

    // A new acquired set takes the display's style, range and scale; a record to draw.
    virtual void prepareAcquiredData(TFID_2D& /*set*/) {}
    virtual void drawFid(std::uint32_t /*k*/) {}
    // An array run goes on with its next point (before and after the step).
    virtual void arrayStepping() {}
    virtual void arrayStepped() {}
    // Lines for the information pane: run control's, and the others (the array step's, the
    // saved-at line).
    virtual void runInformation(const std::string& /*line*/) {}
    virtual void information(const std::string& /*line*/) {}
    // Run control's state changed (the counter, the captions).
    virtual void runChanged() {}
    // The information pane as a data set's log takes it.
    virtual std::vector<std::string> informationLines() const { return {}; }

    // "Automatic data save" at the end of a run; the front end calls save() as it sees fit.
    virtual void automaticSave() {}
    // A run of the job queue has ended by itself (before the queue is told).
    virtual void jobRunEnded() {}
    // A data set has been written.
    virtual void saved(const DataSetResult& /*result*/) {}
    // The program's file as the front end names it in a data set (the editor's file in the
    // window, empty for a program never saved); none: the program's own file name.
    virtual std::optional<std::string> editorFileName() const { return std::nullopt; }

    // Opens, compiles and transfers the pulse program an experiment names, making it the
    // station's (setProgram or install). Nothing to go on with the experiment's settings (also
    // after a failed compile, which leaves no program to array), else why the load stops.
    virtual std::optional<std::string> openProgram(const std::string& /*ppgFile*/) {
        return std::string("no pulse program can be opened here");
    }
};

// How far the load of an experiment file got.
struct ExperimentLoad {
    enum class Stage { done, file, program, arrays };
    Stage stage = Stage::done;
    // Empty when done, else why it stopped.
    std::string error;
};

class Station {
public:
    // The carrier frequency a data set records while no experiment gave one (MHz).
    static constexpr const char* defaultCarrierFrequency = "100";

    // The bus is the caller's choice of backend; the link is not opened yet. The dispatcher and
    // the references must outlive the station.
    Station(std::unique_ptr<link::DeviceBus> bus, std::shared_ptr<link::Clock> clock,
            Dispatcher& dispatcher, link::LinkMessages& messages, StationHooks& hooks);
    // Ends the job queue, the reception and the link.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    bool open() { return usb_->openUSB(); }
    // Ends a reception still taking a block and closes the link; run control keeps its state
    // (the acquired set, the journal) for a save after.
    void close();
    // Closes everything for good: the queue, run control, the link.
    void shutDown();

    // The GPIB bus of the magnet supply: its terminal starts up on it.
    void attachGpib(std::shared_ptr<link::GpibBus> bus);
    link::GpibTerminal* gpib() { return gpib_.get(); }

    // The compiled program changes (nullptr: none, or it did not compile): run control, the
    // Variables tab and the filter follow it, and the Array tab starts over. The program must
    // outlive its use here.
    void setProgram(TnmrPPG* ppg);
    TnmrPPG* program() const { return ppg_; }
    // A program the station keeps: made the station's and transferred; false when the transfer
    // failed (its messages are the link's).
    bool install(std::unique_ptr<TnmrPPG> program);
    // The filter's cutoff follows the program's DW again (10 us without one).
    void automaticCutoff();

    // Applies an experiment file as "Load Experiment" does: its folder and base name made the
    // station's, its program opened through the hooks, then its arrays through the Array tab's
    // checks, its filter and its acquisition options.
    ExperimentLoad loadExperiment(const std::string& path);
    // A loaded experiment's arrays given to the Array tab, each through the checks of Apply;
    // the refusal names the file's array ("Arrayed variable ..."), nothing when all were taken.
    std::optional<std::string> applyArrays(const ExperimentSettings& settings);

    // "Path" once a folder was chosen: the data files take its name without extensions, in a
    // folder of that name beside it. False (nothing changed) for a name that leaves no base.
    bool setDataPath(const std::string& chosen);
    void setDataLocation(std::string dataFilePath, std::string dataBaseName);
    const std::string& dataFilePath() const { return dataFilePath_; }
    const std::string& dataBaseName() const { return dataBaseName_; }
    // The data file a run would replace: empty while the folder or the name is unknown.
    std::string dataFile() const;
    const std::string& carrierFrequencyText() const { return carrierFrequencyText_; }
    void setCarrierFrequencyText(std::string text) { carrierFrequencyText_ = std::move(text); }
    // The run journal's file; without one, a run with automatic save keeps its journal beside
    // the data set it saves (DataFilePath/base.journal).
    void setJournalPath(std::string path) { journalPath_ = std::move(path); }
    std::string journalPath() const;

    // Writes the data set of the last run (or an empty one) into dataFilePath, or a numbered
    // sub-folder; the saved-at line goes to the run's information. Throws FileError.
    DataSetResult save(const std::string& dataFilePath, const std::string& dataBaseName,
                       bool subdirectory);
    // The "Save" button: into the station's folder, asking before it replaces a folder that is
    // there; failures are shown, not thrown.
    void saveButtonClick();
    // The save of "Save" and of the window's automatic save: failures shown, the journal gone
    // when no run goes on.
    void saveToDataFolder();

    // The job queue (the Experiments tab), once the front end gave it its host.
    JobQueuePanel& makeJobQueue(JobHost& host);
    JobQueuePanel* jobs() { return jobs_.get(); }
    void dropJobQueue() { jobs_.reset(); }

    bool running() const { return pulser_->running(); }
    bool transferring() const { return pulser_->transferring() || receiver_->busy(); }

    link::Clock& clock() { return *clock_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    link::UsbLink& usb() { return *usb_; }
    link::PulserLink& pulser() { return *pulser_; }
    link::ReceiverLink& receiver() { return *receiver_; }
    DigitalFilterPanel& filter() { return filter_; }
    VariablesPanel& variables() { return *variables_; }
    RunController& run() { return *run_; }
    const RunController& run() const { return *run_; }
    ArrayPanel& array() { return *array_; }

private:
    // Run control's, the tabs' and the pulser link's hooks, answered here or by hooks_.
    class Wiring;

    std::shared_ptr<link::Clock> clock_;
    std::unique_ptr<link::DeviceBus> bus_;
    Dispatcher& dispatcher_;
    link::LinkMessages& messages_;
    StationHooks& hooks_;
    std::unique_ptr<Wiring> wiring_;
    SystemWallClock wall_;
    DigitalFilterPanel filter_;
    std::unique_ptr<link::UsbLink> usb_;
    std::unique_ptr<link::PulserLink> pulser_;
    std::unique_ptr<link::ReceiverLink> receiver_;
    std::unique_ptr<VariablesPanel> variables_;
    std::unique_ptr<RunController> run_;
    std::unique_ptr<ArrayPanel> array_;
    std::unique_ptr<JobQueuePanel> jobs_;
    std::shared_ptr<link::GpibBus> gpibBus_;
    std::unique_ptr<link::GpibTerminal> gpib_;

    TnmrPPG* ppg_ = nullptr;
    std::unique_ptr<TnmrPPG> owned_; // a program install() keeps
    std::string dataFilePath_;
    std::string dataBaseName_;
    std::string carrierFrequencyText_ = defaultCarrierFrequency;
    std::string journalPath_;
    bool closed_ = false;
};

} // namespace znmr::acquisition
