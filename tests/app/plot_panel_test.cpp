// The plot panels on the offscreen platform: the named controls with their captions and first
// states, a click on the processing plot that moves the cursor and writes the "Return values"
// memo, and the controls reaching the model.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <QWheelEvent>

#include <cmath>
#include <functional>

#include "app/fid_plot_widget.h"
#include "app/plot_panel.h"
#include "plot_records.h"

using namespace znmr;
using namespace znmr::app;
using znmr::test::accessTo;

namespace {

// One record of 8 points, real k and imaginary 2k at point k, DW 10 us.
void fill(TFID_2D& set) {
    // The imaginary part is twice the real one, so a result read from the wrong part shows up: the
    // real values 0 to 7 sum to 28, the imaginary ones to 56.
    test::fillRecords(
        set, 1, 8, [](std::uint32_t, std::uint32_t k) { return std::complex<double>(k, 2.0 * k); });
    // The range is held as the index of the last point, not as a count, so 8 points give 7.
    set.FxRange = 7;
}

// One record of 101 points, DW 10 us, shown whole.
void fillLong(TFID_2D& set) {
    // The real part equals the point index and the imaginary part is zero. The 101 points run from
    // 0 to 100, so a pixel position across the plot reads directly as a percentage of the record.
    test::fillRecords(set, 1, 101,
                      [](std::uint32_t, std::uint32_t k) { return std::complex<double>(k, 0); });
    // Both ends of the shown range are inclusive indexes: 0 to 100 covers all 101 points.
    set.Fxini = 0;
    set.Fxfin = 100;
    set.FxRange = 100;
}

// The point under pixel x of a plot `width` wide showing ini..fin, margins 20.
std::uint32_t pointAt(int x, int width, std::uint32_t ini, std::uint32_t fin) {
    // Inverts the plot's horizontal scale: pixel 20 gives ini, pixel width - 20 gives fin, and
    // positions between are rounded to the nearest point. For a width of 540 and the range 0 to
    // 100, x = 120 gives 100 * 100 / 500 = 20. Callers pass an x inside the margins, because a
    // negative offset would wrap in the unsigned result.
    return ini + static_cast<std::uint32_t>(std::lround((x - 20.0) * (fin - ini) / (width - 40)));
}

// Finds a control by its object name and type at any depth below the parent. W may be a base
// class, which lets one table hold check boxes and radio buttons together.
template <class W> W* child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(name);
    // A missing control is only logged here and comes back as null. The macro that ends a test has
    // to stand in the test itself, so tests check the pointer with QVERIFY before relying on it.
    if (!w)
        qWarning("no %s", name);
    return w;
}

} // namespace

// Each private slot is one test and builds its own Panels, so no cursor, range or scale carries
// over from one test to the next and their order does not matter.
class PlotPanelTest : public QObject {
    Q_OBJECT

    struct Panels {
        // The member order matters. The model is built on the two record sets and the panels on
        // the model and the window, so each must be declared after what it uses. Destruction runs
        // backwards: the window goes first and deletes its panels while the model and the records
        // still exist.
        TFID_2D acquired{10, 0};
        TFID_2D processed{10, 0};
        PlotInteraction model{accessTo(acquired), accessTo(processed)};
        QWidget window;
        // The panels are owned by the window through Qt's parent relation, so these plain pointers
        // must not be deleted here.
        AcquisitionPlotPanel* acq = new AcquisitionPlotPanel(model, &window);
        ProcessingPlotPanel* proc = new ProcessingPlotPanel(model, &window);
        ReturnValuesPanel* values = new ReturnValuesPanel(model, &window);
    };

private slots:
    void namedControlsStartAsTheOperatorFirstSeesThem() {
        Panels p;
        struct Box {
            QWidget* panel;
            const char* name;
            const char* caption;
            bool checked;
        };
        // The expected first states, with the scale choice of each plot on automatic: "Receiver
        // scale" for the acquisition, "Auto Scale" for the processing. The captions are compared
        // exactly, so "Polar Plot" and "Polar plot" differ on purpose in this table.
        const Box boxes[] = {
            {p.acq, "fixPlotRangeCheckBox", "Fix plot range", false},
            {p.acq, "RealCheckBox", "Real", true},
            {p.acq, "ImagCheckBox", "Imag", true},
            {p.acq, "AbsCheckBox", "Abs", true},
            {p.acq, "PolarPlotCheckBox", "Polar Plot", false},
            {p.acq, "FIDReceiverScaleRadioButton", "Receiver scale", true},
            {p.acq, "FIDDataScaleRadioButton", "Data scale", false},
            {p.acq, "FIDManualScaleRadioButton", "Manual scale", false},
            {p.proc, "proc_FixPlotRangeCheckBox", "Fix plot range", false},
            {p.proc, "ProcAutoScaleCheckBox", "Auto Scale", true},
            {p.proc, "Proc_RealCheckBox", "Real", true},
            {p.proc, "Proc_ImagCheckBox", "Imag", true},
            {p.proc, "Proc_AbsCheckBox", "Abs", true},
            {p.proc, "ProcPolarPlotCheckBox", "Polar plot", false},
        };
        for (const Box& b : boxes) {
            // QAbstractButton is the common base of QCheckBox and QRadioButton, and it already
            // offers text() and isChecked().
            auto* box = child<QAbstractButton>(*b.panel, b.name);
            QVERIFY2(box, b.name);
            QCOMPARE(box->text(), QString(b.caption));
            // QVERIFY2 is used instead of QCOMPARE so that a failure prints the control's name;
            // inside a loop the source line alone would not tell which entry failed.
            QVERIFY2(box->isChecked() == b.checked, b.name);
        }

        struct Button {
            QWidget* panel;
            const char* name;
            const char* caption;
            bool enabled;
        };
        // The + and - buttons start disabled because neither plot is on a manual scale yet;
        // controlsReachTheModelAndShowItsCorrections shows what enables them.
        const Button buttons[] = {
            {p.acq, "FIDScaleUpButton", "+", false},
            {p.acq, "FIDScaleDownButton", "-", false},
            {p.acq, "styleSetButton", "Style setting", true},
            {p.proc, "ProcFIDScaleUpButton", "+", false},
            {p.proc, "ProcFIDScaleDownButton", "-", false},
            {p.proc, "procFIDStyleSetButton", "Style setting", true},
            {p.values, "returnValueArrayButton", "Array", true},
        };
        for (const Button& b : buttons) {
            auto* button = child<QPushButton>(*b.panel, b.name);
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QString(b.caption));
            QVERIFY2(button->isEnabled() == b.enabled, b.name);
        }

        struct Bar {
            QWidget* panel;
            const char* name;
            int maximum, value;
        };
        // With no record filled in, the bars stand at the two ends of their initial span, 0 and
        // 8191. Tests that use short records set smaller maxima through the model.
        for (const Bar& b :
             {Bar{p.acq, "iniTrackBar", 8191, 0}, Bar{p.acq, "finTrackBar", 8191, 8191},
              Bar{p.proc, "ProcIniTrackBar", 8191, 0},
              Bar{p.proc, "ProcFinTrackBar", 8191, 8191}}) {
            auto* slider = child<QSlider>(*b.panel, b.name);
            QVERIFY2(slider, b.name);
            QCOMPARE(slider->minimum(), 0);
            QCOMPARE(slider->maximum(), b.maximum);
            QCOMPARE(slider->value(), b.value);
        }
        struct Scroll {
            QWidget* panel;
            const char* name;
            int largeStep;
        };
        for (const Scroll& s :
             {Scroll{p.acq, "vOffsetScrollBar", 1}, Scroll{p.proc, "procVOffsetScrollBar", 5}}) {
            auto* bar = child<QScrollBar>(*s.panel, s.name);
            QVERIFY2(bar, s.name);
            QCOMPARE(bar->orientation(), Qt::Vertical);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 1000);
            // 500 is the middle of 0 to 1000, the position without a vertical shift; a later test
            // finds that position 0 gives an offset of -0.5.
            QCOMPARE(bar->value(), 500);
            QCOMPARE(bar->pageStep(), s.largeStep);
        }

        QVERIFY(child<FidPlotWidget>(*p.acq, "FIDPaintBox"));
        QVERIFY(child<FidPlotWidget>(*p.proc, "FIDProcPaintBox"));
        QVERIFY(child<QPlainTextEdit>(*p.values, "returnValueMemo"));
        QVERIFY(child<QPlainTextEdit>(*p.values, "returnValueArrayMemo"));
        // The casts give both list entries one type; two different panel pointer types would not
        // form an initializer list.
        for (QWidget* panel : {static_cast<QWidget*>(p.acq), static_cast<QWidget*>(p.proc)}) {
            QStringList titles;
            // findChildren returns the boxes in child order, so the comparison below fixes their
            // order as well as their titles.
            for (const QGroupBox* g : panel->findChildren<QGroupBox*>())
                titles << g->title();
            QCOMPARE(titles, (QStringList{"Scale", "Display option"}));
        }
    }

    void clickOnTheProcessingPlotMovesTheCursorAndWritesTheMemo() {
        Panels p;
        fill(p.processed);
        p.window.resize(1000, 700);
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        auto* box = child<FidPlotWidget>(*p.proc, "FIDProcPaintBox");
        auto* memo = child<QPlainTextEdit>(*p.values, "returnValueMemo");
        QVERIFY(box && memo);
        // The width is read only after the window is exposed, when the layout has given the plot
        // its final size. The click positions and the expected cursor pixel are computed from it.
        const int width = box->width();

        // A click in the margin, 15 pixels beyond the last point, is held at that point: index 7,
        // with the cursor drawn at width - 20.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(width - 5, 40)); // right margin
        QVERIFY(p.processed.cursorOn);
        QCOMPARE(p.processed.xPointLeft, 7u);
        QCOMPARE(int(p.processed.cursorX), width - 20);
        QStringList lines = memo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 18);
        // The time is the point index times the dwell time: 7 * 10 us = 0.07 ms.
        QCOMPARE(lines[0], QString("Clicked point: 7 (0.07 ms)"));
        QCOMPARE(lines[1], QString("Real: 7"));
        QCOMPARE(lines[5], QString("Previous point:0 (Delta = 0.07 ms)"));
        // The sum runs over the real values from the previous point 0 to the clicked point 7, both
        // included: 0 + 1 + ... + 7 = 28.
        QCOMPARE(lines[7], QString("    Sum: 28"));

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 40)); // left margin
        QCOMPARE(p.processed.xPointLeft, 0u);
        QCOMPARE(int(p.processed.cursorX), 20);
        lines = memo->toPlainText().split('\n');
        QCOMPARE(lines[0], QString("Clicked point: 0 (0 ms)"));
        // The difference keeps its sign: going from point 7 back to point 0 gives -0.07 ms. The
        // previous point is the one set by the click before, so the order of the two clicks
        // matters.
        QCOMPARE(lines[5], QString("Previous point:7 (Delta = -0.07 ms)"));

        // The right button does not place the cursor. Had this click counted, the point would be 7
        // again instead of 0.
        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(width - 5, 40));
        QCOMPARE(p.processed.xPointLeft, 0u);

        // The cursor is still on point 0, where the real and the imaginary value are both 0, and
        // four zeros are expected.
        QTest::mouseClick(child<QPushButton>(*p.values, "returnValueArrayButton"), Qt::LeftButton);
        QCOMPARE(child<QPlainTextEdit>(*p.values, "returnValueArrayMemo")->toPlainText(),
                 QString("0 0 0 0"));
    }

    void controlsReachTheModelAndShowItsCorrections() {
        Panels p;
        fill(p.processed);
        fill(p.acquired);
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));

        // The fin bar is pushed back above the ini bar.
        auto* ini = child<QSlider>(*p.proc, "ProcIniTrackBar");
        auto* fin = child<QSlider>(*p.proc, "ProcFinTrackBar");
        // setValue emits the slider's change signal just as a drag does, so the model sees each
        // step. The values 5 and then 3 are a valid pair; the 2 that follows falls below the ini
        // bar and is raised to 3 + 1 = 4, both on the slider and in the record set.
        fin->setValue(5);
        ini->setValue(3);
        fin->setValue(2);
        QCOMPARE(fin->value(), 4);
        QCOMPARE(p.processed.Fxini, 3u);
        QCOMPARE(p.processed.Fxfin, 4u);

        // The bottom of the bar's span is half the span below its middle: (0 - 500) / 1000 = -0.5.
        child<QScrollBar>(*p.acq, "vOffsetScrollBar")->setValue(0);
        QCOMPARE(p.acquired.FvOffset, -0.5f);

        auto* up = child<QPushButton>(*p.acq, "FIDScaleUpButton");
        QTest::mouseClick(child<QRadioButton>(*p.acq, "FIDManualScaleRadioButton"), Qt::LeftButton);
        QVERIFY(up->isEnabled());
        QVERIFY(child<QPushButton>(*p.acq, "FIDScaleDownButton")->isEnabled());
        QVERIFY(!child<QRadioButton>(*p.acq, "FIDReceiverScaleRadioButton")->isChecked());
        // The scale the autoscaled drawing left is where the manual scale starts.
        const float acqScale = p.acquired.plotScale;
        QTest::mouseClick(up, Qt::LeftButton);
        // One press multiplies the scale by 1.2. QCOMPARE on floats allows a small relative
        // difference, so rounding in the product does not matter.
        QCOMPARE(p.acquired.plotScale, acqScale * 1.2f);
        QTest::mouseClick(child<QRadioButton>(*p.acq, "FIDDataScaleRadioButton"), Qt::LeftButton);
        QVERIFY(!up->isEnabled());
        QVERIFY(p.acquired.autoscale);

        auto* autoScale = child<QCheckBox>(*p.proc, "ProcAutoScaleCheckBox");
        QTest::mouseClick(autoScale, Qt::LeftButton);
        QVERIFY(!p.processed.autoscale);
        auto* procUp = child<QPushButton>(*p.proc, "ProcFIDScaleUpButton");
        QVERIFY(procUp->isEnabled());
        const float procScale = p.processed.plotScale;
        QTest::mouseClick(procUp, Qt::LeftButton);
        QCOMPARE(p.processed.plotScale, procScale * 1.2f);
        // The focus is still on the check box clicked earlier, which shows that clicking the +
        // button did not take it.
        QCOMPARE(QApplication::focusWidget(), autoScale);

        QTest::mouseClick(child<QCheckBox>(*p.acq, "ImagCheckBox"), Qt::LeftButton);
        QVERIFY(!p.acquired.plotImag);
        QTest::mouseClick(child<QCheckBox>(*p.proc, "ProcPolarPlotCheckBox"), Qt::LeftButton);
        QCOMPARE(p.processed.plotMode, TplotMode::pmPolar);
    }

    // A left-button drag on either plot shows the points between its ends, and the range bars
    // follow; "Full range" brings every point back.
    void dragOnAPlotZoomsAndFullRangeShowsAll() {
        Panels p;
        fillLong(p.acquired);
        fillLong(p.processed);
        for (const Plot plot : {Plot::acquisition, Plot::processing}) {
            // The ini bar ends one point before the fin bar, at 99 against 100, so that the start
            // can always stay below the end.
            p.model.setTrackBarMaximum(plot, RangeBar::ini, 99);
            p.model.setTrackBarMaximum(plot, RangeBar::fin, 100);
        }
        p.window.resize(1000, 700);
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        struct Plotted {
            QWidget* panel;
            TFID_2D* set;
            const char* box;
            const char* ini;
            const char* fin;
            const char* full;
        };
        for (const Plotted& t : {Plotted{p.acq, &p.acquired, "FIDPaintBox", "iniTrackBar",
                                         "finTrackBar", "fullRangeButton"},
                                 Plotted{p.proc, &p.processed, "FIDProcPaintBox", "ProcIniTrackBar",
                                         "ProcFinTrackBar", "procFullRangeButton"}}) {
            auto* box = child<FidPlotWidget>(*t.panel, t.box);
            auto* ini = child<QSlider>(*t.panel, t.ini);
            auto* fin = child<QSlider>(*t.panel, t.fin);
            auto* full = child<QPushButton>(*t.panel, t.full);
            QVERIFY(box && ini && fin && full);
            QCOMPARE(full->text(), QString("Full range"));
            const int w = box->width();
            // The drag ends lie at one fifth and three fifths of the drawn width. For a width of
            // 540 that is x = 120 and x = 320, which pointAt turns into points 20 and 60.
            const int x0 = 20 + (w - 40) / 5;
            const int x1 = 20 + 3 * (w - 40) / 5;
            // The drag goes from right to left, so the test also covers putting the two ends in
            // ascending order: the release point must become Fxini.
            QTest::mousePress(box, Qt::LeftButton, {}, QPoint(x1, 60));
            QTest::mouseMove(box, QPoint((x0 + x1) / 2, 70));
            QTest::mouseMove(box, QPoint(x0, 80));
            QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(x0, 80));
            const std::uint32_t from = pointAt(x0, w, 0, 100);
            const std::uint32_t to = pointAt(x1, w, 0, 100);
            QCOMPARE(t.set->Fxini, from);
            QCOMPARE(t.set->Fxfin, to);
            QCOMPARE(ini->value(), int(from));
            QCOMPARE(fin->value(), int(to));

            // A press and release without moving is a click: the range stays.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x0 + 2, 60));
            QCOMPARE(t.set->Fxini, from);
            QCOMPARE(t.set->Fxfin, to);

            QTest::mouseClick(full, Qt::LeftButton);
            QCOMPARE(t.set->Fxini, 0u);
            QCOMPARE(t.set->Fxfin, 100u);
            QCOMPARE(ini->value(), 0);
            QCOMPARE(fin->value(), 100);
        }
    }

    // A drag with the right button carries the curve along; the bars follow, and moving a bar
    // moves the view the mouse shows.
    void rightDragPansAndTheBarsFollow() {
        Panels p;
        fillLong(p.processed);
        p.model.setTrackBarMaximum(Plot::processing, RangeBar::ini, 99);
        p.model.setTrackBarMaximum(Plot::processing, RangeBar::fin, 100);
        p.window.resize(1000, 700);
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        auto* box = child<FidPlotWidget>(*p.proc, "FIDProcPaintBox");
        auto* ini = child<QSlider>(*p.proc, "ProcIniTrackBar");
        auto* fin = child<QSlider>(*p.proc, "ProcFinTrackBar");
        QVERIFY(box && ini && fin);
        fin->setValue(60);
        ini->setValue(40);
        QCOMPARE(p.processed.Fxini, 40u);
        QCOMPARE(p.processed.Fxfin, 60u);
        // Twenty points, 40 to 60, fill the width between the margins. For a box 540 wide that is
        // 25 pixels a point, so a shift of ten points needs dx = 250.
        const double pixelsPerPoint = (box->width() - 40) / 20.0;
        const int dx = static_cast<int>(std::lround(10 * pixelsPerPoint));
        QTest::mousePress(box, Qt::RightButton, {}, QPoint(300, 100));
        QTest::mouseMove(box, QPoint(300 + dx / 2, 100));
        QTest::mouseMove(box, QPoint(300 + dx, 100));
        QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(300 + dx, 100));
        // Dragged to the right by ten points' width: ten points earlier are shown.
        QVERIFY2(p.processed.Fxini >= 29 && p.processed.Fxini <= 31,
                 qPrintable(QString::number(p.processed.Fxini)));
        // Panning slides the range without stretching it. The start may be a point off through
        // pixel rounding, but the span must stay exactly 20.
        QCOMPARE(p.processed.Fxfin - p.processed.Fxini, 20u);
        QCOMPARE(ini->value(), int(p.processed.Fxini));
        QCOMPARE(fin->value(), int(p.processed.Fxfin));
        // Far past the start: held at the record's first point.
        QTest::mousePress(box, Qt::RightButton, {}, QPoint(100, 100));
        QTest::mouseMove(box, QPoint(900, 100));
        QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(900, 100));
        // The stop at the first point moves the end as well, so the view keeps its 20 points
        // instead of shrinking.
        QCOMPARE(p.processed.Fxini, 0u);
        QCOMPARE(p.processed.Fxfin, 20u);
    }

    // The wheel scales the curve and takes the scale off "Auto Scale".
    void wheelScalesTheProcessingPlot() {
        Panels p;
        fillLong(p.processed);
        p.window.resize(1000, 700);
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        auto* box = child<FidPlotWidget>(*p.proc, "FIDProcPaintBox");
        auto* autoScale = child<QCheckBox>(*p.proc, "ProcAutoScaleCheckBox");
        QVERIFY(box && autoScale);
        // Set after the window is exposed, because drawing with automatic scaling writes its own
        // value into plotScale.
        p.processed.plotScale = 2;
        const QPointF at(200, 100);
        // Qt counts 120 angle units for one wheel notch, so 240 is two notches and the scale grows
        // by 1.2 * 1.2 = 1.44. The pixel delta is left empty, as with an ordinary mouse wheel.
        QWheelEvent up(at, box->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the event before it returns, so the checks below need no waiting.
        QApplication::sendEvent(box, &up);
        QVERIFY(!autoScale->isChecked());
        QVERIFY(!p.processed.autoscale);
        QCOMPARE(p.processed.plotScale, 2.0f * 1.44f);
    }

    // The stacked records and the contour map, chosen in the view box: a click on the stack
    // makes the record under it the current one, a click on the map shows the F1 cross section
    // at that F2 point with the cursor on the F1 point; both go back to the record view.
    void stackAndContourClicksPickARecord() {
        Panels p;
        // Each record is zero except for one peak at point 3, with height 1 + r: 1, 2, 3 and 4 for
        // the four records.
        test::fillRecords(p.processed, 4, 8, [](std::uint32_t r, std::uint32_t k) {
            return std::complex<double>(k == 3 ? 1.0 + r : 0.0, 0);
        });
        p.processed.Fxini = 0;
        p.processed.Fxfin = 7;
        p.window.resize(1000, 700);
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        auto* box = child<FidPlotWidget>(*p.proc, "FIDProcPaintBox");
        auto* view = child<QComboBox>(*p.proc, "procPlotViewCombo");
        auto* acqView = child<QComboBox>(*p.acq, "plotViewCombo");
        QVERIFY(box && view && acqView);
        QCOMPARE(view->count(), 3);
        QCOMPARE(acqView->count(), 2); // no contour map of acquired FIDs

        view->setFocus();
        // The Down key moves the focused combo box to its next entry, so the view changes by the
        // operator's path instead of a direct call to the model.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(p.model.controls(Plot::processing).view, PlotView::stack);
        // The top record's baseline lies above the others: a click near the top picks it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(300, 50));
        QCOMPARE(p.processed.currentFID, 3u);
        QCOMPARE(p.model.controls(Plot::processing).view, PlotView::record);
        // The click changed the view in the model, and the combo box must follow it back to its
        // first entry, or the next key presses would start from the wrong place.
        QCOMPARE(view->currentIndex(), 0);

        // Two steps from the record view: the first passes through the stack, the second reaches
        // the contour map.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(p.model.controls(Plot::processing).view, PlotView::contour);
        // The map: records 0..3 across x 20..(w - 60), points 0..7 up from h - 45 to 20.
        const int w = box->width();
        const int h = box->height();
        // Aims at record 2 of 0 to 3, two thirds along the map. For w = 380 the map is 300 wide,
        // 100 per record, so x = 220.
        const int x = 20 + 2 * (w - 80) / 3;
        // Points count upwards while pixels count downwards, hence the subtraction. For h = 415
        // the map is 350 high, 50 per point, so point 5 lies 250 above the bottom at 370: y = 120.
        const int y = (h - 45) - 5 * (h - 65) / 7;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(p.processed.currentFID, 2u);
        QCOMPARE(p.processed.xPointLeft, 5u);
        QVERIFY(p.processed.cursorOn);
        QCOMPARE(view->currentIndex(), 0);
    }

    void styleButtonsAskForTheDialog() {
        Panels p;
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        // The spies must exist before the clicks, since they record only signals emitted after
        // they are connected. Watching both panels at once shows that each button signals only
        // through its own panel.
        QSignalSpy acq(p.acq, &AcquisitionPlotPanel::styleRequested);
        QSignalSpy proc(p.proc, &ProcessingPlotPanel::styleRequested);
        QTest::mouseClick(child<QPushButton>(*p.acq, "styleSetButton"), Qt::LeftButton);
        QCOMPARE(acq.count(), 1);
        QCOMPARE(proc.count(), 0);
        QTest::mouseClick(child<QPushButton>(*p.proc, "procFIDStyleSetButton"), Qt::LeftButton);
        QCOMPARE(proc.count(), 1);
    }
};

// Supplies main(), which creates the QApplication and runs the private slots as tests. The moc
// file is included after it because a class with Q_OBJECT defined in a source file needs its
// generated code in the same file.
QTEST_MAIN(PlotPanelTest)
#include "plot_panel_test.moc"
