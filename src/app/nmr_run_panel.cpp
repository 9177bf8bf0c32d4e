/*
 * Holds the controls that start, stop and follow a run. Clicks, shortcuts and phase edits are
 * passed to the run model, which decides what they mean; changed() then has the page render every
 * part, this panel included. render() takes captions, visibility and permissions from the run's
 * controls and the chosen settings from its options. The link's state and the array panel's count
 * come in from outside the run model.
 */
#include "app/nmr_run_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>

#include "app/nmr_widget_helpers.h"
#include "common/number_format.h"

namespace znmr::app {

NmrRunPanel::NmrRunPanel(NmrModels models, QWidget* parent) : QGroupBox(parent), m_(models) {
    auto* grid = new QGridLayout(this);
    runStopButton_ = named(new QPushButton("Run"), "runStopButton");
    runStopButton_->setMinimumHeight(36);
    acqCountEdit_ = named(new QLineEdit, "acqCountEdit");
    acqCountEdit_->setReadOnly(true);
    arrayCountEdit_ = named(new QLineEdit, "arrayCountEdit");
    arrayCountEdit_->setReadOnly(true);
    repeatScan_ = named(new QCheckBox("Repeat scan"), "RepeatScanCheckBox");
    fft_ = named(new QCheckBox("FFT"), "fft_RepeatScanCheckBox");
    dataSaveButton_ = named(new QPushButton("Save"), "dataSaveButton");
    acqPhaseEdit_ = named(new QLineEdit("0"), "AcqPhaseEdit");
    // The pattern limits the characters but does not ensure a number: an empty text or a lone
    // minus also matches, which is why stepAcqPhase() has a fallback.
    acqPhaseEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("-?[0-9.]*"), acqPhaseEdit_));
    acqPhaseEdit_->installEventFilter(this);
    acqPhaseUp_ = named(new QToolButton, "AcqPhaseUpDownUp");
    acqPhaseUp_->setArrowType(Qt::UpArrow);
    acqPhaseDown_ = named(new QToolButton, "AcqPhaseUpDownDown");
    acqPhaseDown_->setArrowType(Qt::DownArrow);
    currentPPGNameEdit_ = named(new QLineEdit, "currentPPGNameEdit");
    currentPPGNameEdit_->setReadOnly(true);

    grid->addWidget(runStopButton_, 0, 0, 2, 1);
    grid->addWidget(acqCountEdit_, 0, 1, 1, 3);
    grid->addWidget(arrayCountEdit_, 1, 1, 1, 3);
    grid->addWidget(repeatScan_, 2, 0);
    grid->addWidget(fft_, 2, 1);
    grid->addWidget(dataSaveButton_, 2, 3);
    grid->addWidget(new QLabel("Acq Phase"), 3, 0);
    auto* phase = new QHBoxLayout;
    phase->addWidget(acqPhaseEdit_);
    phase->addWidget(acqPhaseUp_);
    phase->addWidget(acqPhaseDown_);
    grid->addLayout(phase, 3, 1, 1, 3);
    grid->addWidget(currentPPGNameEdit_, 4, 0, 1, 4);

    // One button starts and stops; each key does only its own half.
    runStopButton_->setToolTip("Run (F9) / Stop (Esc)");
    auto* runKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    // The key presses the button instead of calling the model, so it takes the same way as a mouse
    // click, with the render that follows. A shortcut has window-wide context by default in Qt, so
    // the focus need not be in this panel.
    connect(runKey, &QShortcut::activated, this, [this] {
        if (!m_.run.running() && runStopButton_->isEnabled())
            runStopButton_->click();
    });
    auto* stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stopKey, &QShortcut::activated, this, [this] {
        if (m_.run.running() && runStopButton_->isEnabled())
            runStopButton_->click();
    });
    connect(runStopButton_, &QPushButton::clicked, this, [this] {
        // One call serves both starting and stopping; the model tells them apart by its own state.
        m_.run.runStopButtonClick();
        emit changed();
    });
    // clicked is not emitted when render() calls setChecked(), so this panel does without a
    // rendering flag.
    connect(repeatScan_, &QCheckBox::clicked, this, [this](bool on) {
        m_.run.repeatScanCheckBoxClick(on);
        emit changed();
    });
    connect(fft_, &QCheckBox::clicked, this, [this](bool on) {
        m_.run.fftRepeatScanCheckBoxClick(on);
        emit changed();
    });
    connect(dataSaveButton_, &QPushButton::clicked, this, &NmrRunPanel::dataSaveRequested);
    // textEdited reports typing only, not the setText() in render(), so the model's text does not
    // come back as input.
    connect(acqPhaseEdit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_.run.setAcqPhaseText(t.toStdString()); });
    connect(acqPhaseUp_, &QToolButton::clicked, this, [this] { stepAcqPhase(1); });
    connect(acqPhaseDown_, &QToolButton::clicked, this, [this] { stepAcqPhase(-1); });
}

// Steps the phase from the text in view, not from a stored number. The new text must be in the
// model before acqPhaseUpDownClick() is called, and the edit itself changes only in the render
// that changed() sets off. From 355 a step up gives 365, held to 360; from 5 a step down gives -5;
// a text that does not parse counts as 0, so a step up gives 10.
void NmrRunPanel::stepAcqPhase(int direction) {
    // The up-down runs from -360 to 360 in steps of 10 and steps the edit's text.
    const double now = parseNumber(acqPhaseEdit_->text().toStdString()).value_or(0);
    const double next = std::clamp(now + 10 * direction, -360.0, 360.0);
    m_.run.setAcqPhaseText(formatGeneral(next));
    m_.run.acqPhaseUpDownClick();
    emit changed();
}

// Offers each key press in the phase edit to the run model before the edit sees it. Unlike the
// filter of the options tab, it also passes on keys for which keyChar() gives 0, and it renders
// the page after every one.
bool NmrRunPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != acqPhaseEdit_)
        return QGroupBox::eventFilter(watched, event);
    const char c = keyChar(static_cast<QKeyEvent*>(event));
    // The edit has not taken the key yet, so this is the text before it; an accepted key that
    // alters the text arrives afterwards through textEdited.
    m_.run.setAcqPhaseText(acqPhaseEdit_->text().toStdString());
    const bool pass = m_.run.acqPhaseEditKeyPress(c);
    emit changed();
    // True stops the key here, so a key the model lets pass has to return false.
    return !pass;
}

void NmrRunPanel::render() {
    const acquisition::RunControls& c = m_.run.controls();
    const acquisition::AcquisitionOptions& o = m_.run.options();
    runStopButton_->setText(q(c.runStopCaption));
    // Without the link a run cannot start; a run in progress can always be stopped.
    runStopButton_->setEnabled(c.runStopEnabled && (m_.run.running() || m_.usb.usbOpened()));
    acqCountEdit_->setVisible(c.acqCountVisible);
    acqCountEdit_->setText(q(c.acqCountText));
    arrayCountEdit_->setVisible(c.arrayCountVisible);
    // The array panel's text needs both the flag and the pointer. If the flag is set while no
    // array panel is, the run's own count is shown and nothing is dereferenced.
    arrayCountEdit_->setText(
        q(arrayPanelCount_ && array_ ? array_->arrayCountText() : c.arrayCountText));
    repeatScan_->setChecked(o.repeatScan);
    repeatScan_->setEnabled(c.repeatScanEnabled);
    fft_->setVisible(c.fftVisible);
    fft_->setChecked(o.fftRepeatScan);
    dataSaveButton_->setEnabled(c.saveEnabled);
    // Since the page renders during typing, an equal text is left alone; setText() would put the
    // cursor at the end.
    if (acqPhaseEdit_->text().toStdString() != o.acqPhaseText)
        acqPhaseEdit_->setText(q(o.acqPhaseText));
    acqPhaseEdit_->setReadOnly(c.acqPhaseReadOnly);
    acqPhaseUp_->setEnabled(c.acqPhaseUpDownEnabled);
    acqPhaseDown_->setEnabled(c.acqPhaseUpDownEnabled);
}

// The name is pushed in from outside and is not part of the models, so render() leaves this field
// untouched.
void NmrRunPanel::setCurrentProgramName(const QString& name) {
    currentPPGNameEdit_->setText("Current pulse program: " + name);
}

} // namespace znmr::app
