#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace znmr::cli {

struct RecoverOptions {
    std::string output; // the data set the run would have been saved as (OUT.sm2p)
    bool json = false;
    bool overwrite = false;
};

// znmr recover OUT.sm2p: writes the data set of a run that was not saved (the program was
// killed, crashed or lost its power) from the journal beside it, OUT.journal, and removes the
// journal once the set is written. Prints the scans, blocks and records recovered, and the
// damaged tail it cut off. 0 when written, 2 when there is no journal or it cannot be read or
// the set cannot be written.
int runRecover(const RecoverOptions& options, std::ostream& out, std::ostream& err);

void addRecoverCommand(CLI::App& app, int& status);

} // namespace znmr::cli
