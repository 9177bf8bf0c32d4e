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
    void redraw();                // schedules a repaint (update())
signals:
    void pressed(int x, int y, Qt::MouseButton button); // mouse press in widget pixels
protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    Access access_;
    Record record_ = Record::last;
    bool drawsCursor_ = false;
};

} // namespace znmr::app
