#pragma once

// The drawing of one record of a data set: the normal plot (the real, imaginary and magnitude
// channels against the point index, with a time or frequency axis; a spectrum's axis is in ppm
// when the set's ppmAxisShown asks for it and the set has a ppm axis), the polar plot (imaginary
// against real) and the measuring cursor with its readout. The drawing reads the set's display
// fields (margins, range, offsets, scale, colours, fonts) and writes back the few it owns: the
// scale it worked out, and the cursor's memory of where it was drawn.

#include <cstdint>

#include "data/fid.h"
#include "plot/canvas.h"

namespace znmr::plot {

// Draws record k: the polar plot when the set's plotMode is pmPolar, else the normal plot.
// Nothing when the set is empty or k is past its last record. With autoscale or receiverScale
// the scale used is stored into plotScale.
void draw(TFID_2D& set, Canvas& canvas, std::uint32_t k);

// The cursor line at xPointLeft and the readout of record currentFID there; only for a
// non-empty set in the normal plot with cursorOn. Remembers the line in oldx.
void drawCursor(TFID_2D& set, Canvas& canvas);

// Moves the cursor on a surface that still shows it: inverts the old line away and draws the
// new one with its readout, or, when xPointLeft has not moved, leaves it erased and switches
// the cursor off. Same preconditions as drawCursor.
void overWriteCursor(TFID_2D& set, Canvas& canvas);

// The displayed range, kept to at least two points inside the record (unsigned arithmetic, as
// the fields are).
void setXini(TFID_2D& set, std::uint32_t x);
void setXfin(TFID_2D& set, std::uint32_t x);
// The vertical offset, a fraction of the plot height kept to -0.5..0.5.
void setVoffset(TFID_2D& set, float v);
// The axis labels' size decides the room kept under the plot: five times the size.
void setAxisFontSize(TFID_2D& set, std::int32_t k);

} // namespace znmr::plot
