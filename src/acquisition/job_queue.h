#pragma once

// The job queue of the "Experiments" tab: experiment files run one after another, each loaded
// (its program compiled and transferred, its settings restored), given an interval, acquired,
// and waited for. A worker thread only sleeps, polls and hands its steps to the main thread,
// where everything touching the window, the files or the spectrometer happens; it waits for
// each step, which is the queue's real synchronisation point.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/dispatcher.h"
#include "link/transport/device_bus.h"

namespace znmr::acquisition {

// What the queue asks of the window: every call but the two flags is made on the main thread.
class JobHost {
public:
    virtual ~JobHost() = default;
    // The run flag and the line-transfer flag. The worker polls them from its own thread, so
    // they must be safe to read there (the links keep them as atomics).
    virtual bool running() const = 0;
    virtual bool transferring() const = 0;
    // loadExperiment: empty on success, else the error text (which the queue keeps, unshown).
    virtual std::string loadExperiment(const std::string& path) = 0;
    virtual void selectJobItem(std::size_t /*index*/) {}
    virtual void enableRunButton() {}
    // startRun, exactly as the Run button does.
    virtual void startRun() = 0;
    // The lines of the job list now (lines added while the queue runs join it).
    virtual std::vector<std::string> jobListLines() const = 0;
    // The queue has ended: "Run job" enabled again.
    virtual void finished() {}
};

class TExpJobThread {
public:
    // The fixed pauses around loading a job.
    static constexpr std::chrono::milliseconds settlePause{2000};
    static constexpr std::chrono::milliseconds defaultInterval{10000};

    // Starts at once. The host, the clock and the dispatcher must outlive the thread.
    TExpJobThread(std::vector<std::string> expFiles, std::chrono::milliseconds interval,
                  JobHost& host, link::Clock& clock, Dispatcher& dispatcher);
    // Asks the thread to end and joins it.
    ~TExpJobThread();
    TExpJobThread(const TExpJobThread&) = delete;
    TExpJobThread& operator=(const TExpJobThread&) = delete;

    // From run control: the current job's acquisition ended normally.
    void setJobFinished() { jobFinished_ = true; }
    // From run control: a run was aborted; the queue ends after the current step.
    void terminate() { thread_.request_stop(); }
    void join();

    bool allFinished() const { return allFinished_.load(); }
    bool ended() const { return ended_.load(); }
    // The error text of the last experiment load.
    std::string errStr() const;
    std::size_t counter() const { return counter_.load(); }

private:
    void execute(std::stop_token stop);
    // Sleeps d on the clock; false when a stop came first.
    bool pause(const std::stop_token& stop, std::chrono::milliseconds d);
    // Polls every millisecond until pred holds or a stop is asked for; false on the stop.
    // onTheRun: see waitForRun.
    bool waitUntil(const std::stop_token& stop, const std::function<bool()>& pred,
                   bool onTheRun = false);
    // The same for a wait on the run itself (its start, its end): the run's own threads move
    // the clock while it lasts, so this one looks at it on the steady clock and leaves the
    // spectrometer's alone. On a virtual clock, a queue that moved it too ran time past the
    // run's block timeouts while the reception thread waited to be scheduled, and blocks were
    // lost.
    bool waitForRun(const std::stop_token& stop, const std::function<bool()>& pred);
    // Runs fn on the main thread and waits for it; false when a stop came first.
    bool onMainThread(const std::stop_token& stop, std::function<void()> fn);

    std::vector<std::string> expFiles_;
    std::chrono::milliseconds interval_;
    JobHost& host_;
    link::Clock& clock_;
    Dispatcher& dispatcher_;

    std::atomic<bool> jobFinished_{false};
    std::atomic<bool> allFinished_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::size_t> counter_{0};
    mutable std::mutex errorMutex_;
    std::string errStr_;

    std::jthread thread_; // last: joined before the members it uses go
};

// The "Experiments" tab's queue controls without their widgets.
class JobQueuePanel {
public:
    // The interval box: 1 to 30 seconds, 10 at first.
    static constexpr int intervalMin = 1;
    static constexpr int intervalMax = 30;

    JobQueuePanel(JobHost& host, link::Clock& clock, Dispatcher& dispatcher);

    const std::vector<std::string>& lines() const { return lines_; }
    int selected() const { return selected_; }
    void select(int row) { selected_ = row; }
    const std::string& intervalText() const { return intervalText_; }
    void setIntervalText(std::string text) { intervalText_ = std::move(text); }
    bool jobRunning() const { return job_ && !job_->ended(); }
    bool runJobEnabled() const { return !jobRunning(); }
    // Whether "Run" was disabled by adding a job (the queue starts the runs) and enabled by
    // clearing the list.
    bool runButtonEnabled() const { return runButtonEnabled_; }

    // "Add job" with the chosen file; "Clear"; the pop-up "Delete" on the selected line.
    void addJob(const std::string& path);
    void clearJobs();
    void deleteSelected();
    // "Run job": nothing with an empty list or while a queue runs.
    void runJob();
    // From run control.
    void jobFinished();
    void terminateJob();
    // Joins an ended queue (so a new one can start); the window calls it from its finished().
    void reap();
    const TExpJobThread* job() const { return job_.get(); }

private:
    JobHost& host_;
    link::Clock& clock_;
    Dispatcher& dispatcher_;
    std::vector<std::string> lines_;
    int selected_ = -1;
    std::string intervalText_ = "10";
    bool runButtonEnabled_ = true;
    std::unique_ptr<TExpJobThread> job_;
};

} // namespace znmr::acquisition
