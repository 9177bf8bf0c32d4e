#pragma once

// The side column of the "Data Process" page: the tab widget DataProcessPageControl with the
// operation pages "File", "Cut/Add", "Apodization/Baseline", "Transform", "Phasing",
// "Spectrum", "Array", "Misc", "Misc (2)" and "Statictics" (the window adds "Return values"),
// the list of applied
// operations under "Data-process operations", the "Arrayed data" navigation and the name of
// the data shown. It renders the DataProcessModel and passes clicks, typing and edit texts
// to it; the key filters of the edits are the model's. The "Spectrum" page's buttons write
// recipe steps from their controls, which the model reads through the recipe table; they wait
// for data.
//
// While a long operation ("Root Matrix", "Covariance", reading a data file) runs on its worker
// the operation buttons are disabled; rootProgressBar follows the matrix root, and
// dataReadProgressBar, shown only then, the read.
//
// The model and the plot model must outlive the page.

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "app/data_process_dialogs.h"
#include "app/model/data_process_model.h"
#include "app/model/plot_interaction.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace znmr::app {

class DataProcessPage : public QWidget,
                        private DataProcessListener,
                        private PlotInteractionListener {
    Q_OBJECT
public:
    // `redrawPlot` draws the processing plot again.
    DataProcessPage(DataProcessModel& model, PlotInteraction& plots,
                    std::function<void()> redrawPlot, QWidget* parent = nullptr);
    ~DataProcessPage() override;

    // DataProcessPageControl: the window adds "Return values" to it.
    QTabWidget* pageControl() const { return pageControl_; }
    // Brings every control up to the models' state.
    void render();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FilteredEdit {
        KeyFilter filter;
        std::function<void()> onEnter; // empty: Enter is only filtered
    };

    void pageChanged() override;
    void plotRedrawRequested() override;
    void returnValuesRequested() override;
    void controlsChanged(Plot plot) override;

    QWidget* filePage();
    QWidget* cutAddPage();
    QWidget* apodizationPage();
    QWidget* transformPage();
    QWidget* phasingPage();
    QWidget* spectrumPage();
    QWidget* arrayPage();
    QWidget* miscPage();
    QWidget* misc2Page();
    QWidget* statisticsPage();
    QWidget* tentativePage();
    QWidget* sideControls();

    QPushButton* button(const char* name, const char* caption, const std::function<void()>& click);
    QLineEdit* edit(const char* name, const char* text);
    void filter(QLineEdit* edit, KeyFilter filter, std::function<void()> onEnter = {});

    DataProcessModel& model_;
    PlotInteraction& plots_;
    std::function<void()> redrawPlot_;
    std::map<QObject*, FilteredEdit> filtered_;
    std::vector<QPushButton*> operationButtons_; // every button made by button()
    std::vector<QPushButton*> dataButtons_;      // those that also need data

    QTabWidget* pageControl_ = nullptr;
    QCheckBox* autoProcess_ = nullptr;
    QLineEdit* weight_ = nullptr;
    QLineEdit* cutHead_ = nullptr;
    QLineEdit* cutTail_ = nullptr;
    QLineEdit* zeroFill_ = nullptr;
    QComboBox* zeroFillCombo_ = nullptr;
    QRadioButton* zeroFillAppend_ = nullptr;
    QLineEdit* extrapolateAdd_ = nullptr;
    QLineEdit* extrapolateAverage_ = nullptr;
    QRadioButton* gaussian_ = nullptr;
    QRadioButton* lorenzian_ = nullptr;
    QLineEdit* apodizationWidth_ = nullptr;
    QLineEdit* lbc_[6] = {};
    QLineEdit* dcOffset_ = nullptr;
    QLineEdit* laplaceA_ = nullptr;
    QLineEdit* phase1_ = nullptr;
    QCheckBox* setPivot_ = nullptr;
    QLineEdit* setPivotEdit_ = nullptr;
    QLabel* setPivotLabel_ = nullptr;
    QLineEdit* groupDelayPoints_ = nullptr;
    QCheckBox* autoPhaseEach_ = nullptr;
    QSpinBox* baselineOrder_ = nullptr;
    QLineEdit* baselineRanges_ = nullptr;
    QLineEdit* airplsLambda_ = nullptr;
    QLineEdit* ppmNow_ = nullptr;
    QLineEdit* ppmWanted_ = nullptr;
    QCheckBox* cvHyperComplex_ = nullptr;
    QCheckBox* cvInnerProduct_ = nullptr;
    QLineEdit* multiplyScalar_ = nullptr;
    QLineEdit* divideScalar_ = nullptr;
    QLineEdit* pcwIncrement_ = nullptr;
    QLabel* pcwIncrementLabel_ = nullptr;
    QLabel* pcwDegLabel_ = nullptr;
    QCheckBox* pcwManual_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* deleteStep_ = nullptr;
    QLabel* listNote_ = nullptr; // what the last load, replay or undo did to the list
    QLineEdit* currentFID_ = nullptr;
    QLabel* currentFIDLabel_ = nullptr;
    QLabel* fileName_ = nullptr;
    QProgressBar* rootProgress_ = nullptr;
    QProgressBar* dataReadProgress_ = nullptr;
    QPlainTextEdit* snrMemo_ = nullptr;
    QPlainTextEdit* fieldMemo_ = nullptr;
};

} // namespace znmr::app
