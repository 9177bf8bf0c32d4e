#pragma once

// The "Options" tab of the "NMR" page: the link to the spectrometer, how often data are
// transferred, the scans per sequence and spin-noise acquisition.

#include <QWidget>

#include "app/nmr_models.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace znmr::app {

class NmrOptionsTab : public QWidget {
    Q_OBJECT
public:
    explicit NmrOptionsTab(NmrModels models, QWidget* parent = nullptr);

    void render();

signals:
    // A handler changed the models: the whole page renders again.
    void changed();

protected:
    // The keys typed into the transfer step's box are checked as they come.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NmrModels m_;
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
