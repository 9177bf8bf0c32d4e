#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace znmr::cli {

struct CompileOptions {
    std::string program;
    std::string outDir;
    bool json = false;
};

// Compiles a pulse program for three channels and prints diagnostics and listings (or one JSON
// object). Returns the exit status: 0 compiled, 1 compile errors, 2 file errors.
int runCompile(const CompileOptions& options, std::ostream& out, std::ostream& err);

void addCompileCommand(CLI::App& app, int& status);

} // namespace znmr::cli
