#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace znmr::cli {

struct TimingOptions {
    std::string program;           // the .ppg
    std::string output;            // the PNG to write
    std::string size = "1000x400"; // WIDTHxHEIGHT in pixels
};

// znmr timing: compiles a program, plays it once with every loop run a single time and draws
// its timing diagram into a PNG. Needs no display. Returns 0; 1 for compile errors (their
// messages on out); 2 (one line on err) for bad options, a missing program or a PNG that cannot
// be written. Faults of the listing met while playing it are written on err as warnings.
int runTiming(const TimingOptions& options, std::ostream& out, std::ostream& err);

void addTimingCommand(CLI::App& app, int& status);

} // namespace znmr::cli
