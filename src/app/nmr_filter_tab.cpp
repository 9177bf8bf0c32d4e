/*
 * Shows the receiver's digital filter and lets the user switch it and move its cut-off. Each
 * handler tells the filter model what was chosen and emits changed; the page then calls render(),
 * which reads the model again and updates the controls, both plots and the coefficient text. The
 * handlers never alter other controls themselves, so the model alone decides how a choice affects
 * the rest.
 */
#include "app/nmr_filter_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/filter_plot_widget.h"
#include "app/nmr_widget_helpers.h"

namespace znmr::app {

DigitalFilterTab::DigitalFilterTab(NmrModels models, QWidget* parent)
    : QWidget(parent), m_(models) {
    auto* layout = new QVBoxLayout(this);
    filterGroup_ = named(new QGroupBox("Digital Filter"), "digitalFilterGroupBox");
    auto* grid = new QGridLayout(filterGroup_);
    dfOn_ = named(new QRadioButton("On"), "dfOnRadioButton");
    dfOff_ = named(new QRadioButton("Off"), "dfOffRadioButton");
    dfAutomatic_ = named(new QRadioButton("Automatic"), "dFilterRadioButton1");
    dfManual_ = named(new QRadioButton("Manual"), "dFilterRadioButton2");
    // Radio buttons exclude each other within one parent widget. The two pairs get a container
    // each, since in a common parent choosing Manual would uncheck On.
    auto* onOff = new QWidget;
    auto* onOffLayout = new QHBoxLayout(onOff);
    onOffLayout->addWidget(dfOn_);
    onOffLayout->addWidget(dfOff_);
    auto* mode = new QWidget;
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(dfAutomatic_);
    modeLayout->addWidget(dfManual_);
    dfTrackBar_ = named(new QSlider(Qt::Horizontal), "dfTrackBar1");
    dfTrackBar_->setRange(link::trackbarMin, link::trackbarMax);
    cutoffLabel_ = named(new QLabel, "cutoffFreqLabel");
    grid->addWidget(onOff, 0, 0);
    grid->addWidget(mode, 0, 1);
    grid->addWidget(dfTrackBar_, 1, 0);
    grid->addWidget(cutoffLabel_, 1, 1);
    layout->addWidget(filterGroup_);
    // The pages are outside filterGroup_, so the plots and coefficients can still be viewed when
    // the group is disabled.
    auto* pages = named(new QTabWidget, "filterPageControl");
    responsePlot_ =
        named(new FilterPlotWidget(FilterPlotWidget::Plot::frequencyResponse), "ResponsePaintBox");
    impulsePlot_ =
        named(new FilterPlotWidget(FilterPlotWidget::Plot::impulseResponse), "FIRPaintBox");
    pages->addTab(responsePlot_, "Freq. Response");
    pages->addTab(impulsePlot_, "Impulse Response");
    coefficientMemo_ = fixedPitchMemo("Memo1");
    coefficientMemo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pages->addTab(coefficientMemo_, "RCVR Com.");
    layout->addWidget(pages, 1);

    connect(dfOn_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseOn();
        emit changed();
    });
    connect(dfOff_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseOff();
        emit changed();
    });
    connect(dfAutomatic_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseAutomatic();
        emit changed();
    });
    connect(dfManual_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseManual();
        emit changed();
    });
    // valueChanged also fires for the setValue call in render(). Without this test a render would
    // move the model's trackbar and request another render from within itself.
    connect(dfTrackBar_, &QSlider::valueChanged, this, [this](int p) {
        if (rendering_)
            return;
        m_.filter.moveTrackbar(p);
        emit changed();
    });
}

// In each radio pair the call passing true makes the switch, as Qt will not uncheck the checked
// button of an exclusive pair directly.
void DigitalFilterTab::render() {
    rendering_ = true;
    const acquisition::RunControls& c = m_.run.controls();
    filterGroup_->setEnabled(c.digitalFilterEnabled);
    dfOn_->setChecked(m_.filter.on());
    dfOff_->setChecked(!m_.filter.on());
    dfAutomatic_->setChecked(!m_.filter.manual());
    dfManual_->setChecked(m_.filter.manual());
    // Inside a disabled group the slider stays disabled whatever is set here, so it can be moved
    // only if both the run controls and the filter allow it.
    dfTrackBar_->setEnabled(m_.filter.trackbarEnabled());
    dfTrackBar_->setValue(m_.filter.trackbarPosition());
    cutoffLabel_->setText(q(m_.filter.label()));
    // Replacing the text would reset the scroll position and the selection, so the memo is written
    // only when the coefficients have changed.
    if (coefficientMemo_->toPlainText().toStdString() != m_.filter.coefficientText())
        coefficientMemo_->setPlainText(q(m_.filter.coefficientText()));
    responsePlot_->showFilter(m_.filter.filter());
    impulsePlot_->showFilter(m_.filter.filter());
    rendering_ = false;
}

} // namespace znmr::app
