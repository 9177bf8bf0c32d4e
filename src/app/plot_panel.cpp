#include "app/plot_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/fid_plot_widget.h"

namespace znmr::app {

namespace {

// The column of controls beside a plot: wide enough for "Receiver scale" and "Fix plot range".
constexpr int kControlsWidth = 130;

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

QSlider* rangeBar(const char* name) {
    auto* bar = named(new QSlider(Qt::Horizontal), name);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QScrollBar* offsetBar(const char* name) {
    return named(new QScrollBar(Qt::Vertical), name);
}

QPushButton* scaleButton(const char* text, const char* name) {
    auto* button = named(new QPushButton(text), name);
    button->setFixedWidth(36);
    return button;
}

MouseButton mouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::left;
    case Qt::RightButton:
        return MouseButton::right;
    default:
        return MouseButton::middle;
    }
}

void display(QSlider* slider, const TrackBarState& state) {
    const QSignalBlocker block(slider);
    slider->setRange(state.minimum, state.maximum);
    slider->setValue(state.position);
}

void display(QScrollBar* bar, const ScrollBarState& state) {
    const QSignalBlocker block(bar);
    bar->setRange(state.minimum, state.maximum);
    bar->setPageStep(state.largeStep);
    bar->setValue(state.position);
}

void display(QAbstractButton* box, bool checked) {
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

void display(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    const QString joined = text.join('\n');
    if (memo->toPlainText() != joined)
        memo->setPlainText(joined);
}

QPlainTextEdit* memo(const char* name) {
    auto* m = named(new QPlainTextEdit, name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// The plot with its offset bar on the right and the two range bars under it.
QWidget* plotArea(FidPlotWidget* box, QScrollBar* offset, QSlider* ini, QSlider* fin) {
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(box, 0, 0);
    grid->addWidget(offset, 0, 1);
    grid->addWidget(ini, 1, 0);
    grid->addWidget(fin, 2, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    return area;
}

QWidget* controlsColumn(QWidget* fixRange, QGroupBox* scale, QGroupBox* options) {
    auto* column = new QWidget;
    column->setFixedWidth(kControlsWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fixRange);
    layout->addWidget(scale);
    layout->addWidget(options);
    layout->addStretch(1);
    return column;
}

QWidget* buttonRow(QPushButton* up, QPushButton* down) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(up);
    layout->addWidget(down);
    layout->addStretch(1);
    return row;
}

} // namespace

// ---- the acquisition plot ----

AcquisitionPlotPanel::AcquisitionPlotPanel(PlotInteraction& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("AcquisitionPlotPanel");
    paintBox_ = named(new FidPlotWidget, "FIDPaintBox");
    paintBox_->setRecord(FidPlotWidget::Record::last);
    paintBox_->setDrawsCursor(true);
    paintBox_->setAccess(model_.access(Plot::acquisition));
    ini_ = rangeBar("iniTrackBar");
    fin_ = rangeBar("finTrackBar");
    fixRange_ = named(new QCheckBox("Fix plot range"), "fixPlotRangeCheckBox");
    vOffset_ = offsetBar("vOffsetScrollBar");

    auto* scale = named(new QGroupBox("Scale"), "FIDScaleGroupBox");
    receiverScale_ = named(new QRadioButton("Receiver scale"), "FIDReceiverScaleRadioButton");
    dataScale_ = named(new QRadioButton("Data scale"), "FIDDataScaleRadioButton");
    manualScale_ = named(new QRadioButton("Manual scale"), "FIDManualScaleRadioButton");
    scaleUp_ = scaleButton("+", "FIDScaleUpButton");
    scaleDown_ = scaleButton("-", "FIDScaleDownButton");
    auto* scaleLayout = new QVBoxLayout(scale);
    scaleLayout->addWidget(receiverScale_);
    scaleLayout->addWidget(dataScale_);
    scaleLayout->addWidget(manualScale_);
    scaleLayout->addWidget(buttonRow(scaleUp_, scaleDown_));

    auto* options = named(new QGroupBox("Display option"), "FIDDisplayOptionGroupBox");
    real_ = named(new QCheckBox("Real"), "RealCheckBox");
    imag_ = named(new QCheckBox("Imag"), "ImagCheckBox");
    abs_ = named(new QCheckBox("Abs"), "AbsCheckBox");
    polar_ = named(new QCheckBox("Polar Plot"), "PolarPlotCheckBox");
    auto* style = named(new QPushButton("Style setting"), "styleSetButton");
    auto* displayLayout = new QVBoxLayout(options);
    for (QWidget* w :
         {static_cast<QWidget*>(real_), static_cast<QWidget*>(imag_), static_cast<QWidget*>(abs_),
          static_cast<QWidget*>(polar_), static_cast<QWidget*>(style)})
        displayLayout->addWidget(w);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plotArea(paintBox_, vOffset_, ini_, fin_), 1);
    layout->addWidget(controlsColumn(fixRange_, scale, options));

    connect(paintBox_, &FidPlotWidget::pressed, this, [this](int x, int, Qt::MouseButton b) {
        model_.FIDPaintBoxMouseDown(mouseButton(b), x, paintBox_->width(), paintBox_->height());
    });
    connect(ini_, &QSlider::valueChanged, this, [this](int v) { model_.iniTrackBarChange(v); });
    connect(fin_, &QSlider::valueChanged, this, [this](int v) { model_.finTrackBarChange(v); });
    connect(fixRange_, &QCheckBox::clicked, this,
            [this](bool on) { model_.setFixPlotRange(Plot::acquisition, on); });
    connect(vOffset_, &QScrollBar::valueChanged, this,
            [this](int v) { model_.vOffsetScrollBarChange(v); });
    connect(receiverScale_, &QRadioButton::clicked, this,
            [this] { model_.FIDReceiverScaleRadioButtonClick(); });
    connect(dataScale_, &QRadioButton::clicked, this,
            [this] { model_.FIDDataScaleRadioButtonClick(); });
    connect(manualScale_, &QRadioButton::clicked, this,
            [this] { model_.FIDManualScaleRadioButtonClick(); });
    connect(scaleUp_, &QPushButton::clicked, this, [this] { model_.FIDScaleUpButtonClick(); });
    connect(scaleDown_, &QPushButton::clicked, this, [this] { model_.FIDScaleDownButtonClick(); });
    connect(real_, &QCheckBox::clicked, this, [this](bool on) { model_.RealCheckBoxClick(on); });
    connect(imag_, &QCheckBox::clicked, this, [this](bool on) { model_.ImagCheckBoxClick(on); });
    connect(abs_, &QCheckBox::clicked, this, [this](bool on) { model_.AbsCheckBoxClick(on); });
    connect(polar_, &QCheckBox::clicked, this,
            [this](bool on) { model_.PolarPlotCheckBoxClick(on); });
    connect(style, &QPushButton::clicked, this, &AcquisitionPlotPanel::styleRequested);

    model_.addListener(this);
    render();
}

AcquisitionPlotPanel::~AcquisitionPlotPanel() {
    model_.removeListener(this);
}

void AcquisitionPlotPanel::render() {
    const PlotControls& c = model_.controls(Plot::acquisition);
    display(ini_, c.ini);
    display(fin_, c.fin);
    display(fixRange_, c.fixPlotRange);
    display(vOffset_, c.vOffset);
    display(receiverScale_, model_.acqScale() == AcqScale::receiver);
    display(dataScale_, model_.acqScale() == AcqScale::data);
    display(manualScale_, model_.acqScale() == AcqScale::manual);
    scaleUp_->setEnabled(c.scaleButtonsEnabled);
    scaleDown_->setEnabled(c.scaleButtonsEnabled);
    display(real_, c.real);
    display(imag_, c.imag);
    display(abs_, c.abs);
    display(polar_, c.polar);
}

void AcquisitionPlotPanel::controlsChanged(Plot plot) {
    if (plot == Plot::acquisition)
        render();
}

void AcquisitionPlotPanel::redrawRequested(Plot plot) {
    if (plot == Plot::acquisition)
        paintBox_->redraw();
}

// ---- the processing plot ----

ProcessingPlotPanel::ProcessingPlotPanel(PlotInteraction& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("ProcessingPlotPanel");
    paintBox_ = named(new FidPlotWidget, "FIDProcPaintBox");
    paintBox_->setRecord(FidPlotWidget::Record::current);
    paintBox_->setDrawsCursor(true);
    paintBox_->setAccess(model_.access(Plot::processing));
    ini_ = rangeBar("ProcIniTrackBar");
    fin_ = rangeBar("ProcFinTrackBar");
    fixRange_ = named(new QCheckBox("Fix plot range"), "proc_FixPlotRangeCheckBox");
    vOffset_ = offsetBar("procVOffsetScrollBar");

    auto* scale = named(new QGroupBox("Scale"), "ProcScaleGroupBox");
    autoScale_ = named(new QCheckBox("Auto Scale"), "ProcAutoScaleCheckBox");
    scaleUp_ = scaleButton("+", "ProcFIDScaleUpButton");
    scaleDown_ = scaleButton("-", "ProcFIDScaleDownButton");
    auto* scaleLayout = new QVBoxLayout(scale);
    scaleLayout->addWidget(autoScale_);
    scaleLayout->addWidget(buttonRow(scaleUp_, scaleDown_));

    auto* options = named(new QGroupBox("Display option"), "ProcDisplayOptionGroupBox");
    real_ = named(new QCheckBox("Real"), "Proc_RealCheckBox");
    imag_ = named(new QCheckBox("Imag"), "Proc_ImagCheckBox");
    abs_ = named(new QCheckBox("Abs"), "Proc_AbsCheckBox");
    polar_ = named(new QCheckBox("Polar plot"), "ProcPolarPlotCheckBox");
    auto* style = named(new QPushButton("Style setting"), "procFIDStyleSetButton");
    auto* displayLayout = new QVBoxLayout(options);
    for (QWidget* w :
         {static_cast<QWidget*>(real_), static_cast<QWidget*>(imag_), static_cast<QWidget*>(abs_),
          static_cast<QWidget*>(polar_), static_cast<QWidget*>(style)})
        displayLayout->addWidget(w);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plotArea(paintBox_, vOffset_, ini_, fin_), 1);
    layout->addWidget(controlsColumn(fixRange_, scale, options));

    connect(paintBox_, &FidPlotWidget::pressed, this, [this](int x, int, Qt::MouseButton b) {
        model_.FIDProcPaintBoxMouseDown(mouseButton(b), x, paintBox_->width(), paintBox_->height());
    });
    connect(ini_, &QSlider::valueChanged, this, [this](int v) { model_.ProcIniTrackBarChange(v); });
    connect(fin_, &QSlider::valueChanged, this, [this](int v) { model_.ProcFinTrackBarChange(v); });
    connect(fixRange_, &QCheckBox::clicked, this,
            [this](bool on) { model_.setFixPlotRange(Plot::processing, on); });
    connect(vOffset_, &QScrollBar::valueChanged, this,
            [this](int v) { model_.procVOffsetScrollBarChange(v); });
    connect(autoScale_, &QCheckBox::clicked, this,
            [this](bool on) { model_.ProcAutoScaleCheckBoxClick(on); });
    connect(scaleUp_, &QPushButton::clicked, this, [this] { model_.ProcFIDScaleUpButtonClick(); });
    connect(scaleDown_, &QPushButton::clicked, this,
            [this] { model_.ProcFIDScaleDownButtonClick(); });
    connect(real_, &QCheckBox::clicked, this,
            [this](bool on) { model_.Proc_RealCheckBoxClick(on); });
    connect(imag_, &QCheckBox::clicked, this,
            [this](bool on) { model_.Proc_ImagCheckBoxClick(on); });
    connect(abs_, &QCheckBox::clicked, this, [this](bool on) { model_.Proc_AbsCheckBoxClick(on); });
    connect(polar_, &QCheckBox::clicked, this,
            [this](bool on) { model_.ProcPolarPlotCheckBoxClick(on); });
    connect(style, &QPushButton::clicked, this, &ProcessingPlotPanel::styleRequested);

    model_.addListener(this);
    render();
}

ProcessingPlotPanel::~ProcessingPlotPanel() {
    model_.removeListener(this);
}

void ProcessingPlotPanel::render() {
    const PlotControls& c = model_.controls(Plot::processing);
    display(ini_, c.ini);
    display(fin_, c.fin);
    display(fixRange_, c.fixPlotRange);
    display(vOffset_, c.vOffset);
    display(autoScale_, model_.procAutoScale());
    scaleUp_->setEnabled(c.scaleButtonsEnabled);
    scaleDown_->setEnabled(c.scaleButtonsEnabled);
    display(real_, c.real);
    display(imag_, c.imag);
    display(abs_, c.abs);
    display(polar_, c.polar);
}

void ProcessingPlotPanel::controlsChanged(Plot plot) {
    if (plot == Plot::processing)
        render();
}

void ProcessingPlotPanel::redrawRequested(Plot plot) {
    if (plot == Plot::processing)
        paintBox_->redraw();
}

void ProcessingPlotPanel::procAutoScaleFocusRequested() {
    autoScale_->setFocus();
}

// ---- "Return values" ----

ReturnValuesPanel::ReturnValuesPanel(PlotInteraction& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("ReturnValuesPanel");
    memo_ = memo("returnValueMemo");
    arrayMemo_ = memo("returnValueArrayMemo");
    auto* arrayButton = named(new QPushButton("Array"), "returnValueArrayButton");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_, 3);
    auto* arrayColumn = new QVBoxLayout;
    arrayColumn->addWidget(arrayButton, 0, Qt::AlignLeft);
    arrayColumn->addWidget(arrayMemo_, 1);
    layout->addLayout(arrayColumn, 2);

    connect(arrayButton, &QPushButton::clicked, this,
            [this] { model_.returnValueArrayButtonClick(); });

    model_.addListener(this);
    render();
}

ReturnValuesPanel::~ReturnValuesPanel() {
    model_.removeListener(this);
}

void ReturnValuesPanel::render() {
    display(memo_, model_.returnValues().lines());
    display(arrayMemo_, model_.returnValueArray());
}

void ReturnValuesPanel::controlsChanged(Plot plot) {
    if (plot == Plot::processing)
        render();
}

} // namespace znmr::app
