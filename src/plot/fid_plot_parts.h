#pragma once

// The pieces the classic and the modern drawing of the normal plot share: pixel rounding, the
// frame's geometry, the level of a value and the curve of one channel. Inside the plot library
// only.

#include "data/fid.h"
#include "plot/canvas.h"

namespace znmr::plot::detail {

// Half-way values go to the even neighbour.
double roundEven(double v);
// A pixel coordinate, held far off the surface rather than overflowing; NaN goes to 0.
int pixel(double v);
// The displayed range as a count of steps, at least one.
double rangeSteps(const TFID_2D& set);

void useCanvasFont(const TFID_2D& set, Canvas& c);
// A spectrum's axis is labelled in ppm when the set asks for it and has the axis.
bool ppmShown(const TFID_2D& set);

struct Frame {
    int width;  // of the surface
    int height; // of the surface
    int wp;     // plot width
    int hp;     // plot height
    int top;    // tMargin
    int bottom; // Height - bMargin: the frame's lower edge
    int left;   // lMargin
    int right;  // Width - rMargin
    double xs;  // pixels per point
    double y0;  // the level of the value -plotOffset
    double s;   // pixels per data unit
};

// The frame of the classic geometry: y0 in the middle of the plot height, moved by FvOffset.
// The scale s is left 0 for the caller.
Frame frameOf(const TFID_2D& set, const Canvas& c);
double levelOf(const TFID_2D& set, const Frame& f, double v);
// A curve point kept inside the frame (columns one pixel lower at the top).
int clipped(double y, const Frame& f, bool column);
// One channel from Fxini to Fxfin, columns of minimum and maximum where points crowd.
void drawCurve(const TFID_2D& set, const THalfFID& ch, const Frame& f, Canvas& c);
// The real, imaginary and magnitude channels the set shows, each in its colour.
void drawChannels(const TFID_2D& set, const TFID& r, const Frame& f, Canvas& c);

} // namespace znmr::plot::detail
