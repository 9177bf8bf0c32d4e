/*
 * Builds a tab widget of data processing controls with a step list and record controls below it,
 * and forwards the operator's actions to a model that does the work. Clicks hand raw texts and
 * flags to model_ or plots_; results come back through the listener callbacks and render(), which
 * copies the model's state into the widgets. Edits that render() writes send every change typed in
 * them to the model, while the other edits are read when their button is clicked. The widgets
 * render() touches must exist before the constructor registers the page as a listener and renders
 * for the first time.
 */
#include "app/data_process_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/relaxation_fit_tab.h"
#include "app/widget_helpers.h"
#include "common/text_file.h"

namespace znmr::app {

namespace {

// Takes the bytes as UTF-8; text() below converts back the same way, so a string survives the trip
// from the model to an edit and back.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Sets the text only when it differs, so that rendering keeps the caret of an edit being typed.
void showText(QLineEdit* edit, const std::string& s) {
    // setText() would move the caret to the end and drop the selection and undo history. It does
    // not emit textEdited, so writing here does not send the text back to the model.
    if (edit->text() != q(s))
        edit->setText(q(s));
}

// The memo's lines as a text file's: a final line break ends the last line rather than
// starting an empty one, and CR LF or a lone CR pasted in end lines as LF does.
std::vector<std::string> linesOf(const QPlainTextEdit* memo) {
    // For example, a memo holding "1 0", a line break, "2 0" and a final line break gives two
    // lines, not three.
    return splitLines(memo->toPlainText().toStdString());
}

QPlainTextEdit* memo(const char* name, bool readOnly) {
    auto* m = named(new QPlainTextEdit, name);
    m->setReadOnly(readOnly);
    m->setMinimumHeight(60);
    return m;
}

// The zero-fill combo box fills itself when it drops down.
class DropDownComboBox : public QComboBox {
public:
    // Runs before the base class opens the list, so items it adds are already there when the popup
    // is laid out and shown. It may be left empty.
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// Stacks the widgets from top to bottom on the page, which takes ownership of them through its
// layout. The cast yields null for anything but a push button, and the empty alignment then lets
// the widget fill the width.
QWidget* column(QWidget* page, const std::vector<QWidget*>& widgets) {
    auto* layout = new QVBoxLayout(page);
    // Buttons keep their own width; groups take the page's.
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, qobject_cast<QPushButton*>(w) ? Qt::AlignLeft : Qt::Alignment());
    // The stretch takes the spare height, so the widgets stay together at the top.
    layout->addStretch(1);
    return page;
}

// The layout has no parent yet and its widgets belong to nobody until the caller adds it to a
// layout that sits on a widget. Each result must therefore be added somewhere, as group() and
// sideControls() do.
QHBoxLayout* row(const std::vector<QWidget*>& widgets) {
    auto* layout = new QHBoxLayout;
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch(1);
    return layout;
}

// Frames a set of rows in a captioned box. Adding a row to the box's layout makes the row's
// widgets children of the box, which matters for radio buttons: those with the same parent exclude
// each other, so each box holds its own independent choice.
QGroupBox* group(const char* caption, const std::vector<QLayout*>& rows,
                 const char* name = nullptr) {
    auto* box = new QGroupBox(caption);
    // Without a name the box stays anonymous; only the caption is set.
    if (name)
        box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    for (QLayout* r : rows)
        layout->addLayout(r);
    return box;
}

QLabel* label(const char* caption) {
    return new QLabel(caption);
}

} // namespace

// ---------------------------------------------------------------------------------- page

DataProcessPage::DataProcessPage(DataProcessModel& model, PlotInteraction& plots,
                                 std::function<void()> redrawPlot, QWidget* parent)
    : QWidget(parent), model_(model), plots_(plots), redrawPlot_(std::move(redrawPlot)) {
    setObjectName("DataProcessSide");
    // The pages are built here, one call per tab, and each call fills the member pointers of its
    // own controls. Leaving a page out would leave render() with pointers that were never set.
    pageControl_ = named(new QTabWidget, "DataProcessPageControl");
    pageControl_->addTab(filePage(), "File");
    pageControl_->addTab(cutAddPage(), "Cut/Add");
    pageControl_->addTab(apodizationPage(), "Apodization/Baseline");
    pageControl_->addTab(transformPage(), "Transform");
    pageControl_->addTab(phasingPage(), "Phasing");
    pageControl_->addTab(spectrumPage(), "Spectrum");
    pageControl_->addTab(arrayPage(), "Array");
    pageControl_->addTab(miscPage(), "Misc");
    pageControl_->addTab(misc2Page(), "Misc (2)");
    pageControl_->addTab(statisticsPage(), "Statictics");
    pageControl_->addTab(tentativePage(), "tentative");
    pageControl_->addTab(new RelaxationFitTab(model_.processedSet()), "Relaxation fit");
    // The pages do not fit side by side in the column; the tabs scroll.
    pageControl_->setUsesScrollButtons(true);
    // Captions are shown in full instead of being shortened with dots, which is what makes the
    // scroll buttons necessary.
    pageControl_->setElideMode(Qt::ElideNone);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch factors 3 and 2 share the height: with 500 pixels to divide, the tabs get about
    // 300 and the side controls about 200, as far as minimum sizes allow.
    layout->addWidget(pageControl_, 3);
    layout->addWidget(sideControls(), 2);

    // Registering comes after the widgets are made, because pageChanged() and controlsChanged() go
    // straight to render().
    model_.setListener(this);
    plots_.addListener(this);
    render();
}

DataProcessPage::~DataProcessPage() {
    // The model and the plots are held by reference and can outlive the page. Without these two
    // calls they would keep a pointer to a destroyed listener.
    model_.setListener(nullptr);
    plots_.removeListener(this);
}

// Makes a push button that runs its action and then redraws the page, so the handlers given to it
// need not call render() themselves. Controls connected in other ways, such as check boxes and the
// list, have to call it on their own.
QPushButton* DataProcessPage::button(const char* name, const char* caption,
                                     const std::function<void()>& click) {
    auto* b = named(new QPushButton(caption), name);
    // Membership in this list is what disables the button while the model is busy, so an operation
    // button made without button() would stay clickable during a long operation.
    operationButtons_.push_back(b);
    if (click)
        connect(b, &QPushButton::clicked, this, [this, click] {
            click();
            render();
        });
    return b;
}

QLineEdit* DataProcessPage::edit(const char* name, const char* initial) {
    auto* e = named(new QLineEdit(initial), name);
    // A default for short numbers; some callers narrow it to 60 afterwards.
    e->setMaximumWidth(90);
    return e;
}

// Registers the edit for eventFilter(), which finds the rule by the object's address. A second
// call for the same edit replaces its rule. onEnter may be empty, in which case Enter does
// nothing.
void DataProcessPage::filter(QLineEdit* e, KeyFilter keys, std::function<void()> onEnter) {
    filtered_[e] = {keys, std::move(onEnter)};
    e->installEventFilter(this);
}

bool DataProcessPage::eventFilter(QObject* watched, QEvent* event) {
    // Objects without a rule and events other than key presses take the default path. Returning
    // true further down swallows the key; returning false lets the edit handle it as usual.
    const auto it = filtered_.find(watched);
    if (it == filtered_.end() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The key is reduced to one character for acceptsKey(): Backspace becomes U+0008, both Enter
    // keys become U+000D, and other keys give the first code point of the text they type.
    char32_t c = 0;
    if (key->key() == Qt::Key_Backspace)
        c = U'\b';
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        c = U'\r';
    else if (!key->text().isEmpty())
        c = key->text().toUcs4().value(0);
    else
        return false; // the keys that type nothing: arrows, Delete, Home
    // This has to come before the filter is asked: with Control held, a key's text may be a
    // control character, such as U+0003 for Ctrl+C, and the filter would judge that instead of the
    // shortcut.
    if (key->modifiers() & Qt::ControlModifier)
        return false; // copy, paste, select all
    // A refused character is swallowed here and never reaches the edit. Enter is tested too, so
    // onEnter runs only for filters that accept U+000D.
    if (!acceptsKey(it->second.filter, c))
        return true;
    if (c == U'\r') {
        // The action runs first and render() then shows its result, the same order as for a
        // button.
        if (it->second.onEnter) {
            it->second.onEnter();
            render();
        }
        // Enter is consumed even without an action, so the line edit does not see it and emits no
        // returnPressed.
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------------ the pages

QWidget* DataProcessPage::filePage() {
    auto* page = new QWidget;
    autoProcess_ = named(new QCheckBox("Apply process"), "AutoProcessCheckBox");
    autoProcess_->setToolTip("On: the operation list is applied to the next data read, taken or "
                             "imported. Off: that data starts with an empty list.");
    // toggled fires on every change of the box, whether made by mouse, keyboard or code. render()
    // does not write this box, so the signal is the one link between it and the model.
    connect(autoProcess_, &QCheckBox::toggled, this,
            [this](bool on) { model_.setAutoProcess(on); });

    // These boxes are locals captured by pointer, because only the click handlers below read them.
    // The page owns them through its layouts, and their state is taken at the time of the click,
    // not when the lambda is made.
    auto* textData = named(new QCheckBox("text data"), "procAsciSaveCheckBox");
    auto* separateReIm = named(new QCheckBox("separate real and imag data"), "saveReImCheckBox");
    auto* reversePhase = named(new QCheckBox("Reverse phase"), "reversePhaseCheckBox");
    auto* save = group(
        "Save / Export",
        {row({button("Button1", "Save processed data",
                     [this, textData, separateReIm] {
                         model_.Button1Click(textData->isChecked(), separateReIm->isChecked());
                     }),
              textData}),
         row({separateReIm}),
         row({button("exportAmpAndPhaseButton", "Export amplitude and phase",
                     [this, reversePhase] {
                         model_.exportAmpAndPhaseButtonClick(reversePhase->isChecked());
                     }),
              reversePhase})});

    // One factor serves three buttons: +, - and Join pass it on as text, while x and / ignore it.
    // It is read when the button is clicked.
    weight_ = edit("weightingFactorEdit", "1.0");
    filter(weight_, KeyFilter::weight);
    auto* other = group(
        "Operation with other data file",
        {row({button("AddFIDButton", "+", [this] { model_.AddFIDButtonClick(text(weight_)); }),
              button("SubtractFIDButton", "-",
                     [this] { model_.SubtractFIDButtonClick(text(weight_)); }),
              button("MultiplyFIDButton", "x", [this] { model_.MultiplyFIDButtonClick(); }),
              button("DivideFIDButton", "/", [this] { model_.DivideFIDButtonClick(); }),
              button("JoinFIDButton", "Join",
                     [this] { model_.JoinFIDButtonClick(text(weight_)); })}),
         row({label("Scale Factor"), weight_})});
    // Picks the buttons by the length of their caption: "+", "-", "x" and "/" are narrowed, "Join"
    // with four characters keeps its width. The search finds them because group() has already made
    // them children of the box.
    for (auto* b : other->findChildren<QPushButton*>())
        if (b->text().size() == 1)
            b->setMaximumWidth(36);

    return column(
        page,
        {button("getCurrentFIDButton", "Get current FID",
                [this] { model_.getCurrentFIDButtonClick(); }),
         button("readFIDButton", "Read FID from file", [this] { model_.readFIDButtonClick(); }),
         autoProcess_,
         group("Import", {row({button("importAvanceButton", "Import Bruker data",
                                      [this] { model_.importAvanceButtonClick(); }),
                               button("Button3", "Vnmr", [this] { model_.Button3Click(); })})}),
         save, other});
}

QWidget* DataProcessPage::cutAddPage() {
    auto* page = new QWidget;
    // Head and tail are applied separately, each Apply passing only its own edit. render() does
    // not write these two edits, so the numbers stay in place after a cut and another click passes
    // them again.
    cutHead_ = edit("CutHeadEdit", "0");
    cutTail_ = edit("CutTailEdit", "0");
    filter(cutHead_, KeyFilter::count);
    filter(cutTail_, KeyFilter::count);
    auto* cut =
        group("Cut Points",
              {row({label("First points"), cutHead_,
                    button("cutHeadApplyButton", "Apply",
                           [this] { model_.cutHeadApplyButtonClick(text(cutHead_)); })}),
               row({label("Last points"), cutTail_, button("CutTailApplyButton", "Apply", [this] {
                        model_.CutTailApplyButtonClick(text(cutTail_));
                    })})});

    zeroFill_ = edit("ZeroFillEdit", "0");
    filter(zeroFill_, KeyFilter::count);
    // textEdited fires for the operator's typing but not for setText(). The model must hear of
    // each change, because the next render() writes the model's text into the edit and would
    // otherwise undo what was typed.
    connect(zeroFill_, &QLineEdit::textEdited, this,
            [this](const QString& s) { model_.setZeroFillEditText(s.toStdString()); });
    auto* combo = new DropDownComboBox;
    // On drop-down the model brings its item list up to date and render() copies it into the combo
    // box, all before the popup opens. Without the render() call the popup would show the previous
    // items.
    combo->beforePopup = [this] {
        model_.ZeroFillComboBoxDropDown();
        render();
    };
    zeroFillCombo_ = named(static_cast<QComboBox*>(combo), "ZeroFillComboBox");
    // Must come before lineEdit() is called, since a combo box that is not editable has no line
    // edit and returns null.
    zeroFillCombo_->setEditable(true);
    zeroFillCombo_->setMinimumWidth(80);
    if (QLineEdit* comboEdit = zeroFillCombo_->lineEdit()) {
        filter(comboEdit, KeyFilter::count);
        connect(comboEdit, &QLineEdit::textEdited, this,
                [this](const QString& s) { model_.setZeroFillComboText(s.toStdString()); });
    }
    // activated fires when the operator picks an item, even the one already current, and not when
    // render() refills the box. The model gets the row number, so the rows must stand in the order
    // of its zeroFillItems.
    connect(zeroFillCombo_, &QComboBox::activated, this, [this](int item) {
        model_.ZeroFillComboBoxChange(static_cast<std::size_t>(item));
        render();
    });
    auto* prepend = named(new QRadioButton("Prepend"), "zeroFillPrependRadioButton");
    zeroFillAppend_ = named(new QRadioButton("Append"), "zeroFillAppendRadioButton");
    // Append is the default here. The two buttons exclude each other, so passing the state of this
    // one is enough: true appends, false prepends.
    zeroFillAppend_->setChecked(true);
    auto* zero = group(
        "Zero-fill", {row({zeroFill_, label("Zero-fill up to"), zeroFillCombo_, label("points")}),
                      row({prepend, zeroFillAppend_, button("ZeroFillApplyButton", "Apply", [this] {
                               model_.ZeroFillApplyButtonClick(zeroFillAppend_->isChecked());
                           })})});

    extrapolateAdd_ = edit("extrapolateAddEdit", "0");
    extrapolateAverage_ = edit("extrapolateAverageEdit", "0");
    filter(extrapolateAdd_, KeyFilter::count);
    filter(extrapolateAverage_, KeyFilter::count);
    // Either edit sends both texts, so the model holds a matching pair whichever was typed last.
    // The Apply button below can then pass no arguments.
    for (QLineEdit* e : {extrapolateAdd_, extrapolateAverage_})
        connect(e, &QLineEdit::textEdited, this, [this] {
            model_.setExtrapolateTexts(text(extrapolateAdd_), text(extrapolateAverage_));
        });
    auto* extrapolation = group(
        "Extrapolation",
        {row({label("Add points"), extrapolateAdd_, label("Average over"), extrapolateAverage_}),
         row({button("extrapolateApplyButton", "Apply",
                     [this] { model_.extrapolateApplyButtonClick(); })})});

    auto* flatten = group("Flatten", {row({button("FlattenApplyButton", "Apply",
                                                  [this] { model_.FlattenApplyButtonClick(); })})});
    return column(page, {cut, zero, extrapolation, flatten});
}

QWidget* DataProcessPage::apodizationPage() {
    auto* page = new QWidget;
    gaussian_ = named(new QRadioButton("Gaussian"), "GaussianRadioButton");
    // Gaussian starts checked, so there is a valid type before the first click. The five buttons
    // share one box and exclude each other.
    gaussian_->setChecked(true);
    lorenzian_ = named(new QRadioButton("Lorentzian"), "LorenzianRadioButton");
    auto* sinc = named(new QRadioButton("Sinc"), "sincRadioButton");
    // The sine bells take the edit as their phase offset in degrees (0 the pure sine bell, 90
    // the cosine bell).
    auto* sineBell = named(new QRadioButton("Sine bell"), "sineBellRadioButton");
    auto* squaredSineBell =
        named(new QRadioButton("Squared sine bell"), "squaredSineBellRadioButton");
    apodizationWidth_ = edit("apodizationWidthEdit", "");
    filter(apodizationWidth_, KeyFilter::width);
    QLabel* unit = label("Hz");
    // Both bells are watched because either may be the one switched off. Going from "Sine bell" to
    // "Gaussian" fires the first button's signal with neither bell checked, and the unit returns
    // to Hz. The label is reworded only; the number in the edit is left as it was.
    for (QRadioButton* bell : {sineBell, squaredSineBell})
        QObject::connect(bell, &QRadioButton::toggled, unit, [=] {
            unit->setText(sineBell->isChecked() || squaredSineBell->isChecked() ? "degree" : "Hz");
        });
    auto* apodization =
        group("Apodization",
              {row({gaussian_, lorenzian_, sinc, sineBell, squaredSineBell}),
               row({label("Width"), apodizationWidth_, unit,
                    button("apodizationApplyButton", "Apply", [=, this] {
                        // Goes through the buttons in turn and falls back to Sinc when none of the
                        // four tested is checked. A new window type needs its own test here, or it
                        // would be applied as Sinc.
                        const TapodizationType type =
                            gaussian_->isChecked()         ? TapodizationType::Gaussian
                            : lorenzian_->isChecked()      ? TapodizationType::Lorenzian
                            : sineBell->isChecked()        ? TapodizationType::SineBell
                            : squaredSineBell->isChecked() ? TapodizationType::SquaredSineBell
                                                           : TapodizationType::Sinc;
                        model_.apodizationApplyButtonClick(text(apodizationWidth_), type);
                    })})});

    // The index order is X1, Y1 re, Y1 im, X2, Y2 re, Y2 im, as the rows below show it: 0 to 2 are
    // the first point, 3 to 5 the second.
    const char* names[6] = {"lbcX1Edit", "lbcY1ReEdit", "lbcY1ImEdit",
                            "lbcX2Edit", "lbcY2ReEdit", "lbcY2ImEdit"};
    for (int i = 0; i < 6; ++i)
        lbc_[i] = edit(names[i], "0");
    auto* baseline =
        group("Linear baseline correction",
              {row({label("X1"), lbc_[0], label("Y1 re"), lbc_[1], label("im"), lbc_[2]}),
               row({label("X2"), lbc_[3], label("Y2 re"), lbc_[4], label("im"), lbc_[5]}),
               row({button("linearBaselineCorrectionApplyButton", "Apply", [this] {
                   // The model takes both X values first and then the Y values, so the indices go
                   // 0, 3, 1, 2, 4, 5. With X1 = 10 and X2 = 90 the list starts with "10", "90".
                   // Swapping entries would compile without a complaint, as all six are strings.
                   model_.linearBaselineCorrectionApplyButtonClick({text(lbc_[0]), text(lbc_[3]),
                                                                    text(lbc_[1]), text(lbc_[2]),
                                                                    text(lbc_[4]), text(lbc_[5])});
               })})});
    for (QLineEdit* e : lbc_)
        e->setMaximumWidth(60);
    return column(page, {apodization, baseline});
}

QWidget* DataProcessPage::transformPage() {
    auto* page = new QWidget;
    dcOffset_ = edit("DCOffsetCutEdit", "0");
    filter(dcOffset_, KeyFilter::count);
    auto* dc =
        group("DC-offset",
              {row({label("Last points"), dcOffset_, button("DCOffsetApplyButton", "Apply", [this] {
                        model_.DCOffsetApplyButtonClick(text(dcOffset_));
                    })})});
    // Both directions read this same edit at the click, so a forward transform followed by an
    // inverse uses the same value unless it is edited in between.
    laplaceA_ = edit("LaplaceAEdit", "1");
    auto* lt =
        group("Laplace transform",
              {row({label("a"), laplaceA_}),
               row({button("LTButton", "LT", [this] { model_.LTButtonClick(text(laplaceA_)); }),
                    button("ILTButton", "Inverse LT",
                           [this] { model_.ILTButtonClick(text(laplaceA_)); })})});
    auto* fft =
        group("Fourier transform",
              {row({button("FFTButton", "FFT", [this] { model_.FFTButtonClick(); }),
                    button("IFFTButton", "Inverse FFT", [this] { model_.IFFTButtonClick(); })})});
    // Shown in another order than built: the Fourier group stands between the DC offset and the
    // Laplace transform.
    return column(page, {dc, fft, lt});
}

QWidget* DataProcessPage::phasingPage() {
    auto* page = new QWidget;
    // One phase button: its object name, its caption and the signed angle it adds. The caption is
    // only text, so it and the angle have to be kept in agreement by hand.
    struct Step {
        const char* name;
        const char* caption;
        double degrees;
    };
    // Turns a list of steps into buttons for row(). The flag chooses the target for the whole
    // list: false goes to stepPhaseZero(), true to stepPhaseFirst(). The button "-10" in the
    // zeroth order group thus calls stepPhaseZero(-10).
    const auto steps = [this](const std::vector<Step>& list, bool first) {
        std::vector<QWidget*> buttons;
        for (const Step& s : list) {
            // Copied out so that the handler holds a plain number; the list is a temporary and is
            // gone when the button is clicked.
            const double d = s.degrees;
            QPushButton* b = button(s.name, s.caption, [this, d, first] {
                if (first)
                    model_.stepPhaseFirst(d);
                else
                    model_.stepPhaseZero(d);
            });
            b->setMaximumWidth(48);
            buttons.push_back(b);
        }
        return buttons;
    };
    auto* zeroth = group(
        "Zeroth order",
        {row(steps({{"phase_p10", "+10", 10}, {"phase_p1", "+1", 1}, {"phase_pz1", "+0.1", 0.1}},
                   false)),
         row(steps({{"phase_m10", "-10", -10}, {"phase_m1", "-1", -1}, {"phase_mz1", "-0.1", -0.1}},
                   false))});

    phase1_ = edit("phase1Edit", "0");
    connect(phase1_, &QLineEdit::textEdited, this,
            [this](const QString& s) { model_.setPhase1EditText(s.toStdString()); });
    // The Enter action passes no text. It relies on the textEdited connection above having given
    // the model the current contents, so removing that connection would make Enter work on old
    // text.
    filter(phase1_, KeyFilter::phase, [this] { model_.phase1EditEnter(); });
    setPivot_ = named(new QCheckBox("Set pivot"), "SetPivotCheckBox");
    // clicked is used rather than toggled because render() calls setChecked() on this box, which
    // emits toggled but not clicked. With toggled, a redraw could start the pivot action again.
    connect(setPivot_, &QCheckBox::clicked, this, [this](bool on) {
        plots_.SetPivotCheckBoxClick(on);
        render();
    });
    setPivotEdit_ = edit("SetPivotEdit", "");
    connect(setPivotEdit_, &QLineEdit::textEdited, this,
            [this](const QString& s) { model_.setSetPivotEditText(s.toStdString()); });
    // Enter and the Apply button below run the same action, and both take the pivot text from the
    // model, where the connection above has put it.
    filter(setPivotEdit_, KeyFilter::withEnter, [this] { model_.PivotApplyButtonClick(); });
    setPivotLabel_ = named(new QLabel("Click the pivot point"), "SetPivotLabel");
    // Hidden at first; from then on render() shows or hides it as plots_ says, so it appears only
    // while the plot interaction asks for it.
    setPivotLabel_->hide();
    auto* first = group(
        "First order",
        {row(steps({{"phase1_p10", "+10", 10}, {"phase1_p1", "+1", 1}}, true)),
         row(steps({{"phase1_m10", "-10", -10}, {"phase1_m1", "-1", -1}}, true)),
         row({label("Degrees"), phase1_}),
         row({setPivot_, setPivotEdit_,
              button("PivotApplyButton", "Apply", [this] { model_.PivotApplyButtonClick(); })}),
         row({setPivotLabel_})});
    return column(page, {zeroth, first});
}

QWidget* DataProcessPage::spectrumPage() {
    auto* page = named(new QWidget, "SpectrumSheet");
    // Each button writes the step its controls make and the model reads it as recipes are read.
    const auto stepButton = [this](const char* name, const char* caption,
                                   std::function<std::string()> step) {
        QPushButton* b = button(name, caption, [this, step] { model_.applyStep(step()); });
        // The button is now in both lists, as button() has put it in operationButtons_. render()
        // goes through this list second, adding the condition that there is data.
        dataButtons_.push_back(b);
        return b;
    };

    // Left empty on purpose: the grey placeholder is not part of text(), so groupDelayStep()
    // receives an empty string until the operator types a number.
    groupDelayPoints_ = edit("groupDelayPointsEdit", "");
    groupDelayPoints_->setPlaceholderText("from the data");
    auto* digitalFilter =
        group("Digital filter",
              {row({stepButton("groupDelayButton", "Remove digital filter",
                               [this] { return groupDelayStep(text(groupDelayPoints_)); }),
                    label("Points"), groupDelayPoints_})});

    // Magnitude and power leave no phase to correct; they sit beside the automatic phasing.
    // The automatic phase is one for the whole set unless each record is to have its own (a set
    // of unrelated spectra): one phase keeps the signs of an inversion recovery's records.
    autoPhaseEach_ = named(new QCheckBox("Each record"), "autoPhaseEachCheckBox");
    autoPhaseEach_->setToolTip("Phase every record by itself instead of the whole set by one "
                               "phase, which keeps the records' signs");
    auto* phase = group(
        "Phase",
        {row({stepButton("autoPhaseButton", "Auto phase",
                         [this] { return autoPhaseStep(autoPhaseEach_->isChecked()); }),
              autoPhaseEach_,
              stepButton("magnitudeButton", "Magnitude", [] { return std::string("magnitude"); }),
              stepButton("powerButton", "Power", [] { return std::string("power"); }),
              stepButton("conjugateButton", "Conjugate", [] { return std::string("conj"); })})});

    baselineOrder_ = named(new QSpinBox, "baselineOrderSpinBox");
    // The spin box keeps the order within 0 to 12 whatever is typed, so polynomialBaselineStep()
    // gets a number in that range, 3 unless changed.
    baselineOrder_->setRange(0, 12);
    baselineOrder_->setValue(3);
    // Made without edit(), whose limit of 90 pixels would be too narrow for a list of ranges and
    // would conflict with the minimum of 140 below.
    baselineRanges_ = named(new QLineEdit, "baselineRangesEdit");
    baselineRanges_->setPlaceholderText("10.5-9.8, 1.0-0.2");
    baselineRanges_->setToolTip("The ppm ranges that hold only baseline; empty: the whole "
                                "spectrum");
    baselineRanges_->setMinimumWidth(140);
    // As with the group delay, an empty edit reaches airplsBaselineStep() as an empty string; the
    // word "default" is only shown, never passed on.
    airplsLambda_ = edit("airplsLambdaEdit", "");
    airplsLambda_->setPlaceholderText("default");
    auto* baseline = group(
        "Baseline", {row({label("Order"), baselineOrder_, label("Ranges (ppm)"), baselineRanges_}),
                     row({stepButton("polynomialBaselineButton", "Polynomial baseline",
                                     [this] {
                                         return polynomialBaselineStep(baselineOrder_->value(),
                                                                       text(baselineRanges_));
                                     })}),
                     row({stepButton("airplsBaselineButton", "airPLS baseline",
                                     [this] { return airplsBaselineStep(text(airplsLambda_)); }),
                          label("Lambda"), airplsLambda_})});

    // Both values are read together at the click and passed as text, the present position first
    // and the wanted one second.
    ppmNow_ = edit("ppmNowEdit", "");
    ppmWanted_ = edit("ppmWantedEdit", "");
    for (QLineEdit* e : {ppmNow_, ppmWanted_})
        e->setMaximumWidth(60);
    auto* reference =
        group("Reference", {row({label("ppm now"), ppmNow_, label("ppm wanted"), ppmWanted_,
                                 stepButton("referenceButton", "Reference", [this] {
                                     return referenceStep(text(ppmNow_), text(ppmWanted_));
                                 })})});
    return column(page, {digitalFilter, phase, baseline, reference});
}

QWidget* DataProcessPage::arrayPage() {
    auto* page = new QWidget;
    cvHyperComplex_ = named(new QCheckBox("Hypercomplex"), "cvHyperComplexCheckBox");
    cvInnerProduct_ = named(new QCheckBox("Inner product"), "cvInnerProductCheckBox");
    auto* cross = button("crossCorrelationApplyButton", "Cross correlation",
                         [this] { model_.crossCorrelationApplyButtonClick(); });
    // An explicitly hidden widget stays hidden when its page is shown, and the layout gives it no
    // space. The button and its connection still exist under its object name.
    cross->hide();
    // Only created here; its range and position come from the model's rootMaximum and rootPosition
    // each time render() runs.
    rootProgress_ = named(new QProgressBar, "rootProgressBar");
    rootProgress_->setMaximumWidth(120);
    auto* covariance =
        group("Covariance",
              {row({button("covarianceApplyButton", "Covariance",
                           [this] {
                               // The two boxes are independent flags, not alternatives, so all
                               // four combinations can reach the model.
                               model_.covarianceApplyButtonClick(cvHyperComplex_->isChecked(),
                                                                 cvInnerProduct_->isChecked());
                           }),
                    cvHyperComplex_, cvInnerProduct_}),
               row({button("rootMatrixApplyButton", "Root Matrix",
                           [this] { model_.rootMatrixApplyButtonClick(); }),
                    label("(May take time)"), rootProgress_, cross})});
    auto* tentative = group(
        "Tentative operations",
        {row({button("reverseFIDOrderButton", "Reverse Array Order",
                     [this] { model_.reverseFIDOrderButtonClick(); }),
              button("appendFIDButton", "Append FID", [this] { model_.appendFIDButtonClick(); })}),
         row({button("Button2", "2D Zero-fill", [this] { model_.Button2Click(); }),
              button("mriProcessButton", "2D MRI", [this] { model_.mriProcessButtonClick(); })})});
    return column(page, {button("transposeApplyButton", "Transpose",
                                [this] { model_.transposeApplyButtonClick(); }),
                         covariance, tentative, button("sqrTestButton", "sqr test", [this] {
                             model_.sqrTestButtonClick();
                         })});
}

QWidget* DataProcessPage::miscPage() {
    auto* page = new QWidget;
    auto* prepend = named(new QRadioButton("Prepend"), "prependRadioButton");
    // The default is the opposite of the zero-fill group's: here a point goes to the front unless
    // the operator chooses Append. The handler passes the state of the Append button, so false
    // means prepend.
    prepend->setChecked(true);
    auto* appendRadio = named(new QRadioButton("Append"), "appendRadioButton");
    // Edits that only one handler on this page needs stay local. A control that render() has to
    // write needs a member, as the memos of the next pages do.
    auto* appendReal = edit("appendRealEdit", "0.0");
    auto* appendImag = edit("appendImagEdit", "0.0");
    auto* append = group(
        "Append/prepend data points manually",
        {row({prepend, appendRadio}),
         row({label("Re"), appendReal, label("Im"), appendImag,
              button("appendApplyButton", "Apply", [this, appendReal, appendImag, appendRadio] {
                  model_.appendApplyButtonClick(text(appendReal), text(appendImag),
                                                appendRadio->isChecked());
              })})});

    auto* sf1 = edit("createFIDFromTextsf1Edit", "100.0");
    auto* dw = edit("createFIDFromTextDwEdit", "1.0");
    auto* rows = memo("createFIDFromTextMemo", false);
    auto* create =
        group("Create FID from text data",
              {row({label("sf1 (in MHz)"), sf1, label("dw (in usec)"), dw}), row({rows}),
               row({button("Button5", "Open",
                           [this, rows] {
                               // An empty result leaves the memo as it is, so text already typed
                               // is not lost. Otherwise the lines replace the whole memo and can
                               // be edited before CREATE reads them.
                               if (const auto lines = model_.Button5Click())
                                   rows->setPlainText(toQStringList(*lines).join('\n'));
                           }),
                    button("createFIDFromTextMemoClearButton", "Clear", [rows] { rows->clear(); }),
                    button("createFIDFromTextButton", "CREATE", [this, sf1, dw, rows] {
                        model_.createFIDFromTextButtonClick(text(sf1), text(dw), linesOf(rows));
                    })})});
    // Two edits, so each operation keeps its own number; multiplying by 2 and then clicking Divide
    // uses the divisor in the second edit, not the 2.
    multiplyScalar_ = edit("multiplyScalarEdit", "1.0");
    divideScalar_ = edit("divideScalarEdit", "1.0");
    auto* scalar =
        group("Multiply / Divide a scalar",
              {row({multiplyScalar_,
                    button("multiplyScalarButton", "Multiply",
                           [this] { model_.multiplyScalarButtonClick(text(multiplyScalar_)); })}),
               row({divideScalar_, button("divideScalarButton", "Divide", [this] {
                        model_.divideScalarButtonClick(text(divideScalar_));
                    })})});
    return column(page, {append, scalar, create});
}

QWidget* DataProcessPage::misc2Page() {
    auto* page = new QWidget;
    auto* domain =
        group("Data domain", {row({button("toggleTimeFrequencyButton", "Time / Frequency",
                                          [this] { model_.toggleTimeFrequencyButtonClick(); })})});
    auto* aliasNumber = edit("aliasNumberEdit", "1");
    auto* note = new QLabel("Copies the current FID into an array of this many FIDs; only for "
                            "data that is not an array.");
    // Without wrapping, the one long line would force the whole column to its width.
    note->setWordWrap(true);
    auto* alias = group(
        "Alias", {row({button("aliasButton", "Alias",
                              [this, aliasNumber] { model_.aliasButtonClick(text(aliasNumber)); }),
                       aliasNumber}),
                  row({note})});
    auto* al = edit("noiseALEdit", "1024");
    auto* al2 = edit("noiseAL2Edit", "1");
    auto* amplitude = edit("noiseAmplitudeEdit", "1.0");
    // These two are made through button() like the rest, so they follow the busy state as well,
    // and they have a place in the noise group's last row although they are not shown.
    auto* sigmaN =
        button("sigmaNButton", "phase standard deviation", [this] { model_.sigmaNButtonClick(); });
    auto* sqrt = button("sqrtButton", "Sqrt", [this] { model_.sqrtButtonClick(); });
    // Test tools, kept out of sight.
    sigmaN->hide();
    sqrt->hide();
    auto* noise = group("Artificial noise generator",
                        {row({label("al"), al, label("length_2D"), al2}),
                         row({label("Noise amplitude"), amplitude}),
                         row({button("noiseGenerateButton", "Generate",
                                     [this, al, al2, amplitude] {
                                         // The three texts are passed in the order al, length_2D,
                                         // amplitude; all are strings, so a mix-up would not be
                                         // caught when compiling.
                                         model_.noiseGenerateButtonClick(text(al), text(al2),
                                                                         text(amplitude));
                                     }),
                              sigmaN, sqrt})});
    return column(page, {domain, alias, noise});
}

QWidget* DataProcessPage::statisticsPage() {
    auto* page = new QWidget;
    auto* average = group("Average", {row({button("averageApplyButton", "Apply",
                                                  [this] { model_.averageApplyButtonClick(); })})});
    // The edit and its two labels are members because render() enables or greys them as a unit,
    // following pcwIncrementEnabled.
    pcwIncrement_ = edit("PCWphaseIncrementEdit", "0.0");
    pcwIncrementLabel_ = label("Phase increment");
    pcwDegLabel_ = label("deg.");
    pcwManual_ = named(new QCheckBox("Software phase increment"), "pcwManualRotationCheckBox");
    // The model decides whether the increment can be edited; the render() call here makes the
    // change visible at once, since this box is not made by button().
    connect(pcwManual_, &QCheckBox::clicked, this, [this](bool on) {
        model_.pcwManualRotationCheckBoxClick(on);
        render();
    });
    auto* pcw = group("Phase Covariance",
                      {row({pcwIncrementLabel_, pcwIncrement_, pcwDegLabel_}), row({pcwManual_}),
                       row({button("pcwApplyButton", "Apply", [this] {
                           // The increment is passed even when the box is off, together with the
                           // flag, so the choice whether to use it is left to the model.
                           model_.pcwApplyButtonClick(pcwManual_->isChecked(), text(pcwIncrement_));
                       })})});
    // Read-only because render() fills it from the model's snrMemo; anything typed there could be
    // overwritten by the next redraw. The field memo on the next page works the same way.
    snrMemo_ = memo("SNRMemo", true);
    auto* snr =
        group("SNR", {row({button("snrButton", "SNR", [this] { model_.snrButtonClick(); })}),
                      row({snrMemo_})});
    return column(page, {average, pcw, snr});
}

QWidget* DataProcessPage::tentativePage() {
    auto* page = new QWidget;
    auto* carrier = edit("fmCarrierFreqEdit", "63.87");
    auto* gamma = edit("fmGyromagneticRatioEdit", "42.58");
    fieldMemo_ = memo("fmMemo", true);
    auto* field =
        group("Get Field",
              {row({label("Carrier frequency (MHz)"), carrier}),
               row({label("Gyromagnetic ratio (MHz/T)"), gamma}),
               row({button("absMaxButton", "Get Field",
                           [this, carrier, gamma] {
                               // Carrier first, then gyromagnetic ratio. The result does not come
                               // back as a return value but through the model's fieldMemo when the
                               // page is rendered.
                               model_.absMaxButtonClick(text(carrier), text(gamma));
                           }),
                    button("fieldSaveButton", "Save", [this] { model_.fieldSaveButtonClick(); })}),
               row({fieldMemo_})});
    return column(page, {field});
}

QWidget* DataProcessPage::sideControls() {
    auto* side = new QWidget;
    list_ = named(new QListWidget, "ProcessListBox");
    // The row number is used as the step's index in the model, which holds as long as the list
    // shows the lines of listLines() in their order. itemClicked comes from the mouse, so
    // refilling the list in render() does not trigger it.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        model_.ProcessListBoxClick(static_cast<std::size_t>(list_->row(item)));
        render();
    });
    currentFID_ = edit("currentFIDEdit", "1");
    currentFID_->setMaximumWidth(60);
    connect(currentFID_, &QLineEdit::textEdited, this,
            [this](const QString& s) { model_.setCurrentFIDEditText(s.toStdString()); });
    // Typing only stores the text; the move to another record happens on Enter, through
    // currentFIDEditEnter(), which gets no argument.
    filter(currentFID_, KeyFilter::withEnter, [this] { model_.currentFIDEditEnter(); });
    currentFIDLabel_ = named(new QLabel("/1"), "currentFIDLabel");
    auto* arrayed =
        group("Arrayed data",
              {row({button("prevFIDButton", "prev", [this] { model_.prevFIDButtonClick(); }),
                    currentFID_, currentFIDLabel_,
                    button("nextFIDButton", "next", [this] { model_.nextFIDButtonClick(); })})});
    fileName_ = named(new QLabel, "ProcFIDFileNameLabel");
    fileName_->setWordWrap(true);
    fileName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dataReadProgress_ = named(new QProgressBar, "dataReadProgressBar");
    // Hidden until the model reports dataReading, so it takes no space while nothing is being
    // read.
    dataReadProgress_->setVisible(false);

    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fileName_);
    layout->addWidget(dataReadProgress_);
    layout->addWidget(arrayed);
    layout->addLayout(row(
        {label("Data-process operations"),
         button("saveRecipeButton", "Save recipe", [this] { model_.saveRecipeButtonClick(); }),
         button("loadRecipeButton", "Load recipe", [this] { model_.loadRecipeButtonClick(); })}));
    // The list has the only stretch factor in this layout, so extra height goes to it and the
    // other controls keep their size.
    layout->addWidget(list_, 1);
    undo_ = button("undoStepButton", "Undo", [this] { model_.undoButtonClick(); });
    undo_->setToolTip("Take the last step back: the list without it is applied again to the "
                      "data as it was read");
    deleteStep_ = button("deleteStepButton", "Delete step", [this] {
        // currentRow() is -1 when no item is current; the click then does nothing, and a negative
        // number is never cast to an unsigned index. The row is read at the click, so it is the
        // one selected at that moment.
        if (const int row = list_->currentRow(); row >= 0)
            model_.deleteStepButtonClick(static_cast<std::size_t>(row));
    });
    deleteStep_->setToolTip("Remove the selected step: the list without it is applied again to "
                            "the data as it was read");
    layout->addLayout(row({undo_, deleteStep_}));
    listNote_ = named(new QLabel, "processListNote");
    listNote_->setWordWrap(true);
    layout->addWidget(listNote_);
    return side;
}

// ---------------------------------------------------------------------------- rendering

void DataProcessPage::render() {
    // Copies the model's state into the widgets and sends nothing back to the model. It runs after
    // nearly every action and on listener calls, so it must be cheap to repeat and must not
    // disturb an edit in use.
    const DataProcessPageState& s = model_.state();
    showText(currentFID_, s.currentFIDEdit);
    currentFIDLabel_->setText(q(s.currentFIDLabel));
    fileName_->setText(q(s.fileNameLabel));
    showText(zeroFill_, s.zeroFillEdit);
    QStringList items = toQStringList(s.zeroFillItems);
    QStringList shown;
    for (int i = 0; i < zeroFillCombo_->count(); ++i)
        shown << zeroFillCombo_->itemText(i);
    // The items are replaced only when they differ. Clearing on each redraw would lose the current
    // item and the text being typed in the box.
    if (shown != items) {
        zeroFillCombo_->clear();
        zeroFillCombo_->addItems(items);
    }
    // This follows the refill because addItems() on an emptied box makes the first item current.
    // With items 1024 and 2048 and the model's text "3000", the box would show 1024 until this
    // line puts 3000 back. The comparison spares the caret when nothing changed.
    if (zeroFillCombo_->currentText() != q(s.zeroFillComboText))
        zeroFillCombo_->setEditText(q(s.zeroFillComboText));
    showText(extrapolateAdd_, s.extrapolateAddEdit);
    showText(extrapolateAverage_, s.extrapolateAverageEdit);
    showText(phase1_, s.phase1Edit);
    showText(setPivotEdit_, s.setPivotEdit);
    for (QWidget* w :
         std::initializer_list<QWidget*>{pcwIncrement_, pcwIncrementLabel_, pcwDegLabel_})
        w->setEnabled(s.pcwIncrementEnabled);
    showItems(list_, model_.listLines());
    list_->setToolTip(q(s.listHint));
    listNote_->setText(q(s.listNote));
    // Both values come from the plot interaction rather than the model, because a click in the
    // plot can change them; controlsChanged() brings such a change here.
    setPivot_->setChecked(plots_.setPivotChecked());
    setPivotLabel_->setVisible(plots_.setPivotLabelVisible());
    showLines(snrMemo_, s.snrMemo);
    showLines(fieldMemo_, s.fieldMemo);
    // The maximum is set before the value because QProgressBar ignores a value outside its range.
    // Going from a maximum of 100 to 4096 with position 500, the reverse order would drop the 500.
    // A maximum of 0 makes Qt show a busy indicator.
    rootProgress_->setMaximum(static_cast<int>(s.rootMaximum));
    rootProgress_->setValue(static_cast<int>(s.rootPosition));
    dataReadProgress_->setVisible(s.dataReading);
    dataReadProgress_->setMaximum(static_cast<int>(s.readMaximum));
    dataReadProgress_->setValue(static_cast<int>(s.readPosition));
    // The set must not change while a long operation works on its copy.
    for (QPushButton* b : operationButtons_)
        b->setEnabled(!s.busy);
    // Has to follow the loop above, which has just enabled these same buttons whenever the model
    // is not busy. In reverse order they would be enabled without data.
    for (QPushButton* b : dataButtons_)
        b->setEnabled(!s.busy && model_.hasData());
    // These two buttons are also in operationButtons_, so the lines must come after that loop;
    // undoEnabled() then has the last word on their state.
    undo_->setEnabled(model_.undoEnabled());
    deleteStep_->setEnabled(model_.undoEnabled());
}

void DataProcessPage::pageChanged() {
    // The model's notice does not say what changed, so the whole page is brought up to date.
    render();
}

void DataProcessPage::plotRedrawRequested() {
    // The callback is optional; an empty std::function would throw std::bad_function_call if
    // called.
    if (redrawPlot_)
        redrawPlot_();
}

void DataProcessPage::returnValuesRequested() {
    for (int i = 0; i < pageControl_->count(); ++i)
        if (pageControl_->tabText(i) == "Return values")
            pageControl_->setCurrentIndex(i);
}

void DataProcessPage::controlsChanged(Plot plot) {
    // This page shows the pivot controls of the processing plot only, so changes to other plots
    // need no redraw here.
    if (plot == Plot::processing)
        render();
}

} // namespace znmr::app
