/*
 * Runs a list of experiment files through a job queue on one link. The queue drives the session
 * through a host object, which loads each file, starts its run and counts what went wrong; the
 * host needs the queue in turn, so the two are joined once both exist. The main loop pumps the
 * dispatcher until the host reports the end, passing a signal on as a stop. The host's counts and
 * the session's state then decide the exit status.
 */
#include "cli/run_command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <iostream>
#include <unistd.h>

#include "acquisition/job_queue.h"
#include "cli/acquisition_session.h"

namespace znmr::cli {

namespace {

using namespace std::chrono_literals;

// The queue's view of the session. A job that cannot start its run (its experiment did not
// load, or run control refused) counts as run and finished at once, so that the queue, which
// waits for a run to start and end, goes on with the next job.
class SessionJobHost final : public acquisition::JobHost {
public:
    SessionJobHost(AcquisitionSession& session, std::ostream& out, std::ostream& err)
        : session_(session), out_(out), err_(err) {}

    // Must be called before the queue runs, since the job callbacks dereference queue_.
    void setQueue(acquisition::JobQueuePanel* queue) { queue_ = queue; }

    // A skipped job has no run in the session, so skipping_ stands in for one until the queue next
    // asks for the job list.
    bool running() const override { return session_.running() || skipping_.load(); }
    bool transferring() const override { return session_.transferring(); }

    // The index counts from zero: index 1 of four jobs prints "job 2/4: " and its line. The text
    // is kept for the message of a load that fails.
    void selectJobItem(std::size_t index) override {
        job_ = "job " + std::to_string(index + 1) + "/" + std::to_string(queue_->lines().size()) +
               ": " + queue_->lines()[index];
        out_ << job_ << '\n';
    }

    std::string loadExperiment(const std::string& path) override {
        const std::string failure = session_.loadExperiment(path);
        loaded_ = failure.empty();
        if (!loaded_) {
            err_ << "znmr: " << job_ << ": " << failure << " (job skipped)\n";
            ++failedLoads;
        } else if (!session_.run().options().autoSave) {
            err_ << "znmr: warning: " << path
                 << " does not save its data set (automatic data save is off)\n";
        }
        return failure;
    }

    void startRun() override {
        if (loaded_) {
            session_.startRun();
            if (!session_.running())
                ++failedStarts;
        }
        // Reached after a failed load as well as a refused start; only the refused start is
        // counted above, as loadExperiment has counted the other. skipping_ is set before
        // jobFinished so that the queue finds the job running if it asks during that call.
        if (!session_.running()) {
            skipping_ = true;
            queue_->jobFinished();
        }
    }

    // Asking for the list ends the pretended run. The method is const, which is why skipping_ is
    // mutable.
    std::vector<std::string> jobListLines() const override {
        skipping_ = false;
        return queue_->lines();
    }

    void finished() override {
        queue_->reap();
        done = true;
    }

    bool done = false;
    int failedLoads = 0;
    int failedStarts = 0;

private:
    AcquisitionSession& session_;
    std::ostream& out_;
    std::ostream& err_;
    acquisition::JobQueuePanel* queue_ = nullptr;
    std::string job_;
    bool loaded_ = false;
    mutable std::atomic<bool> skipping_{false};
};

} // namespace

int runJobs(const RunOptions& o, std::ostream& out, std::ostream& err) {
    if (!virtualTimeAllowed(o, err))
        return 2;
    if (o.experiments.empty()) {
        err << "znmr: no experiment file: give one or more EXPFILE\n";
        return 2;
    }
    // Repeats the range check of the command-line option for callers that fill in RunOptions
    // themselves.
    if (o.intervalSeconds < acquisition::JobQueuePanel::intervalMin ||
        o.intervalSeconds > acquisition::JobQueuePanel::intervalMax) {
        err << "znmr: --interval takes " << acquisition::JobQueuePanel::intervalMin << " to "
            << acquisition::JobQueuePanel::intervalMax << " seconds\n";
        return 2;
    }

    SessionOptions link;
    link.backend = o.backend;
    link.virtualTime = o.virtualTime;
    link.seed = o.seed;
    if (!loadSample(o.sampleFile, link, err))
        return 2;
    link.scanCounter = o.scanCounter;
    link.overwrite = o.overwrite;
    AcquisitionSession session(link, out, err);
    if (!session.open())
        return 2;

    // The host is destroyed before the session, being declared after it, so the queue that works
    // through it is dropped explicitly at the end, while the host still exists.
    SessionJobHost host(session, out, err);
    acquisition::JobQueuePanel& queue = session.makeJobQueue(host);
    host.setQueue(&queue);
    for (const std::string& file : o.experiments)
        queue.addJob(file);
    queue.setIntervalText(std::to_string(o.intervalSeconds));

    bool stopped = false;
    {
        InterruptGuard guard;
        queue.runJob();
        while (!host.done) {
            session.dispatcher().runUntil([&] { return host.done || guard.interrupted(); }, 10ms);
            // stopped makes the first signal ask for the stop once. The loop then goes on until
            // host.done, so that the end of the run and of the queue is still dispatched.
            if (guard.interrupted() && !stopped) {
                stopped = true;
                // Stop ends the queue through run control; between runs the queue alone.
                if (session.running()) {
                    session.run().stopRun();
                    session.run().stopFidReceiver();
                } else {
                    queue.terminateJob();
                }
            }
        }
    }
    session.close();
    session.dropJobQueue();
    // The order ranks the outcomes: a signal first, then jobs that did not load, start or reach
    // their scans, then a failed save. One failed load together with one failed save therefore
    // gives 1, not 2.
    if (stopped)
        return InterruptGuard::exitStatus(); // 130, 143 or 129, as the signal was
    if (host.failedLoads > 0 || host.failedStarts > 0 || session.shortRuns() > 0)
        return 1;
    return session.saveFailed() ? 2 : 0;
}

void addRunCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<RunOptions>();
    CLI::App* cmd =
        app.add_subcommand("run", "run experiment files one after another through the job queue");
    cmd->add_option("EXPFILE", o->experiments, "experiment files (.exp), run in this order")
        ->required();
    cmd->add_option("--interval", o->intervalSeconds,
                    "seconds between loading a job and starting its run (1 to 30, default 10)")
        ->check(CLI::Range(acquisition::JobQueuePanel::intervalMin,
                           acquisition::JobQueuePanel::intervalMax));
    addLinkOptions(*cmd, *o, true);
    cmd->add_flag("--overwrite", o->overwrite,
                  "an automatic save may replace the data set already there (without it such a "
                  "job is not run)");
    cmd->callback([o, &status] {
        o->scanCounter = isatty(STDOUT_FILENO) != 0;
        status = runJobs(*o, std::cout, std::cerr);
    });
}

} // namespace znmr::cli
