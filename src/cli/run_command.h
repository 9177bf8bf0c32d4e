#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/link_setup.h"

namespace CLI {
class App;
}

namespace znmr::cli {

// The link options (backend, virtual time, the simulator's seed and sample) are the base.
struct RunOptions : LinkOptions {
    std::vector<std::string> experiments; // .exp files, run in this order
    int intervalSeconds = 10;             // between a job's load and its run, as the window's box
    bool scanCounter = false;
    bool overwrite = false; // automatic saves may replace the data sets already there
};

// znmr run: the experiment files one after another through the job queue on one link, each
// loaded as "Load Experiment" does and run as the Run button does, its data set saved where the
// file says when the file saves automatically (a warning line when it does not). Prints
// "job K/N: FILE" before each job and the run's lines. Returns 0 when every job ran, 1 when an
// experiment could not be loaded (the queue goes on with the settings in force), its run did
// not start (a data set it would replace without overwrite, say) or ended short of its scans,
// 2 for usage or
// link errors and 130 after Ctrl-C (143 after SIGTERM, 129 after SIGHUP), which stops the run
// and the queue as Stop does.
int runJobs(const RunOptions& options, std::ostream& out, std::ostream& err);

void addRunCommand(CLI::App& app, int& status);

} // namespace znmr::cli
