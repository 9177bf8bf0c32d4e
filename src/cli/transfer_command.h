#pragma once

#include <ostream>
#include <string>

#include "cli/link_setup.h"

namespace CLI {
class App;
}

namespace znmr::cli {

// znmr transfer: compiles a program, opens the link, transfers the listings and closes the link
// again. With dump, prints what the simulated pulser stored per channel. Returns the exit
// status: 0 transferred, 1 compile errors, 2 usage, file or link errors.
// backend: a name in the table of backends, or auto.
int runTransfer(const std::string& program, const std::string& backend, bool dump,
                std::ostream& out, std::ostream& err);

void addTransferCommand(CLI::App& app, int& status);

} // namespace znmr::cli
