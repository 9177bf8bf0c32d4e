// The style dialog on the offscreen platform: its named controls and captions, the record of the
// checked radio button in the controls, edits that take effect at once through `applied`, and
// colour and font dialogs that change nothing when cancelled.
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <optional>
#include <vector>

#include "app/style_dialog.h"

using znmr::TColor;
using znmr::app::ColorPanel;
using znmr::app::FontChoice;
using znmr::app::StyleDialog;
using znmr::app::StyleTarget;
using znmr::plot::PlotStyle;

namespace {

// What `applied` reported.
struct Applied {
    // The plot whose record was edited, which lets a test tell an edit of the processing style
    // from one of the acquisition style.
    StyleTarget target;
    // The whole style as it stood after the edit, held as a copy so that later edits do not alter
    // earlier reports.
    PlotStyle style;
};

// A processing style unlike the default acquisition style in every control.
PlotStyle processingStyle() {
    // Starts from the defaults so that fields not set below, such as the axis font's style, still
    // hold usable values.
    PlotStyle s = znmr::plot::defaultProcStyle();
    s.backgroundColor = 0xFFFFFF;
    s.realColor = 0x0000FF;
    s.imagColor = 0xFF00FF;
    s.absColor = 0x808000;
    s.polarPlotColor = 0x008080;
    s.axisColor = 0x000000;
    // Both widths lie strictly inside the ranges of their spin boxes, 3 in 1 to 5 and 7 in 1 to
    // 10, so loading them clips nothing and a test can step either way.
    s.axisWidth = 3;
    s.penWidth = 7;
    s.axisFontName = "DejaVu Serif";
    s.axisFontSize = 14;
    s.axisFontColor = 0x102030;
    s.canvasFontName = "DejaVu Sans Mono";
    s.canvasFontSize = 10;
    // The first flag is bold, which the test of the canvas font edit relies on.
    s.canvasFontStyle = {true, false, false, false};
    return s;
}

QColor rgb(TColor c) {
    // Red is the highest of the three bytes, so 0x0000FF becomes pure blue. The result is opaque,
    // as it must be to equal the colours read back from the widgets.
    return QColor::fromRgb(0xFF000000u | c);
}

// Accepts or cancels the dialog with this object name once it is shown modally.
void answerDialog(const QString& name, bool accept) {
    // A modal dialog blocks its caller, so the answer has to be queued before the dialog is
    // opened. The zero timer fires once the dialog's own event loop runs, after this function has
    // returned, and that is why the name is captured by value.
    QTimer::singleShot(0, [name, accept] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top);
                dialog && dialog->isVisible() && dialog->objectName() == name)
                accept ? dialog->accept() : dialog->reject();
    });
}

} // namespace

// Drives the dialog through its child widgets, found by object name, and compares three things
// after each action: what the control shows, what `style()` returns for a target, and what
// `applied` reported. The dialog holds one record for acquisition and one for processing, and the
// checked radio button decides which of them the controls show and edit. Colour and font choosers
// are replaced by lambdas, except in the last two tests, which open the standard dialogs.
class StyleDialogTest : public QObject {
    Q_OBJECT

    // A dialog whose `applied` reports are collected.
    struct Fixture {
        StyleDialog dialog;
        std::vector<Applied> applied;
        Fixture() {
            // Only the processing record is loaded. The acquisition record keeps its defaults and
            // stays the checked one, so a test that wants the processing style must select it
            // first.
            dialog.setStyle(StyleTarget::processing, processingStyle());
            // Connected after the load above, so the list starts empty whatever that load does.
            // The lambda keeps `this`, so a Fixture must stay at the address where it was built
            // and must not be copied or moved.
            QObject::connect(&dialog, &StyleDialog::applied,
                             [this](StyleTarget t, const PlotStyle& s) {
                                 applied.push_back({t, s});
                             });
        }
        template <typename T> T* control(const char* name) {
            T* w = dialog.findChild<T*>(name);
            // A missing control ends the whole run. QVERIFY cannot be used here because it expands
            // to a plain `return`, which a function returning a pointer does not allow.
            if (w == nullptr)
                qFatal("no control %s", name);
            return w;
        }
    };

private slots:
    void captionAndNamedControls() {
        StyleDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Style settings"));
        auto* acq = dialog.findChild<QRadioButton*>("acqRadioButton");
        auto* proc = dialog.findChild<QRadioButton*>("procRadioButton");
        QVERIFY(acq && proc);
        QCOMPARE(acq->text(), QString("Acquisition"));
        QCOMPARE(proc->text(), QString("Process"));
        // A new dialog starts on the acquisition record, and the tests that edit without selecting
        // a target first depend on it.
        QVERIFY(acq->isChecked());
        QVERIFY(!proc->isChecked());

        const std::vector<std::pair<const char*, const char*>> rows = {
            {"backgroundColorPanel", "Background"}, {"realColorPanel", "Real"},
            {"imagColorPanel", "Imaginary"},        {"absColorPanel", "Absolute"},
            {"polarPlotColorPanel", "Polar"},       {"axisColorPanel", "Axis"},
            {"axisFontEdit", "Axis font"},          {"canvasFontEdit", "Canvas font"},
            {"axisWidthEdit", "Axis width"},        {"penWidthEdit", "Pen width"},
        };
        for (const auto& [name, caption] : rows) {
            QWidget* control = dialog.findChild<QWidget*>(name);
            QVERIFY2(control, name);
            QString label;
            // The label is found by its buddy link and not by its position, so the test also
            // proves that each caption belongs to its control. Without such a label the text stays
            // empty and the comparison fails.
            for (const QLabel* l : dialog.findChildren<QLabel*>())
                if (l->buddy() == control)
                    label = l->text();
            QCOMPARE(label, QString(caption));
        }
        // The loop above asked only for a QWidget of each name. This one checks the type, which
        // the later tests need in order to read `color()`.
        for (const char* name : {"backgroundColorPanel", "realColorPanel", "imagColorPanel",
                                 "absColorPanel", "polarPlotColorPanel", "axisColorPanel"})
            QVERIFY2(dialog.findChild<ColorPanel*>(name), name);
        for (const char* name : {"axisFontEdit", "canvasFontEdit"}) {
            auto* edit = dialog.findChild<QLineEdit*>(name);
            QVERIFY2(edit && edit->isReadOnly(), name);
        }
        // A QSpinBox holds its text field as a child QLineEdit, and that child is what decides
        // whether a width can be typed.
        auto* axisWidth = dialog.findChild<QSpinBox*>("axisWidthEdit");
        auto* penWidth = dialog.findChild<QSpinBox*>("penWidthEdit");
        QVERIFY(axisWidth && penWidth);
        QCOMPARE(axisWidth->minimum(), 1);
        QCOMPARE(axisWidth->maximum(), 5);
        QCOMPARE(penWidth->minimum(), 1);
        QCOMPARE(penWidth->maximum(), 10);
        // The axis width is set with the arrows only; the pen width may be typed.
        QVERIFY(axisWidth->findChild<QLineEdit*>()->isReadOnly());
        QVERIFY(!penWidth->findChild<QLineEdit*>()->isReadOnly());
    }

    void controlsShowTheCheckedRecord() {
        Fixture f;
        const PlotStyle acq = znmr::plot::defaultAcqStyle();
        QCOMPARE(f.control<ColorPanel>("realColorPanel")->color(), rgb(acq.realColor));
        QCOMPARE(f.control<QLineEdit>("axisFontEdit")->text(), QString("Tahoma (11 pt)"));
        QCOMPARE(f.control<QLineEdit>("canvasFontEdit")->text(), QString("Tahoma (8 pt)"));
        QCOMPARE(f.control<QSpinBox>("penWidthEdit")->value(), 2);

        // `click()` acts as the operator would: it checks the button, unchecks the other one and
        // sends the signals that make the dialog switch records.
        f.control<QRadioButton>("procRadioButton")->click();
        QCOMPARE(f.dialog.target(), StyleTarget::processing);
        const PlotStyle proc = processingStyle();
        QVERIFY(f.dialog.style() == proc);
        // The six colours all differ, so a panel connected to the wrong field of the style would
        // show up here.
        const std::vector<std::pair<const char*, TColor>> panels = {
            {"backgroundColorPanel", proc.backgroundColor},
            {"realColorPanel", proc.realColor},
            {"imagColorPanel", proc.imagColor},
            {"absColorPanel", proc.absColor},
            {"polarPlotColorPanel", proc.polarPlotColor},
            {"axisColorPanel", proc.axisColor},
        };
        for (const auto& [name, color] : panels)
            QCOMPARE(f.control<ColorPanel>(name)->color(), rgb(color));
        auto* axisFont = f.control<QLineEdit>("axisFontEdit");
        QCOMPARE(axisFont->text(), QString("DejaVu Serif (14 pt)"));
        // The font edits show the font's colour on the plot's background, in the font's face.
        QCOMPARE(axisFont->palette().color(QPalette::Base), rgb(proc.backgroundColor));
        QCOMPARE(axisFont->palette().color(QPalette::Text), rgb(proc.axisFontColor));
        // `family()` gives the family that was asked for, not the one the system found, so the
        // check holds even where this font is not installed.
        QCOMPARE(axisFont->font().family(), QString("DejaVu Serif"));
        auto* canvasFont = f.control<QLineEdit>("canvasFontEdit");
        QCOMPARE(canvasFont->text(), QString("DejaVu Sans Mono (10 pt)"));
        QVERIFY(canvasFont->font().bold());
        QCOMPARE(f.control<QSpinBox>("axisWidthEdit")->value(), 3);
        QCOMPARE(f.control<QSpinBox>("penWidthEdit")->value(), 7);

        // Selecting from code has to move the radio button as well, or the controls would show one
        // record while the button names the other.
        f.dialog.select(StyleTarget::acquisition);
        QVERIFY(f.control<QRadioButton>("acqRadioButton")->isChecked());
        QCOMPARE(f.control<QSpinBox>("penWidthEdit")->value(), 2);
        // Switching and loading are no edits.
        QVERIFY(f.applied.empty());
    }

    void setStyleThenStyleIsTheSame() {
        Fixture f;
        // Without a target the style goes into the record that is checked, so both forms of
        // `style()` below must return it.
        f.dialog.setStyle(processingStyle()); // into the checked record: acquisition
        QVERIFY(f.dialog.style() == processingStyle());
        QVERIFY(f.dialog.style(StyleTarget::acquisition) == processingStyle());
        QCOMPARE(f.control<QSpinBox>("penWidthEdit")->value(), 7);
        QVERIFY(f.applied.empty());
    }

    void widthControlsApplyAtOnceWithinTheirRanges() {
        Fixture f;
        auto* axisWidth = f.control<QSpinBox>("axisWidthEdit");
        // The default axis width is 1, so one step gives 2, and that single step must produce
        // exactly one report.
        axisWidth->stepUp();
        QCOMPARE(f.dialog.style().axisWidth, 2);
        QCOMPARE(f.applied.size(), size_t(1));
        QCOMPARE(f.applied.back().target, StyleTarget::acquisition);
        QCOMPARE(f.applied.back().style.axisWidth, 2);
        // From 2, three steps reach the maximum of 5 and the other three have no effect.
        for (int i = 0; i < 6; ++i)
            axisWidth->stepUp();
        QCOMPARE(axisWidth->value(), 5);
        QCOMPARE(f.dialog.style().axisWidth, 5);
        // Nine steps down from 5 stop at the minimum of 1 after four.
        for (int i = 0; i < 9; ++i)
            axisWidth->stepDown();
        QCOMPARE(f.dialog.style().axisWidth, 1);

        f.dialog.select(StyleTarget::processing);
        auto* penWidth = f.control<QSpinBox>("penWidthEdit");
        // From 7, three steps reach 10 and the last two are held there.
        for (int i = 0; i < 5; ++i)
            penWidth->stepUp();
        QCOMPARE(f.dialog.style().penWidth, 10);
        QCOMPARE(f.applied.back().target, StyleTarget::processing);
        QCOMPARE(f.applied.back().style.penWidth, 10);
        // The acquisition style kept its pen.
        QCOMPARE(f.dialog.style(StyleTarget::acquisition).penWidth, 2);
    }

    void typedPenWidthAppliesWhenDone() {
        Fixture f;
        auto* penWidth = f.control<QSpinBox>("penWidthEdit");
        penWidth->setFocus();
        // The old value is selected so that typing replaces it. Otherwise the digits would be
        // inserted beside the 2 already there.
        penWidth->selectAll();
        // The first digit alone is a valid width, so applying while typing would report a pen
        // width of 1 on the way to 10.
        QTest::keyClicks(penWidth, "10");
        QVERIFY(f.applied.empty()); // not at each digit
        QTest::keyClick(penWidth, Qt::Key_Return);
        QCOMPARE(f.dialog.style().penWidth, 10);
        QCOMPARE(f.applied.size(), size_t(1));
    }

    void confirmedColourAppliesToTheCheckedPlotOnly() {
        Fixture f;
        f.dialog.select(StyleTarget::processing);
        QColor offered;
        // The chooser stands in for the modal dialog, so the click below returns at once. It keeps
        // a reference to `offered`, which must therefore outlive the clicks.
        f.dialog.setColorChooser([&](QWidget*, const QColor& initial) {
            offered = initial;
            return std::optional<QColor>(rgb(0x123456));
        });
        f.control<ColorPanel>("realColorPanel")->click();
        // The chooser is opened with the colour of the checked record, here the processing style's
        // blue.
        QCOMPARE(offered, rgb(processingStyle().realColor));
        QCOMPARE(f.dialog.style().realColor, TColor(0x123456));
        QCOMPARE(f.control<ColorPanel>("realColorPanel")->color(), rgb(0x123456));
        QCOMPARE(f.applied.size(), size_t(1));
        QCOMPARE(f.applied.back().target, StyleTarget::processing);
        QCOMPARE(f.applied.back().style.realColor, TColor(0x123456));
        QVERIFY(f.dialog.style(StyleTarget::acquisition) == znmr::plot::defaultAcqStyle());

        // A new background recolours the font edits too.
        f.control<ColorPanel>("backgroundColorPanel")->click();
        QCOMPARE(f.dialog.style().backgroundColor, TColor(0x123456));
        for (const char* name : {"axisFontEdit", "canvasFontEdit"})
            QCOMPARE(f.control<QLineEdit>(name)->palette().color(QPalette::Base), rgb(0x123456));
        // The chooser is still in place, so the second click sets the background to the same
        // 0x123456 and adds one report of its own.
        QCOMPARE(f.applied.size(), size_t(2));
    }

    void cancelledColourChangesNothing() {
        Fixture f;
        // An empty optional is how a chooser says that it was cancelled.
        f.dialog.setColorChooser([](QWidget*, const QColor&) { return std::optional<QColor>(); });
        for (const char* name : {"backgroundColorPanel", "realColorPanel", "imagColorPanel",
                                 "absColorPanel", "polarPlotColorPanel", "axisColorPanel"})
            f.control<ColorPanel>(name)->click();
        QVERIFY(f.applied.empty());
        QVERIFY(f.dialog.style() == znmr::plot::defaultAcqStyle());
    }

    void confirmedFontAppliesItsFourFields() {
        Fixture f;
        FontChoice offered;
        // The second and third flags are italic and underline. Together they give the value 6 that
        // `fontStyleBits` must return below.
        const FontChoice chosen{"DejaVu Sans Mono", {false, true, true, false}, 16, 0x00FF80};
        f.dialog.setFontChooser([&](QWidget*, const FontChoice& initial) {
            offered = initial;
            return std::optional<FontChoice>(chosen);
        });
        auto* edit = f.control<QLineEdit>("axisFontEdit");
        // The edit is read-only, so a click on it opens the font chooser instead of starting to
        // type.
        QTest::mouseClick(edit, Qt::LeftButton);
        const PlotStyle acq = znmr::plot::defaultAcqStyle();
        QCOMPARE(offered, (FontChoice{acq.axisFontName, acq.axisFontStyle, acq.axisFontSize,
                                      acq.axisFontColor}));
        QCOMPARE(f.dialog.style().axisFontName, std::string("DejaVu Sans Mono"));
        QCOMPARE(znmr::plot::fontStyleBits(f.dialog.style().axisFontStyle), 6);
        QCOMPARE(f.dialog.style().axisFontSize, 16);
        QCOMPARE(f.dialog.style().axisFontColor, TColor(0x00FF80));
        QCOMPARE(f.dialog.style().canvasFontName, std::string("Tahoma")); // the other font
        QCOMPARE(edit->text(), QString("DejaVu Sans Mono (16 pt)"));
        QVERIFY(edit->font().italic());
        QVERIFY(edit->font().underline());
        QCOMPARE(edit->palette().color(QPalette::Text), rgb(0x00FF80));
        // Name, style, size and colour arrive as one edit, so a listener does not see a
        // half-changed font.
        QCOMPARE(f.applied.size(), size_t(1));
        QCOMPARE(f.applied.back().style.axisFontSize, 16);

        // The keyboard opens it too.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Space);
        // The chooser returned the same font again, and a confirmed choice is reported even when
        // it changes nothing.
        QCOMPARE(f.applied.size(), size_t(2));
    }

    void cancelledFontChangesNothing() {
        Fixture f;
        f.dialog.select(StyleTarget::processing);
        f.dialog.setFontChooser(
            [](QWidget*, const FontChoice&) { return std::optional<FontChoice>(); });
        // Both font edits are tried, and both must leave the record and the shown text alone.
        QTest::mouseClick(f.control<QLineEdit>("axisFontEdit"), Qt::LeftButton);
        QTest::mouseClick(f.control<QLineEdit>("canvasFontEdit"), Qt::LeftButton);
        QVERIFY(f.applied.empty());
        QVERIFY(f.dialog.style() == processingStyle());
        QCOMPARE(f.control<QLineEdit>("axisFontEdit")->text(), QString("DejaVu Serif (14 pt)"));
    }

    void standardColourDialog() {
        // The answer is queued first because `chooseColor` does not return until its dialog is
        // closed. Accepting without touching anything gives back the colour it was opened with.
        answerDialog("ColorDialog", true);
        QCOMPARE(StyleDialog::chooseColor(nullptr, rgb(0x336699)), std::optional(rgb(0x336699)));
        answerDialog("ColorDialog", false);
        QCOMPARE(StyleDialog::chooseColor(nullptr, rgb(0x336699)), std::optional<QColor>());
    }

    void standardFontDialog() {
        const FontChoice initial{"DejaVu Sans", {true, false, false, false}, 11, 0x00FFFF};
        // Each queued answer serves one dialog, so it is queued again before the second call.
        answerDialog("FontDialog", false);
        QVERIFY(!StyleDialog::chooseFont(nullptr, initial));
        // Confirmed unchanged, it gives the font it was opened with.
        answerDialog("FontDialog", true);
        const std::optional<FontChoice> chosen = StyleDialog::chooseFont(nullptr, initial);
        QVERIFY(chosen);
        QCOMPARE(chosen->size, 11);
        QCOMPARE(chosen->color, TColor(0x00FFFF));
        QVERIFY(chosen->style.bold);
        QCOMPARE(chosen->name, std::string("DejaVu Sans"));
    }
};

// Makes the QApplication that the widgets need and runs each private slot as a test. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(StyleDialogTest)
#include "style_dialog_test.moc"
