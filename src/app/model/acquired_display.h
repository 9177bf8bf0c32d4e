#pragma once

// How a new run's acquired set is shown: the acquisition plot's controls decide it, not the set.

#include "app/model/plot_interaction.h"
#include "data/fid.h"
#include "plot/plot_style.h"

namespace znmr::app {

// The set takes the acquisition style, and the plot's range, scale and parts as its controls
// stand; the range trackbars are given the set's length first (they run to AL - 2 and AL - 1).
void prepareAcquiredSet(PlotInteraction& plots, const plot::PlotStyle& style, TFID_2D& set);

} // namespace znmr::app
