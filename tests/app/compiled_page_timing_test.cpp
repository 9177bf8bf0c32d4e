// The timing diagram of the "Compiled PPG" page on the offscreen platform: a compile fills it,
// a click on a bar shows that bar's listing line and selects its program line in the editor,
// and a live update draws the listing and the diagram again from what the pulser holds.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

#include "app/code_editor.h"
#include "app/compiled_page.h"
#include "app/editor_page.h"
#include "app/model/editor_model.h"
#include "app/timing_widget.h"

using znmr::app::CompiledPage;
using znmr::app::EditorPage;
using znmr::app::TimingWidget;

namespace {

// The path starts from ZNMR_SOURCE_DIR, which the build must define as a string literal, so the
// examples are found whatever directory the test is run from.
QString example(const char* name) {
    return QString(ZNMR_SOURCE_DIR) + "/examples/" + name;
}

// The compiled page keeps a reference to the editor page, so `editor` has to stay declared first:
// it is then built before the page that uses it and destroyed after it. The three lookups go by
// object name and give null when no child has that name and type.
struct Pages {
    EditorPage editor;
    CompiledPage compiled{editor};
    TimingWidget* timing() { return compiled.findChild<TimingWidget*>("timingDiagram"); }
    QPlainTextEdit* listing() { return compiled.findChild<QPlainTextEdit*>("compiledPPGMemo"); }
    QListWidget* channels() { return compiled.findChild<QListWidget*>("CHListView"); }
};

// The centre of bar `bar` of the row of that channel and gate.
QPoint barCentre(TimingWidget& w, int channel, const std::string& gate, std::size_t bar) {
    const auto& d = w.diagram();
    const auto layout = w.layout();
    for (std::size_t r = 0; r < d.rows.size(); ++r)
        if (d.rows[r].channel == channel && d.rows[r].gate == gate && bar < d.rows[r].bars.size()) {
            const auto& b = d.rows[r].bars[bar];
            const int x0 = layout.x(d.axis, b.startUs);
            // A bar narrower than a pixel would start and end at the same x. It is taken as one
            // pixel wide here, so the centre falls on its first pixel.
            const int x1 = std::max(layout.x(d.axis, b.endUs), x0 + 1);
            return {(x0 + x1) / 2, (layout.rows[r].top + layout.rows[r].bottom) / 2};
        }
    // No such row, or fewer bars than asked for. A caller can tell by the negative x, which no
    // point inside the widget has.
    return {-1, -1};
}

} // namespace

// Each test builds its own Pages, so no selection or compiled program carries over from one to the
// next. A slot whose name ends in _data gives the rows for the slot of the same name without it.
class CompiledPageTimingTest : public QObject {
    Q_OBJECT

private slots:
    void compileFillsTheDiagram() {
        Pages p;
        QVERIFY(p.timing());
        // Checked before the compile, so that rows found afterwards cannot have been there from
        // the start.
        QVERIFY(p.timing()->diagram().rows.empty());
        QVERIFY(p.editor.openFile(example("spin-echo.ppg")));
        p.editor.compile();
        const auto& rows = p.timing()->diagram().rows;
        QVERIFY(!rows.empty());
        QCOMPARE(rows.front().channel, 1);
        QCOMPARE(rows.front().gate, std::string("TX"));
        QCOMPARE(p.timing()->diagram().loops.size(), std::size_t{3}); // NA on each channel
        QCOMPARE(p.timing()->diagram().loops.front().label, std::string("×4"));
    }

    // A bar is named by its place among the bars of one gate: TX bar 0 is the first pulse and TX
    // bar 1 the second. The listing line is given by its beginning only, the program line in full.
    void clickOnABarSelectsItsLines_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("gate");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("listingLine");
        QTest::addColumn<QString>("sourceLine");
        QTest::newRow("90 pulse") << 1 << "TX" << 0 << "003 = A1"
                                  << "pulse(T90; TX, BLANK, AMP1(A90), PH1(0))";
        QTest::newRow("180 pulse") << 1 << "TX" << 1 << "005 = A1"
                                   << "pulse(T180; TX, BLANK, AMP1(A90), PH1(P180))";
        QTest::newRow("receiver") << 1 << "RX" << 0 << "007 = A1"
                                  << "pulse(1u; RX)";
    }
    void clickOnABarSelectsItsLines() {
        QFETCH(int, channel);
        QFETCH(QString, gate);
        QFETCH(int, bar);
        QFETCH(QString, listingLine);
        QFETCH(QString, sourceLine);
        Pages p;
        p.compiled.resize(1280, 760);
        p.compiled.show();
        QVERIFY(p.editor.openFile(example("spin-echo.ppg")));
        p.editor.compile();
        // The layouts give the widgets their sizes when the window is shown, and the bar positions
        // below are worked out from the size of the diagram.
        QVERIFY(QTest::qWaitForWindowExposed(&p.compiled));

        const QPoint at =
            barCentre(*p.timing(), channel, gate.toStdString(), static_cast<std::size_t>(bar));
        QVERIFY2(at.x() >= 0, "no such bar");
        QTest::mouseClick(p.timing(), Qt::LeftButton, {}, at);

        // Channels count from 1 and list rows from 0, so a bar of channel 1 must select row 0.
        QCOMPARE(p.channels()->currentRow(), channel - 1);
        QVERIFY2(p.listing()->textCursor().selectedText().startsWith(listingLine),
                 qPrintable(p.listing()->textCursor().selectedText()));
        QCOMPARE(p.editor.editor()->textCursor().selectedText().trimmed(), sourceLine);
        QVERIFY(p.timing()->selected().has_value());
    }

    // A live update as the window passes it on: the lines the Variables tab sends. A loop count
    // changes only the pulser's listing, a delay the compiled one as well; both move loop-
    // trigger's receiver pulse (1 µs, then N passes of T90 + GAP).
    void liveUpdateRedrawsListingAndDiagram_data() {
        // The expected times follow from T90 = 2 µs: with N = 4 the receiver starts at 1 + 4 * (2
        // + 50) = 209 µs, and with GAP = 100 at 1 + 16 * (2 + 100) = 1633 µs.
        QTest::addColumn<QString>("variable");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("loopLabel");
        QTest::addColumn<double>("receiverUs");
        QTest::addColumn<QString>("changedLine");
        QTest::newRow("loop count") << "N" << 4.0 << "×4" << 1 + 4 * 52.0 << "004 = 11 0000000004";
        QTest::newRow("delay") << "GAP" << 100.0 << "×16" << 1 + 16 * 102.0
                               << "006 = A1 0000003E7C";
    }
    void liveUpdateRedrawsListingAndDiagram() {
        QFETCH(QString, variable);
        QFETCH(double, value);
        QFETCH(QString, loopLabel);
        QFETCH(double, receiverUs);
        QFETCH(QString, changedLine);
        Pages p;
        p.compiled.resize(1280, 760);
        p.compiled.show();
        QVERIFY(p.editor.openFile(example("loop-trigger.ppg")));
        p.editor.compile();
        QVERIFY(QTest::qWaitForWindowExposed(&p.compiled));
        znmr::TnmrPPG& ppg = *p.editor.model().ppg();
        // Reads the diagram anew at each call, so the same lambda serves before and after the
        // update. Bars are placed on the diagram's own axis, and realUs turns that position back
        // into program time; -1 means that channel 1 has no RX row.
        const auto receiverAt = [&p] {
            const auto& d = p.timing()->diagram();
            for (const auto& r : d.rows)
                if (r.channel == 1 && r.gate == "RX")
                    return d.realUs(r.bars.front().startUs);
            return -1.0;
        };
        // The program as compiled: 16 passes of 2 + 50 µs after the first microsecond, 1 + 16 * 52
        // = 833.
        QCOMPARE(receiverAt(), 833.0);
        // The changed line must be absent now, or finding it after the update would prove nothing.
        QVERIFY(!p.listing()->toPlainText().contains(changedLine));

        const std::string name = variable.toStdString();
        // A loop count is a plain number, while a delay needs its unit, hence the two overloads.
        QVERIFY(name == "N" ? ppg.updateVariable(name, value)
                            : ppg.updateVariable(name, value, znmr::TUnitOfTime::microSeconds));
        // updateVariable has to come first, as the lines handed over here are read from the same
        // object it was called on.
        p.compiled.takeSentLines(ppg.updateCommand);

        QCOMPARE(receiverAt(), receiverUs);
        const auto& loops = p.timing()->diagram().loops;
        QVERIFY(std::any_of(loops.begin(), loops.end(), [&](const auto& l) {
            return l.channel == 1 && l.label == loopLabel.toStdString();
        }));
        QVERIFY2(p.listing()->toPlainText().contains(changedLine),
                 qPrintable(p.listing()->toPlainText()));
    }

    void clickOnAnotherChannelShowsItsListing() {
        Pages p;
        p.compiled.resize(1280, 760);
        p.compiled.show();
        QVERIFY(p.editor.openFile(example("spin-echo.ppg")));
        p.editor.compile();
        const auto& rows = p.timing()->diagram().rows;
        // The first row belongs to channel 1, which would not show a change of channel, so the
        // first row of channel 2 is looked up.
        const auto second =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.channel == 2; });
        QVERIFY(second != rows.end());
        const QPoint at = barCentre(*p.timing(), 2, second->gate, 0);
        QTest::mouseClick(p.timing(), Qt::LeftButton, {}, at);
        QCOMPARE(p.channels()->currentRow(), 1);
        QCOMPARE(p.timing()->selected()->channel, 2);
    }
};

// The test class is declared in this source file, so its generated meta-object code has to be
// included here, after the class.
QTEST_MAIN(CompiledPageTimingTest)
#include "compiled_page_timing_test.moc"
