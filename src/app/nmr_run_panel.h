#pragma once

// The run controls beside the settings tabs of the "NMR" page: Run/Stop, the scan and array
// counts, Repeat scan, FFT, Save, the acquisition phase and the current program's name.

#include <QGroupBox>

#include "acquisition/array_panel.h"
#include "app/nmr_models.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace znmr::app {

class NmrRunPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit NmrRunPanel(NmrModels models, QWidget* parent = nullptr);

    void render();
    void setCurrentProgramName(const QString& name);
    // From the second array point on, arrayCountEdit shows the array panel's text.
    void setArrayPanel(acquisition::ArrayPanel* array) { array_ = array; }
    void showArrayPanelCount(bool on) { arrayPanelCount_ = on; }

    QPushButton* runStopButton() const { return runStopButton_; }

signals:
    // A handler changed the models: the whole page renders again.
    void changed();
    void dataSaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stepAcqPhase(int direction);

    NmrModels m_;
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
    acquisition::ArrayPanel* array_ = nullptr;
    bool arrayPanelCount_ = false;
};

} // namespace znmr::app
