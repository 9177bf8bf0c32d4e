#pragma once

// The style of one plot (the acquisition plot or the processing plot): colours, pen widths and
// the two fonts. The settings file keeps one of these per plot; the style dialog edits them;
// applying one copies it into the display fields of a data set, which the drawing reads.

#include <cstdint>
#include <string>

#include "data/fid.h"

namespace znmr::plot {

struct PlotStyle {
    TColor backgroundColor = 0x000000; // colours are 0xRRGGBB, as TFID_2D keeps them
    TColor realColor = 0xFF0000;
    TColor imagColor = 0x00FF00;
    TColor absColor = 0xFFFF00;
    TColor polarPlotColor = 0x00FFFF;
    TColor cursorColor = 0xFFFFFF;
    std::int32_t axisWidth = 1;
    TColor axisColor = 0x555555;
    std::int32_t penWidth = 2;
    std::int32_t cursorPenWidth = 2;
    std::string canvasFontName = "Tahoma";
    TFontStyles canvasFontStyle;
    std::int32_t canvasFontSize = 8;
    TColor canvasFontColor = 0x00FFFF;
    std::string axisFontName = "Tahoma";
    TFontStyles axisFontStyle;
    std::int32_t axisFontSize = 11;
    TColor axisFontColor = 0x00FFFF;

    bool operator==(const PlotStyle&) const = default;
};

// The defaults: the acquisition plot's cursor pen is 2 wide, the processing plot's 1.
inline PlotStyle defaultAcqStyle() {
    return PlotStyle{};
}
inline PlotStyle defaultProcStyle() {
    PlotStyle s;
    s.cursorPenWidth = 1;
    return s;
}

// The settings file writes colours as Windows colour values, red in the low byte, and font
// styles as bits: bold 1, italic 2, underline 4, strike-out 8.
inline TColor fromColorRef(std::uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
inline std::uint32_t toColorRef(TColor rgb) {
    return fromColorRef(rgb); // the exchange of the outer bytes is its own inverse
}
inline TFontStyles fontStylesFromBits(std::int64_t bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
}
inline std::int32_t fontStyleBits(const TFontStyles& s) {
    return (s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0) | (s.strikeOut ? 8 : 0);
}

// Copies the style into the data set's display fields (applyAcqStyle, applyProcStyle without
// the redraw).
void applyStyle(const PlotStyle& style, TFID_2D& set);
// The style a data set carries.
PlotStyle styleOf(const TFID_2D& set);

} // namespace znmr::plot
