#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace znmr::cli {

// The numbers as typed: they are read with '.' as the decimal point whatever the locale.
struct FilterOptions {
    std::string dw; // microseconds
    std::string al = "1024";
    std::string na = "1";
    std::string step = "1";
    bool off = false;
    std::string manual; // a cutoff fraction; empty: automatic
    bool json = false;
};

// What the Digital Filter tab and the receiver get for a program with this DW: the cutoff
// after the automatic rule (or the manual cutoff) and the trackbar, the label, the receiver
// commands as sendReceiverSettings sends them and the coefficient text. Returns 0, or 2 with
// one line on `err` for a value that cannot be used.
int runFilter(const FilterOptions& options, std::ostream& out, std::ostream& err);

void addFilterCommand(CLI::App& app, int& status);

} // namespace znmr::cli
