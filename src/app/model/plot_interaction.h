#pragma once

// What the operator does with the two plots, without their widgets: the acquisition plot
// (FIDPaintBox, the acquired set) and the processing plot (FIDProcPaintBox, the processed set).
// Clicking a point places the cursor and, on the processing plot, writes the point's values and
// the statistics between two clicks into the "Return values" memo or hands the point over as
// pivot; the range trackbars (optionally keeping the width of the range fixed), the vertical
// offset scroll bars, the scale choices with their "+" and "-" buttons and the display check
// boxes change the display fields of the set.
//
// The sets are reached only through access functions, because the acquired set is filled by
// the reception under a lock: each handler takes the lock briefly and never calls a listener or
// a hook while it holds it. The model keeps the state of every control (positions, ranges,
// enabled, checked, the memo lines) for the widgets to render, and tells its listeners when a
// plot has to be repainted; the repaint draws the record and, where the widget does it, the
// cursor from the set's cursor fields. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/fid.h"
#include "link/pulser_link.h"

namespace znmr::app {

enum class Plot { acquisition, processing };
enum class MouseButton { left, right, middle };
enum class AcqScale { receiver, data, manual };
enum class RangeBar { ini, fin };
// What a plot shows: one record, every record stacked at one scale, or the contour map of a
// 2-D spectrum (the processing plot only).
enum class PlotView { record, stack, contour };

struct TrackBarState {
    int minimum = 0;
    int maximum = 8191;
    int position = 0;

    bool operator==(const TrackBarState&) const = default;
};

struct ScrollBarState {
    int minimum = 0;
    int maximum = 1000;
    int position = 500;
    int largeStep = 1;

    bool operator==(const ScrollBarState&) const = default;
};

// The controls around one plot, as the widgets show them.
struct PlotControls {
    TrackBarState ini;
    TrackBarState fin{0, 8191, 8191};
    bool fixPlotRange = false;
    ScrollBarState vOffset;
    bool scaleButtonsEnabled = false; // "+" and "-"
    bool real = true;
    bool imag = true;
    bool abs = true;
    bool polar = false;
    // The processing plot's spectra in ppm rather than kHz, where the set has a ppm axis.
    bool ppmAxis = false;
    PlotView view = PlotView::record;
};

// Told what changed; the defaults do nothing.
class PlotInteractionListener {
public:
    virtual ~PlotInteractionListener() = default;
    // Positions, ranges, enabled and checked states, memo lines or the pivot choice of `plot`.
    virtual void controlsChanged(Plot /*plot*/) {}
    // The plot shows something else now: its record and its cursor are to be drawn again.
    virtual void redrawRequested(Plot /*plot*/) {}
    // "+" or "-" of the processing plot was used: the keyboard focus goes to "Auto Scale", so
    // that the button does not keep it.
    virtual void procAutoScaleFocusRequested() {}
};

// What the plots ask of the Data Process page; the defaults do nothing.
class DataProcessHooks {
public:
    virtual ~DataProcessHooks() = default;
    // The processing plot's Real/Imag/Abs boxes changed: the page copies them into the set's
    // plot option and draws the current record again.
    virtual void updateProcPlotOption() {}
    // A click chose `point` as the pivot: SetPivotEdit receives it and PivotApplyButton is
    // clicked.
    virtual void applyPivot(std::uint32_t /*point*/) {}
    // Brings the "Return values" page to the front.
    virtual void showReturnValuesPage() {}
    // A click on the stacked plot or the contour map made `record` the current one: the page
    // shows its number.
    virtual void currentRecordChosen(std::uint32_t /*record*/) {}
};

// The clicked point and the cursor's place for a click x pixels from the left of a plot
// `width` pixels wide: clicks in the margins select the ends of the displayed range.
struct ClickedPoint {
    std::uint32_t point = 0;
    std::uint16_t cursorX = 0;

    bool operator==(const ClickedPoint&) const = default;
};
ClickedPoint clickedPoint(const TFID_2D& set, int x, int width);

// The "Return values" lines of a click on point p of the set's current record after a click on
// q: the values at p, the distance to q and, when they differ, the statistics between them.
// Empty when there is no current record or p lies outside it.
std::vector<std::string> clickReadout(const TFID_2D& set, std::uint32_t p, std::uint32_t q);
// One record's real, imaginary, magnitude and phase (degrees) at point k, blank-separated;
// empty when k lies outside the record.
std::string pointValuesLine(const TFID& fid, std::uint32_t k);

class PlotInteraction {
public:
    // Runs a function with the set (under its lock when it has one); empty: no set.
    using Access = std::function<void(const std::function<void(TFID_2D&)>&)>;

    PlotInteraction(Access acquired, Access processed);

    void addListener(PlotInteractionListener* listener);
    void removeListener(PlotInteractionListener* listener);
    void setDataProcessHooks(DataProcessHooks* hooks); // nullptr: the defaults
    // Whether a run has been started since the program started; clicks on the acquisition
    // plot place no cursor before.
    void setAcquisitionStarted(std::function<bool()> started);

    const Access& access(Plot plot) const;
    const PlotControls& controls(Plot plot) const;
    AcqScale acqScale() const { return acqScale_; }
    bool procAutoScale() const { return procAutoScale_; }
    bool setPivotChecked() const { return setPivotChecked_; }
    bool setPivotLabelVisible() const { return setPivotLabelVisible_; }
    const link::LogLines& returnValues() const { return returnValues_; }
    const std::vector<std::string>& returnValueArray() const { return returnValueArray_; }

    // A mouse press at x on a plot of width x height pixels.
    void FIDPaintBoxMouseDown(MouseButton button, int x, int width, int height);
    void FIDProcPaintBoxMouseDown(MouseButton button, int x, int width, int height);
    void SetPivotCheckBoxClick(bool checked);

    // A trackbar moved to `position`, by the operator or by code: a position that differs from
    // the bar's (after limiting it to the bar's range) runs the bar's rules.
    void iniTrackBarChange(int position);
    void finTrackBarChange(int position);
    void ProcIniTrackBarChange(int position);
    void ProcFinTrackBarChange(int position);
    // The loaders fit the bars to the record length; a position beyond the new maximum moves
    // to it, which runs the bar's rules.
    void setTrackBarMaximum(Plot plot, RangeBar bar, int maximum);
    void setFixPlotRange(Plot plot, bool fixed);

    void vOffsetScrollBarChange(int position);
    void procVOffsetScrollBarChange(int position);

    void FIDReceiverScaleRadioButtonClick();
    void FIDDataScaleRadioButtonClick();
    void FIDManualScaleRadioButtonClick();
    void FIDScaleUpButtonClick();
    void FIDScaleDownButtonClick();
    void ProcAutoScaleCheckBoxClick(bool checked);
    void ProcFIDScaleUpButtonClick();
    void ProcFIDScaleDownButtonClick();

    void RealCheckBoxClick(bool checked);
    void ImagCheckBoxClick(bool checked);
    void AbsCheckBoxClick(bool checked);
    void PolarPlotCheckBoxClick(bool checked);
    void Proc_RealCheckBoxClick(bool checked);
    void Proc_ImagCheckBoxClick(bool checked);
    void Proc_AbsCheckBoxClick(bool checked);
    void ProcPolarPlotCheckBoxClick(bool checked);
    // The spectra of the processing plot in ppm (where the set has the axis) or in kHz.
    void ProcPpmAxisCheckBoxClick(bool checked);

    void returnValueArrayButtonClick();
    // Empties the values of every record (the field tool writes over the same page).
    void clearReturnValueArray();

    // ---- the mouse on the plot, beside the trackbars (plot_view.cpp) ----
    // The bars follow every change of the range the mouse makes, as the range follows the bars.
    // A left-button drag from x0 to x1 pixels on a plot `width` wide shows the points between;
    // a drag of fewer than minZoomPixels is a click and changes nothing. A zoom sets the width
    // of the range, so the fixed range keeps the new one.
    static constexpr int minZoomPixels = 4;
    // The view of a plot; the contour map is for the processing plot.
    void setView(Plot plot, PlotView view);
    // A press on a plot that shows the stacked records or the contour map, at (x, y) on a plot
    // width x height: on the processing plot, the left button makes the record under it the
    // current one (the nearest baseline of the stack; on the map the record of that F2 point,
    // its F1 cross section, with the cursor at the F1 point) and shows it in the record view.
    // True when the view took the press (any press outside the record view).
    bool viewPressed(Plot plot, MouseButton button, int x, int y, int width, int height);
    void zoomToPixels(Plot plot, int x0, int x1, int width);
    // A drag by dx pixels (positive to the right) carries the curve along: the range moves by
    // as many points the other way, keeps its width and stays inside the record.
    void panByPixels(Plot plot, int dx, int width);
    // The wheel: each notch up draws the curve 1.2 times taller, down as much smaller; the scale
    // becomes the manual one, so that the automatic scale does not undo it.
    void wheelScale(Plot plot, int notches);
    // "Full range": every point of the record.
    void fullRange(Plot plot);
    // Data of a record length other than the plot's last (the first data fitted only set the
    // length): the bars go to the ends of the new record (their maxima are the caller's), and
    // true tells the caller to show the full range;
    // a range kept from data of another length could fall anywhere in it. Touches no set, so
    // it may be called while the caller holds a set's lock.
    bool fitToLength(Plot plot, std::uint32_t al);

private:
    struct Side {
        Access access;
        PlotControls controls;
        std::uint32_t shownLength = 0; // the record length of the last data fitted
    };
    // Shows points from..to (kept inside the record, at least two points) and moves the bars.
    void showRange(Plot plot, long long from, long long to);

    Side& side(Plot plot) { return plot == Plot::acquisition ? acquired_ : processed_; }
    // Runs fn with the set when it holds at least one record; true if it did.
    bool withData(Plot plot, const std::function<void(TFID_2D&)>& fn);
    // Runs fn with the set, empty or not; false without a set.
    bool withSet(Plot plot, const std::function<void(TFID_2D&)>& fn);

    // Moves a bar from code or by the operator; runs the bar's rules when it moved.
    void moveBar(Plot plot, RangeBar bar, int position);
    void iniBarMoved(Plot plot);
    void finBarMoved(Plot plot);
    void vOffsetMoved(Plot plot, int position);
    void acqScaleClick(AcqScale scale);
    void scaleBy(Plot plot, float factor);
    void acqPlotOptionClick();
    void procPlotOptionClick();

    void changed(Plot plot);
    void redraw(Plot plot);

    Side acquired_;
    Side processed_;
    std::vector<PlotInteractionListener*> listeners_;
    DataProcessHooks defaultHooks_;
    DataProcessHooks* hooks_ = &defaultHooks_;
    std::function<bool()> acquisitionStarted_ = [] { return false; };
    int barDepth_ = 0; // nesting of bar rules moving bars
    AcqScale acqScale_ = AcqScale::receiver;
    bool procAutoScale_ = true;
    bool setPivotChecked_ = false;
    bool setPivotLabelVisible_ = false;
    link::LogLines returnValues_;
    std::vector<std::string> returnValueArray_;
};

} // namespace znmr::app
