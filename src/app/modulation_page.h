#pragma once

// The "Modulation" page beside "Recent Files": the parameter table with Open and Clear, the
// "ppg Line" template, Map, and the generated lines with Save and Clear. The text work is in
// model/modulation.h; the page reads its controls, calls it and shows what it says.

#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace znmr::app {

class EditorDialogs;

class ModulationPage : public QWidget {
    Q_OBJECT
public:
    // `dialogs` is asked at every use, so that the editor page's current dialogs answer.
    explicit ModulationPage(std::function<EditorDialogs&()> dialogs, QWidget* parent = nullptr);

    void openModParamsButtonClick();
    void clearModParamsButtonClick();
    void mapModParamsButtonClick();
    void modSeqSaveButtonClick();
    void clearModSeqMemoButtonClick();

private:
    std::function<EditorDialogs&()> dialogs_;
    QPlainTextEdit* modParamsMemo_ = nullptr;
    QPushButton* openModParamsButton_ = nullptr;
    QPushButton* clearModParamsButton_ = nullptr;
    QLineEdit* seqEdit_ = nullptr;
    QPushButton* mapModParamsButton_ = nullptr;
    QPlainTextEdit* modSeqMemo_ = nullptr;
    QPushButton* modSeqSaveButton_ = nullptr;
    QPushButton* clearModSeqMemoButton_ = nullptr;
};

} // namespace znmr::app
