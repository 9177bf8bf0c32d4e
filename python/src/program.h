#pragma once

// A compiled pulse program as Python holds it, shared by the compiler's bindings and the runs
// that take a program to the spectrometer.

#include <memory>
#include <string>

#include "compiler/ppg_compiler.h"

namespace znmr::python {

// The unit letters of a time typed with its number, as znmr reads them.
struct UnitLetter {
    char letter;
    TUnitOfTime unit;
};
inline constexpr UnitLetter unitLetters[] = {{'n', TUnitOfTime::nanoSeconds},
                                             {'u', TUnitOfTime::microSeconds},
                                             {'m', TUnitOfTime::milliSeconds},
                                             {'s', TUnitOfTime::Seconds}};

struct Program {
    Program(int channels, const std::string& file) : ppg(channels, file) {}
    TnmrPPG ppg;
};

// Compiles a program file, the GIL released; raises FileError when it cannot be read and, with
// check, CompileError carrying the messages when it does not compile.
std::shared_ptr<Program> compileFile(const std::string& path, int channels, bool check);

} // namespace znmr::python
