#pragma once

#include <ostream>

namespace CLI {
class App;
}

namespace znmr::cli {

struct ProbeCommandOptions {
    bool json = false;
    // How many receiver blocks of 1024 points the read rate is measured over.
    int blocks = 8;
};

// The bring-up of a real board: lists the FTDI chips and channels, opens the pair as the
// window does, asks the pulser for its build ("V") and times the round trip, has the receiver
// send a few free-running blocks and times the read rate, and says in plain words what is
// missing. Exit status 0 when the pair answered, 1 when something is missing.
int runProbe(const ProbeCommandOptions& options, std::ostream& out, std::ostream& err);

void addProbeCommand(CLI::App& app, int& status);

} // namespace znmr::cli
