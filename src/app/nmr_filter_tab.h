#pragma once

// The "Digital Filter" tab of the "NMR" page: the receiver's filter on or off, its automatic or
// manual cut-off, and its frequency response, impulse response and coefficients.

#include <QWidget>

#include "app/nmr_models.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSlider;

namespace znmr::app {

class FilterPlotWidget;

class DigitalFilterTab : public QWidget {
    Q_OBJECT
public:
    explicit DigitalFilterTab(NmrModels models, QWidget* parent = nullptr);

    void render();

signals:
    // A handler changed the models: the whole page renders again.
    void changed();

private:
    NmrModels m_;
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
    bool rendering_ = false;
};

} // namespace znmr::app
