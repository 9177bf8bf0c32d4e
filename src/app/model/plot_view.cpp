// The mouse on the two plots: rubber-band zoom, drag to pan, the wheel for the vertical scale,
// "Full range", and the full range for data of a new length. See plot_interaction.h.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/model/plot_interaction.h"
#include "plot/stack_plot.h"

namespace znmr::app {

namespace {

constexpr double kWheelStep = 1.2;

} // namespace

// Works in two stages: the set's range fields are written inside the access call, and the bars and
// listeners follow only after it has returned, so no listener runs under the set's lock.
void PlotInteraction::showRange(Plot plot, long long from, long long to) {
    PlotControls& c = side(plot).controls;
    bool shown = false;
    std::uint32_t ini = 0;
    std::uint32_t fin = 0;
    withData(plot, [&](TFID_2D& set) {
        const long long last = static_cast<long long>(set.al()) - 1;
        // A record of fewer than two points has no range to show; set and bars stay as they were.
        if (last < 1)
            return;
        // The end is limited first, since the start's upper bound depends on it. With last = 1023,
        // a request for 1023..1024 becomes to = 1023, then from = 1022, so two points remain.
        to = std::clamp(to, 1LL, last);
        from = std::clamp(from, 0LL, to - 1);
        set.Fxini = static_cast<std::uint32_t>(from);
        set.Fxfin = static_cast<std::uint32_t>(to);
        set.FxRange = static_cast<std::int32_t>(to - from);
        ini = set.Fxini;
        fin = set.Fxfin;
        shown = true;
    });
    if (!shown)
        return;
    // The bars show the range without running their rules: the range is already set.
    c.ini.position = std::clamp(static_cast<int>(ini), c.ini.minimum, c.ini.maximum);
    // A bar whose maximum is below the record's last point stops at that maximum, while the set
    // keeps the full range.
    c.fin.position = std::clamp(static_cast<int>(fin), c.fin.minimum, c.fin.maximum);
    changed(plot);
    redraw(plot);
}

void PlotInteraction::zoomToPixels(Plot plot, int x0, int x1, int width) {
    if (std::abs(x1 - x0) < minZoomPixels)
        return;
    long long from = 0;
    long long to = 0;
    if (!withData(plot, [&](TFID_2D& set) {
            // Ordering the two pixels makes a drag to the left zoom like one to the right.
            from = clickedPoint(set, std::min(x0, x1), width).point;
            to = clickedPoint(set, std::max(x0, x1), width).point;
        }))
        return;
    // On a short range both pixels can fall on the same point; the end then moves one point on.
    showRange(plot, from, std::max(to, from + 1));
}

void PlotInteraction::panByPixels(Plot plot, int dx, int width) {
    long long from = 0;
    long long to = 0;
    if (!withData(plot, [&](TFID_2D& set) {
            const double wp = width - set.lMargin - set.rMargin;
            const long long range = static_cast<long long>(set.Fxfin) - set.Fxini;
            if (!(wp > 0) || range < 1)
                return;
            // Pixels become points in the ratio of range to curve width: with 1000 points over 500
            // pixels, dx = 50 gives a shift of -100, towards earlier points.
            const auto shift = std::llround(-dx * static_cast<double>(range) / wp);
            const long long last = static_cast<long long>(set.al()) - 1;
            // Limiting the start to last - range keeps the width at the record's end: with last =
            // 1023 and range = 1000 it stops at 23. The inner max keeps the upper bound from going
            // below zero.
            from = std::clamp(static_cast<long long>(set.Fxini) + shift, 0LL,
                              std::max(0LL, last - range));
            to = from + range;
        }))
        return;
    // Both are still zero when the lambda returned early.
    if (to > from)
        showRange(plot, from, to);
}

void PlotInteraction::wheelScale(Plot plot, int notches) {
    // The empty function only tests whether there is a record to scale.
    if (notches == 0 || !withData(plot, [](TFID_2D&) {}))
        return;
    if (plot == Plot::acquisition && acqScale_ != AcqScale::manual)
        acqScaleClick(AcqScale::manual);
    if (plot == Plot::processing && procAutoScale_)
        ProcAutoScaleCheckBoxClick(false);
    // Notches multiply: 2 gives 1.44, -1 gives about 0.83.
    scaleBy(plot, static_cast<float>(std::pow(kWheelStep, notches)));
}

void PlotInteraction::fullRange(Plot plot) {
    long long last = 0;
    // An empty record gives -1, which showRange ignores.
    if (!withData(plot, [&](TFID_2D& set) { last = static_cast<long long>(set.al()) - 1; }))
        return;
    showRange(plot, 0, last);
}

// The new length is stored before the comparison, so a change is reported once: lengths 1024,
// 1024, 2048, 2048 return false, false, true, false.
bool PlotInteraction::fitToLength(Plot plot, std::uint32_t al) {
    Side& s = side(plot);
    const std::uint32_t before = s.shownLength;
    s.shownLength = al;
    // The first data the plot is told of have no earlier length to differ from.
    if (al == before || before == 0)
        return false;
    PlotControls& c = s.controls;
    c.ini.position = c.ini.minimum;
    c.fin.position =
        std::clamp(static_cast<int>(al < 1 ? 0 : al - 1), c.fin.minimum, c.fin.maximum);
    changed(plot);
    return true;
}

void PlotInteraction::setView(Plot plot, PlotView view) {
    if (plot == Plot::acquisition && view == PlotView::contour)
        view = PlotView::stack; // the acquired FIDs are no 2-D spectrum
    PlotControls& c = side(plot).controls;
    if (c.view == view)
        return;
    c.view = view;
    changed(plot);
    redraw(plot);
}

bool PlotInteraction::viewPressed(Plot plot, MouseButton button, int x, int y, int width,
                                  int height) {
    const PlotView view = side(plot).controls.view;
    if (view == PlotView::record)
        return false;
    // The press counts as taken, though it selects nothing.
    if (plot != Plot::processing || button != MouseButton::left)
        return true;
    std::optional<std::uint32_t> record;
    withData(plot, [&](TFID_2D& set) {
        if (view == PlotView::stack) {
            record = plot::stackRecordAt(set, width, height, y);
        } else if (const auto at = plot::contourPointAt(set, width, height, x, y)) {
            record = at->record;
            set.xPointLeft = at->point;
            set.cursorOn = true;
            set.cursorWasOff = true;
        }
        if (record)
            set.currentFID = *record;
    });
    // Without a record under the press, the view stays as it is.
    if (!record)
        return true;
    // The view changes before the hook and the listeners run, so they already find the record
    // view.
    side(plot).controls.view = PlotView::record;
    hooks_->currentRecordChosen(*record);
    changed(plot);
    redraw(plot);
    return true;
}

} // namespace znmr::app
