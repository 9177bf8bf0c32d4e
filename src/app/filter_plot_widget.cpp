#include "app/filter_plot_widget.h"

#include <QPainter>

#include "plot/filter_plot.h"
#include "plot/qt/painter_canvas.h"

namespace znmr::app {

FilterPlotWidget::FilterPlotWidget(Plot plot, QWidget* parent) : QWidget(parent), plot_(plot) {
    // Every repaint draws the whole surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FilterPlotWidget::showFilter(const link::TDigitalFilter& filter) {
    // The page renders far more often than the filter changes; the response costs a sum over
    // the taps for every pixel column.
    if (filter.Taps() == filter_.Taps() && filter.CutOff() == filter_.CutOff() &&
        filter.BitLength() == filter_.BitLength())
        return;
    filter_ = filter;
    update();
}

void FilterPlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    plot::PainterCanvas canvas(painter, width(), height());
    if (plot_ == Plot::frequencyResponse)
        plot::drawFrequencyResponse(filter_, canvas);
    else
        plot::drawImpulseResponse(filter_, canvas);
}

} // namespace znmr::app
