#pragma once

// The "NMR" page: the acquisition plot, the interface panel under it (the pulser and receiver
// terminals, the information and variable memos), the run controls and the settings tabs
// "Experiments", "Variables", "Array", "Digital Filter" and "Options". It renders the run
// controller, the Variables tab model, the links' terminals and the filter panel, and calls
// them from its handlers; render() brings every control up to their state.

#include <QWidget>

#include "acquisition/array_panel.h"
#include "acquisition/digital_filter_panel.h"
#include "acquisition/job_queue.h"
#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "link/gpib_terminal.h"
#include "link/pulser_link.h"
#include "link/receiver_link.h"
#include "link/receiver_settings.h"
#include "link/usb_link.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace znmr::app {

class FilterPlotWidget;

// What the page shows and drives; all of it outlives the page.
struct NmrModels {
    acquisition::RunController& run;
    acquisition::VariablesPanel& variables;
    link::PulserLink& pulser;
    link::ReceiverLink& receiver;
    acquisition::DigitalFilterPanel& filter;
    link::UsbLink& usb;
};

class NmrPage : public QWidget {
    Q_OBJECT
public:
    NmrPage(NmrModels models, QWidget* parent = nullptr);

    // The acquisition plot with its controls goes above the interface panel.
    void setPlotPanel(QWidget* panel);
    // Brings every control up to the models' state.
    void render();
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

    QPushButton* runStopButton() const { return runStopButton_; }

signals:
    void dataSaveRequested();
    // "Path": the window asks for the data folder.
    void pathRequested();
    // "Load Experiment": the window asks for an experiment file and applies it.
    void loadExperimentRequested();
    void styleRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildRunPanel();
    QWidget* buildInterfacePanel();
    QWidget* buildExperimentsTab();
    QWidget* buildVariablesTab();
    QWidget* buildArrayTab();
    QWidget* buildFilterTab();
    QWidget* buildOptionsTab();
    void stepAcqPhase(int direction);
    void renderMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines);
    void showMessage(const std::string& text);
    void renderArrayTab();
    // After a handler of the Array tab: the information page the panel brought to the front.
    void showArrayPage();

    NmrModels m_;
    QWidget* plotHolder_ = nullptr;
    QWidget* interfacePanel_ = nullptr;
    QPushButton* showHideInterfaceButton_ = nullptr;
    QTabWidget* interfacePages_ = nullptr;
    QTabWidget* infoPages_ = nullptr;
    QTabWidget* settingsPages_ = nullptr;
    QPlainTextEdit* terminalMemo_ = nullptr;
    QPlainTextEdit* rcvrTerminalMemo_ = nullptr;
    QPlainTextEdit* gpibTerminalMemo_ = nullptr;
    link::GpibTerminal* gpib_ = nullptr;
    QPlainTextEdit* infoMemo_ = nullptr;
    QPlainTextEdit* variableInfoMemo_ = nullptr;
    QProgressBar* progress_ = nullptr;

    QPushButton* runStopButton_ = nullptr;
    QLineEdit* acqCountEdit_ = nullptr;
    QLineEdit* arrayCountEdit_ = nullptr;
    QCheckBox* repeatScan_ = nullptr;
    QCheckBox* fft_ = nullptr;
    QPushButton* dataSaveButton_ = nullptr;
    QLineEdit* acqPhaseEdit_ = nullptr;
    QToolButton* acqPhaseUp_ = nullptr;
    QToolButton* acqPhaseDown_ = nullptr;
    QLineEdit* currentPPGNameEdit_ = nullptr;

    QCheckBox* autoSave_ = nullptr;
    QCheckBox* subDirectory_ = nullptr;
    QCheckBox* asciSave_ = nullptr;
    QPushButton* setPathButton_ = nullptr;
    QPushButton* loadExpButton_ = nullptr;
    QLineEdit* dataFolder_ = nullptr;
    QLineEdit* carrierFrequency_ = nullptr;
    QListWidget* jobList_ = nullptr;
    QSpinBox* jobInterval_ = nullptr;
    QPushButton* runJobButton_ = nullptr;
    QPushButton* clearJobButton_ = nullptr;
    acquisition::JobQueuePanel* jobs_ = nullptr;

    QTreeWidget* variableList_ = nullptr;
    QLabel* variableLabel_ = nullptr;
    QLineEdit* variableEdit_ = nullptr;
    QComboBox* timeUnit_ = nullptr;
    QPushButton* applyButton_ = nullptr;

    QComboBox* nstCombo_ = nullptr;
    QCheckBox* enableArray_ = nullptr;
    QComboBox* variableCombo_ = nullptr;
    QGroupBox* arrayVariableGroup_ = nullptr;
    QRadioButton* linearArray_ = nullptr;
    QRadioButton* randomArray_ = nullptr;
    QWidget* linearPanel_ = nullptr;
    QLineEdit* initialValueEdit_ = nullptr;
    QLineEdit* incrementEdit_ = nullptr;
    QLineEdit* arrayLengthEdit_ = nullptr;
    QComboBox* initialUnit_ = nullptr;
    QComboBox* incrementUnit_ = nullptr;
    QPushButton* arrayApplyButton_ = nullptr;
    QWidget* randomPanel_ = nullptr;
    QPlainTextEdit* randomArrayMemo_ = nullptr;
    QListWidget* arrayVariableList_ = nullptr;
    QWidget* arrayTab_ = nullptr;
    int settingsPage_ = 0; // the settings tab in front, to tell when the Array tab is left
    acquisition::ArrayPanel* array_ = nullptr;
    const link::LogLines* information_ = nullptr;
    bool arrayPanelCount_ = false;

    QGroupBox* filterGroup_ = nullptr;
    QRadioButton* dfOn_ = nullptr;
    QRadioButton* dfOff_ = nullptr;
    QRadioButton* dfAutomatic_ = nullptr;
    QRadioButton* dfManual_ = nullptr;
    QSlider* dfTrackBar_ = nullptr;
    QLabel* cutoffLabel_ = nullptr;
    QPlainTextEdit* coefficientMemo_ = nullptr;
    FilterPlotWidget* responsePlot_ = nullptr;
    FilterPlotWidget* impulsePlot_ = nullptr;

    QGroupBox* transferGroup_ = nullptr;
    QRadioButton* step1_ = nullptr;
    QRadioButton* step2_ = nullptr;
    QComboBox* stepCombo_ = nullptr;
    QRadioButton* nacq1_ = nullptr;
    QRadioButton* nacq2_ = nullptr;
    QComboBox* nacqCombo_ = nullptr;
    QCheckBox* spinNoise_ = nullptr;
    QPushButton* openCloseButton_ = nullptr;
    bool rendering_ = false;
};

} // namespace znmr::app
