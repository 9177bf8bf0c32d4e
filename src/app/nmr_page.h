#pragma once

// The "NMR" page: the acquisition plot, the interface panel under it (the pulser and receiver
// terminals, the information and variable memos), the run controls and the settings tabs
// "Experiments", "Variables", "Array", "Digital Filter" and "Options". Each of those parts is a
// widget of its own that renders its models and calls them from its handlers; a handler that
// changes a model has the whole page render, since a run's state shows on every tab.

#include <QWidget>

#include "acquisition/array_panel.h"
#include "acquisition/digital_filter_panel.h"
#include "acquisition/job_queue.h"
#include "app/nmr_models.h"
#include "link/gpib_terminal.h"

class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace znmr::app {

class ArrayTab;
class DigitalFilterTab;
class ExperimentsTab;
class NmrInterfacePanel;
class NmrOptionsTab;
class NmrRunPanel;
class VariablesTab;

class NmrPage : public QWidget {
    Q_OBJECT
public:
    NmrPage(NmrModels models, QWidget* parent = nullptr);

    // The acquisition plot with its controls goes above the interface panel.
    void setPlotPanel(QWidget* panel);
    // Brings every control up to the models' state.
    void render();
    // The widths of the plot side and of the settings side of the page, as the operator left
    // them (the settings file keeps them); sizes that do not fit the page are ignored.
    QList<int> splitterSizes() const;
    void setSplitterSizes(const QList<int>& sizes);
    // The pages the models bring to the front.
    void showInformationPage();
    void showVariablesPage();
    void showTerminalPage();
    void showVariablesTab();
    void setCurrentProgramName(const QString& name);
    void setDataFolder(const QString& folder);
    // Without GPIB the terminal has no "GPIB-488" page; with it, the page shows this terminal.
    void removeGpibPage();
    void setGpibTerminal(link::GpibTerminal* terminal);
    // The queue of the "Experiments" tab; its "Add job" asks for a file through the dialog.
    void setJobQueue(acquisition::JobQueuePanel* jobs);
    // The "Array" tab's model; without one the tab's controls stay empty.
    void setArrayPanel(acquisition::ArrayPanel* array);
    // The lines of the "Information" pane; without them the run's own lines are shown.
    void setInformationMemo(const link::LogLines* lines);
    // From the second array point on, arrayCountEdit shows the array panel's text; a new run
    // returns it to the run's text.
    void showArrayPanelCount(bool on);
    // carrierFrequencyEdit (MHz, as typed).
    QString carrierFrequencyText() const;
    void setCarrierFrequencyText(const QString& text);
    // The transfer's progress bar over the plot.
    void showProgress(int maximum);
    void setProgress(int value);
    void hideProgress();

    QPushButton* runStopButton() const;

signals:
    void dataSaveRequested();
    // "Path": the window asks for the data folder.
    void pathRequested();
    // "Load Experiment": the window asks for an experiment file and applies it.
    void loadExperimentRequested();
    void styleRequested();

private:
    QSplitter* split_ = nullptr;
    NmrModels m_;
    QWidget* plotHolder_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* showHideInterfaceButton_ = nullptr;
    NmrInterfacePanel* interfacePanel_ = nullptr;
    NmrRunPanel* runPanel_ = nullptr;
    QTabWidget* settingsPages_ = nullptr;
    ExperimentsTab* experimentsTab_ = nullptr;
    VariablesTab* variablesTab_ = nullptr;
    ArrayTab* arrayTab_ = nullptr;
    DigitalFilterTab* filterTab_ = nullptr;
    NmrOptionsTab* optionsTab_ = nullptr;
    int settingsPage_ = 0; // the settings tab in front, to tell when the Array tab is left
};

} // namespace znmr::app
