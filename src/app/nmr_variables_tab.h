#pragma once

// The "Variables" tab of the "NMR" page: the compiled program's variables, and the editor that
// changes one of them in the running listing.

#include <QWidget>

#include "app/nmr_models.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace znmr::app {

class VariablesTab : public QWidget {
    Q_OBJECT
public:
    explicit VariablesTab(NmrModels models, QWidget* parent = nullptr);

    void render();

signals:
    // A handler changed the models: the whole page renders again.
    void changed();
    // A variable was chosen: its notes go to the front.
    void variablesPageRequested();

protected:
    // Enter in the edit applies the value.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NmrModels m_;
    QTreeWidget* variableList_ = nullptr;
    QLabel* variableLabel_ = nullptr;
    QLineEdit* variableEdit_ = nullptr;
    QComboBox* timeUnit_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    bool rendering_ = false;
};

} // namespace znmr::app
