/*
 * Builds the controls for the scan option and the arrayed variables and keeps them in step with
 * the run options and an array panel that may be absent. A user action goes to a model first;
 * choices and both Apply buttons then emit changed, which asks the page to call render(), and
 * render() writes the model state back into the controls. Typed text and unit choices only update
 * the panel. While render() writes, rendering_ is set, so that text put into the random value memo
 * is not taken for typing.
 */
#include "app/nmr_array_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/nmr_widget_helpers.h"

namespace znmr::app {

// Handlers are connected to clicked, activated and textEdited where possible: Qt does not emit
// these for setChecked, setCurrentIndex or setText, so render() can set the controls without
// calling the models back. The panel is not a constructor argument, so each handler that uses
// array_ tests it first.
ArrayTab::ArrayTab(NmrModels models, QWidget* parent) : QWidget(parent), m_(models) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("scan option"));
    nstCombo_ = named(new QComboBox, "NSTComboBox");
    nstCombo_->addItems({"Normal acquisition", "Hypercomplex acquisition"});
    // From here on the label is one more than the row: row 2 shows "3" and row 15 shows "16". The
    // handler passes the row, not the label, to nstComboBoxChange, so inserting or reordering
    // entries changes what the run receives.
    for (int n = 3; n <= 16; ++n)
        nstCombo_->addItem(QString::number(n));
    layout->addWidget(nstCombo_);
    enableArray_ = named(new QCheckBox("Enable Array experiment"), "enableArrayCheckBox");
    layout->addWidget(enableArray_);
    variableCombo_ = named(new QComboBox, "variableComboBox");
    layout->addWidget(variableCombo_);

    arrayVariableGroup_ = named(new QGroupBox, "arrayVariableGroupBox");
    auto* group = new QVBoxLayout(arrayVariableGroup_);
    auto* kinds = new QHBoxLayout;
    linearArray_ = named(new QRadioButton("Linear array"), "linearArrayRadioButton");
    randomArray_ = named(new QRadioButton("Random array"), "randomArrayRadioButton");
    linearArray_->setChecked(true);
    kinds->addWidget(linearArray_);
    kinds->addWidget(randomArray_);
    group->addLayout(kinds);

    linearPanel_ = named(new QWidget, "linearArrayPanel");
    auto* linear = new QGridLayout(linearPanel_);
    linear->setContentsMargins(0, 0, 0, 0);
    // The handlers cast the chosen row to TUnitOfTime and renderArray casts back, so the order n,
    // u, m, s has to match the enum's values. Row -1 means that no unit is chosen yet.
    auto unitBox = [](const char* name) {
        auto* box = named(new QComboBox, name);
        box->addItems({"n", "u", "m", "s"});
        box->setCurrentIndex(-1);
        return box;
    };
    initialValueEdit_ = named(new QLineEdit, "initialValueEdit");
    initialUnit_ = unitBox("initialValueUnitComboBox");
    incrementEdit_ = named(new QLineEdit, "incrementEdit");
    incrementUnit_ = unitBox("incrementUnitComboBox");
    arrayLengthEdit_ = named(new QLineEdit, "arrayLengthEdit");
    arrayApplyButton_ = named(new QPushButton("Apply"), "arrayApplyButton");
    linear->addWidget(new QLabel("Initial Value"), 0, 0);
    linear->addWidget(initialValueEdit_, 0, 1);
    linear->addWidget(initialUnit_, 0, 2);
    linear->addWidget(new QLabel("Increment"), 1, 0);
    linear->addWidget(incrementEdit_, 1, 1);
    linear->addWidget(incrementUnit_, 1, 2);
    linear->addWidget(new QLabel("Array Length"), 2, 0);
    linear->addWidget(arrayLengthEdit_, 2, 1);
    linear->addWidget(arrayApplyButton_, 3, 1, 1, 2, Qt::AlignRight);
    group->addWidget(linearPanel_);

    // Both panels share the group box; renderArray shows exactly one of them, as
    // randomPanelVisible() says.
    randomPanel_ = named(new QWidget, "randomArrayPanel");
    auto* random = new QVBoxLayout(randomPanel_);
    random->setContentsMargins(0, 0, 0, 0);
    auto* instructions = readOnlyMemo("randomArrayInstructionMemo");
    instructions->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    instructions->setPlainText("One value per line. Times are in microseconds; empty lines are "
                               "skipped.");
    instructions->setMaximumHeight(56);
    random->addWidget(instructions);
    randomArrayMemo_ = named(new QPlainTextEdit, "randomArrayMemo");
    random->addWidget(randomArrayMemo_, 1);
    auto* randomApply = named(new QPushButton("Apply"), "randomArrayApplyButton");
    random->addWidget(randomApply, 0, Qt::AlignRight);
    group->addWidget(randomPanel_, 1);
    // Stays hidden until renderArray finds a panel whose groupVisible() is true.
    arrayVariableGroup_->hide();
    layout->addWidget(arrayVariableGroup_, 1);

    layout->addWidget(new QLabel("List of arrayed variable(s)"));
    arrayVariableList_ = named(new QListWidget, "ArrayVariableListBox");
    layout->addWidget(arrayVariableList_, 1);
    // The values each variable will take and the length of the run, before it is started.
    arrayPreview_ = named(new QLabel, "arrayPreviewLabel");
    arrayPreview_->setWordWrap(true);
    arrayPreview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    arrayPreview_->hide();
    layout->addWidget(arrayPreview_);

    connect(nstCombo_, &QComboBox::activated, this, [this](int i) {
        m_.run.nstComboBoxChange(i);
        emit changed();
    });
    // With a panel the click goes through it, and renderArray reads the check mark back from the
    // panel. Without one the flag goes straight to the run options, which renderArray reads in
    // that case.
    connect(enableArray_, &QCheckBox::clicked, this, [this](bool on) {
        if (array_)
            array_->enableArrayCheckBoxClick(on);
        else
            m_.run.setEnableArray(on);
        emit changed();
    });
    connect(variableCombo_, &QComboBox::activated, this, [this](int i) {
        if (!array_)
            return;
        array_->variableComboBoxSelect(i);
        emit changed();
    });
    connect(linearArray_, &QRadioButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->linearArrayRadioButtonClick();
        emit changed();
    });
    connect(randomArray_, &QRadioButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->randomArrayRadioButtonClick();
        emit changed();
    });
    // The panel receives the raw text at every keystroke, and no render is requested. The
    // increment and length fields work the same way.
    connect(initialValueEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (array_)
            array_->setInitialText(t.toStdString());
    });
    connect(incrementEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (array_)
            array_->setIncrementText(t.toStdString());
    });
    connect(arrayLengthEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (array_)
            array_->setLengthText(t.toStdString());
    });
    connect(initialUnit_, &QComboBox::activated, this, [this](int i) {
        if (array_)
            array_->setInitialUnit(static_cast<TUnitOfTime>(i));
    });
    connect(incrementUnit_, &QComboBox::activated, this, [this](int i) {
        if (array_)
            array_->setIncrementUnit(static_cast<TUnitOfTime>(i));
    });
    // QPlainTextEdit has no signal for user edits alone; textChanged also fires when renderArray
    // fills the memo. Without the rendering_ test that text would be sent back to the panel as if
    // it had been typed.
    connect(randomArrayMemo_, &QPlainTextEdit::textChanged, this, [this] {
        if (array_ && !rendering_)
            array_->setRandomArrayText(randomArrayMemo_->toPlainText().toStdString());
    });
    // The page to show is read from the panel after the apply call, so that it reflects the
    // outcome of this Apply.
    connect(arrayApplyButton_, &QPushButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->arrayApplyButtonClick();
        showArrayPage();
        emit changed();
    });
    connect(randomApply, &QPushButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->randomArrayApplyButtonClick();
        showArrayPage();
        emit changed();
    });
}

// Turns the panel's shown page into a signal, since the information pages lie outside this tab. It
// uses array_ untested; both Apply handlers check it before calling.
void ArrayTab::showArrayPage() {
    switch (array_->shownPage()) {
    case acquisition::ArrayInfoPage::variables:
        emit variablesPageRequested();
        break;
    case acquisition::ArrayInfoPage::information:
        emit informationPageRequested();
        break;
    case acquisition::ArrayInfoPage::none:
        break;
    }
}

// Emits nothing itself: the true result tells the caller that the panel was called and may have
// changed.
bool ArrayTab::leave() {
    if (!array_)
        return false;
    array_->TabSheet6Exit();
    return true;
}

// The flag is cleared here and not in renderArray, so the early returns further down cannot leave
// it set.
void ArrayTab::render() {
    rendering_ = true;
    nstCombo_->setCurrentIndex(m_.run.options().nstIndex);
    renderArray();
    rendering_ = false;
}

// Without a panel only the enabled states and the array check box are updated; everything below
// the first return needs array_.
void ArrayTab::renderArray() {
    const acquisition::RunControls& c = m_.run.controls();
    enableArray_->setEnabled(c.enableArrayEnabled);
    variableCombo_->setEnabled(c.variableComboEnabled);
    arrayVariableGroup_->setEnabled(c.arrayVariableGroupEnabled);
    if (!array_) {
        enableArray_->setChecked(m_.run.options().enableArray);
        return;
    }
    const acquisition::ArrayPanel& a = *array_;
    enableArray_->setChecked(a.enableArrayChecked());
    const QStringList items = toQStringList(a.comboItems());
    QStringList shown;
    for (int i = 0; i < variableCombo_->count(); ++i)
        shown << variableCombo_->itemText(i);
    // The list is rebuilt only when its texts differ, because clear() also drops the current row.
    // The row is set again below in either case.
    if (shown != items) {
        variableCombo_->clear();
        variableCombo_->addItems(items);
    }
    // Without a choice the combo shows the panel's text ("Select from below", "no array").
    variableCombo_->setPlaceholderText(q(a.comboText()));
    // chosenVariable() only tells whether there is a choice; the row is found by its text. If the
    // text is not among the items, indexOf gives -1 and the placeholder shows instead.
    variableCombo_->setCurrentIndex(a.chosenVariable() >= 0 ? items.indexOf(q(a.comboText())) : -1);

    arrayVariableGroup_->setVisible(a.groupVisible());
    arrayVariableGroup_->setTitle(q(a.groupCaption()));
    linearArray_->setVisible(a.radioButtonsVisible());
    randomArray_->setVisible(a.radioButtonsVisible());
    // Qt ignores setChecked(false) on the checked button of an exclusive pair, so the switch is
    // made by the call that passes true. Going from linear to random, the first line does nothing
    // and the second one checks random and unchecks linear.
    linearArray_->setChecked(!a.randomArrayChecked());
    randomArray_->setChecked(a.randomArrayChecked());
    randomPanel_->setVisible(a.randomPanelVisible());
    linearPanel_->setVisible(!a.randomPanelVisible());
    arrayApplyButton_->setEnabled(a.linearApplyEnabled());
    // setText moves the cursor to the end. Writing only on a difference lets the user go on typing
    // in the middle of a field when a render comes in between.
    auto showText = [](QLineEdit* edit, const std::string& text) {
        if (edit->text().toStdString() != text)
            edit->setText(q(text));
    };
    showText(initialValueEdit_, a.initialText());
    showText(incrementEdit_, a.incrementText());
    showText(arrayLengthEdit_, a.lengthText());
    initialUnit_->setVisible(a.unitBoxesVisible());
    incrementUnit_->setVisible(a.unitBoxesVisible());
    initialUnit_->setCurrentIndex(a.initialUnit() ? static_cast<int>(*a.initialUnit()) : -1);
    incrementUnit_->setCurrentIndex(a.incrementUnit() ? static_cast<int>(*a.incrementUnit()) : -1);
    showLines(randomArrayMemo_, a.randomArrayLines());
    showItems(arrayVariableList_, a.arrayVariableList());
    renderPreview();
}

// Called only from renderArray once array_ is known to be set.
void ArrayTab::renderPreview() {
    // A run steps the listing through the points; the preview stays the one of before it.
    if (m_.run.running())
        return;
    const ArrayPreview& p = previewCache_.preview(array_->program(), array_->arrayVariableList(),
                                                  array_->arrayLength());
    // The total goes last and only if it has text: two value lines and a total give three lines in
    // the label. With no lines at all the label is hidden and takes no space in the layout.
    QStringList lines = toQStringList(p.valueLines);
    if (!p.totalLine.empty())
        lines << q(p.totalLine);
    arrayPreview_->setText(lines.join('\n'));
    arrayPreview_->setVisible(!lines.isEmpty());
}

} // namespace znmr::app
