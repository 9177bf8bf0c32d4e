#pragma once

// The drawing of a timing diagram onto a canvas: a label column with the gate names, per
// channel a header band with its loop brackets (and, under them, a line of wait and repeat marks)
// over its rows of bars, and under them the broken time axis written in real times. Waits are
// shaded through their channel's rows for their expected length, the acquisition window is
// outlined on the receiver row, and a repeating sequence's later passes are drawn pale up to
// where it stops. The layout the drawing used goes back to the caller, which hit-tests clicks
// against it.

#include <optional>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/timing_diagram.h"

namespace znmr::plot {

struct TimingColors {
    TColor background = 0xFFFFFF;
    TColor text = 0x202020;
    TColor grid = 0xD8D8D8;
    TColor channelBand = 0xEEF2F8;
    TColor bars[sequence::kChannels] = {0x1F5FBF, 0xC0501F, 0x2E8B3E};
    TColor loop = 0x7A3FA0;
    TColor breakMark = 0x606060;
    TColor brokenBand = 0xF0F0F0; // behind the rows in a broken piece of the axis
    TColor selected = 0xFFC400;
    TColor wait = 0xB06A00;
    TColor waitBand = 0xFCEBCB;
    TColor window = 0x1F5FBF;
    TColor repeat = 0x2E7D7D;
    TColor repeatBars[sequence::kChannels] = {0xA9C1E8, 0xEBC1AD, 0xB0D9B6};
    std::string fontName = "Tahoma";
    int fontSize = 8;
};

// Where the parts of the diagram lie on a surface, in pixels.
struct RowBox {
    int top = 0;
    int bottom = 0; // outside
};

struct ChannelBox {
    int channel = 1;
    int top = 0;       // the channel's header band, where its loop brackets are drawn
    int marksTop = -1; // its line of wait and repeat marks in the header; -1: none
    int rowsTop = 0;   // its first row
    int bottom = 0;    // outside its last row
};

struct TimingLayout {
    int width = 0;
    int height = 0;
    int plotLeft = 0;  // the time axis's 0
    int plotRight = 0; // its end
    int axisTop = 0;   // the axis band under the rows
    int rowHeight = 0;
    int loopLevelHeight = 0;
    std::vector<RowBox> rows; // parallel to the diagram's rows
    std::vector<ChannelBox> channels;
    double pixelsPerUnit = 0;
    // The least height at which every row keeps room for its label.
    int minimumHeight = 0;
    // The pixel column of a time.
    int x(const TimeAxis& axis, double us) const;
};

// The layout on a canvas of its size; label widths are measured with the canvas's font.
TimingLayout layoutTimingDiagram(const TimingDiagram& diagram, Canvas& canvas,
                                 const TimingColors& colors = {});

// Draws the diagram and returns the layout it used. `selected`: an event to highlight.
TimingLayout drawTimingDiagram(Canvas& canvas, const TimingDiagram& diagram,
                               const TimingColors& colors = {},
                               const std::optional<TimingSource>& selected = std::nullopt);

// The event under a pixel: a bar of the row there (within a few pixels, the nearest), else the
// channel's segment at that time in the channel's rows, or the loop whose bracket is there, or in
// the line of marks the wait marked there (within a few pixels) or the repeat over it.
std::optional<TimingSource> hitTest(const TimingDiagram& diagram, const TimingLayout& layout, int x,
                                    int y);

} // namespace znmr::plot
