#include "app/timing_widget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "plot/qt/painter_canvas.h"

namespace znmr::app {

TimingWidget::TimingWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("timingDiagram");
    setMouseTracking(false);
    // The canvas paints every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TimingWidget::setDiagram(plot::TimingDiagram diagram) {
    diagram_ = std::move(diagram);
    selected_.reset();
    // Below this the labels of a program with many gates would run into each other; the page
    // scrolls instead.
    setMinimumHeight(layout().minimumHeight);
    update();
}

plot::TimingLayout TimingWidget::layout() const {
    // Only the fonts' measures matter to the layout, not the surface they are taken on.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(font());
    plot::PainterCanvas canvas(painter, width(), height());
    return plot::layoutTimingDiagram(diagram_, canvas, colors_);
}

QSize TimingWidget::sizeHint() const {
    return {800, 320};
}

QSize TimingWidget::minimumSizeHint() const {
    return {200, 120};
}

void TimingWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    plot::PainterCanvas canvas(painter, width(), height());
    plot::drawTimingDiagram(canvas, diagram_, colors_, selected_);
}

void TimingWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const auto hit = plot::hitTest(diagram_, layout(), at.x(), at.y());
    if (!hit)
        return;
    selected_ = hit;
    update();
    emit eventClicked(hit->channel, hit->listingLine, hit->sourceLine);
}

} // namespace znmr::app
