#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace znmr::cli {

struct CheckCommandOptions {
    std::string program;
    std::string sample; // empty: the built-in gates, and no relaxation check
    int step = 1;
    bool json = false;
    int nst = 1;
    std::string device{}; // empty: the one beside the program's gate file, else the built-in one
};

// Compiles a pulse program and holds it against the device description, printing one line per
// finding or information line ("no findings" when there is no finding) or a JSON array. Returns
// the exit status: 0 no findings (information lines harm nothing), 1 findings, 2 usage, file or
// compile errors (nothing could be checked).
int runCheck(const CheckCommandOptions& options, std::ostream& out, std::ostream& err);

void addCheckCommand(CLI::App& app, int& status);

} // namespace znmr::cli
