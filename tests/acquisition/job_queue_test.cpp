// The job queue in virtual time against a recording window: the order of the steps of each
// job, the pauses between one job's end and the next one's start, an aborted run ending the
// queue, jobs added while the queue runs, and the list's own rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/job_queue.h"
#include "common/dispatcher.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using acquisition::JobQueuePanel;
using Texts = std::vector<std::string>;

// A window whose runs last five virtual seconds each, ended by the test's pump.
struct Host final : acquisition::JobHost {
    explicit Host(link::VirtualClock& c) : clock(c) {}
    bool running() const override { return runningFlag.load(); }
    bool transferring() const override { return false; }
    std::string loadExperiment(const std::string& path) override {
        events.push_back("load " + path);
        return path == "missing.exp" ? "cannot open missing.exp" : "";
    }
    void selectJobItem(std::size_t i) override { events.push_back("select " + std::to_string(i)); }
    void enableRunButton() override { events.push_back("enable"); }
    void startRun() override {
        events.push_back("run");
        starts.push_back(clock.now());
        runningFlag = true;
    }
    std::vector<std::string> jobListLines() const override { return panel->lines(); }
    void finished() override {
        events.push_back("finished");
        ++finishedCalls;
    }

    link::VirtualClock& clock;
    JobQueuePanel* panel = nullptr;
    std::atomic<bool> runningFlag{false};
    Texts events;
    std::vector<std::chrono::nanoseconds> starts;
    std::vector<std::chrono::nanoseconds> ends;
    int finishedCalls = 0;
};

class JobQueueTest : public ::testing::Test {
protected:
    JobQueueTest() { host.panel = &panel; }
    ~JobQueueTest() override { panel.terminateJob(); }

    // Runs the main thread until pred holds; a run that has lasted five seconds ends normally
    // (onRunEnd may stop it instead). While it lasts, the run moves the clock, as a run's own
    // threads do: the queue leaves it alone then.
    bool pump(const std::function<bool()>& pred, const std::function<bool()>& onRunEnd = {}) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            dispatcher.runUntil([] { return false; }, 1ms);
            if (host.runningFlag)
                clock.advance(10ms);
            if (host.runningFlag && clock.now() - host.starts.back() >= 5s) {
                if (onRunEnd && onRunEnd())
                    continue;
                host.runningFlag = false;
                host.ends.push_back(clock.now());
                panel.jobFinished();
            }
            if (pred())
                return true;
        }
        return pred();
    }

    link::VirtualClock clock;
    QueueDispatcher dispatcher;
    Host host{clock};
    JobQueuePanel panel{host, clock, dispatcher};
};

TEST_F(JobQueueTest, JobsRunInOrderWithTheirPauses) {
    for (const char* f : {"a.exp", "missing.exp", "c.exp"})
        panel.addJob(f);
    EXPECT_FALSE(panel.runButtonEnabled());
    panel.runJob();
    EXPECT_TRUE(panel.jobRunning());
    EXPECT_FALSE(panel.runJobEnabled());
    ASSERT_TRUE(pump([&] { return host.finishedCalls == 1; }));
    EXPECT_EQ(host.events,
              (Texts{"select 0", "load a.exp", "enable", "run", "select 1", "load missing.exp",
                     "enable", "run", "select 2", "load c.exp", "enable", "run", "finished"}));
    // A file that cannot be loaded leaves its text and the job runs all the same.
    ASSERT_EQ(host.starts.size(), 3u);
    // Three pauses of 2 s and the 10 s interval between one job's end and the next start.
    for (std::size_t k = 1; k < 3; ++k)
        EXPECT_GE(host.starts[k] - host.ends[k - 1], 16s) << k;
    EXPECT_GE(host.starts[0], 16s);
    EXPECT_FALSE(panel.jobRunning());
    EXPECT_TRUE(panel.runJobEnabled());
}

TEST_F(JobQueueTest, AnAbortedRunEndsTheQueue) {
    for (const char* f : {"a.exp", "b.exp", "c.exp"})
        panel.addJob(f);
    panel.runJob();
    // The second run is stopped by the operator instead of ending.
    ASSERT_TRUE(pump([&] { return host.finishedCalls == 1; },
                     [&] {
                         if (host.starts.size() != 2)
                             return false;
                         host.runningFlag = false;
                         panel.terminateJob();
                         return true;
                     }));
    EXPECT_EQ(host.starts.size(), 2u);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "load c.exp"), 0);
}

TEST_F(JobQueueTest, AJobAddedWhileTheLastRunsIsRunNext) {
    panel.addJob("a.exp");
    panel.runJob();
    ASSERT_TRUE(pump([&] { return host.starts.size() == 1; }));
    panel.addJob("late.exp");
    ASSERT_TRUE(pump([&] { return host.finishedCalls == 1; }));
    EXPECT_EQ(host.starts.size(), 2u);
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "load late.exp"),
              host.events.end());
}

TEST_F(JobQueueTest, TheListsOwnRules) {
    // "Run job" with an empty list does nothing.
    panel.runJob();
    EXPECT_EQ(panel.job(), nullptr);
    for (const char* f : {"a.exp", "b.exp", "c.exp"})
        panel.addJob(f);
    // Deleting selects the line before, or the first line when the first went.
    panel.select(2);
    panel.deleteSelected();
    EXPECT_EQ(panel.lines(), (Texts{"a.exp", "b.exp"}));
    EXPECT_EQ(panel.selected(), 1);
    panel.select(0);
    panel.deleteSelected();
    EXPECT_EQ(panel.selected(), 0);
    panel.deleteSelected();
    EXPECT_EQ(panel.selected(), -1);
    EXPECT_TRUE(panel.lines().empty());
    // "Clear" is refused while a queue runs.
    panel.addJob("a.exp");
    panel.runJob();
    panel.clearJobs();
    EXPECT_EQ(panel.lines().size(), 1u);
    panel.terminateJob();
    ASSERT_TRUE(pump([&] { return host.finishedCalls == 1; }));
    panel.clearJobs();
    EXPECT_TRUE(panel.lines().empty());
    EXPECT_TRUE(panel.runButtonEnabled());
}

} // namespace
} // namespace znmr::test
