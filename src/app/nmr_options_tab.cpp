/*
 * Builds the tab that sets how a run transfers data and how many scans one sequence takes, and
 * that opens or closes the link to the spectrometer. A click goes straight to the run, USB or
 * pulser model, and where the page has to follow, changed() is emitted. The page answers with
 * render(), which reads the models back into the controls. The flag rendering_ marks that time, so
 * that texts set by render() are not taken for the operator's input.
 */
#include "app/nmr_options_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/nmr_widget_helpers.h"

namespace znmr::app {

NmrOptionsTab::NmrOptionsTab(NmrModels models, QWidget* parent) : QWidget(parent), m_(models) {
    auto* layout = new QVBoxLayout(this);

    auto* spectrometer = named(new QGroupBox("Spectrometer"), "spectrometerGroupBox");
    auto* sl = new QGridLayout(spectrometer);
    sl->addWidget(new QLabel("FPGA communication"), 0, 0);
    openCloseButton_ = named(new QPushButton("Open"), "ppgOpenCloseButton");
    sl->addWidget(openCloseButton_, 0, 1);
    auto* build = named(new QPushButton("build number"), "getBuildNumberButton");
    auto* clk = named(new QPushButton("CLK Freq."), "getCLKFreqButton");
    sl->addWidget(build, 1, 0);
    sl->addWidget(clk, 1, 1);
    layout->addWidget(spectrometer);

    transferGroup_ = named(new QGroupBox("Data transfer"), "dataTransferGroupBox");
    auto* tl = new QGridLayout(transferGroup_);
    step1_ = named(new QRadioButton("Data transfer every scan"), "stepRadioButton1");
    step2_ = named(new QRadioButton("Data transfer every"), "stepRadioButton2");
    stepCombo_ = named(new QComboBox, "stepComboBox");
    stepCombo_->setEditable(true);
    for (int n :
         {1, 2, 3, 4, 5, 8, 10, 15, 20, 30, 40, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500})
        stepCombo_->addItem(QString::number(n));
    // Set before the text handler below is connected, so this start value does not reach the run
    // model; render() later replaces it if the model holds another text.
    stepCombo_->setEditText("10");
    stepCombo_->lineEdit()->installEventFilter(this);
    tl->addWidget(step1_, 0, 0, 1, 2);
    tl->addWidget(step2_, 1, 0);
    tl->addWidget(stepCombo_, 1, 1);
    layout->addWidget(transferGroup_);

    // A group box of its own also keeps these two radio buttons from excluding the transfer pair,
    // since Qt makes radio buttons exclusive among those with the same parent.
    auto* nacq = named(new QGroupBox("Scans per single sequence"), "nacqGroupBox");
    auto* nl = new QGridLayout(nacq);
    nacq1_ = named(new QRadioButton("1 (Default)"), "nacqRadioButton1");
    nacq2_ = named(new QRadioButton("More than 1"), "nacqRadioButton2");
    nacqCombo_ = named(new QComboBox, "nacqComboBox");
    for (int n = 2; n <= 32; ++n)
        nacqCombo_->addItem(QString::number(n));
    nl->addWidget(nacq1_, 0, 0, 1, 2);
    nl->addWidget(nacq2_, 1, 0);
    nl->addWidget(nacqCombo_, 1, 1);
    layout->addWidget(nacq);

    spinNoise_ = named(new QCheckBox("Spin-noise spectroscopy (under test)"), "spinNoiseCheckBox");
    layout->addWidget(spinNoise_);
    layout->addStretch();

    connect(openCloseButton_, &QPushButton::clicked, this, [this] {
        // The page-wide render after the toggle renews more than this button's caption: the run
        // panel enables Run by the state of the link.
        m_.usb.toggle();
        emit changed();
    });
    connect(build, &QPushButton::clicked, this, [this] { m_.pulser.requestBuildNumber(); });
    connect(clk, &QPushButton::clicked, this, [this] { m_.pulser.requestClockFrequency(); });
    // Qt emits clicked for the operator's action but not for setChecked(), so the button handlers
    // need no check of rendering_.
    connect(step1_, &QRadioButton::clicked, this, [this] {
        m_.run.stepRadioButton1Click();
        emit changed();
    });
    connect(step2_, &QRadioButton::clicked, this, [this] {
        // The text in view is handed over before the click is handled, so the model does not work
        // with an older step.
        m_.run.setStepText(stepCombo_->currentText().toStdString());
        m_.run.stepRadioButton2Click();
        emit changed();
    });
    // This signal also fires when the program sets the text, hence the check of rendering_. The
    // page is not rendered here, as only the stored text changes.
    connect(stepCombo_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!rendering_)
            m_.run.setStepText(t.toStdString());
    });
    connect(nacq1_, &QRadioButton::clicked, this, [this] {
        m_.run.nacqRadioButton1Click();
        emit changed();
    });
    connect(nacq2_, &QRadioButton::clicked, this, [this] {
        // The box reports changes only. If the operator never touched it, its first entry, 2,
        // reaches the model through this line.
        m_.run.setNacqText(nacqCombo_->currentText().toStdString());
        m_.run.nacqRadioButton2Click();
        emit changed();
    });
    connect(nacqCombo_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!rendering_)
            m_.run.setNacqText(t.toStdString());
    });
    connect(spinNoise_, &QCheckBox::clicked, this, [this](bool on) {
        m_.run.spinNoiseCheckBoxClick(on);
        emit changed();
    });
}

// For a key press from the step box's line edit, the model gets the text as it stands before the
// key takes effect, then judges the key itself. Keys for which keyChar() gives 0 skip the check,
// and only code 13 makes the page render.
bool NmrOptionsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const char c = keyChar(static_cast<QKeyEvent*>(event));
    if (watched == stepCombo_->lineEdit() && c != 0) {
        m_.run.setStepText(stepCombo_->currentText().toStdString());
        const bool pass = m_.run.stepComboBoxKeyPress(c);
        if (c == 13)
            emit changed();
        // A filter that returns true withholds the event from its target, so the model's answer is
        // inverted.
        return !pass;
    }
    return QWidget::eventFilter(watched, event);
}

void NmrOptionsTab::render() {
    rendering_ = true;
    const acquisition::RunControls& c = m_.run.controls();
    const acquisition::AcquisitionOptions& o = m_.run.options();
    transferGroup_->setEnabled(c.dataTransferEnabled);
    // Both calls are needed: Qt does not let the checked button of an exclusive pair be unchecked
    // directly. When stepEvery turns true, this line leaves the mark on the first button and the
    // next line moves it to the second.
    step1_->setChecked(!o.stepEvery);
    step2_->setChecked(o.stepEvery);
    stepCombo_->setEnabled(c.stepBoxEnabled);
    // Writing an equal text again would move the cursor while the operator types.
    if (stepCombo_->currentText().toStdString() != o.stepText)
        stepCombo_->setEditText(q(o.stepText));
    nacq1_->setChecked(!o.nacqMore);
    nacq2_->setChecked(o.nacqMore);
    nacqCombo_->setEnabled(c.nacqBoxEnabled);
    spinNoise_->setChecked(o.spinNoise);
    openCloseButton_->setText(q(std::string(m_.usb.buttonCaption())));
    rendering_ = false;
}

} // namespace znmr::app
