/*
 * Runs acquisitions for the command line: it builds a link backend and a station on one shared
 * clock, loads a program or experiment, starts the run and waits for its end. The station calls
 * back through Hooks, which print to the streams, trigger saves and set the finished flag that the
 * wait loop in runToEnd watches. News from the link reaches this thread through the dispatcher, so
 * the waits here keep pumping it. A session is opened first, then given a program, then run, then
 * closed. Signals leave only a number behind, which the loop polls.
 */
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

// Zero means no signal has come; otherwise it holds the number of the first one.
std::atomic<int> interruptSignal{0};
// A signal handler may touch only lock-free atomics: one with a lock inside could deadlock against
// the thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onInterrupt(int signal) {
    // The first signal decides the exit status.
    int none = 0;
    // The exchange succeeds only while the value is still 0, so SIGINT (2) followed by SIGTERM
    // (15) leaves 2.
    interruptSignal.compare_exchange_strong(none, signal);
}

} // namespace

// Guards nest: runAcquire holds one for the whole command and runToEnd makes another inside it.
// The inner one saves onInterrupt as its previous handler, so the signals stay caught when it
// goes. The number is shared, so a new guard clears it for the outer one too.
InterruptGuard::InterruptGuard()
    : previousInterrupt_(std::signal(SIGINT, onInterrupt)),
      previousTerminate_(std::signal(SIGTERM, onInterrupt)),
      previousHangUp_(std::signal(SIGHUP, onInterrupt)) {
    interruptSignal = 0;
}

// Puts the earlier handlers back, so nested guards must end in reverse order. The signal number is
// left as it is, which lets runAcquire still read it after runToEnd has returned.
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

// Follows the shell's convention: SIGINT gives 128 + 2 = 130, SIGTERM 128 + 15 = 143. Without a
// signal it would give 128, so callers ask interrupted() first.
int InterruptGuard::exitStatus() {
    return 128 + interruptSignal.load();
}

// With these ignored, writing to a closed pipe or past the file size limit fails as an ordinary
// write error instead of ending the process in mid-run; checkOutput then finds the failed stream.
void ignoreOutputSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The scan counter, kept on one line of a terminal; the information lines go above it.
class AcquisitionSession::Progress {
public:
    Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    // The carriage return and erase sequence clear the old text first, so a shorter counter leaves
    // no tail of a longer one. Unchanged text is not redrawn.
    void counter(const std::string& text) {
        if (!terminal_ || text == shown_)
            return;
        shown_ = text;
        out_ << "\r\033[K" << text << std::flush;
    }
    // Wipes the counter, writes the line in its place and draws the counter again below it.
    void line(const std::string& text) {
        if (terminal_ && !shown_.empty())
            out_ << "\r\033[K";
        out_ << text << '\n';
        if (terminal_ && !shown_.empty())
            out_ << shown_ << std::flush;
    }
    // Steps below the counter and forgets it, so that later lines neither erase nor redraw it.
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

// Questions answered by the options, messages and lines on the streams.
class AcquisitionSession::Hooks final : public acquisition::StationHooks {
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
    // An array experiment goes on with its next point from there.
    void sequenceFinished() override { s_.finished_ = !s_.station_->running(); }
    void runChanged() override {
        const acquisition::RunControls& c = s_.station_->run().controls();
        if (c.acqCountVisible)
            s_.progress_->counter(c.acqCountText);
    }
    void runInformation(const std::string& line) override { s_.info(line); }
    void information(const std::string& line) override { s_.info(line); }
    std::vector<std::string> informationLines() const override { return s_.infoMemo_.lines(); }
    void automaticSave() override { s_.saveAutomatically(); }
    void jobRunEnded() override {
        // A job's run that ended by itself short of its scans is said as it ends, and makes the
        // queue's exit status 1, as the same run does in znmr acquire.
        if (!s_.station_->run().aborted())
            if (const auto missing = s_.shortfall()) {
                s_.err_ << "znmr: " << *missing << '\n';
                ++s_.shortRuns_;
            }
    }
    void saved(const acquisition::DataSetResult& result) override {
        s_.out_ << "data set: " << result.folder << '\n';
        for (const std::string& file : result.files)
            s_.out_ << "  " << file << '\n';
    }
    // Returns nothing on success and the failure's text otherwise. Success includes the transfer,
    // since install waits for it.
    std::optional<std::string> openProgram(const std::string& ppgFile) override {
        auto ppg = std::make_unique<TnmrPPG>(3, ppgFile);
        if (ppg->loadFromFile(ppgFile) != 0)
            return programLoadFailure(*ppg, ppgFile);
        ppg->compile();
        if (!ppg->compiled) {
            // Tells compile errors (1) from file and link errors (2).
            // AcquisitionSession::loadExperiment sets 2 before it starts and afterwards overwrites
            // the status only for two stages, so a 1 set here during a load survives the others.
            s_.loadFailureStatus_ = 1;
            for (const auto& line : ppg->Messages)
                s_.out_ << line << '\n';
            return "pulse program \"" + ppgFile + "\" does not compile";
        }
        if (!s_.install(std::move(ppg)))
            return "the transfer of \"" + ppgFile + "\" failed";
        return std::nullopt;
    }

private:
    AcquisitionSession& s_;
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

// The hooks and the counter are made before the station, which takes the hooks by reference.
// Dispatcher, bus and station must share one clock, or waits and simulated events would run on
// different times.
AcquisitionSession::AcquisitionSession(const SessionOptions& options, std::ostream& out,
                                       std::ostream& err)
    : out_(out), err_(err), overwrite_(options.overwrite), messages_(err),
      hooks_(std::make_unique<Hooks>(*this)),
      progress_(std::make_unique<Progress>(out, options.scanCounter)) {
    std::shared_ptr<link::Clock> clock = makeClock(options.virtualTime);
    dispatcher_.setClock(clock);
    std::unique_ptr<link::DeviceBus> bus = makeBus(options, clock, out);
    station_ = std::make_unique<acquisition::Station>(std::move(bus), std::move(clock), dispatcher_,
                                                      messages_, *hooks_);
}

// Names the first record that falls short, or returns nothing when none does or no data exist.
// With NA 16 and nacq 4 each record should hold 64 scans, so one with 48 is reported as "48 of
// 64". A repeat scan has no fixed total, so there one scan per record is enough.
std::optional<std::string> AcquisitionSession::shortfall() const {
    const acquisition::RunController& run = station_->run();
    const std::shared_ptr<acquisition::AcquiredData> acquired = run.acquiredData();
    if (!acquired)
        return std::nullopt;
    const bool repeatScan = run.options().repeatScan;
    const std::int64_t asked = run.NA() * run.nacq();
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

// Closes again even after an explicit close(), as in runAcquire, so close() must stay repeatable.
AcquisitionSession::~AcquisitionSession() {
    close();
}

bool AcquisitionSession::open() {
    return station_->open();
}

void AcquisitionSession::close() {
    station_->close();
    // Handles what the station queued up to its closing, while the hooks still exist.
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
    // A failed write may sit unnoticed in the buffer; flushing brings it out now.
    out_.flush();
    if (out_)
        return;
    // The stream keeps no reason (errno is long overwritten when the flush finds the failure).
    outputFailureTold_ = true;
    err_ << "znmr: cannot write to standard output; the run goes on and its data are saved as "
            "asked\n";
}

bool AcquisitionSession::install(std::unique_ptr<TnmrPPG> program) {
    if (!station_->install(std::move(program)) || messages_.failed)
        return false;
    // The listing goes out from the link's thread; its news come through the queue.
    while (station_->transferring())
        dispatcher_.runUntil([this] { return !station_->transferring(); }, 10ms);
    // News queued just before the transfer ended may still wait here, and could set the failure
    // flag read next.
    dispatcher_.runPending();
    return !messages_.failed;
}

std::string AcquisitionSession::loadExperiment(const std::string& path) {
    loadFailureStatus_ = 2;
    const acquisition::ExperimentLoad load = station_->loadExperiment(path);
    using Stage = acquisition::ExperimentLoad::Stage;
    // A finished load gives 0 and one that stopped at its arrays gives 1; other stages keep the
    // status set before or during the load.
    if (load.stage == Stage::done || load.stage == Stage::arrays)
        loadFailureStatus_ = load.stage == Stage::done ? 0 : 1;
    return load.error;
}

void AcquisitionSession::startRun() {
    if (!running())
        station_->run().runStopButtonClick();
}

void AcquisitionSession::waitOnClock(const std::function<bool()>& done,
                                     std::optional<std::chrono::nanoseconds> deadline) {
    link::Clock& clock = station_->clock();
    while (true) {
        // The count is read before the queue is handled and done() is tested. A change that comes
        // in between makes it stale, so awaitChange does not sleep through that change.
        const std::uint64_t seen = clock.changes();
        dispatcher_.runPending();
        if (done() || (deadline && clock.now() >= *deadline))
            return;
        clock.awaitChange(seen, 10ms, deadline);
    }
}

RunOutcome AcquisitionSession::runToEnd(std::optional<double> repeatScanSeconds) {
    acquisition::RunController& run = station_->run();
    link::Clock& clock = station_->clock();
    // This thread runs on the clock until the run is over: virtual time holds while it starts
    // the run and handles the link's news, and its repeat-scan deadline is a time on it.
    link::ClockParticipation place = clock.participate();
    place.enter();
    RunOutcome outcome;
    // Cleared before the click, since the hooks may set it as soon as the run starts.
    finished_ = false;
    InterruptGuard guard;
    run.runStopButtonClick();
    outcome.started = run.running();
    if (!outcome.started) {
        outcome.status = 2;
    } else {
        // The scans start once the pulser has settled, a step of the link's queue; a repeat
        // scan's time counts from there.
        waitOnClock([&] { return !station_->transferring() || guard.interrupted(); });
        // For 2.5 seconds this is now plus 2,500,000,000 ns. Without a repeat scan it is merely
        // now, and goes unused because timeUp and the wait both test repeatScanSeconds first.
        const auto deadline =
            clock.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::duration<double>(repeatScanSeconds.value_or(0)));
        auto timeUp = [&] { return repeatScanSeconds && clock.now() >= deadline; };
        while (!finished_) {
            waitOnClock([&] { return finished_ || guard.interrupted() || timeUp(); },
                        repeatScanSeconds ? std::optional{deadline} : std::nullopt);
            // A run that ended by itself counts as finished even if a signal or the deadline came
            // at the same moment.
            if (finished_)
                break;
            if (guard.interrupted() || timeUp()) {
                run.stopRun();
                // An interrupt outranks the deadline: when both hold, the status is that of the
                // signal.
                outcome.status = guard.interrupted() ? InterruptGuard::exitStatus() : 0;
                break;
            }
        }
        // The reception ends (a stopped one at once) before the set is saved.
        run.stopFidReceiver();
        dispatcher_.runPending();
    }
    progress_->end();
    return outcome;
}

void AcquisitionSession::saveAutomatically() {
    try {
        station_->save(station_->dataFilePath(), station_->dataBaseName(),
                       station_->run().options().createSubdirectory);
        // Reached only when save did not throw; after a failure the journal stays as the copy of
        // the run's blocks, and saveFailed_ makes runAcquire return 2.
        station_->run().discardJournal();
    } catch (const std::exception& e) {
        err_ << "znmr: " << e.what() << '\n';
        saveFailed_ = true;
    }
}

} // namespace znmr::cli
