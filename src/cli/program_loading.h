#pragma once

#include <ostream>
#include <string>

#include "compiler/ppg_compiler.h"

namespace znmr::cli {

// Loads and compiles a program for a command that needs it compiled. Returns 0, or the exit
// status with the reason given: 2 when the file is not there (a line on err), 1 for compile
// errors (their messages on out).
// Why a pulse program that `refused`'s loadFromFile refused could not be loaded, for a line of
// znmr: "pulse program "{file}" does not exist", what the file is when it is there, or the
// loader's own reason.
std::string programLoadFailure(const TnmrPPG& refused, const std::string& file);

int loadCompiledProgram(TnmrPPG& ppg, const std::string& file, std::ostream& out,
                        std::ostream& err);

} // namespace znmr::cli
