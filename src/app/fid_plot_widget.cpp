#include "app/fid_plot_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "plot/fid_plot.h"
#include "plot/qt/painter_canvas.h"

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

void FidPlotWidget::redraw() {
    update();
}

void FidPlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    plot::PainterCanvas canvas(painter, width(), height());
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
        const std::uint32_t k = record_ == Record::last ? (n == 0 ? 0 : n - 1) : set.currentFID;
        if (k >= n) {
            fill(set.style.backgroundColor);
            return;
        }
        plot::draw(set, canvas, k);
        if (drawsCursor_)
            plot::drawCursor(set, canvas);
    });
}

void FidPlotWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit pressed(at.x(), at.y(), event->button());
}

} // namespace znmr::app
