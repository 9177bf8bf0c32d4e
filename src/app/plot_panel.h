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
//   Both are PlotPanels, which build, connect and render the controls they have in common.
//   ReturnValuesPanel: the memo of the last click, the "Array" button and its memo; the Data
//     Process page puts it on its "Return values" page.
//
// The model must outlive the panels.

#include <QWidget>

#include <string>
#include <vector>

#include "app/model/plot_interaction.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;

namespace znmr::app {

class FidPlotWidget;
// The object names and the model handlers of one plot's controls (defined with the panels).
struct PlotPanelWiring;

// What the two plot panels share: the paint box, its range trackbars, "Fix plot range", the
// offset scroll bar, the "+" and "-" of the "Scale" group and the "Display option" group with
// "Style setting", laid out, connected to the plot's handlers and rendered alike. A panel adds
// the scale choices of its plot.
class PlotPanel : public QWidget, private PlotInteractionListener {
    Q_OBJECT
public:
    ~PlotPanel() override;

    FidPlotWidget* paintBox() const { return paintBox_; }
    // Brings every control up to the model's state.
    void render();

signals:
    // "Style setting": the style dialog, on this plot's style.
    void styleRequested();

protected:
    PlotPanel(PlotInteraction& model, const PlotPanelWiring& wiring, QWidget* parent);
    // Lays the panel out with `scaleChoices` above "+" and "-" in the "Scale" group and
    // `displayChoices` above "Style setting" in "Display option", then shows the model's state;
    // the panels call it at the end of their constructors, after creating their choices.
    void finish(const std::vector<QAbstractButton*>& scaleChoices,
                const std::vector<QAbstractButton*>& displayChoices = {});

    PlotInteraction& model_;

private:
    // The choices of the panel's own plot (its scale, the processing plot's axis).
    virtual void renderScale() = 0;

    void controlsChanged(Plot plot) override;
    void redrawRequested(Plot plot) override;

    const PlotPanelWiring& wiring_;
    FidPlotWidget* paintBox_;
    QSlider* ini_;
    QSlider* fin_;
    QCheckBox* fixRange_;
    QScrollBar* vOffset_;
    QPushButton* scaleUp_;
    QPushButton* scaleDown_;
    QCheckBox* real_;
    QCheckBox* imag_;
    QCheckBox* abs_;
    QCheckBox* polar_;
    QPushButton* style_;
    QPushButton* fullRange_;
    QComboBox* view_;
};

class AcquisitionPlotPanel : public PlotPanel {
    Q_OBJECT
public:
    explicit AcquisitionPlotPanel(PlotInteraction& model, QWidget* parent = nullptr);

private:
    void renderScale() override;

    QRadioButton* receiverScale_;
    QRadioButton* dataScale_;
    QRadioButton* manualScale_;
};

class ProcessingPlotPanel : public PlotPanel {
    Q_OBJECT
public:
    explicit ProcessingPlotPanel(PlotInteraction& model, QWidget* parent = nullptr);

private:
    void renderScale() override;
    void procAutoScaleFocusRequested() override;

    QCheckBox* autoScale_;
    QCheckBox* ppmAxis_;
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
