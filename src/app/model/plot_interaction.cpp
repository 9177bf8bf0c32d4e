/*
 * Carries the operator's clicks, bar movements and check boxes over to the data sets of the
 * acquisition and processing plots. Handlers typically store the new control state, change the set
 * through withSet or withData, and then tell the listeners: changed for the controls, redraw for
 * the picture. The set is handed over only inside a callback, so results are copied to locals and
 * the listeners are called after it has returned. The range bars all go through moveBar, whose
 * rules call it again for the other bar until both agree or the depth limit is reached.
 */
#include "app/model/plot_interaction.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/number_format.h"
#include "plot/canvas.h"
#include "plot/fid_plot.h"

namespace znmr::app {

namespace {

// The offset bar's middle is no offset; its whole range spans one plot height, half of it each
// way.
constexpr int kOffsetMiddle = 500;
constexpr double kOffsetSpan = 1000;
// One step down multiplies by 1 / 1.2, so it takes back one step up, apart from rounding.
constexpr double kScaleStep = 1.2;
constexpr double kDegreesPerRadian = 180 / 3.1415926535;
// A bar moved by code runs its rules, which may move the other bar, whose rules may move the
// first one back. With the bars' range wider than the record the set's limits and the bars can
// disagree; the rules stop running deeper than this instead of chasing each other.
constexpr int kMaxBarDepth = 16;

// The cursor of a click is placed by the drawing's own rules, so that the set's cursor memory
// is what the drawing would leave; the repaint that follows draws the outcome.
class SizeOnlyCanvas final : public plot::Canvas {
public:
    // The size must be that of the real plot, since it is the only information this canvas gives
    // to the drawing code; the drawing calls are dropped.
    SizeOnlyCanvas(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void setPenWidth(int) override {}
    void setPenColor(TColor) override {}
    void setPenMode(plot::PenMode) override {}
    void setBrushColor(TColor) override {}
    void setFontName(const std::string&) override {}
    void setFontSize(int) override {}
    void setFontStyle(const TFontStyles&) override {}
    void setFontColor(TColor) override {}
    void fillRect(int, int, int, int) override {}
    void rectangle(int, int, int, int) override {}
    void moveTo(int, int) override {}
    void lineTo(int, int) override {}
    void ellipse(int, int, int, int) override {}
    void textOut(int, int, const std::string&) override {}
    plot::TextExtent textExtent(const std::string&) override { return {}; }

private:
    int width_;
    int height_;
};

std::string g(double x) {
    return formatGeneral5(x);
}

// Where a point lies on the plot's axis: a time in ms for a signal, a frequency in kHz for a
// spectrum (DW in microseconds, the positive end on the left).
struct Axis {
    bool frequency = false;
    double dw = 0;
    double al = 0;

    const char* unit() const { return frequency ? " kHz" : " ms"; }
    // With DW = 10 and AL = 1000, point 0 of a spectrum lies at 500 / 10 = 50 kHz, each point is
    // 0.1 kHz further down and point 500 is at 0 kHz. In a signal with the same DW, point 500 lies
    // at 5 ms.
    double position(double k) const {
        return frequency ? 500 / dw - k * 1000 / (al * dw) : k * dw / 1000;
    }
    // Equals position(to) - position(from) in both domains; the operands are swapped for a
    // spectrum because its frequency falls as the point number rises.
    double distance(double from, double to) const {
        return frequency ? (from - to) * 1000 / (al * dw) : (to - from) * dw / 1000;
    }
};

struct PointValues {
    float re = 0;
    float im = 0;
    double abs = 0;
    double phaseDeg = 0;
};

// The values are shown as the single-precision samples the receiver delivered; the phase is
// that of the rounded values, so that it agrees with the numbers next to it.
PointValues valuesAt(const TFID& fid, std::uint32_t k) {
    // There is no range check here: the caller must have made sure that k is below the record's
    // AL.
    PointValues v;
    v.re = static_cast<float>(fid.real.sig[k]);
    v.im = static_cast<float>(fid.imag.sig[k]);
    // The magnitude comes from the stored abs channel and is not calculated from the rounded re
    // and im.
    v.abs = fid.abs.sig[k];
    // atan2 takes the signs of both parts into account, so the phase covers -180 to 180 degrees:
    // re = 0 with im = 1 gives 90, and re = -1 with im = 1 gives 135.
    v.phaseDeg =
        std::atan2(static_cast<double>(v.im), static_cast<double>(v.re)) * kDegreesPerRadian;
    return v;
}

// Expects k1 <= k2; clickReadout sorts the two points before calling.
void addStatistics(std::vector<std::string>& lines, const char* title, const THalfFID& channel,
                   long long k1, long long k2) {
    lines.push_back(title);
    lines.push_back("    Sum: " + g(channel.Sum(k1, k2)));
    lines.push_back("    Average: " + g(channel.Average(k1, k2)));
    lines.push_back("    Standard Deviation: " + g(channel.standardDeviation(k1, k2)));
}

// Negative positions become 0 before the conversion; cast directly, -1 would turn into 4294967295.
std::uint32_t toPoint(long long position) {
    return static_cast<std::uint32_t>(std::max(0LL, position));
}

} // namespace

// Maps a horizontal pixel linearly to a point of the shown range; clicks in a margin take the
// nearest end of it. With both margins 50, width 600 and points 100 to 1100 shown, x = 300 is 250
// of 500 pixels into the plot, so the result is 100 + 500 = point 600.
ClickedPoint clickedPoint(const TFID_2D& set, int x, int width) {
    const int left = set.lMargin;
    const int right = width - set.rMargin;
    if (x < left)
        return {set.Fxini, static_cast<std::uint16_t>(left)};
    // The lower limit of 0 matters when the window is narrower than its right margin: a negative
    // pixel would wrap in the 16-bit cursor position.
    if (x > right)
        return {set.Fxfin, static_cast<std::uint16_t>(std::max(0, right))};
    const int span = right - left;
    if (span <= 0) // no room between the margins: x sits on both
        return {set.Fxini, static_cast<std::uint16_t>(x)};
    // Both ends are converted before subtracting, so the difference is taken in floating point and
    // not in unsigned arithmetic.
    const double points = static_cast<double>(set.Fxfin) - static_cast<double>(set.Fxini);
    const double offset = std::nearbyint(static_cast<double>(x - left) * points / span);
    return {set.Fxini + static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(x)};
}

// Describes the clicked point p and its distance from the previously clicked point q. The result
// is empty when there is no current record or when p lies beyond its end, which the range shown
// can allow.
std::vector<std::string> clickReadout(const TFID_2D& set, std::uint32_t p, std::uint32_t q) {
    if (set.currentFID >= set.length_2D())
        return {};
    const TFID& fid = set.FID[set.currentFID];
    if (p >= fid.AL())
        return {};
    const Axis axis{fid.domain == TDomain::dmFrequency, set.dw(), static_cast<double>(fid.AL())};
    const PointValues v = valuesAt(fid, p);
    // Delta is signed and runs from q to p: in a signal with DW = 10, q = 100 and p = 300 give 2
    // ms, the reverse order -2 ms.
    std::vector<std::string> lines{
        "Clicked point: " + std::to_string(p) + " (" + g(axis.position(p)) + axis.unit() + ")",
        "Real: " + g(v.re),
        "Imag: " + g(v.im),
        "Abs: " + g(v.abs),
        "Phase: " + g(v.phaseDeg),
        "Previous point:" + std::to_string(q) + " (Delta = " + g(axis.distance(q, p)) +
            axis.unit() + ")",
    };
    // Statistics need two different points; sorting them lets the operator click the ends of the
    // interval in either order.
    if (p != q) {
        const long long k1 = std::min(p, q);
        const long long k2 = std::max(p, q);
        addStatistics(lines, "[Real]", fid.real, k1, k2);
        addStatistics(lines, "[Imag]", fid.imag, k1, k2);
        addStatistics(lines, "[Abs]", fid.abs, k1, k2);
    }
    return lines;
}

// An empty string tells returnValueArrayButtonClick that the record has no point k; otherwise the
// line holds real, imaginary, magnitude and phase, separated by blanks.
std::string pointValuesLine(const TFID& fid, std::uint32_t k) {
    if (k >= fid.AL())
        return {};
    const PointValues v = valuesAt(fid, k);
    return g(v.re) + " " + g(v.im) + " " + g(v.abs) + " " + g(v.phaseDeg);
}

PlotInteraction::PlotInteraction(Access acquired, Access processed) {
    acquired_.access = std::move(acquired);
    processed_.access = std::move(processed);
    processed_.controls.vOffset.largeStep = 5;
}

// The pointer is kept as it is, so a listener must be removed before it is destroyed; one added
// twice is called twice.
void PlotInteraction::addListener(PlotInteractionListener* listener) {
    listeners_.push_back(listener);
}

void PlotInteraction::removeListener(PlotInteractionListener* listener) {
    // Takes out every entry of this listener, also one that was added more than once.
    std::erase(listeners_, listener);
}

void PlotInteraction::setDataProcessHooks(DataProcessHooks* hooks) {
    // Passing null returns to the default hooks, so that the handlers can call hooks_ without
    // testing it.
    hooks_ = hooks ? hooks : &defaultHooks_;
}

void PlotInteraction::setAcquisitionStarted(std::function<bool()> started) {
    acquisitionStarted_ = std::move(started);
}

const PlotInteraction::Access& PlotInteraction::access(Plot plot) const {
    return plot == Plot::acquisition ? acquired_.access : processed_.access;
}

const PlotControls& PlotInteraction::controls(Plot plot) const {
    return plot == Plot::acquisition ? acquired_.controls : processed_.controls;
}

// Runs fn on the plot's set and tells whether it ran. The result is false both when no access
// function was given and when that function did not hand out a set. An empty set still counts, so
// options can be stored before there are records.
bool PlotInteraction::withSet(Plot plot, const std::function<void(TFID_2D&)>& fn) {
    const Access& a = side(plot).access;
    if (!a)
        return false;
    bool ran = false;
    a([&](TFID_2D& set) {
        ran = true;
        fn(set);
    });
    return ran;
}

// Like withSet, but a set without records is refused too. Called with an empty function it serves
// as a plain test for data.
bool PlotInteraction::withData(Plot plot, const std::function<void(TFID_2D&)>& fn) {
    bool ran = false;
    withSet(plot, [&](TFID_2D& set) {
        if (set.length_2D() == 0)
            return;
        ran = true;
        fn(set);
    });
    return ran;
}

void PlotInteraction::changed(Plot plot) {
    const auto listeners = listeners_; // a listener may remove itself
    for (PlotInteractionListener* l : listeners)
        l->controlsChanged(plot);
}

void PlotInteraction::redraw(Plot plot) {
    // The copy keeps the loop valid when a listener adds or removes entries. A listener removed
    // during the round is still called in it, so it must live until the round is over.
    const auto listeners = listeners_;
    for (PlotInteractionListener* l : listeners)
        l->redrawRequested(plot);
}

// ---- clicks ----

namespace {

// Places the cursor at the clicked point and lets the drawing move it there (or take it away
// when it was already there).
void placeCursor(TFID_2D& set, int x, int width, int height) {
    // Point, pixel and on flag must be in the set before overWriteCursor is called, because the
    // set and the canvas are all it receives. cursorWasOff is raised only when the cursor was
    // switched off until this click.
    const ClickedPoint c = clickedPoint(set, x, width);
    set.xPointLeft = c.point;
    set.cursorX = c.cursorX;
    if (!set.cursorOn) {
        set.cursorOn = true;
        set.cursorWasOff = true;
    }
    SizeOnlyCanvas canvas(width, height);
    plot::overWriteCursor(set, canvas);
}

} // namespace

void PlotInteraction::FIDPaintBoxMouseDown(MouseButton button, int x, int width, int height) {
    // Without a query function, or while it answers false, clicks on the acquisition plot have no
    // effect.
    if (button != MouseButton::left || !acquisitionStarted_ || !acquisitionStarted_())
        return;
    bool placed = false;
    withData(Plot::acquisition, [&](TFID_2D& set) {
        // In a polar plot a horizontal pixel does not stand for a point of the record, so the
        // click is ignored and nothing is redrawn.
        if (set.plotMode == TplotMode::pmPolar)
            return;
        placeCursor(set, x, width, height);
        set.latestClickedXPosition = set.xPointLeft;
        placed = true;
    });
    if (placed)
        redraw(Plot::acquisition);
}

void PlotInteraction::FIDProcPaintBoxMouseDown(MouseButton button, int x, int width, int height) {
    if (button != MouseButton::left)
        return;
    bool placed = false;
    std::uint32_t point = 0;
    std::vector<std::string> lines;
    withData(Plot::processing, [&](TFID_2D& set) {
        if (set.plotMode == TplotMode::pmPolar)
            return;
        placeCursor(set, x, width, height);
        point = set.xPointLeft;
        // The previous point must be read here, before the next statement overwrites it with the
        // new one; afterwards Delta would be 0 and the statistics would be left out.
        lines = clickReadout(set, point, set.latestClickedXPosition);
        set.latestClickedXPosition = point;
        placed = true;
    });
    if (!placed)
        return;
    // The readout of the previous click is replaced, not extended. This happens after the
    // callback, once it is known that a cursor was placed.
    returnValues_.clear();
    for (std::string& line : lines)
        returnValues_.add(std::move(line));
    changed(Plot::processing);
    redraw(Plot::processing);
    // While the pivot is being set, the click supplies the pivot point and the return values are
    // refreshed without bringing their page to the front.
    if (setPivotChecked_)
        hooks_->applyPivot(point);
    else
        hooks_->showReturnValuesPage();
}

void PlotInteraction::SetPivotCheckBoxClick(bool checked) {
    const bool hasData = withData(Plot::processing, [](TFID_2D&) {});
    // Without data the box cannot stay checked; the notification below lets the window show the
    // state that was really kept.
    setPivotChecked_ = hasData && checked;
    setPivotLabelVisible_ = setPivotChecked_;
    changed(Plot::processing);
}

// ---- range trackbars ----

void PlotInteraction::iniTrackBarChange(int position) {
    moveBar(Plot::acquisition, RangeBar::ini, position);
    // Sent even when the position was limited or did not change, so that the widget can be brought
    // back to the stored position.
    changed(Plot::acquisition);
}

void PlotInteraction::finTrackBarChange(int position) {
    moveBar(Plot::acquisition, RangeBar::fin, position);
    changed(Plot::acquisition);
}

void PlotInteraction::ProcIniTrackBarChange(int position) {
    moveBar(Plot::processing, RangeBar::ini, position);
    changed(Plot::processing);
}

void PlotInteraction::ProcFinTrackBarChange(int position) {
    moveBar(Plot::processing, RangeBar::fin, position);
    changed(Plot::processing);
}

void PlotInteraction::setTrackBarMaximum(Plot plot, RangeBar bar, int maximum) {
    PlotControls& c = side(plot).controls;
    TrackBarState& b = bar == RangeBar::ini ? c.ini : c.fin;
    // The maximum may not fall below the minimum, because std::clamp in moveBar requires an
    // ordered range.
    b.maximum = std::max(maximum, b.minimum);
    moveBar(plot, bar, b.position); // a position beyond the new end follows it
    changed(plot);
}

void PlotInteraction::setFixPlotRange(Plot plot, bool fixed) {
    // Only the flag changes here. The width to be kept is the set's FxRange, read when a bar moves
    // next.
    side(plot).controls.fixPlotRange = fixed;
    changed(plot);
}

// The single path by which bar positions change, for the operator's moves as well as for
// corrections made by the rules. The position is limited to the bar's range first.
void PlotInteraction::moveBar(Plot plot, RangeBar bar, int position) {
    PlotControls& c = side(plot).controls;
    TrackBarState& b = bar == RangeBar::ini ? c.ini : c.fin;
    position = std::clamp(position, b.minimum, b.maximum);
    // This ends the mutual calls: once a rule asks for the position a bar already has, nothing
    // further is run.
    if (position == b.position)
        return;
    b.position = position;
    // At the depth limit the position has been stored already, but it is no longer passed on to
    // the set or to the other bar.
    if (barDepth_ >= kMaxBarDepth)
        return;
    ++barDepth_;
    if (bar == RangeBar::ini)
        iniBarMoved(plot);
    else
        finBarMoved(plot);
    --barDepth_;
}

// The range follows the ini bar, which stays below the fin bar; with the fixed range the fin
// bar follows at the old width, and an ini bar that would push the range past the record's end
// is moved back (that move draws).
void PlotInteraction::iniBarMoved(Plot plot) {
    std::int32_t range = 0;
    long long al = 0;
    // The width is read before anything is moved, since the set's range is rewritten further down.
    if (!withData(plot, [&](TFID_2D& set) {
            range = set.FxRange;
            al = set.al();
        }))
        return;
    PlotControls& c = side(plot).controls;
    // With fin at 300, an ini bar dragged to 400 ends at 299. The inner call runs the complete
    // rules for 299, after which this call goes on with the positions it left.
    if (c.ini.position >= c.fin.position)
        moveBar(plot, RangeBar::ini, c.fin.position - 1);
    bool corrected = false;
    // With a width of 200, AL = 1000 and fin at 999, moving ini from 799 to 850 would need point
    // 1050; ini goes back to 1000 - 200 - 1 = 799, and the range ends at the last point, 999.
    if (c.fixPlotRange && c.ini.position + range > al - 1) {
        moveBar(plot, RangeBar::ini, static_cast<int>(al - range - 1));
        corrected = true;
    }
    const bool fixed = c.fixPlotRange;
    // The positions are taken only now, because the corrections above may have moved both bars.
    const int ini = c.ini.position;
    const int fin = c.fin.position;
    std::uint32_t newFin = 0;
    if (!withData(plot, [&](TFID_2D& set) {
            // Xini has to be set first, as the fixed range computes its end from the new Fxini.
            // The end is then read back from the set, so that the fin bar follows what was stored,
            // not what was asked for.
            plot::setXini(set, toPoint(ini));
            plot::setXfin(set, fixed ? set.Fxini + toPoint(range) : toPoint(fin));
            newFin = set.Fxfin;
        }))
        return;
    // The fin bar's own rules compute ini from the new end. If set and bars agree, that is the
    // present ini position, and the chain stops there.
    if (fixed)
        moveBar(plot, RangeBar::fin, static_cast<int>(newFin));
    // On the processing plot a corrected move has been drawn by the inner call already; the
    // acquisition plot is asked to redraw in either case.
    if (plot == Plot::acquisition || !corrected)
        redraw(plot);
}

// The mirror of iniBarMoved: the fin bar stays above the ini bar, and with the fixed range a
// fin bar closer to the start than the width is moved out to it.
void PlotInteraction::finBarMoved(Plot plot) {
    std::int32_t range = 0;
    if (!withData(plot, [&](TFID_2D& set) { range = set.FxRange; }))
        return;
    PlotControls& c = side(plot).controls;
    // With ini at 300, a fin bar dragged down to 200 ends at 301.
    if (c.fin.position <= c.ini.position)
        moveBar(plot, RangeBar::fin, c.ini.position + 1);
    bool corrected = false;
    // With a width of 200 and ini at 0, moving fin from 200 to 150 would put the start at -50; fin
    // returns to 200 and the range starts at 0.
    if (c.fixPlotRange && c.fin.position - range < 0) {
        moveBar(plot, RangeBar::fin, range);
        corrected = true;
    }
    const bool fixed = c.fixPlotRange;
    const int ini = c.ini.position;
    const int fin = c.fin.position;
    std::uint32_t newIni = 0;
    if (!withData(plot, [&](TFID_2D& set) {
            // Here Xfin comes first, because the fixed range computes its start from the new
            // Fxfin. The subtraction is signed, so a width larger than Fxfin gives a negative
            // number that toPoint turns into 0 instead of a huge point number.
            plot::setXfin(set, toPoint(fin));
            plot::setXini(set, fixed ? toPoint(static_cast<long long>(set.Fxfin) - range)
                                     : toPoint(ini));
            newIni = set.Fxini;
        }))
        return;
    // Moves the ini bar to the stored start; its rules run in turn and end when the fin bar is
    // found in place.
    if (fixed)
        moveBar(plot, RangeBar::ini, static_cast<int>(newIni));
    if (plot == Plot::acquisition || !corrected)
        redraw(plot);
}

// ---- vertical offset ----

void PlotInteraction::vOffsetScrollBarChange(int position) {
    vOffsetMoved(Plot::acquisition, position);
}

void PlotInteraction::procVOffsetScrollBarChange(int position) {
    vOffsetMoved(Plot::processing, position);
}

void PlotInteraction::vOffsetMoved(Plot plot, int position) {
    ScrollBarState& b = side(plot).controls.vOffset;
    position = std::clamp(position, b.minimum, b.maximum);
    // A position set again, for instance by a widget repeating what it was told, causes neither a
    // notification nor a redraw.
    if (position == b.position)
        return;
    b.position = position;
    changed(plot);
    // Position 500 gives 0 and position 750 gives (750 - 500) / 1000 = 0.25.
    const auto offset = static_cast<float>((position - kOffsetMiddle) / kOffsetSpan);
    // The position is kept even without data, but the offset reaches the set only when it has
    // records.
    if (withData(plot, [&](TFID_2D& set) { plot::setVoffset(set, offset); }))
        redraw(plot);
}

// ---- scale ----

void PlotInteraction::FIDReceiverScaleRadioButtonClick() {
    acqScaleClick(AcqScale::receiver);
}

void PlotInteraction::FIDDataScaleRadioButtonClick() {
    acqScaleClick(AcqScale::data);
}

void PlotInteraction::FIDManualScaleRadioButtonClick() {
    acqScaleClick(AcqScale::manual);
}

void PlotInteraction::acqScaleClick(AcqScale scale) {
    acqScale_ = scale;
    acquired_.controls.scaleButtonsEnabled = scale == AcqScale::manual;
    bool hasData = false;
    withSet(Plot::acquisition, [&](TFID_2D& set) {
        // The two flags encode three choices: receiver sets the first, data the second, and manual
        // clears both, which leaves plotScale to the scale buttons. They are stored in an empty
        // set too; only the redraw depends on records.
        set.receiverScale = scale == AcqScale::receiver;
        set.autoscale = scale == AcqScale::data;
        hasData = set.length_2D() > 0;
    });
    changed(Plot::acquisition);
    if (hasData)
        redraw(Plot::acquisition);
}

void PlotInteraction::scaleBy(Plot plot, float factor) {
    if (withData(plot, [&](TFID_2D& set) {
            // The factor acts on the present scale, so clicks add up: two steps up from 1 give
            // 1.44.
            set.plotScale = static_cast<float>(set.plotScale * static_cast<double>(factor));
        }))
        redraw(plot);
}

// The buttons are enabled only with "Manual scale"; a disabled button never clicks.
void PlotInteraction::FIDScaleUpButtonClick() {
    if (acquired_.controls.scaleButtonsEnabled)
        scaleBy(Plot::acquisition, static_cast<float>(kScaleStep));
}

void PlotInteraction::FIDScaleDownButtonClick() {
    if (acquired_.controls.scaleButtonsEnabled)
        scaleBy(Plot::acquisition, static_cast<float>(1 / kScaleStep));
}

void PlotInteraction::ProcAutoScaleCheckBoxClick(bool checked) {
    procAutoScale_ = checked;
    // The buttons and automatic scaling exclude each other. The set's plotScale is not touched, so
    // it is still there when the box is cleared.
    processed_.controls.scaleButtonsEnabled = !checked;
    bool hasData = false;
    withSet(Plot::processing, [&](TFID_2D& set) {
        set.autoscale = checked;
        hasData = set.length_2D() > 0;
    });
    changed(Plot::processing);
    if (hasData)
        redraw(Plot::processing);
}

void PlotInteraction::ProcFIDScaleUpButtonClick() {
    // The click is dropped while automatic scaling is on or there are no records, before the focus
    // is requested.
    if (procAutoScale_ || !withData(Plot::processing, [](TFID_2D&) {}))
        return;
    // The loop runs over a temporary copy, which lives until the loop ends, so a listener may
    // remove itself while handling the focus request.
    for (PlotInteractionListener* l : std::vector(listeners_))
        l->procAutoScaleFocusRequested();
    scaleBy(Plot::processing, static_cast<float>(kScaleStep));
}

void PlotInteraction::ProcFIDScaleDownButtonClick() {
    // Same conditions and order as for scaling up; only the factor differs.
    if (procAutoScale_ || !withData(Plot::processing, [](TFID_2D&) {}))
        return;
    for (PlotInteractionListener* l : std::vector(listeners_))
        l->procAutoScaleFocusRequested();
    scaleBy(Plot::processing, static_cast<float>(1 / kScaleStep));
}

// ---- display options ----

void PlotInteraction::RealCheckBoxClick(bool checked) {
    acquired_.controls.real = checked;
    acqPlotOptionClick();
}

void PlotInteraction::ImagCheckBoxClick(bool checked) {
    acquired_.controls.imag = checked;
    acqPlotOptionClick();
}

void PlotInteraction::AbsCheckBoxClick(bool checked) {
    acquired_.controls.abs = checked;
    acqPlotOptionClick();
}

// Writes all three channel flags whichever box was clicked, so the set matches the controls as a
// whole.
void PlotInteraction::acqPlotOptionClick() {
    const PlotControls& c = acquired_.controls;
    bool hasData = false;
    withSet(Plot::acquisition, [&](TFID_2D& set) {
        set.plotReal = c.real;
        set.plotImag = c.imag;
        set.plotAbs = c.abs;
        hasData = set.length_2D() > 0;
    });
    changed(Plot::acquisition);
    if (hasData)
        redraw(Plot::acquisition);
}

void PlotInteraction::PolarPlotCheckBoxClick(bool checked) {
    acquired_.controls.polar = checked;
    bool hasData = false;
    withSet(Plot::acquisition, [&](TFID_2D& set) {
        // While the polar mode is set, mouse clicks on this plot place no cursor.
        set.plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
        hasData = set.length_2D() > 0;
    });
    changed(Plot::acquisition);
    if (hasData)
        redraw(Plot::acquisition);
}

void PlotInteraction::Proc_RealCheckBoxClick(bool checked) {
    processed_.controls.real = checked;
    procPlotOptionClick();
}

void PlotInteraction::Proc_ImagCheckBoxClick(bool checked) {
    processed_.controls.imag = checked;
    procPlotOptionClick();
}

void PlotInteraction::Proc_AbsCheckBoxClick(bool checked) {
    processed_.controls.abs = checked;
    procPlotOptionClick();
}

void PlotInteraction::procPlotOptionClick() {
    // Unlike the acquisition boxes, these leave the set alone and request no redraw here; the hook
    // is told after the listeners have seen the new controls.
    changed(Plot::processing);
    hooks_->updateProcPlotOption();
}

void PlotInteraction::ProcPolarPlotCheckBoxClick(bool checked) {
    processed_.controls.polar = checked;
    bool hasData = false;
    withSet(Plot::processing, [&](TFID_2D& set) {
        // The mode is stored even in a set without records; the redraw is requested only when
        // there is something to show.
        set.plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
        hasData = set.length_2D() > 0;
    });
    changed(Plot::processing);
    if (hasData)
        redraw(Plot::processing);
}

void PlotInteraction::ProcPpmAxisCheckBoxClick(bool checked) {
    processed_.controls.ppmAxis = checked;
    bool hasData = false;
    withSet(Plot::processing, [&](TFID_2D& set) {
        // The flag belongs to the set, so the axis choice reaches the drawing through the same
        // object as the data.
        set.ppmAxisShown = checked;
        hasData = set.length_2D() > 0;
    });
    changed(Plot::processing);
    if (hasData)
        redraw(Plot::processing);
}

// ---- values of every record ----

void PlotInteraction::returnValueArrayButtonClick() {
    // The rows are collected apart from the shown array, so that without data the earlier array
    // stays as it was.
    std::vector<std::string> lines;
    if (!withData(Plot::processing, [&](TFID_2D& set) {
            for (const TFID& fid : set.FID) {
                // Every record is read at the point clicked last. Records too short to have it add
                // no row, so a row's number need not be its record's number.
                std::string line = pointValuesLine(fid, set.latestClickedXPosition);
                if (!line.empty())
                    lines.push_back(std::move(line));
            }
        }))
        return;
    returnValueArray_ = std::move(lines);
    changed(Plot::processing);
}

void PlotInteraction::clearReturnValueArray() {
    returnValueArray_.clear();
    changed(Plot::processing);
}

} // namespace znmr::app
