#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/variables.h"

namespace CLI {
class App;
}

namespace znmr::cli {

// One NAME=VALUE of the command line: the name upper-cased, the value read with '.' as the
// decimal point, and the unit when a letter n, u, m or s follows the number.
struct Assignment {
    std::string name;
    double value = 0;
    std::optional<TUnitOfTime> unit; // none: the value goes to the form that takes any kind
};
std::optional<Assignment> readAssignment(const std::string& text);
// The time unit of a letter n, u, m or s (either case); nothing for any other.
std::optional<TUnitOfTime> unitOfLetter(char c);

struct UpdateOptions {
    std::string program;
    // "NAME=VALUE" with an optional unit letter n, u, m or s after the value; '.' is the
    // decimal point whatever the locale.
    std::vector<std::string> updates;
    bool json = false;
};

// Compiles a program for three channels and applies the live updates to its listing in order,
// printing for each the compiler's message and the lines the pulser would get (or one JSON
// object with the patched listing). Returns the exit status: 0 every update taken, 1 compile
// errors or a refused update, 2 an update that cannot be read or a missing file.
int runUpdate(const UpdateOptions& options, std::ostream& out, std::ostream& err);

void addUpdateCommand(CLI::App& app, int& status);

} // namespace znmr::cli
