#pragma once

// The "Array" tab of the "NMR" page: the scan option, and the arrayed variables with their
// linear or listed values. It renders the Array panel and calls it from its handlers.

#include <QWidget>

#include "acquisition/array_panel.h"
#include "app/model/array_preview.h"
#include "app/nmr_models.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace znmr::app {

class ArrayTab : public QWidget {
    Q_OBJECT
public:
    explicit ArrayTab(NmrModels models, QWidget* parent = nullptr);

    void render();
    // The tab's model; without one the tab's controls stay empty.
    void setArrayPanel(acquisition::ArrayPanel* array) { array_ = array; }
    // The tab was left: an array begun but none applied is given up. False without a model.
    bool leave();

signals:
    // A handler changed the models: the whole page renders again.
    void changed();
    // After an Apply: the information page the panel brought to the front.
    void variablesPageRequested();
    void informationPageRequested();

private:
    void renderArray();
    void renderPreview();
    void showArrayPage();

    NmrModels m_;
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
    QLabel* arrayPreview_ = nullptr;
    ArrayPreviewCache previewCache_;
    acquisition::ArrayPanel* array_ = nullptr;
    bool rendering_ = false;
};

} // namespace znmr::app
