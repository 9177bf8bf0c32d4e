#pragma once

// The timing diagram of a compiled program: its listings played once by the pulser executor,
// decoded through the program's own gate table.

#include "compiler/ppg_compiler.h"
#include "plot/timing_diagram.h"

namespace znmr::plot {

// `program` must be compiled.
TimingDiagram programTimingDiagram(const TnmrPPG& program);

} // namespace znmr::plot
