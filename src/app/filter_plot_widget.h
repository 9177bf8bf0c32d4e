#pragma once

// The paint boxes of the "Digital Filter" tab: the frequency response and the impulse response of
// the receiver's filter, drawn through the plot code.

#include <QWidget>

#include "link/digital_filter.h"

namespace znmr::app {

class FilterPlotWidget : public QWidget {
    Q_OBJECT
public:
    enum class Plot { frequencyResponse, impulseResponse };
    explicit FilterPlotWidget(Plot plot, QWidget* parent = nullptr);
    // Keeps a copy of the filter and repaints when it differs from the one shown.
    void showFilter(const link::TDigitalFilter& filter);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Plot plot_;
    link::TDigitalFilter filter_;
};

} // namespace znmr::app
