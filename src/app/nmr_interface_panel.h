#pragma once

// The interface panel under the acquisition plot of the "NMR" page: the pulser, receiver and
// GPIB terminals on the left, the information and variable memos on the right.

#include <QWidget>

#include "app/nmr_models.h"
#include "link/gpib_terminal.h"

class QPlainTextEdit;
class QTabWidget;

namespace znmr::app {

class NmrInterfacePanel : public QWidget {
    Q_OBJECT
public:
    // The panel's height while it is shown.
    static constexpr int shownHeight = 150;

    explicit NmrInterfacePanel(NmrModels models, QWidget* parent = nullptr);

    void render();
    void showInformationPage();
    void showVariablesPage();
    void showTerminalPage();
    // Without GPIB the terminal has no "GPIB-488" page; with it, the page shows this terminal.
    void removeGpibPage();
    void setGpibTerminal(link::GpibTerminal* terminal) { gpib_ = terminal; }
    // The lines of the "Information" pane; without them the run's own lines are shown.
    void setInformationMemo(const link::LogLines* lines) { information_ = lines; }

signals:
    // A handler changed the models: the whole page renders again.
    void changed();

protected:
    // Keys typed into a terminal go to its device.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMessage(const std::string& text);

    NmrModels m_;
    QTabWidget* interfacePages_ = nullptr;
    QTabWidget* infoPages_ = nullptr;
    QPlainTextEdit* terminalMemo_ = nullptr;
    QPlainTextEdit* rcvrTerminalMemo_ = nullptr;
    QPlainTextEdit* gpibTerminalMemo_ = nullptr;
    link::GpibTerminal* gpib_ = nullptr;
    QPlainTextEdit* infoMemo_ = nullptr;
    QPlainTextEdit* variableInfoMemo_ = nullptr;
    const link::LogLines* information_ = nullptr;
};

} // namespace znmr::app
