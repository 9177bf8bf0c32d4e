#pragma once

// The paint box of a data set: draws one record through the plot code onto the widget.

#include <QWidget>

#include <functional>

#include "data/fid.h"

namespace znmr::app {

// A paint box that draws one record of a data set through the plot code. It does not own the set:
// `access` runs a function with the set (under the set's lock when it has one).
class FidPlotWidget : public QWidget {
    Q_OBJECT
public:
    using Access = std::function<void(const std::function<void(TFID_2D&)>&)>;
    explicit FidPlotWidget(QWidget* parent = nullptr);
    void setAccess(Access access); // empty: nothing to draw
    // Which record to draw: the last one (acquisition plot) or the set's currentFID (processing
    // plot).
    enum class Record { last, current };
    void setRecord(Record which);
    void setDrawsCursor(bool on); // the processing plot draws its cursor after the record
    // One record, or the whole set: stacked at one scale, or as a contour map.
    enum class View { record, stack, contour };
    void setView(View view);
    void redraw(); // schedules a repaint (update())
    // A left-button drag of at least this many pixels is a rubber band, not a click.
    static constexpr int rubberBandPixels = 4;
signals:
    void pressed(int x, int y, Qt::MouseButton button); // mouse press in widget pixels
    // A left-button drag released: from x0 to x1 in widget pixels (the press came first).
    void rubberBand(int x0, int x1);
    // A drag with the right or middle button moved by dx pixels since the last move.
    void dragged(int dx);
    // The wheel turned: notches up (positive) or down.
    void wheeled(int notches);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    // The drag under way: the button that started it, where it started, and where it was last.
    Qt::MouseButton dragButton_ = Qt::NoButton;
    int dragStartX_ = 0;
    int dragLastX_ = 0;
    bool rubberBandShown_ = false;
    int wheelRest_ = 0; // eighths of a degree not yet a notch (fine-stepping wheels)
    Access access_;
    Record record_ = Record::last;
    bool drawsCursor_ = false;
    View view_ = View::record;
};

} // namespace znmr::app
