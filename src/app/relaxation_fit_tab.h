#pragma once

// The "Relaxation fit" tab of the Data Process page: a model, a ppm range and, when the data
// carry none, the delays; "Fit" shows the relaxation time of that range over every record and
// draws the points with the fitted curve. The work is the model's (relaxation_fit_panel.h).

#include <QWidget>

#include "app/model/relaxation_fit_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace znmr::app {

// Draws the series through the plot code.
class RelaxationFitPlot : public QWidget {
    Q_OBJECT
public:
    explicit RelaxationFitPlot(QWidget* parent = nullptr);
    void show(std::vector<plot::FitPlotSeries> series);
    const std::vector<plot::FitPlotSeries>& series() const { return series_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<plot::FitPlotSeries> series_;
};

class RelaxationFitTab : public QWidget {
    Q_OBJECT
public:
    // The processed set must outlive the tab.
    explicit RelaxationFitTab(const TFID_2D& processed, QWidget* parent = nullptr);

private:
    void fit();

    const TFID_2D& processed_;
    QComboBox* model_ = nullptr;
    QLineEdit* range_ = nullptr;
    QLineEdit* delays_ = nullptr;
    QCheckBox* height_ = nullptr;
    QLabel* result_ = nullptr;
    RelaxationFitPlot* plot_ = nullptr;
};

} // namespace znmr::app
