#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/link_setup.h"
#include "cli/transfer_command.h"

namespace CLI {
class App;
}

namespace znmr::cli {

// The link options (backend, virtual time, the simulator's seed and sample) are the base.
struct AcquireOptions : LinkOptions {
    std::string program; // empty with an experiment file, which names the program
    std::string output;
    // The whole data set (the folder's last name its base name), written after the run; a
    // numbered sub-folder of it with subdirectory.
    std::string dataset;
    bool subdirectory = false;
    // An experiment file loaded before the run instead of a program; with its automatic data
    // save on, the run's end saves the data set where it says.
    std::string experiment;
    int nst = 1;
    int step = 1;
    int nacq = 1;
    std::string phase = "0";
    std::optional<double> repeatScanSeconds;
    bool spinNoise = false;
    // NAME=VALUE with an optional unit letter n, u, m or s, applied in order.
    std::vector<std::string> sets;
    // The arrayed variables, all of one length: NAME=INIT:INC:LEN (a linear series) or
    // NAME=V1,V2,... (listed values), INIT, INC and each V with an optional unit letter.
    std::vector<std::string> arrays;
    // Simulated receiver blocks that carry a counting pattern instead of an FID.
    bool pattern = false;
    bool overwrite = false; // an experiment's automatic save may replace its data set
    // The scan counter, redrawn in place on one line: for a terminal only, since its carriage
    // returns and erase sequences would garble a file or a pipe.
    bool scanCounter = false;
};

// znmr acquire: compiles (or loads the experiment file), opens the link, transfers, applies the
// --set values, runs until the pulser reports the end (or, with a repeat scan, for that long)
// and saves the acquired set, and with a data set folder the whole data set.
// Prints the information lines as they come and, with scanCounter, the scan counter. Ctrl-C stops
// the run as Stop does; what was acquired is saved all the same. Returns 0 for a run that
// ended (finished, or a repeat scan stopped after its time), 1 for compile or update errors,
// 2 for usage, file or link errors and 130 after Ctrl-C.
int runAcquire(const AcquireOptions& options, std::ostream& out, std::ostream& err);

void addAcquireCommand(CLI::App& app, int& status);

} // namespace znmr::cli
