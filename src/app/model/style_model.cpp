/*
 * Holds one plot style for acquisition and one for processing, and lets a dialog edit whichever is
 * the current target. The setters write through one private accessor, so a change reaches only the
 * selected style; setStyle instead names its target and replaces that style whole. Colours are cut
 * to 24 bits and widths limited on the way in, but setStyle and the constructor store what they
 * are given unchanged.
 */
#include "app/model/style_model.h"

#include <algorithm>
#include <utility>

namespace znmr::app {

namespace {

// For a style and for a const one alike.
template <typename Style> auto& colorField(Style& s, StyleColor which) {
    // Returns a reference, so one mapping serves reading and writing; for a const style the
    // reference is const too. The axis case leaves the switch for the final return, which gives
    // every path a result.
    switch (which) {
    case StyleColor::background:
        return s.backgroundColor;
    case StyleColor::real:
        return s.realColor;
    case StyleColor::imag:
        return s.imagColor;
    case StyleColor::abs:
        return s.absColor;
    case StyleColor::polar:
        return s.polarPlotColor;
    case StyleColor::axis:
        break;
    }
    return s.axisColor;
}

} // namespace

StyleModel::StyleModel(plot::PlotStyle acq, plot::PlotStyle proc)
    : acq_(std::move(acq)), proc_(std::move(proc)) {}

const plot::PlotStyle& StyleModel::style(StyleTarget target) const {
    return target == StyleTarget::acquisition ? acq_ : proc_;
}

void StyleModel::setStyle(StyleTarget target, const plot::PlotStyle& style) {
    (target == StyleTarget::acquisition ? acq_ : proc_) = style;
}

// The writable counterpart of style(), chosen by target_ at each call, so the reference should not
// be kept across a change of target.
plot::PlotStyle& StyleModel::selected() {
    return target_ == StyleTarget::acquisition ? acq_ : proc_;
}

TColor StyleModel::color(StyleColor which) const {
    return colorField(style(), which);
}

void StyleModel::setColor(StyleColor which, TColor color) {
    // Keeps the low 24 bits: 0x1FF0000 is stored as 0xFF0000.
    colorField(selected(), which) = color & 0xFFFFFF;
}

FontChoice StyleModel::font(StyleFont which) const {
    const plot::PlotStyle& s = style();
    if (which == StyleFont::axis)
        return {s.axisFontName, s.axisFontStyle, s.axisFontSize, s.axisFontColor};
    return {s.canvasFontName, s.canvasFontStyle, s.canvasFontSize, s.canvasFontColor};
}

// Replaces all four font fields together. Only the colour is adjusted; name, style and size are
// stored as given.
void StyleModel::setFont(StyleFont which, const FontChoice& font) {
    plot::PlotStyle& s = selected();
    if (which == StyleFont::axis) {
        s.axisFontName = font.name;
        s.axisFontStyle = font.style;
        s.axisFontSize = font.size;
        s.axisFontColor = font.color & 0xFFFFFF;
    } else {
        s.canvasFontName = font.name;
        s.canvasFontStyle = font.style;
        s.canvasFontSize = font.size;
        s.canvasFontColor = font.color & 0xFFFFFF;
    }
}

// A width beyond the limits is moved to the nearest one, not rejected, so the stored value can
// differ from the one passed in.
void StyleModel::setAxisWidth(int width) {
    selected().axisWidth = std::clamp(width, minAxisWidth, maxAxisWidth);
}

void StyleModel::setPenWidth(int width) {
    selected().penWidth = std::clamp(width, minPenWidth, maxPenWidth);
}

void StyleModel::setAxisStyle(plot::AxisStyle axes) {
    selected().axisStyle = axes;
}

std::string StyleModel::fontCaption(StyleFont which) const {
    const FontChoice f = font(which);
    return f.name + " (" + std::to_string(f.size) + " pt)";
}

} // namespace znmr::app
