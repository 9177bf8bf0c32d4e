#pragma once

// The normal plot with the modern axes (AxisStyle::modern and modernScaled): ticks at round
// values with centred labels that stay on the surface, a grid inside the frame, spectra on a
// baseline in the lower fifth, autoscale over the shown range, and a readout laid out from the
// widths of its texts so that none is cut. The curves are the classic ones.

#include <string>
#include <vector>

#include "data/fid.h"
#include "plot/canvas.h"

namespace znmr::plot::detail {

struct Frame;

void drawModernNormal(TFID_2D& set, const TFID& r, Canvas& c);

// The ticks, labels, unit and vertical grid lines of the axis under the frame, for the points
// Fxini..Fxfin of a record of r's kind.
void drawBottomAxis(const TFID_2D& set, const TFID& r, const Frame& f, Canvas& c);

struct ReadoutText {
    TColor color;
    std::string text;
};
// The readout's texts in rows above the frame, each row as full as the width allows; the band
// is cleared first, so that no remains of a longer readout stay.
void drawModernReadout(const TFID_2D& set, const std::vector<ReadoutText>& texts, Canvas& c);

} // namespace znmr::plot::detail
