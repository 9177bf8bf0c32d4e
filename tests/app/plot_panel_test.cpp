// The plot panels on the offscreen platform: the named controls with their captions and first
// states, a click on the processing plot that moves the cursor and writes the "Return values"
// memo, and the controls reaching the model.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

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
    test::fillRecords(
        set, 1, 8, [](std::uint32_t, std::uint32_t k) { return std::complex<double>(k, 2.0 * k); });
    set.FxRange = 7;
}

template <class W> W* child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(name);
    if (!w)
        qWarning("no %s", name);
    return w;
}

} // namespace

class PlotPanelTest : public QObject {
    Q_OBJECT

    struct Panels {
        TFID_2D acquired{10, 0};
        TFID_2D processed{10, 0};
        PlotInteraction model{accessTo(acquired), accessTo(processed)};
        QWidget window;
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
            auto* box = child<QAbstractButton>(*b.panel, b.name);
            QVERIFY2(box, b.name);
            QCOMPARE(box->text(), QString(b.caption));
            QVERIFY2(box->isChecked() == b.checked, b.name);
        }

        struct Button {
            QWidget* panel;
            const char* name;
            const char* caption;
            bool enabled;
        };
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
            QCOMPARE(bar->value(), 500);
            QCOMPARE(bar->pageStep(), s.largeStep);
        }

        QVERIFY(child<FidPlotWidget>(*p.acq, "FIDPaintBox"));
        QVERIFY(child<FidPlotWidget>(*p.proc, "FIDProcPaintBox"));
        QVERIFY(child<QPlainTextEdit>(*p.values, "returnValueMemo"));
        QVERIFY(child<QPlainTextEdit>(*p.values, "returnValueArrayMemo"));
        for (QWidget* panel : {static_cast<QWidget*>(p.acq), static_cast<QWidget*>(p.proc)}) {
            QStringList titles;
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
        const int width = box->width();

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(width - 5, 40)); // right margin
        QVERIFY(p.processed.cursorOn);
        QCOMPARE(p.processed.xPointLeft, 7u);
        QCOMPARE(int(p.processed.cursorX), width - 20);
        QStringList lines = memo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 18);
        QCOMPARE(lines[0], QString("Clicked point: 7 (0.07 ms)"));
        QCOMPARE(lines[1], QString("Real: 7"));
        QCOMPARE(lines[5], QString("Previous point:0 (Delta = 0.07 ms)"));
        QCOMPARE(lines[7], QString("    Sum: 28"));

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 40)); // left margin
        QCOMPARE(p.processed.xPointLeft, 0u);
        QCOMPARE(int(p.processed.cursorX), 20);
        lines = memo->toPlainText().split('\n');
        QCOMPARE(lines[0], QString("Clicked point: 0 (0 ms)"));
        QCOMPARE(lines[5], QString("Previous point:7 (Delta = -0.07 ms)"));

        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(width - 5, 40));
        QCOMPARE(p.processed.xPointLeft, 0u);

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
        fin->setValue(5);
        ini->setValue(3);
        fin->setValue(2);
        QCOMPARE(fin->value(), 4);
        QCOMPARE(p.processed.Fxini, 3u);
        QCOMPARE(p.processed.Fxfin, 4u);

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
        QCOMPARE(QApplication::focusWidget(), autoScale);

        QTest::mouseClick(child<QCheckBox>(*p.acq, "ImagCheckBox"), Qt::LeftButton);
        QVERIFY(!p.acquired.plotImag);
        QTest::mouseClick(child<QCheckBox>(*p.proc, "ProcPolarPlotCheckBox"), Qt::LeftButton);
        QCOMPARE(p.processed.plotMode, TplotMode::pmPolar);
    }

    void styleButtonsAskForTheDialog() {
        Panels p;
        p.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.window));
        QSignalSpy acq(p.acq, &AcquisitionPlotPanel::styleRequested);
        QSignalSpy proc(p.proc, &ProcessingPlotPanel::styleRequested);
        QTest::mouseClick(child<QPushButton>(*p.acq, "styleSetButton"), Qt::LeftButton);
        QCOMPARE(acq.count(), 1);
        QCOMPARE(proc.count(), 0);
        QTest::mouseClick(child<QPushButton>(*p.proc, "procFIDStyleSetButton"), Qt::LeftButton);
        QCOMPARE(proc.count(), 1);
    }
};

QTEST_MAIN(PlotPanelTest)
#include "plot_panel_test.moc"
