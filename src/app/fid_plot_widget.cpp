/*
 * Paints a TFID_2D set as a single record, a stack or a contour plot, and turns mouse and wheel
 * input into signals. It keeps no data: each paint borrows the set through the access_ callback
 * and uses it only within that call. The setters store their value and ask for a repaint. The
 * mouse handlers share the drag fields with paintEvent(), which draws the band of a left drag over
 * the finished plot.
 */
#include "app/fid_plot_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include <utility>

#include "plot/fid_plot.h"
#include "plot/qt/painter_canvas.h"
#include "plot/stack_plot.h"

namespace znmr::app {

FidPlotWidget::FidPlotWidget(QWidget* parent) : QWidget(parent) {
    // Room for the frame, the axis labels and the cursor readout above the plot.
    setMinimumSize(320, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every repaint draws the whole surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FidPlotWidget::setAccess(Access access) {
    access_ = std::move(access);
    update();
}

void FidPlotWidget::setRecord(Record which) {
    record_ = which;
    update();
}

void FidPlotWidget::setDrawsCursor(bool on) {
    drawsCursor_ = on;
    update();
}

void FidPlotWidget::setView(View view) {
    if (view_ == view)
        return;
    view_ = view;
    update();
}

void FidPlotWidget::redraw() {
    update();
}

void FidPlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    plot::PainterCanvas canvas(painter, width(), height());
    // Qt does not clear an opaque widget before painting, so each path has to cover the whole
    // surface, also when there is no set to draw.
    const auto fill = [&](TColor background) {
        canvas.setBrushColor(background);
        canvas.fillRect(0, 0, width(), height());
    };
    // Until there is a record to draw, the surface shows a plot's background.
    fill(TFID_2D(0, 0).style.backgroundColor);
    if (!access_)
        return;
    access_([&](TFID_2D& set) {
        const std::uint32_t n = set.length_2D();
        // The test for n == 0 keeps n - 1 from wrapping around. With 4 records the last is 3; with
        // none, k = 0 is not below n, and only the background is drawn.
        const std::uint32_t k = record_ == Record::last ? (n == 0 ? 0 : n - 1) : set.currentFID;
        if (k >= n) {
            fill(set.style.backgroundColor);
            return;
        }
        if (view_ == View::stack) {
            plot::drawStack(set, canvas);
            return;
        }
        if (view_ == View::contour) {
            plot::drawContour(set, canvas, plot::ContourLevels{});
            return;
        }
        plot::draw(set, canvas, k);
        if (drawsCursor_)
            plot::drawCursor(set, canvas);
    });
    if (rubberBandShown_) {
        // The band over the whole height, in the colour that shows on any background.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The drag may run leftwards: from 80 to 50 gives a left edge of 50 and a width of 30.
        const int left = std::min(dragStartX_, dragLastX_);
        painter.drawRect(left, 0, std::abs(dragLastX_ - dragStartX_), height() - 1);
    }
}

void FidPlotWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A second button pressed during a drag takes the drag over and starts it afresh.
    dragButton_ = event->button();
    dragStartX_ = at.x();
    dragLastX_ = at.x();
    rubberBandShown_ = false;
    emit pressed(at.x(), at.y(), event->button());
}

void FidPlotWidget::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (dragButton_ == Qt::LeftButton) {
        dragLastX_ = x;
        rubberBandShown_ = std::abs(x - dragStartX_) >= rubberBandPixels;
        update();
    } else if (dragButton_ == Qt::RightButton || dragButton_ == Qt::MiddleButton) {
        // The step since the previous move, not since the press: positions 10, 13, 12 emit 3 and
        // then -1.
        const int dx = x - dragLastX_;
        dragLastX_ = x;
        if (dx != 0)
            emit dragged(dx);
    }
}

void FidPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const bool band = dragButton_ == Qt::LeftButton && event->button() == Qt::LeftButton &&
                      std::abs(x - dragStartX_) >= rubberBandPixels;
    const int start = dragStartX_;
    // The drag is over before rubberBand() is emitted. Its ends are in drag order, so the first
    // may be the larger.
    dragButton_ = Qt::NoButton;
    if (rubberBandShown_) {
        rubberBandShown_ = false;
        update();
    }
    if (band)
        emit rubberBand(start, x);
}

void FidPlotWidget::wheelEvent(QWheelEvent* event) {
    // 120 eighths of a degree make the notch of a common wheel.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    if (notches != 0)
        emit wheeled(notches);
    event->accept();
}

} // namespace znmr::app
