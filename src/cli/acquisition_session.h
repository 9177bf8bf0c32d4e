#pragma once

// One link to the spectrometer with everything a run needs around it (run control, the
// Variables and Array tabs, the digital filter and the main-thread queue), so that one process
// can load and run several programs or experiment files on the same link, as the window does.
// Main thread only, except running() and transferring(), which read the links' flags.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/array_panel.h"
#include "acquisition/clocked_dispatcher.h"
#include "acquisition/data_set.h"
#include "acquisition/digital_filter_panel.h"
#include "acquisition/job_queue.h"
#include "acquisition/run_controller.h"
#include "acquisition/station.h"
#include "acquisition/variables_panel.h"
#include "cli/link_setup.h"
#include "common/dispatcher.h"
#include "compiler/ppg_compiler.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/usb_link.h"
#include "simulator/sample.h"

namespace znmr::cli {

struct SessionOptions {
    std::string backend{sim::automaticBackend}; // a name in the table of backends, or auto
    bool virtualTime = false;
    std::uint32_t seed = 20130513;
    bool pattern = false;
    bool scanCounter = false;
    // Whether an automatic save may replace a data set already there. Nobody is there to answer
    // the window's question, so without this the run is refused before it starts.
    bool overwrite = false;
    // The simulator's sample; none for the built-in sample.
    std::optional<sim::SampleDescription> sample;
};

// The sample file a command names (none: the built-in sample) into the options; false with the
// reason on err when it cannot be read.
bool loadSample(const std::string& file, SessionOptions& options, std::ostream& err);

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask a run (or a queue) to stop for as long as this
// lives: a terminal closed or a system shutting down stops the run as Stop does, and what it
// acquired is saved. The previous handlers come back after.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    static bool interrupted();
    // The signal that asked, 0 while none did.
    static int signalNumber();
    // The shell's exit status for a command that signal ended: 128 + the signal (130, 143, 129).
    static int exitStatus();

private:
    using Handler = void (*)(int);
    Handler previousInterrupt_;
    Handler previousTerminate_;
    Handler previousHangUp_;
};

// Signals that must never end a run: a reader of standard output that went away (SIGPIPE)
// and a file-size limit (SIGXFSZ). Ignored, the write fails with EPIPE or EFBIG and is reported
// as any other failed write; their default would end the program before it saved anything.
void ignoreOutputSignals();

// How a run ended.
struct RunOutcome {
    bool started = false;
    // 0 for a run that ended (finished, or a repeat scan stopped after its time), 128 + the
    // signal after SIGINT (130), SIGTERM (143) or SIGHUP (129), 2 when it did not start.
    int status = 0;
};

// The command line's acquisition station: its questions answered by the options, its messages
// and information lines on the streams.
class AcquisitionSession {
public:
    // The carrier frequency a data set records while no experiment gave one (MHz).
    static constexpr const char* defaultCarrierFrequency =
        acquisition::Station::defaultCarrierFrequency;

    // Chooses the bus and prints "link: ..." on out; the link is not opened yet.
    AcquisitionSession(const SessionOptions& options, std::ostream& out, std::ostream& err);
    // Closes the link when it is open.
    ~AcquisitionSession();
    AcquisitionSession(const AcquisitionSession&) = delete;
    AcquisitionSession& operator=(const AcquisitionSession&) = delete;

    bool open();
    void close();

    // Makes the compiled program the session's and transfers it; false (the reason on err) when
    // the transfer failed.
    bool install(std::unique_ptr<TnmrPPG> program);
    // The filter's cutoff follows the program's DW again.
    void automaticCutoff() { station_->automaticCutoff(); }

    // Applies an experiment file as "Load Experiment" does: its program compiled and
    // transferred, its arrays, filter and options restored, and its folder and base name made
    // the session's for the automatic save. Empty on success, else the error text (compile
    // messages go to out first).
    std::string loadExperiment(const std::string& path);
    // The exit status the last failed load calls for: 1 for a program that does not compile or
    // an array the table refused, 2 for a file that is missing or cannot be read.
    int loadFailureStatus() const { return loadFailureStatus_; }

    // Starts the run as the Run button does and waits for its end; Ctrl-C stops it as Stop
    // does. The reception has ended and the link's news have been handled on return.
    RunOutcome runToEnd(std::optional<double> repeatScanSeconds = std::nullopt);
    // The queue's start of a run: the Run button, without waiting.
    void startRun();

    // Writes the data set of the last run into dataFilePath (or a numbered sub-folder) and
    // prints the folder and the files written. Throws FileError.
    acquisition::DataSetResult saveDataSet(const std::string& dataFilePath,
                                           const std::string& dataBaseName, bool subdirectory) {
        return station_->save(dataFilePath, dataBaseName, subdirectory);
    }
    // The save the end of a run makes with "Automatic data save": into the experiment's folder.
    // Its failure is reported on err and remembered (saveFailed()).
    void saveAutomatically();
    bool saveFailed() const { return saveFailed_; }

    // What the last run lacks, when its records hold fewer scans than it asked for: blocks that
    // never came (more scans per sequence than the program acquires, a receiver that stopped
    // sending), or for a repeat scan, which asks for no number, a record no block reached. Such
    // a run is saved, but it is not the measurement asked for. Nothing for a whole run.
    std::optional<std::string> shortfall() const;
    // Runs of the job queue that ended short (each said on err as it ended).
    int shortRuns() const { return shortRuns_; }

    // The run journal's file for the next runs; without one, a run with automatic save keeps
    // its journal beside the data set it saves (DataFilePath/base.journal).
    void setJournalPath(std::string path) { station_->setJournalPath(std::move(path)); }
    std::string journalPath() const { return station_->journalPath(); }
    // Tells once, on err, that standard output can no longer be written; the run goes on.
    void checkOutput();

    // The station's job queue, run by host; dropped before the session closes.
    acquisition::JobQueuePanel& makeJobQueue(acquisition::JobHost& host) {
        return station_->makeJobQueue(host);
    }
    void dropJobQueue() { station_->dropJobQueue(); }

    bool running() const { return station_->running(); }
    bool transferring() const { return station_->transferring(); }

    TnmrPPG* program() { return station_->program(); }
    acquisition::Station& station() { return *station_; }
    acquisition::RunController& run() { return station_->run(); }
    acquisition::VariablesPanel& variables() { return station_->variables(); }
    acquisition::ArrayPanel& array() { return station_->array(); }
    acquisition::DigitalFilterPanel& filter() { return station_->filter(); }
    link::Clock& clock() { return station_->clock(); }
    QueueDispatcher& dispatcher() { return dispatcher_; }
    // A line for the information memo (and the screen).
    void info(const std::string& line);
    const std::string& dataFilePath() const { return station_->dataFilePath(); }
    const std::string& dataBaseName() const { return station_->dataBaseName(); }
    const std::string& carrierFrequencyText() const { return station_->carrierFrequencyText(); }

private:
    class Hooks;
    class Progress;

    // Handles the link's news until done() holds or the clock reaches the deadline, waiting
    // on the clock in between.
    void waitOnClock(const std::function<bool()>& done,
                     std::optional<std::chrono::nanoseconds> deadline = std::nullopt);

    std::ostream& out_;
    std::ostream& err_;
    bool overwrite_ = false;
    StreamMessages messages_;
    acquisition::ClockedDispatcher dispatcher_;
    std::unique_ptr<Hooks> hooks_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<acquisition::Station> station_;

    // The information memo as the data set's log takes it.
    link::LogLines infoMemo_;
    // Set by the end of the sequence: the run (all its array points) is over.
    bool finished_ = false;
    bool saveFailed_ = false;
    int shortRuns_ = 0;
    bool outputFailureTold_ = false;
    int loadFailureStatus_ = 0;
};

} // namespace znmr::cli
