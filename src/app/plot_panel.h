#pragma once

// The two plots with the controls around them, and the "Return values" page of the processing
// plot. They render the plot interaction model and call its handlers; the model changes the
// sets' display fields and says when a plot is to be drawn again.
//
//   AcquisitionPlotPanel: FIDPaintBox (the last record of the acquired set), its range
//     trackbars, "Fix plot range", the offset scroll bar, the "Scale" and "Display option"
//     groups. Goes on the "NMR" page.
//   ProcessingPlotPanel: FIDProcPaintBox (the current record of the processed set, with the
//     cursor), the same controls with "Auto Scale" for the scale. Goes on the "Data Process"
//     page.
//   ReturnValuesPanel: the memo of the last click, the "Array" button and its memo; the Data
//     Process page puts it on its "Return values" page.
//
// The model must outlive the panels.

#include <QWidget>

#include <string>
#include <vector>

#include "app/model/plot_interaction.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;

namespace znmr::app {

class FidPlotWidget;

class AcquisitionPlotPanel : public QWidget, private PlotInteractionListener {
    Q_OBJECT
public:
    explicit AcquisitionPlotPanel(PlotInteraction& model, QWidget* parent = nullptr);
    ~AcquisitionPlotPanel() override;

    FidPlotWidget* paintBox() const { return paintBox_; }
    // Brings every control up to the model's state.
    void render();

signals:
    // "Style setting": the style dialog, on the acquisition style.
    void styleRequested();

private:
    void controlsChanged(Plot plot) override;
    void redrawRequested(Plot plot) override;

    PlotInteraction& model_;
    FidPlotWidget* paintBox_;
    QSlider* ini_;
    QSlider* fin_;
    QCheckBox* fixRange_;
    QScrollBar* vOffset_;
    QRadioButton* receiverScale_;
    QRadioButton* dataScale_;
    QRadioButton* manualScale_;
    QPushButton* scaleUp_;
    QPushButton* scaleDown_;
    QCheckBox* real_;
    QCheckBox* imag_;
    QCheckBox* abs_;
    QCheckBox* polar_;
};

class ProcessingPlotPanel : public QWidget, private PlotInteractionListener {
    Q_OBJECT
public:
    explicit ProcessingPlotPanel(PlotInteraction& model, QWidget* parent = nullptr);
    ~ProcessingPlotPanel() override;

    FidPlotWidget* paintBox() const { return paintBox_; }
    void render();

signals:
    // "Style setting": the style dialog, on the processing style.
    void styleRequested();

private:
    void controlsChanged(Plot plot) override;
    void redrawRequested(Plot plot) override;
    void procAutoScaleFocusRequested() override;

    PlotInteraction& model_;
    FidPlotWidget* paintBox_;
    QSlider* ini_;
    QSlider* fin_;
    QCheckBox* fixRange_;
    QScrollBar* vOffset_;
    QCheckBox* autoScale_;
    QPushButton* scaleUp_;
    QPushButton* scaleDown_;
    QCheckBox* real_;
    QCheckBox* imag_;
    QCheckBox* abs_;
    QCheckBox* polar_;
};

class ReturnValuesPanel : public QWidget, private PlotInteractionListener {
    Q_OBJECT
public:
    explicit ReturnValuesPanel(PlotInteraction& model, QWidget* parent = nullptr);
    ~ReturnValuesPanel() override;

    void render();

private:
    void controlsChanged(Plot plot) override;

    PlotInteraction& model_;
    QPlainTextEdit* memo_;
    QPlainTextEdit* arrayMemo_;
};

} // namespace znmr::app
