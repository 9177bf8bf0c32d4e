#pragma once

// The style of a plot: its colours, pen widths and two fonts. Each data set carries one, which
// the drawing reads; the window keeps one per plot in its settings file and edits it in the
// style dialog, and applying a plot's style copies it into the set the plot shows.

#include <cstdint>
#include <string>

namespace znmr {

// A 24-bit colour, 0xRRGGBB.
using TColor = std::uint32_t;

struct TFontStyles {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const TFontStyles&) const = default;
};

// How the axes are drawn. Classic: the frame with three ticks at the quarters and five labels
// at fixed places, the values at the quarters whatever they are. Modern: ticks at round values
// (1, 2 or 5 times a power of ten) with their labels centred under them and kept on the
// surface, a grid inside the frame, spectra on a baseline in the lower fifth and autoscale over
// the shown range only; modernScaled adds the intensity scale left of the frame.
enum class AxisStyle { classic, modern, modernScaled };

// The defaults are a new data set's: the processing plot's style. The acquisition plot's
// differs only in its cursor pen (see plot/plot_style.h).
struct PlotStyle {
    TColor backgroundColor = 0x000000;
    TColor realColor = 0xFF0000;
    TColor imagColor = 0x00FF00;
    TColor absColor = 0xFFFF00;
    TColor polarPlotColor = 0x00FFFF;
    TColor cursorColor = 0xFFFFFF;
    std::int32_t axisWidth = 1;
    TColor axisColor = 0x555555;
    std::int32_t penWidth = 2;
    std::int32_t cursorPenWidth = 1;
    std::string canvasFontName = "Tahoma";
    TFontStyles canvasFontStyle;
    std::int32_t canvasFontSize = 8;
    TColor canvasFontColor = 0x00FFFF;
    std::string axisFontName = "Tahoma";
    TFontStyles axisFontStyle;
    std::int32_t axisFontSize = 11;
    TColor axisFontColor = 0x00FFFF;
    AxisStyle axisStyle = AxisStyle::classic;

    bool operator==(const PlotStyle&) const = default;
};

} // namespace znmr
