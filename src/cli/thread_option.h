#pragma once

// --threads N on the commands that compute: how many threads their work uses (the transforms,
// the record loops, the reading of data files and the matrix library).

#include <CLI/CLI.hpp>

namespace znmr::cli {

// Adds --threads to those of the app's commands that compute (they must be added first), and
// has the count decided before the chosen command runs: --threads, else ZNMR_THREADS, else one
// per CPU of the process's affinity mask (common/thread_count.h). A bad value of either ends
// the parse with std::invalid_argument, whose text names the option or the variable and the
// value; the other commands neither take the option nor look at the variable.
void addThreadsOption(CLI::App& app);

} // namespace znmr::cli
