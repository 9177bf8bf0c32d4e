/*
 * Runs a list of experiment files in order on a worker thread, and keeps the list and button state
 * from which such a queue is started. Each pass of the worker's loop waits for an idle
 * spectrometer, selects and loads one file, waits out the transfer and the interval, starts the
 * run and blocks until its end is reported through an atomic flag. A stop request makes whichever
 * wait or step is current return false, which leaves the loop. The panel owns at most one queue
 * and must join an ended one before starting the next.
 */
#include "acquisition/job_queue.h"

#include <algorithm>
#include <thread>

#include "common/number_format.h"

namespace znmr::acquisition {

using namespace std::chrono_literals;

namespace {
constexpr auto pollInterval = 1ms;
} // namespace

TExpJobThread::TExpJobThread(std::vector<std::string> expFiles, std::chrono::milliseconds interval,
                             JobHost& host, link::Clock& clock, Dispatcher& dispatcher)
    : expFiles_(std::move(expFiles)), interval_(interval), host_(host), clock_(clock),
      dispatcher_(dispatcher) {
    // Started in the body, not the initialiser list, because execute() uses the other members at
    // once and they must all be built first.
    thread_ = std::jthread([this](std::stop_token stop) { execute(stop); });
}

TExpJobThread::~TExpJobThread() {
    thread_.request_stop();
    join();
}

// May be called twice: reap() joins and then destroys the object, whose destructor joins again and
// finds nothing joinable.
void TExpJobThread::join() {
    if (thread_.joinable())
        thread_.join();
}

std::string TExpJobThread::errStr() const {
    std::lock_guard lock(errorMutex_);
    return errStr_;
}

bool TExpJobThread::pause(const std::stop_token& stop, std::chrono::milliseconds d) {
    // In slices, so that a stop is noticed within one of them.
    constexpr auto slice = 10ms;
    while (d > std::chrono::milliseconds::zero()) {
        if (stop.stop_requested())
            return false;
        // The last slice is whatever remains: 25 ms sleeps as 10, 10 and 5. A zero or negative d
        // never enters the loop and just reports the stop state.
        const auto step = std::min(d, std::chrono::milliseconds(slice));
        clock_.sleepFor(step);
        d -= step;
    }
    return !stop.stop_requested();
}

bool TExpJobThread::waitUntil(const std::stop_token& stop, const std::function<bool()>& pred,
                              bool onTheRun) {
    while (!pred()) {
        if (stop.stop_requested())
            return false;
        if (onTheRun)
            std::this_thread::sleep_for(pollInterval);
        else
            clock_.sleepFor(pollInterval);
    }
    // Asked again because pred may have come true after a stop was requested; the stop wins, so
    // callers never go on to another step.
    return !stop.stop_requested();
}

bool TExpJobThread::waitForRun(const std::stop_token& stop, const std::function<bool()>& pred) {
    return waitUntil(stop, pred, true);
}

bool TExpJobThread::onMainThread(const std::stop_token& stop, std::function<void()> fn) {
    return invokeUnlessStopped(dispatcher_, stop, std::move(fn));
}

void TExpJobThread::execute(std::stop_token stop) {
    counter_ = 0;
    auto notRunning = [this] { return !host_.running(); };
    while (!stop.stop_requested() && !allFinished_) {
        // Still true from the previous job; left so, both waits after startRun() would pass at
        // once.
        jobFinished_ = false;
        const std::size_t k = counter_;
        if (!waitForRun(stop, notRunning) || !pause(stop, settlePause))
            break;
        if (!onMainThread(stop, [this, k] { host_.selectJobItem(k); }))
            break;
        if (!pause(stop, settlePause) || !waitForRun(stop, notRunning) || !pause(stop, settlePause))
            break;
        std::string error;
        if (!onMainThread(stop, [this, k, &error] { error = host_.loadExperiment(expFiles_[k]); }))
            break;
        {
            // errStr() may be copying the text on another thread. A successful load stores an
            // empty string, clearing an earlier job's error.
            std::lock_guard lock(errorMutex_);
            errStr_ = error;
        }
        // The interval counts from the end of the transfer, not from the start of the load.
        if (!waitUntil(stop, [this] { return !host_.transferring(); }) || !pause(stop, interval_))
            break;
        if (!onMainThread(stop, [this] { host_.enableRunButton(); }))
            break;
        if (!onMainThread(stop, [this] { host_.startRun(); }))
            break;
        // A short run may be over before the first look; its end counts as having started.
        if (!waitForRun(stop, [this] { return host_.running() || jobFinished_.load(); }))
            break;
        if (!waitForRun(stop, [this] { return jobFinished_.load(); }))
            break;
        std::vector<std::string> lines;
        if (!onMainThread(stop, [this, &lines] { lines = host_.jobListLines(); }))
            break;
        // Lines added to the list after the queue started join it, in list order.
        for (std::size_t i = expFiles_.size(); i < lines.size(); ++i)
            expFiles_.push_back(lines[i]);
        counter_ = k + 1;
        // Judged after the list has grown: with 3 files, counter 3 > 2 ends the queue, but a
        // fourth line makes it 3 > 3, so index 3 runs next.
        allFinished_ = counter_ > expFiles_.size() - 1;
    }
    // Set before the post, so that jobRunning() is already false and reap() can join when
    // finished() runs.
    ended_ = true;
    // Told even after a stop; the window's part runs whenever the main thread gets to it,
    // perhaps after this object is gone, so it holds the host alone.
    dispatcher_.post([host = &host_] { host->finished(); });
}

JobQueuePanel::JobQueuePanel(JobHost& host, link::Clock& clock, Dispatcher& dispatcher)
    : host_(host), clock_(clock), dispatcher_(dispatcher) {}

void JobQueuePanel::addJob(const std::string& path) {
    lines_.push_back(path);
    runButtonEnabled_ = false;
}

void JobQueuePanel::clearJobs() {
    if (jobRunning())
        return;
    lines_.clear();
    selected_ = -1;
    runButtonEnabled_ = true;
}

void JobQueuePanel::deleteSelected() {
    // select() stores any row unchecked, so the range is tested here before the erase.
    if (selected_ < 0 || selected_ >= static_cast<int>(lines_.size()))
        return;
    lines_.erase(lines_.begin() + selected_);
    // The line before takes the selection; the first line when the first was removed.
    if (lines_.empty())
        selected_ = -1;
    else if (selected_ > 0)
        --selected_;
}

void JobQueuePanel::runJob() {
    if (lines_.empty() || jobRunning())
        return;
    // An ended queue may still be held if its finished() has not been handled yet.
    reap();
    // Text that is not a number counts as 1 second; "10" gives 10000 ms.
    const long long seconds = parseInteger(intervalText_).value_or(intervalMin);
    const auto interval = std::chrono::milliseconds(seconds * 1000);
    // The queue gets its own copy of the lines, so later edits here do not touch what the worker
    // reads.
    job_ = std::make_unique<TExpJobThread>(lines_, interval, host_, clock_, dispatcher_);
}

void JobQueuePanel::jobFinished() {
    if (jobRunning())
        job_->setJobFinished();
}

void JobQueuePanel::terminateJob() {
    // Only asks for the stop and returns; the object stays until reap() or the next runJob().
    if (job_)
        job_->terminate();
}

void JobQueuePanel::reap() {
    // Joining a queue that has not ended would block the caller until it did.
    if (job_ && job_->ended()) {
        job_->join();
        job_.reset();
    }
}

} // namespace znmr::acquisition
