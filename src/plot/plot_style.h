#pragma once

// The styles of the two plots (the acquisition plot and the processing plot). The record is the
// one every data set carries (data/plot_style.h); the settings file keeps one per plot, the
// style dialog edits them, and applying one copies it into the data set the plot shows.

#include <cstdint>
#include <optional>
#include <string>

#include "data/fid.h"
#include "data/plot_style.h"

namespace znmr::plot {

using znmr::AxisStyle;
using znmr::PlotStyle;

// The settings file's defaults: the processing plot's are a data set's own with the modern axes
// (a data set alone keeps the classic ones), and the acquisition plot draws its cursor with a
// pen 2 wide instead of 1.
inline PlotStyle defaultProcStyle() {
    PlotStyle s;
    s.axisStyle = AxisStyle::modern;
    return s;
}
inline PlotStyle defaultAcqStyle() {
    PlotStyle s = defaultProcStyle();
    s.cursorPenWidth = 2;
    return s;
}

// The names of the axis styles in the settings file and on the command line.
inline const char* axisStyleName(AxisStyle a) {
    switch (a) {
    case AxisStyle::classic:
        return "classic";
    case AxisStyle::modern:
        return "modern";
    case AxisStyle::modernScaled:
        return "modern-scaled";
    }
    return "classic";
}
inline std::optional<AxisStyle> axisStyleNamed(const std::string& name) {
    for (const AxisStyle a : {AxisStyle::classic, AxisStyle::modern, AxisStyle::modernScaled})
        if (name == axisStyleName(a))
            return a;
    return std::nullopt;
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

// Gives the data set the style (applyAcqStyle, applyProcStyle without the redraw). The cursor's
// pen width stays the set's own: the settings file keeps one per plot, but no plot takes it.
inline void applyStyle(const PlotStyle& style, TFID_2D& set) {
    const std::int32_t cursorPenWidth = set.style.cursorPenWidth;
    set.style = style;
    set.style.cursorPenWidth = cursorPenWidth;
}

} // namespace znmr::plot
