/*
 * Builds a form over a StyleModel that holds one record for each of the two plots, and keeps the
 * controls and that model in step. An edit runs from the control into the model and on to apply(),
 * which emits the edited record. Loading or switching a record runs from the model to render(),
 * which fills the controls with their signals blocked so that nothing is emitted. Colours and
 * fonts are asked for through replaceable chooser functions, and a cancelled one leaves the model
 * untouched. The constructor ends in render(), so the controls must all exist by then.
 */
#include "app/style_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace znmr::app {

namespace {

// The low 24 bits are red, green and blue from the top down, as in a QRgb; whatever is in the top
// byte is replaced by full opacity. 0x00FF8000 becomes 0xFFFF8000: red 255, green 128, blue 0.
QColor toQColor(TColor rgb) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// Transparency is dropped. An invalid QColor would come out as black, which is why editColor()
// tests isValid() before it converts.
TColor toTColor(const QColor& color) {
    return color.rgb() & 0xFFFFFFu;
}

QFont toQFont(const FontChoice& choice) {
    QFont font(QString::fromStdString(choice.name));
    // QFont accepts only sizes above zero; with any other value the font keeps its default size.
    if (choice.size > 0)
        font.setPointSize(choice.size);
    font.setBold(choice.style.bold);
    font.setItalic(choice.style.italic);
    font.setUnderline(choice.style.underline);
    font.setStrikeOut(choice.style.strikeOut);
    return font;
}

// Inverse of toQFont(), with the colour added from outside because a QFont carries none.
// fallbackSize is used when the font cannot tell its size in points.
FontChoice fromQFont(const QFont& font, const QColor& color, std::int32_t fallbackSize) {
    FontChoice choice;
    choice.name = font.family().toStdString();
    choice.style = {font.bold(), font.italic(), font.underline(), font.strikeOut()};
    // A font given in pixels has no point size; the plot keeps sizes in points.
    const double points = font.pointSizeF();
    // Halves round away from zero, so 10.5 points are kept as 11. For a font set in pixels
    // pointSizeF() is -1, and the fallback is taken.
    choice.size = points > 0 ? static_cast<std::int32_t>(std::lround(points)) : fallbackSize;
    choice.color = toTColor(color);
    return choice;
}

} // namespace

// --- ColorPanel --------------------------------------------------------------------------------

ColorPanel::ColorPanel(QWidget* parent) : QAbstractButton(parent) {
    // Focus comes by Tab as well as by a click, so the panel works from the keyboard:
    // QAbstractButton turns Space into clicked().
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ColorPanel::setColor(const QColor& color) {
    // Stores the colour and schedules a repaint but emits nothing, so render() can call this
    // without blocking the panel's signals.
    color_ = color;
    update();
}

QSize ColorPanel::sizeHint() const {
    const int h = fontMetrics().height() + 6;
    // Follows the font so that the panel fits beside its caption: a font height of 14 gives h = 20
    // and a panel of 60 by 20.
    return {3 * h, h};
}

void ColorPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one pixel outline is drawn one pixel past the rectangle's width and height; without the -1
    // its right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Set in by two pixels so that the focus frame does not cover the outline.
        option.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// --- FontEdit ----------------------------------------------------------------------------------

FontEdit::FontEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
}

// The press is taken so that it starts no text selection; the release inside is the click, as
// with a button.
void FontEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void FontEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // A press that is dragged off the edit and released outside gives no clicked(), so the
        // user can still back out.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void FontEdit::keyPressEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the one on the keypad. Accepting the event keeps it
    // from going on to the dialog, where QDialog takes Return as a press of the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit clicked();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- StyleDialog -------------------------------------------------------------------------------

StyleDialog::StyleDialog(QWidget* parent)
    : QDialog(parent), chooseColor_(&StyleDialog::chooseColor),
      chooseFont_(&StyleDialog::chooseFont) {
    setObjectName("styleSettingForm");
    setWindowTitle("Style settings");

    auto* layout = new QVBoxLayout(this);

    auto* targets = new QHBoxLayout;
    // Both buttons have the dialog as parent, which makes them one auto-exclusive group: checking
    // one unchecks the other without further code.
    acqRadioButton_ = new QRadioButton("Acquisition", this);
    acqRadioButton_->setObjectName("acqRadioButton");
    procRadioButton_ = new QRadioButton("Process", this);
    procRadioButton_->setObjectName("procRadioButton");
    targets->addWidget(acqRadioButton_);
    targets->addWidget(procRadioButton_);
    targets->addStretch();
    layout->addLayout(targets);

    auto* form = new QFormLayout;
    backgroundColorPanel_ =
        addColorRow(form, "backgroundColorPanel", "Background", StyleColor::background);
    realColorPanel_ = addColorRow(form, "realColorPanel", "Real", StyleColor::real);
    imagColorPanel_ = addColorRow(form, "imagColorPanel", "Imaginary", StyleColor::imag);
    absColorPanel_ = addColorRow(form, "absColorPanel", "Absolute", StyleColor::abs);
    polarPlotColorPanel_ = addColorRow(form, "polarPlotColorPanel", "Polar", StyleColor::polar);
    axisColorPanel_ = addColorRow(form, "axisColorPanel", "Axis", StyleColor::axis);
    axisFontEdit_ = addFontRow(form, "axisFontEdit", "Axis font", StyleFont::axis);
    canvasFontEdit_ = addFontRow(form, "canvasFontEdit", "Canvas font", StyleFont::canvas);

    axisWidthEdit_ = new QSpinBox(this);
    axisWidthEdit_->setObjectName("axisWidthEdit");
    // The spin box clamps to its range, so the limits are taken from the model and a width set
    // here stays within them.
    axisWidthEdit_->setRange(StyleModel::minAxisWidth, StyleModel::maxAxisWidth);
    // Only the arrows change the axis width; its text is not typed in.
    axisWidthEdit_->findChild<QLineEdit*>()->setReadOnly(true);
    form->addRow("Axis width", axisWidthEdit_);

    penWidthEdit_ = new QSpinBox(this);
    penWidthEdit_->setObjectName("penWidthEdit");
    penWidthEdit_->setRange(StyleModel::minPenWidth, StyleModel::maxPenWidth);
    // A typed width takes effect when the typing is done, not at every digit.
    penWidthEdit_->setKeyboardTracking(false);
    form->addRow("Pen width", penWidthEdit_);

    // In the order of plot::AxisStyle.
    axisStyleCombo_ = new QComboBox(this);
    axisStyleCombo_->setObjectName("axisStyleCombo");
    axisStyleCombo_->addItems({"Classic", "Modern", "Modern with intensity scale"});
    axisStyleCombo_->setToolTip("Classic: three ticks at the quarters. Modern: ticks at round "
                                "values, a grid, spectra on a baseline near the bottom.");
    form->addRow("Axes", axisStyleCombo_);
    layout->addLayout(form);

    // A switch toggles both buttons, one off and one on. Acting only on the checked one loads one
    // record per switch.
    connect(acqRadioButton_, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            select(StyleTarget::acquisition);
    });
    connect(procRadioButton_, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            select(StyleTarget::processing);
    });
    // The value and index signals are connected only after the ranges and items are set.
    // setRange() can move a value and addItems() moves the index from -1 to 0; connected earlier,
    // these would write into the model as if the user had made an edit.
    connect(axisWidthEdit_, &QSpinBox::valueChanged, this, [this](int width) {
        model_.setAxisWidth(width);
        apply();
    });
    connect(penWidthEdit_, &QSpinBox::valueChanged, this, [this](int width) {
        model_.setPenWidth(width);
        apply();
    });
    connect(axisStyleCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The item's index is used as the enumerator's value, and render() casts the other way. A
        // new item must therefore stand at the same position as its enumerator.
        model_.setAxisStyle(static_cast<plot::AxisStyle>(index));
        apply();
    });

    render();
}

// Makes a captioned panel whose click leads to editColor(). The caption is also the accessible
// name, since the panel paints only a colour and has no text. The lambda keeps its own copies of
// which and panel, so it does not depend on the arguments' lifetime.
ColorPanel* StyleDialog::addColorRow(QFormLayout* form, const char* objectName, const char* caption,
                                     StyleColor which) {
    auto* panel = new ColorPanel(this);
    panel->setObjectName(objectName);
    panel->setAccessibleName(caption);
    form->addRow(caption, panel);
    connect(panel, &ColorPanel::clicked, this, [this, which, panel] { editColor(which, panel); });
    return panel;
}

// Like addColorRow(), but the lambda needs no pointer to the edit: editFont() starts from the
// model's font, and render() refreshes the edit.
FontEdit* StyleDialog::addFontRow(QFormLayout* form, const char* objectName, const char* caption,
                                  StyleFont which) {
    auto* edit = new FontEdit(this);
    edit->setObjectName(objectName);
    form->addRow(caption, edit);
    connect(edit, &FontEdit::clicked, this, [this, which] { editFont(which); });
    return edit;
}

plot::PlotStyle StyleDialog::style() const {
    return model_.style();
}

plot::PlotStyle StyleDialog::style(StyleTarget target) const {
    return model_.style(target);
}

void StyleDialog::setStyle(const plot::PlotStyle& style) {
    setStyle(model_.target(), style);
}

// render() shows the selected record whichever one was loaded, so the window can load both records
// in any order before it calls select().
void StyleDialog::setStyle(StyleTarget target, const plot::PlotStyle& style) {
    model_.setStyle(target, style);
    render();
}

// The model switches first because render() reads the target from it. When a radio button led
// here, render() sets the same button again with its signals blocked, so the call does not come
// round a second time.
void StyleDialog::select(StyleTarget target) {
    model_.select(target);
    render();
}

void StyleDialog::setColorChooser(ColorChooser chooser) {
    // An empty function is replaced by the standard dialog, so chooseColor_ can be called without
    // a test; calling an empty std::function would throw.
    chooseColor_ = chooser ? std::move(chooser) : ColorChooser(&StyleDialog::chooseColor);
}

void StyleDialog::setFontChooser(FontChooser chooser) {
    chooseFont_ = chooser ? std::move(chooser) : FontChooser(&StyleDialog::chooseFont);
}

void StyleDialog::render() {
    {
        // Without these blockers setChecked() would emit toggled(), which calls select() and so
        // render() again.
        const QSignalBlocker blockAcq(acqRadioButton_);
        const QSignalBlocker blockProc(procRadioButton_);
        // Qt ignores unchecking the checked button of an exclusive group. Going from Acquisition
        // to Process, this call does nothing and the next one, which checks Process, unchecks
        // Acquisition. Both calls are needed to cover both directions.
        acqRadioButton_->setChecked(model_.target() == StyleTarget::acquisition);
        procRadioButton_->setChecked(model_.target() == StyleTarget::processing);
    }
    backgroundColorPanel_->setColor(toQColor(model_.color(StyleColor::background)));
    realColorPanel_->setColor(toQColor(model_.color(StyleColor::real)));
    imagColorPanel_->setColor(toQColor(model_.color(StyleColor::imag)));
    absColorPanel_->setColor(toQColor(model_.color(StyleColor::abs)));
    polarPlotColorPanel_->setColor(toQColor(model_.color(StyleColor::polar)));
    axisColorPanel_->setColor(toQColor(model_.color(StyleColor::axis)));
    renderFontEdit(axisFontEdit_, StyleFont::axis);
    renderFontEdit(canvasFontEdit_, StyleFont::canvas);
    // Loading a record is no edit: the width controls must not apply what they are given.
    const QSignalBlocker blockAxis(axisWidthEdit_);
    // The blockers last to the end of the function, so the setters for these three controls must
    // come after them.
    const QSignalBlocker blockPen(penWidthEdit_);
    const QSignalBlocker blockAxes(axisStyleCombo_);
    axisWidthEdit_->setValue(model_.style().axisWidth);
    penWidthEdit_->setValue(model_.style().penWidth);
    axisStyleCombo_->setCurrentIndex(static_cast<int>(model_.style().axisStyle));
}

// The edit shows the font as the plot draws it: its face and colour on the plot's background.
// The size stays the dialog's, so that a large axis font does not blow up the form.
void StyleDialog::renderFontEdit(FontEdit* edit, StyleFont which) {
    const FontChoice choice = model_.font(which);
    // Starts from the edit's own font, which is how the size stays; choice.size shows only in the
    // caption text, if at all.
    QFont font = edit->font();
    font.setFamily(QString::fromStdString(choice.name));
    font.setBold(choice.style.bold);
    font.setItalic(choice.style.italic);
    font.setUnderline(choice.style.underline);
    font.setStrikeOut(choice.style.strikeOut);
    edit->setFont(font);
    QPalette colors = edit->palette();
    colors.setColor(QPalette::Base, toQColor(model_.color(StyleColor::background)));
    colors.setColor(QPalette::Text, toQColor(choice.color));
    edit->setPalette(colors);
    edit->setText(QString::fromStdString(model_.fontCaption(which)));
}

// The chooser opens with the panel's colour, which render() took from the model. A cancelled or
// invalid choice returns before the model is touched.
void StyleDialog::editColor(StyleColor which, ColorPanel* panel) {
    const std::optional<QColor> chosen = chooseColor_(this, panel->color());
    if (!chosen || !chosen->isValid())
        return;
    model_.setColor(which, toTColor(*chosen));
    // The whole form is rendered, not just this panel, because the background colour also shows
    // behind the text of both font edits.
    render();
    apply();
}

void StyleDialog::editFont(StyleFont which) {
    // The model's font is passed rather than the edit's, because the edit keeps the dialog's size
    // and not the plot's.
    const std::optional<FontChoice> chosen = chooseFont_(this, model_.font(which));
    if (!chosen)
        return;
    model_.setFont(which, *chosen);
    render();
    apply();
}

// Sends the whole record, not just the changed value, together with its target, so the receiver
// can copy it without asking the dialog back.
void StyleDialog::apply() {
    emit applied(model_.target(), model_.style());
}

std::optional<QColor> StyleDialog::chooseColor(QWidget* parent, const QColor& initial) {
    QColorDialog dialog(initial, parent);
    dialog.setObjectName("ColorDialog");
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // selectedColor() is set by accepting the dialog and is invalid until then, so it is read only
    // after the test above.
    return dialog.selectedColor();
}

// Qt's font dialog has no colour, which the plot's fonts have; it is embedded in a dialog of
// its own with a colour panel under it.
std::optional<FontChoice> StyleDialog::chooseFont(QWidget* parent, const FontChoice& initial) {
    QDialog dialog(parent);
    dialog.setObjectName("FontDialog");
    dialog.setWindowTitle("Font");
    auto* layout = new QVBoxLayout(&dialog);

    auto* fonts = new QFontDialog(&dialog);
    fonts->setObjectName("fontChooser");
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // A QFontDialog is a window by default; as a plain widget it can sit in the layout. Its own
    // buttons are left out because the button box below ends the outer dialog.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setSizeGripEnabled(false); // the outer dialog has the frame
    fonts->setCurrentFont(toQFont(initial));
    layout->addWidget(fonts);

    auto* colorRow = new QFormLayout;
    auto* color = new ColorPanel(&dialog);
    color->setObjectName("fontColorPanel");
    color->setColor(toQColor(initial.color));
    colorRow->addRow("Colour", color);
    layout->addLayout(colorRow);
    // Capturing the local dialog by reference holds because the connection ends with it. The
    // chosen colour only goes into the panel and is read from there after OK. This function is
    // static, so it uses the standard colour dialog and not a replacement set by
    // setColorChooser().
    QObject::connect(color, &ColorPanel::clicked, &dialog, [&dialog, color] {
        if (const auto chosen = chooseColor(&dialog, color->color()); chosen && chosen->isValid())
            color->setColor(*chosen);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    fonts->show(); // changing the window flags hid it
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The embedded font dialog is never accepted itself, so its selectedFont() would not be set;
    // currentFont() follows the choice. A font without a point size keeps the size the dialog was
    // opened with.
    return fromQFont(fonts->currentFont(), color->color(), initial.size);
}

} // namespace znmr::app
