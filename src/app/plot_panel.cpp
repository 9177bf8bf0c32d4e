/*
 * Shows a plot interaction model as widgets and sends user input back to it. A constant wiring
 * table per plot holds the names and model handlers, so one PlotPanel constructor can build and
 * connect the common controls of both plots. The derived constructor then creates its own choices
 * and calls finish, which lays everything out, registers the panel as a listener and renders. From
 * there a widget signal calls the model, and the model answers through controlsChanged, which
 * copies its state into the controls, or redrawRequested, which repaints the plot. Rendering
 * blocks the widgets' signals, so showing a state does not count as user input.
 */
#include "app/plot_panel.h"

#include <QCheckBox>
#include <QComboBox>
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

#include <functional>

#include "app/fid_plot_widget.h"
#include "app/widget_helpers.h"

namespace znmr::app {

namespace {

// The column of controls beside a plot: wide enough for "Receiver scale" and "Fix plot range".
constexpr int kControlsWidth = 130;

// StrongFocus lets a click as well as Tab give the bar the keyboard, so the arrow keys move it
// right after a click.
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

// Anything other than left and right, the side buttons of a mouse included, counts as the middle
// button.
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

// Setting a range or a value emits valueChanged, which is connected to the model's handlers;
// without the blocker a render would call back into the model. The range goes first because
// setValue clamps to the current range: going from 0..100 to 0..500 with position 300, the reverse
// order would leave the bar at 100.
void display(QSlider* slider, const TrackBarState& state) {
    const QSignalBlocker block(slider);
    slider->setRange(state.minimum, state.maximum);
    slider->setValue(state.position);
}

// Blocked and ordered like the slider. Qt takes the maximum as the largest value the bar can
// reach; the page step only sets the handle's size and the jump of a click beside it.
void display(QScrollBar* bar, const ScrollBarState& state) {
    const QSignalBlocker block(bar);
    bar->setRange(state.minimum, state.maximum);
    bar->setPageStep(state.largeStep);
    bar->setValue(state.position);
}

// Takes check boxes and radio buttons alike. The panels listen to clicked, which setChecked does
// not emit; the blocker silences toggled as well.
void display(QAbstractButton* box, bool checked) {
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

// The plot with its offset bar on the right and the two range bars under it.
QWidget* plotArea(FidPlotWidget* box, QScrollBar* offset, QSlider* ini, QSlider* fin) {
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    // The range bars share the plot's column and the offset bar its row, so each bar is as long as
    // the side of the plot it lies along. Only row 0 and column 0 stretch, which gives the plot
    // the spare space.
    grid->addWidget(box, 0, 0);
    grid->addWidget(offset, 0, 1);
    grid->addWidget(ini, 1, 0);
    grid->addWidget(fin, 2, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    return area;
}

QWidget* controlsColumn(QWidget* fullRange, QWidget* fixRange, QGroupBox* scale,
                        QGroupBox* options) {
    auto* column = new QWidget;
    column->setFixedWidth(kControlsWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fullRange);
    layout->addWidget(fixRange);
    layout->addWidget(scale);
    layout->addWidget(options);
    // The stretch at the end takes the spare height and keeps the controls together at the top.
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

// ---- what the two plots share ----

struct PlotPanelWiring {
    using Press = void (PlotInteraction::*)(MouseButton, int, int, int);
    using Move = void (PlotInteraction::*)(int);
    using Click = void (PlotInteraction::*)();
    using Check = void (PlotInteraction::*)(bool);

    // Goes along with the model calls that serve both plots, and tells the panel which notices are
    // meant for it.
    Plot plot;
    FidPlotWidget::Record record;
    // Object names.
    const char* panel;
    const char* paintBox;
    const char* iniBar;
    const char* finBar;
    const char* fixRange;
    const char* vOffsetBar;
    const char* scaleGroup;
    const char* scaleUp;
    const char* scaleDown;
    const char* optionsGroup;
    const char* real;
    const char* imag;
    const char* abs;
    const char* polar;
    const char* polarCaption; // the two plots have always spelt it differently
    const char* style;
    const char* fullRange;
    const char* view;
    bool contourView; // whether the plot offers the contour map
    // The model's handlers.
    Press pressed;
    // The bar moves pass the new value of the bar.
    Move iniMoved;
    Move finMoved;
    Move vOffsetMoved;
    Click scaleUpClicked;
    Click scaleDownClicked;
    // The check handlers get the state of the box after the click.
    Check realClicked;
    Check imagClicked;
    Check absClicked;
    Check polarClicked;
};

// Creates and connects the common controls but neither lays them out nor renders: renderScale is
// still pure virtual here, and the derived panel's choices do not exist yet. The wiring is kept by
// reference, so it must outlive the panel; both tables are constants at namespace scope. The
// widgets have no parent until finish puts them into layouts.
PlotPanel::PlotPanel(PlotInteraction& model, const PlotPanelWiring& wiring, QWidget* parent)
    : QWidget(parent), model_(model), wiring_(wiring) {
    setObjectName(wiring_.panel);
    paintBox_ = named(new FidPlotWidget, wiring_.paintBox);
    paintBox_->setRecord(wiring_.record);
    paintBox_->setDrawsCursor(true);
    paintBox_->setAccess(model_.access(wiring_.plot));
    ini_ = rangeBar(wiring_.iniBar);
    fin_ = rangeBar(wiring_.finBar);
    fixRange_ = named(new QCheckBox("Fix plot range"), wiring_.fixRange);
    vOffset_ = offsetBar(wiring_.vOffsetBar);
    scaleUp_ = scaleButton("+", wiring_.scaleUp);
    scaleDown_ = scaleButton("-", wiring_.scaleDown);
    real_ = named(new QCheckBox("Real"), wiring_.real);
    imag_ = named(new QCheckBox("Imag"), wiring_.imag);
    abs_ = named(new QCheckBox("Abs"), wiring_.abs);
    polar_ = named(new QCheckBox(wiring_.polarCaption), wiring_.polar);
    style_ = named(new QPushButton("Style setting"), wiring_.style);
    fullRange_ = named(new QPushButton("Full range"), wiring_.fullRange);
    fullRange_->setToolTip("Show every point. Drag on the plot to zoom, drag with the right "
                           "button to pan, turn the wheel to scale.");

    // std::invoke rather than `(model_.*handler)(...)`: GCC 12 with the sanitizers takes the
    // latter for a read of an uninitialised value (-Wmaybe-uninitialized).
    view_ = named(new QComboBox, wiring_.view);
    // The order of the items must follow the numbers of PlotView, since the index is cast to it on
    // a choice and back in render. A plot without the contour map just lacks the last item, so the
    // indexes of the others stay the same.
    view_->addItems({"One record", "Stacked"});
    if (wiring_.contourView)
        view_->addItem("Contour map");
    view_->setToolTip("One record; every record one above the other at one scale (a click picks "
                      "a record); or the contour map of a 2-D spectrum (a click shows the cross "
                      "section there)");
    // The activated signal comes from a choice by the user only, not from setCurrentIndex, so
    // render cannot trigger it.
    connect(view_, &QComboBox::activated, this,
            [this](int index) { model_.setView(wiring_.plot, static_cast<PlotView>(index)); });
    // The chosen view sees a press first. When viewPressed returns true the press is used up;
    // otherwise it goes to the plot's own handler, which gets the x position but not y.
    connect(paintBox_, &FidPlotWidget::pressed, this, [this](int x, int y, Qt::MouseButton b) {
        if (model_.viewPressed(wiring_.plot, mouseButton(b), x, y, paintBox_->width(),
                               paintBox_->height()))
            return;
        std::invoke(wiring_.pressed, model_, mouseButton(b), x, paintBox_->width(),
                    paintBox_->height());
    });
    // Positions are in widget pixels, so the current width goes with them; the model can then work
    // out fractions of the plot whatever the window's size. For example, 100 to 300 in a plot 400
    // wide is the part from a quarter to three quarters.
    connect(paintBox_, &FidPlotWidget::rubberBand, this, [this](int x0, int x1) {
        model_.zoomToPixels(wiring_.plot, x0, x1, paintBox_->width());
    });
    connect(paintBox_, &FidPlotWidget::dragged, this,
            [this](int dx) { model_.panByPixels(wiring_.plot, dx, paintBox_->width()); });
    connect(paintBox_, &FidPlotWidget::wheeled, this,
            [this](int notches) { model_.wheelScale(wiring_.plot, notches); });
    connect(fullRange_, &QPushButton::clicked, this, [this] { model_.fullRange(wiring_.plot); });
    // Unlike clicked, valueChanged also fires when code moves the bar. That is why render must go
    // through display, which blocks it.
    connect(ini_, &QSlider::valueChanged, this,
            [this](int v) { std::invoke(wiring_.iniMoved, model_, v); });
    connect(fin_, &QSlider::valueChanged, this,
            [this](int v) { std::invoke(wiring_.finMoved, model_, v); });
    // Goes straight to a model method that takes the plot, so the wiring needs no handler for it.
    connect(fixRange_, &QCheckBox::clicked, this,
            [this](bool on) { model_.setFixPlotRange(wiring_.plot, on); });
    connect(vOffset_, &QScrollBar::valueChanged, this,
            [this](int v) { std::invoke(wiring_.vOffsetMoved, model_, v); });
    connect(scaleUp_, &QPushButton::clicked, this,
            [this] { std::invoke(wiring_.scaleUpClicked, model_); });
    connect(scaleDown_, &QPushButton::clicked, this,
            [this] { std::invoke(wiring_.scaleDownClicked, model_); });
    connect(real_, &QCheckBox::clicked, this,
            [this](bool on) { std::invoke(wiring_.realClicked, model_, on); });
    connect(imag_, &QCheckBox::clicked, this,
            [this](bool on) { std::invoke(wiring_.imagClicked, model_, on); });
    connect(abs_, &QCheckBox::clicked, this,
            [this](bool on) { std::invoke(wiring_.absClicked, model_, on); });
    connect(polar_, &QCheckBox::clicked, this,
            [this](bool on) { std::invoke(wiring_.polarClicked, model_, on); });
    // Passed on as the panel's own signal; the model is not involved.
    connect(style_, &QPushButton::clicked, this, &PlotPanel::styleRequested);
}

// Adding the widgets to the layouts gives them their parents, which then own them. The call has to
// come after the derived panel has created its choices, because render at the end reaches
// renderScale, which uses them.
void PlotPanel::finish(const std::vector<QAbstractButton*>& scaleChoices,
                       const std::vector<QAbstractButton*>& displayChoices) {
    auto* scale = named(new QGroupBox("Scale"), wiring_.scaleGroup);
    auto* scaleLayout = new QVBoxLayout(scale);
    for (QAbstractButton* choice : scaleChoices)
        scaleLayout->addWidget(choice);
    scaleLayout->addWidget(buttonRow(scaleUp_, scaleDown_));

    auto* options = named(new QGroupBox("Display option"), wiring_.optionsGroup);
    auto* displayLayout = new QVBoxLayout(options);
    // The four common boxes come first, then the panel's own choices, then the view and the style
    // button.
    for (QWidget* w : std::initializer_list<QWidget*>{real_, imag_, abs_, polar_})
        displayLayout->addWidget(w);
    for (QAbstractButton* choice : displayChoices)
        displayLayout->addWidget(choice);
    displayLayout->addWidget(view_);
    displayLayout->addWidget(style_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the plot area stretches; the column of controls has a fixed width, so a wider window
    // widens the plot alone.
    layout->addWidget(plotArea(paintBox_, vOffset_, ini_, fin_), 1);
    layout->addWidget(controlsColumn(fullRange_, fixRange_, scale, options));

    // Registered only now, when every control exists, since a notice from the model leads straight
    // to render. The render that follows picks up the state the model already has.
    model_.addListener(this);
    render();
}

// Takes the panel off the model's list, so the model does not notify a destroyed object. This call
// is why the model has to live longer than the panel.
PlotPanel::~PlotPanel() {
    model_.removeListener(this);
}

// Copies the whole state each time instead of tracking what changed, so it can be called at any
// moment and repeated without harm. It reads the model and calls none of its change handlers.
void PlotPanel::render() {
    const PlotControls& c = model_.controls(wiring_.plot);
    display(ini_, c.ini);
    display(fin_, c.fin);
    display(fixRange_, c.fixPlotRange);
    display(vOffset_, c.vOffset);
    renderScale();
    scaleUp_->setEnabled(c.scaleButtonsEnabled);
    scaleDown_->setEnabled(c.scaleButtonsEnabled);
    display(real_, c.real);
    display(imag_, c.imag);
    display(abs_, c.abs);
    display(polar_, c.polar);
    {
        const QSignalBlocker block(view_);
        view_->setCurrentIndex(static_cast<int>(c.view));
    }
    // Indexed by the number of PlotView: 0 gives record, 1 stack, 2 contour. A new PlotView value
    // needs an entry here and an item in the combo box at the same position, or the index runs
    // past the end.
    const FidPlotWidget::View views[] = {FidPlotWidget::View::record, FidPlotWidget::View::stack,
                                         FidPlotWidget::View::contour};
    paintBox_->setView(views[static_cast<int>(c.view)]);
}

// The model serves both plots, so a notice can name the other one; that panel's notice is ignored
// here.
void PlotPanel::controlsChanged(Plot plot) {
    if (plot == wiring_.plot)
        render();
}

// Repaints the picture only; the controls keep what the last render gave them.
void PlotPanel::redrawRequested(Plot plot) {
    if (plot == wiring_.plot)
        paintBox_->redraw();
}

// ---- the acquisition plot ----

namespace {

// The acquisition plot draws the last record and offers no contour map. Designated initializers
// must stay in the order of the struct's fields, so a new field goes to the same place here and in
// the other table.
const PlotPanelWiring acquisitionWiring{
    .plot = Plot::acquisition,
    .record = FidPlotWidget::Record::last,
    .panel = "AcquisitionPlotPanel",
    .paintBox = "FIDPaintBox",
    .iniBar = "iniTrackBar",
    .finBar = "finTrackBar",
    .fixRange = "fixPlotRangeCheckBox",
    .vOffsetBar = "vOffsetScrollBar",
    .scaleGroup = "FIDScaleGroupBox",
    .scaleUp = "FIDScaleUpButton",
    .scaleDown = "FIDScaleDownButton",
    .optionsGroup = "FIDDisplayOptionGroupBox",
    .real = "RealCheckBox",
    .imag = "ImagCheckBox",
    .abs = "AbsCheckBox",
    .polar = "PolarPlotCheckBox",
    .polarCaption = "Polar Plot",
    .style = "styleSetButton",
    .fullRange = "fullRangeButton",
    .view = "plotViewCombo",
    .contourView = false,
    .pressed = &PlotInteraction::FIDPaintBoxMouseDown,
    .iniMoved = &PlotInteraction::iniTrackBarChange,
    .finMoved = &PlotInteraction::finTrackBarChange,
    .vOffsetMoved = &PlotInteraction::vOffsetScrollBarChange,
    .scaleUpClicked = &PlotInteraction::FIDScaleUpButtonClick,
    .scaleDownClicked = &PlotInteraction::FIDScaleDownButtonClick,
    .realClicked = &PlotInteraction::RealCheckBoxClick,
    .imagClicked = &PlotInteraction::ImagCheckBoxClick,
    .absClicked = &PlotInteraction::AbsCheckBoxClick,
    .polarClicked = &PlotInteraction::PolarPlotCheckBoxClick,
};

} // namespace

// The three radio buttons exclude one another because finish puts them into the same group box: Qt
// makes radio buttons with a common parent exclusive. They stand there in the order of the list.
AcquisitionPlotPanel::AcquisitionPlotPanel(PlotInteraction& model, QWidget* parent)
    : PlotPanel(model, acquisitionWiring, parent) {
    receiverScale_ = named(new QRadioButton("Receiver scale"), "FIDReceiverScaleRadioButton");
    dataScale_ = named(new QRadioButton("Data scale"), "FIDDataScaleRadioButton");
    manualScale_ = named(new QRadioButton("Manual scale"), "FIDManualScaleRadioButton");
    connect(receiverScale_, &QRadioButton::clicked, this,
            [this] { model_.FIDReceiverScaleRadioButtonClick(); });
    connect(dataScale_, &QRadioButton::clicked, this,
            [this] { model_.FIDDataScaleRadioButtonClick(); });
    connect(manualScale_, &QRadioButton::clicked, this,
            [this] { model_.FIDManualScaleRadioButtonClick(); });
    finish({receiverScale_, dataScale_, manualScale_});
}

// The comparisons make at most one button true. Qt ignores unchecking the checked button of an
// exclusive group, so a change from receiver to data takes effect on the second line: checking
// "Data scale" is what clears "Receiver scale".
void AcquisitionPlotPanel::renderScale() {
    display(receiverScale_, model_.acqScale() == AcqScale::receiver);
    display(dataScale_, model_.acqScale() == AcqScale::data);
    display(manualScale_, model_.acqScale() == AcqScale::manual);
}

// ---- the processing plot ----

namespace {

// The processing plot draws the current record and adds the contour map as the third view. Its
// handlers take the same arguments as those of the acquisition plot, which lets the shared
// constructor call either set.
const PlotPanelWiring processingWiring{
    .plot = Plot::processing,
    .record = FidPlotWidget::Record::current,
    .panel = "ProcessingPlotPanel",
    .paintBox = "FIDProcPaintBox",
    .iniBar = "ProcIniTrackBar",
    .finBar = "ProcFinTrackBar",
    .fixRange = "proc_FixPlotRangeCheckBox",
    .vOffsetBar = "procVOffsetScrollBar",
    .scaleGroup = "ProcScaleGroupBox",
    .scaleUp = "ProcFIDScaleUpButton",
    .scaleDown = "ProcFIDScaleDownButton",
    .optionsGroup = "ProcDisplayOptionGroupBox",
    .real = "Proc_RealCheckBox",
    .imag = "Proc_ImagCheckBox",
    .abs = "Proc_AbsCheckBox",
    .polar = "ProcPolarPlotCheckBox",
    .polarCaption = "Polar plot",
    .style = "procFIDStyleSetButton",
    .fullRange = "procFullRangeButton",
    .view = "procPlotViewCombo",
    .contourView = true,
    .pressed = &PlotInteraction::FIDProcPaintBoxMouseDown,
    .iniMoved = &PlotInteraction::ProcIniTrackBarChange,
    .finMoved = &PlotInteraction::ProcFinTrackBarChange,
    .vOffsetMoved = &PlotInteraction::procVOffsetScrollBarChange,
    .scaleUpClicked = &PlotInteraction::ProcFIDScaleUpButtonClick,
    .scaleDownClicked = &PlotInteraction::ProcFIDScaleDownButtonClick,
    .realClicked = &PlotInteraction::Proc_RealCheckBoxClick,
    .imagClicked = &PlotInteraction::Proc_ImagCheckBoxClick,
    .absClicked = &PlotInteraction::Proc_AbsCheckBoxClick,
    .polarClicked = &PlotInteraction::ProcPolarPlotCheckBoxClick,
};

} // namespace

// "Auto Scale" is the only choice above "+" and "-"; "ppm axis" goes to the display options, below
// "Polar plot" and above the view.
ProcessingPlotPanel::ProcessingPlotPanel(PlotInteraction& model, QWidget* parent)
    : PlotPanel(model, processingWiring, parent) {
    autoScale_ = named(new QCheckBox("Auto Scale"), "ProcAutoScaleCheckBox");
    connect(autoScale_, &QCheckBox::clicked, this,
            [this](bool on) { model_.ProcAutoScaleCheckBoxClick(on); });
    ppmAxis_ = named(new QCheckBox("ppm axis"), "ProcPpmAxisCheckBox");
    connect(ppmAxis_, &QCheckBox::clicked, this,
            [this](bool on) { model_.ProcPpmAxisCheckBoxClick(on); });
    finish({autoScale_}, {ppmAxis_});
}

// Also shows the ppm axis box, although it sits in the other group: the base class does not know
// the box, and this is the one hook render offers for a panel's own controls.
void ProcessingPlotPanel::renderScale() {
    display(autoScale_, model_.procAutoScale());
    display(ppmAxis_, model_.controls(Plot::processing).ppmAxis);
}

// Moves the keyboard focus only; the check mark stays as it is.
void ProcessingPlotPanel::procAutoScaleFocusRequested() {
    autoScale_->setFocus();
}

// ---- "Return values" ----

ReturnValuesPanel::ReturnValuesPanel(PlotInteraction& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("ReturnValuesPanel");
    memo_ = readOnlyMemo("returnValueMemo");
    arrayMemo_ = readOnlyMemo("returnValueArrayMemo");
    auto* arrayButton = named(new QPushButton("Array"), "returnValueArrayButton");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The spare width is shared 3 to 2 between the memo and the array column: of 500 pixels, about
    // 300 and 200.
    layout->addWidget(memo_, 3);
    auto* arrayColumn = new QVBoxLayout;
    arrayColumn->addWidget(arrayButton, 0, Qt::AlignLeft);
    arrayColumn->addWidget(arrayMemo_, 1);
    layout->addLayout(arrayColumn, 2);

    // The click only tells the model. The array memo changes at the next render, which a notice
    // for the processing plot brings.
    connect(arrayButton, &QPushButton::clicked, this,
            [this] { model_.returnValueArrayButtonClick(); });

    // Comes last because render writes to both memos.
    model_.addListener(this);
    render();
}

ReturnValuesPanel::~ReturnValuesPanel() {
    model_.removeListener(this);
}

// Both memos are filled from the model every time, so the panel keeps no copy of the text.
void ReturnValuesPanel::render() {
    showLines(memo_, model_.returnValues().lines());
    showLines(arrayMemo_, model_.returnValueArray());
}

// The return values belong to the processing plot, so notices about the acquisition plot change
// nothing here.
void ReturnValuesPanel::controlsChanged(Plot plot) {
    if (plot == Plot::processing)
        render();
}

} // namespace znmr::app
