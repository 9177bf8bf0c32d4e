/*
 * Shows the terminals of the pulse programmer, the receiver and GPIB beside the information and
 * variables pages. An event filter takes key presses from the terminal memos and sends them as
 * characters to the matching model; the typed text is not inserted by the memo but appears when
 * render() copies the model's lines. Handlers emit changed to have that render done.
 */
#include "app/nmr_interface_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "app/nmr_widget_helpers.h"

namespace znmr::app {

namespace {

// When the lines are unchanged the scroll bar is left alone, so a user reading older lines is not
// pulled to the end by every render.
void renderMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    if (!showLines(memo, lines))
        return;
    // The newest line is always in view.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

} // namespace

NmrInterfacePanel::NmrInterfacePanel(NmrModels models, QWidget* parent)
    : QWidget(parent), m_(models) {
    setObjectName("InterfacePanel");
    setMinimumHeight(shownHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    interfacePages_ = named(new QTabWidget, "InterfacePageControl");
    terminalMemo_ = fixedPitchMemo("TerminalMemo");
    terminalMemo_->installEventFilter(this);
    interfacePages_->addTab(terminalMemo_, "Pulse Programmer");
    rcvrTerminalMemo_ = fixedPitchMemo("RCVRTerminalMemo");
    rcvrTerminalMemo_->setStyleSheet("background: navy; color: lime;");
    rcvrTerminalMemo_->installEventFilter(this);
    interfacePages_->addTab(rcvrTerminalMemo_, "Receiver");
    gpibTerminalMemo_ = fixedPitchMemo("GPIBTerminalMemo");
    gpibTerminalMemo_->installEventFilter(this);
    interfacePages_->addTab(gpibTerminalMemo_, "GPIB-488");
    layout->addWidget(interfacePages_, 1);

    infoPages_ = named(new QTabWidget, "PageControl4");
    infoMemo_ = fixedPitchMemo("infoMemo2");
    infoPages_->addTab(infoMemo_, "Information");
    variableInfoMemo_ = fixedPitchMemo("VariableInfoMemo");
    infoPages_->addTab(variableInfoMemo_, "Variables");
    layout->addWidget(infoPages_, 1);

    // Hidden and in no layout, the button cannot be clicked with the mouse; its handler runs when
    // code triggers the click.
    auto* clear = named(new QPushButton("Clear", this), "clearButton");
    clear->hide();
    connect(clear, &QPushButton::clicked, this, [this] {
        m_.pulser.clear();
        emit changed();
    });
}

// Returning true consumes the key, even one without a character (c is 0), so the memo never
// handles it. Other events and other widgets go to the base class.
bool NmrInterfacePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const char c = keyChar(static_cast<QKeyEvent*>(event));
    if (watched == terminalMemo_) {
        if (c != 0) {
            m_.pulser.keyPress(c);
            emit changed();
        }
        return true;
    }
    if (watched == rcvrTerminalMemo_) {
        if (c != 0) {
            const std::string message = m_.receiver.keyPress(c, m_.run.running());
            emit changed();
            // The message box blocks until it is closed, so changed goes out first and the
            // terminal behind it is already up to date.
            if (!message.empty())
                showMessage(message);
        }
        return true;
    }
    if (watched == gpibTerminalMemo_) {
        if (c != 0 && gpib_) {
            gpib_->keyPress(c);
            emit changed();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NmrInterfacePanel::showMessage(const std::string& text) {
    QMessageBox::information(this, "ZORVANEK NMR", q(text));
}

void NmrInterfacePanel::render() {
    renderMemo(variableInfoMemo_, m_.variables.infoMemo().lines());
    // An information source, when set, replaces the run's own memo on this page.
    renderMemo(infoMemo_, information_ ? information_->lines() : m_.run.infoMemo().lines());
    renderMemo(terminalMemo_, m_.pulser.terminal().lines());
    renderMemo(rcvrTerminalMemo_, m_.receiver.terminal().lines());
    if (gpib_)
        renderMemo(gpibTerminalMemo_, gpib_->lines().lines());
}

// The page numbers here and in the next two methods follow the order of the addTab calls in the
// constructor and must change with it.
void NmrInterfacePanel::showInformationPage() {
    infoPages_->setCurrentIndex(0);
}
void NmrInterfacePanel::showVariablesPage() {
    infoPages_->setCurrentIndex(1);
}
void NmrInterfacePanel::showTerminalPage() {
    interfacePages_->setCurrentIndex(0);
}

// The tab is found by its title, so the two must stay equal. removeTab does not delete the page,
// hence deleteLater; the loop ends at once because the indices have shifted. A second call finds
// no such tab and does nothing.
void NmrInterfacePanel::removeGpibPage() {
    for (int i = 0; i < interfacePages_->count(); ++i)
        if (interfacePages_->tabText(i) == "GPIB-488") {
            QWidget* page = interfacePages_->widget(i);
            interfacePages_->removeTab(i);
            page->deleteLater();
            gpibTerminalMemo_ = nullptr;
            return;
        }
}

} // namespace znmr::app
