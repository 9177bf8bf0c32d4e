// The NMR page driven the way an operator drives it, on the offscreen platform over the
// simulated spectrometer: a program opened, compiled, transferred, a variable changed and run to
// the end, then saved; a long run stopped half-way; a repeat scan whose acquisition phase is
// changed while it goes on; and the link closed and opened again from the Options tab.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <complex>
#include <deque>
#include <numbers>

#include "app/editor_page.h"
#include "app/main_window.h"
#include "scripted_editor_dialogs.h"
#include "simulator/spectrometer.h"

using znmr::app::Answer;
using znmr::app::EditorDialogs;
using znmr::app::FileChooser;
using znmr::app::MainWindow;
using znmr::app::MainWindowOptions;

namespace {

constexpr int kTimeout = 10000;

using ScriptedDialogs = znmr::test::ScriptedEditorDialogs;

template <class T> T* child(const QWidget& w, const char* name) {
    auto* found = w.findChild<T*>(name);
    if (!found)
        qFatal("no widget named %s", name);
    return found;
}

void click(QWidget* widget) {
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Brings a settings or information tab to the front through its tab bar.
void clickTab(QTabWidget* tabs, const QString& caption) {
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(i).center());
            QCOMPARE(tabs->currentIndex(), i);
            return;
        }
    QFAIL(qPrintable("no tab " + caption));
}

QStringList linesOf(const QPlainTextEdit* memo) {
    return memo->toPlainText().split('\n');
}

// The first point of the last record, as received.
std::complex<double> firstPoint(MainWindow& w) {
    return w.run().acquiredData()->with([](const znmr::TFID_2D& set) {
        if (set.length_2D() == 0 || set.FID.back().AL() == 0)
            return std::complex<double>{};
        const znmr::TFID& fid = set.FID.back();
        return std::complex<double>{fid.real.sig[0], fid.imag.sig[0]};
    });
}

// The scans the counter "n/NA scans" shows; -1 for any other text.
int countedScans(const QLineEdit* counter) {
    static const QRegularExpression scans("^(\\d+)/\\d+ scans$");
    const auto m = scans.match(counter->text());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class NmrPageClickTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    ScriptedDialogs dialogs;

    // The simulated spectrometer in virtual time, measuring the sample file's sample (the
    // built-in one without).
    MainWindowOptions options(const QString& sample = {}) const {
        MainWindowOptions o;
        o.iniFile = dir.filePath("nmr.ini").toStdString();
        o.clock = std::make_shared<znmr::link::VirtualClock>();
        o.backend = "simulator";
        o.sampleFile = sample.toStdString();
        return o;
    }

    // A 90-degree pulse of the built-in sample, a dead time and the acquisition; the gate file
    // is copied beside the program, which names it without a folder.
    QString program(const QString& name, int na, const QString& pd) const {
        const QString gates = dir.filePath("spectrometer.gates");
        if (!QFile::exists(gates))
            QFile::copy(QString(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates", gates);
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("uses = spectrometer.gates;\nTIME T90 = 5u (90-degree pulse);\n"
                 "TIME DEAD = 20u (dead time);\nAMP A90 = 80 (pulse amplitude);\nAUX PD = " +
                 pd + ";\nAUX NA = " + QString::number(na) +
                 ";\nAUX AL = 64;\nAUX DW = 10u;\nstart\ninit\n"
                 "pulse(T90; TX, BLANK, AMP1(A90), PH1(0))\ndelay(DEAD)\npulse(1u; RX)\nrelax\n")
                    .toUtf8());
        return path;
    }

    // A sample that relaxes within a few milliseconds, so that scans 10 ms apart each see the
    // full magnetisation.
    QString fastSample() const {
        const QString path = dir.filePath("fast.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("[Probe]\nGates=" + QString(ZNMR_SOURCE_DIR) +
                 "/examples/spectrometer.gates\n"
                 "[Spin1]\nOffset=1000\nT1=0.002\nT2=0.002\nLinewidth=50\n")
                    .toUtf8());
        return path;
    }

    // Open in the editor through its file dialog, then Compile.
    void openAndCompile(MainWindow& w, const QString& file) {
        w.editorPage()->setDialogs(&dialogs);
        dialogs.messages.clear();
        auto* pages = child<QTabWidget>(w, "PageControl1");
        clickTab(pages, "PPG Editor");
        dialogs.choices.push_back(file.toStdString());
        click(child<QPushButton>(w, "SpeedButton1"));
        QCOMPARE(QString::fromStdString(w.editorPage()->model().currentFileName()), file);
        click(child<QPushButton>(w, "compileButton"));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('\n')));
        QCOMPARE(pages->tabText(pages->currentIndex()), QString("Compiled PPG"));
    }

    // TRANSFER on the Compiled page brings the NMR page to the front with Run enabled.
    static void transfer(MainWindow& w) {
        click(child<QPushButton>(w, "transferButton"));
        auto* pages = child<QTabWidget>(w, "PageControl1");
        QCOMPARE(pages->tabText(pages->currentIndex()), QString("NMR"));
        QVERIFY(child<QPushButton>(w, "runStopButton")->isEnabled());
    }

    void openCompileTransfer(MainWindow& w, const QString& file) {
        openAndCompile(w, file);
        transfer(w);
    }

    // Variables tab: the row clicked, its value typed over, Apply.
    static void applyVariable(MainWindow& w, const QString& name, const QString& value) {
        clickTab(child<QTabWidget>(w, "NMRSettingsPageControl"), "Variables");
        auto* list = child<QTreeWidget>(w, "VariableListView");
        const auto rows = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        list->scrollToItem(rows.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(rows.first()).center());
        QCOMPARE(list->currentItem(), rows.first());
        auto* edit = child<QLineEdit>(w, "VariableEdit");
        QVERIFY(edit->isEnabled());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, value);
        QCOMPARE(edit->text(), value);
        click(child<QPushButton>(w, "applyButton"));
    }

    static void waitForRunCaption(MainWindow& w) {
        auto* run = child<QPushButton>(w, "runStopButton");
        QTRY_VERIFY_WITH_TIMEOUT(!w.run().running() && run->text() == "Run", kTimeout);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aWholeExperimentByClicks() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openCompileTransfer(w, program("fid.ppg", 2, "10m"));

        applyVariable(w, "DEAD", "30");
        auto* infoPages = child<QTabWidget>(w, "PageControl4");
        QCOMPARE(infoPages->tabText(infoPages->currentIndex()), QString("Variables"));
        const QStringList variableInfo = linesOf(child<QPlainTextEdit>(w, "VariableInfoMemo"));
        QVERIFY2(variableInfo.contains("DEAD has been modified to 30u."),
                 qPrintable(variableInfo.join('\n')));
        QCOMPARE(child<QTreeWidget>(w, "VariableListView")
                     ->findItems("DEAD", Qt::MatchExactly)
                     .first()
                     ->text(2),
                 QString("30u"));

        auto* run = child<QPushButton>(w, "runStopButton");
        click(run);
        QCOMPARE(run->text(), QString("Stop"));
        auto* counter = child<QLineEdit>(w, "acqCountEdit");
        QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QString("2/2 scans"), kTimeout);
        waitForRunCaption(w);
        const QStringList info = linesOf(child<QPlainTextEdit>(w, "infoMemo2"));
        QVERIFY2(info.last().startsWith("Sequence FINISHED at "), qPrintable(info.join('\n')));

        // The 90-degree pulse tips the whole magnetisation: about 1000 counts in the first
        // scan, against a noise of a few counts.
        const std::complex<double> first = firstPoint(w);
        QVERIFY2(std::abs(first) > 500, qPrintable(QString::number(std::abs(first))));
        QCOMPARE(w.run().acquiredData()->with(
                     [](const znmr::TFID_2D& set) { return set.FID.back().actualNA; }),
                 2);

        const QString folder = dir.filePath("sets/fid1");
        w.setDataPath(folder.toStdString());
        QCOMPARE(child<QLineEdit>(w, "currentDirectoryEdit")->text(), folder);
        click(child<QPushButton>(w, "dataSaveButton"));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"fid.exp", "fid.ppg", "fid1.log", "fid1.sm2d", "fid1.sm2p",
                              "spectrometer.gates"}));
        QVERIFY(QFileInfo(folder + "/fid1.sm2d").size() > 0);
        QVERIFY(
            linesOf(child<QPlainTextEdit>(w, "infoMemo2")).last().startsWith("\"fid1\" saved at "));
        // The copy of the program keeps the value applied before the run.
        QFile copy(folder + "/fid.ppg");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QString copied = QString::fromUtf8(copy.readAll());
        QVERIFY2(copied.contains("time DEAD=30u(dead time);"), qPrintable(copied));
    }

    void stopInTheMiddleOfARun() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openCompileTransfer(w, program("long.ppg", 100000, "1m"));
        auto* run = child<QPushButton>(w, "runStopButton");
        auto* counter = child<QLineEdit>(w, "acqCountEdit");
        click(run);
        QTRY_VERIFY_WITH_TIMEOUT(countedScans(counter) >= 3, kTimeout);
        const int seen = countedScans(counter);
        click(run);
        QCOMPARE(run->text(), QString("Run"));
        QVERIFY(!w.run().running());
        const QStringList info = linesOf(child<QPlainTextEdit>(w, "infoMemo2"));
        static const QRegularExpression aborted("^Sequence aborted \\((\\d+)/100000 scans\\) at "
                                                "\\d{4}(/\\d\\d?){2} \\d\\d?(:\\d\\d?){2}\\.$");
        const auto m = aborted.match(info.last());
        QVERIFY2(m.hasMatch(), qPrintable(info.join('\n')));
        QVERIFY(m.captured(1).toInt() >= seen);
        QVERIFY(m.captured(1).toInt() < 100000);

        // After the stop the program still runs to its end once NA is made short.
        applyVariable(w, "NA", "3");
        click(run);
        QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QString("3/3 scans"), kTimeout);
        waitForRunCaption(w);
        const QStringList again = linesOf(child<QPlainTextEdit>(w, "infoMemo2"));
        QVERIFY2(again.last().startsWith("Sequence FINISHED at "), qPrintable(again.join('\n')));
        QVERIFY(again.filter("Sequence aborted").isEmpty());
    }

    // During a run the Variables tab is locked; what changes live is NA, which "Repeat scan"
    // replaces, and the acquisition phase typed while the scans go on.
    void aRepeatScanTakesANewPhaseWhileItRuns() {
        MainWindow w(options(fastSample()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openCompileTransfer(w, program("repeat.ppg", 2, "10m"));
        auto* list = child<QTreeWidget>(w, "VariableListView");
        auto naValue = [list] { return list->findItems("NA", Qt::MatchExactly).first()->text(2); };
        QCOMPARE(naValue(), QString("2"));

        auto* repeat = child<QCheckBox>(w, "RepeatScanCheckBox");
        click(repeat);
        QVERIFY(repeat->isChecked());
        QCOMPARE(naValue(), QString("9999999"));
        QVERIFY(child<QCheckBox>(w, "fft_RepeatScanCheckBox")->isVisible());

        auto* run = child<QPushButton>(w, "runStopButton");
        auto* counter = child<QLineEdit>(w, "acqCountEdit");
        click(run);
        QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QString("Repeat scan"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(firstPoint(w)) > 500, kTimeout);
        QVERIFY(!list->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "VariableEdit")->isEnabled());
        QVERIFY(!repeat->isEnabled());

        const double before = std::arg(firstPoint(w));
        auto* phase = child<QLineEdit>(w, "AcqPhaseEdit");
        QVERIFY(!phase->isReadOnly());
        QTest::keyClick(phase, Qt::Key_Backspace);
        QTest::keyClicks(phase, "90");
        QTest::keyClick(phase, Qt::Key_Return);
        QCOMPARE(phase->text(), QString("90"));
        auto turnedBy = [before](std::complex<double> p) {
            const double degrees =
                std::remainder(std::arg(p) - before, 2 * std::numbers::pi) * 180 / std::numbers::pi;
            return std::abs(degrees - 90) < 10;
        };
        // The shown block turns at once, but the block on its way may still overwrite it with
        // the old phase: once a received block comes turned, every later one does.
        const std::complex<double> shown = firstPoint(w);
        std::complex<double> received;
        QTRY_VERIFY_WITH_TIMEOUT((received = firstPoint(w)) != shown && turnedBy(received),
                                 kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(firstPoint(w) != received, kTimeout);
        QVERIFY(turnedBy(firstPoint(w)));
        QCOMPARE(counter->text(), QString("Repeat scan"));
        QVERIFY(w.run().running());

        click(run);
        QCOMPARE(run->text(), QString("Run"));
        QVERIFY(linesOf(child<QPlainTextEdit>(w, "infoMemo2"))
                    .last()
                    .startsWith("Sequence aborted (Repeat scan) at "));
        // Unchecking gives NA back.
        click(repeat);
        QVERIFY(!repeat->isChecked());
        QCOMPARE(naValue(), QString("2"));
    }

    // Around a run: the compiler's information reaches the Information pane, Compile stays
    // offered after a transfer, every compile (a failed one too) returns to normal
    // acquisition, and while the run lasts neither Compile nor TRANSFER is offered.
    void theEditorCommandsAroundARun() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openAndCompile(w, program("around.ppg", 100000, "1m"));
        const auto& info = w.editorPage()->model().infoLines();
        QVERIFY(!info.empty());
        QStringList expected;
        for (const std::string& line : info)
            expected << QString::fromStdString(line);
        QCOMPARE(linesOf(child<QPlainTextEdit>(w, "infoMemo2")), expected);
        transfer(w);
        QVERIFY(child<QPushButton>(w, "compileButton")->isEnabled());

        clickTab(child<QTabWidget>(w, "NMRSettingsPageControl"), "Array");
        auto* nst = child<QComboBox>(w, "NSTComboBox");
        nst->setCurrentIndex(1); // the operator's choice of hypercomplex acquisition
        emit nst->activated(1);
        QCOMPARE(w.run().options().nstIndex, 1);
        const QString bad = dir.filePath("bad.ppg");
        QFile f(bad);
        f.open(QIODevice::WriteOnly);
        f.write("uses = spectrometer.gates;\nstart\ninit\nbogus(3u)\nrelax\n");
        f.close();
        w.editorPage()->setDialogs(&dialogs);
        clickTab(child<QTabWidget>(w, "PageControl1"), "PPG Editor");
        dialogs.choices.push_back(bad.toStdString());
        click(child<QPushButton>(w, "SpeedButton1"));
        click(child<QPushButton>(w, "compileButton"));
        QCOMPARE(w.run().options().nstIndex, 0);
        QCOMPARE(nst->currentIndex(), 0);

        openCompileTransfer(w, dir.filePath("around.ppg"));
        auto* run = child<QPushButton>(w, "runStopButton");
        click(run);
        QVERIFY(w.run().running());
        auto* pages = child<QTabWidget>(w, "PageControl1");
        clickTab(pages, "PPG Editor");
        QVERIFY(!child<QPushButton>(w, "compileButton")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "compileAndTransferButton")->isEnabled());
        clickTab(pages, "Compiled PPG");
        QVERIFY(!child<QPushButton>(w, "transferButton")->isEnabled());
        clickTab(pages, "NMR");
        click(run);
        QVERIFY(!w.run().running());
        clickTab(pages, "PPG Editor");
        QVERIFY(child<QPushButton>(w, "compileButton")->isEnabled());
    }

    // F9 runs and Esc stops, each only its own half of the one button.
    void theRunKeys() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openCompileTransfer(w, program("keys.ppg", 100000, "1m"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* run = child<QPushButton>(w, "runStopButton");
        QCOMPARE(run->toolTip(), QString("Run (F9) / Stop (Esc)"));
        QTest::keyClick(&w, Qt::Key_Escape); // nothing runs: nothing to stop
        QVERIFY(!w.run().running());
        QTest::keyClick(&w, Qt::Key_F9);
        QVERIFY(w.run().running());
        QTest::keyClick(&w, Qt::Key_F9); // a second F9 does not stop it
        QVERIFY(w.run().running());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.run().running());
    }

    // Opening another program empties the counter and the variable log of the last one.
    void openingAnotherProgramClearsTheCounterAndTheVariableLog() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openCompileTransfer(w, program("first.ppg", 2, "10m"));
        applyVariable(w, "DEAD", "30");
        auto* counter = child<QLineEdit>(w, "acqCountEdit");
        click(child<QPushButton>(w, "runStopButton"));
        QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QString("2/2 scans"), kTimeout);
        waitForRunCaption(w);
        QVERIFY(!linesOf(child<QPlainTextEdit>(w, "VariableInfoMemo")).join("").isEmpty());
        openAndCompile(w, program("second.ppg", 2, "10m"));
        QCOMPARE(counter->text(), QString());
        QCOMPARE(child<QPlainTextEdit>(w, "VariableInfoMemo")->toPlainText(), QString());
    }

    void theLinkClosesAndOpensFromTheOptionsTab() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString("USB link opened (simulated spectrometer)"));
        openAndCompile(w, program("link.ppg", 2, "1m"));
        clickTab(child<QTabWidget>(w, "NMRSettingsPageControl"), "Options");
        auto* link = child<QPushButton>(w, "ppgOpenCloseButton");
        QCOMPARE(link->text(), QString("Close"));
        click(link);
        QCOMPARE(link->text(), QString("Open"));
        QCOMPARE(w.statusBar()->currentMessage(), QString("USB link closed"));

        // On the closed link TRANSFER says why it sends nothing, and Run stays disabled.
        QString shown;
        QTimer::singleShot(0, [&shown] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                    shown = box->text();
                    box->accept();
                }
        });
        click(child<QPushButton>(w, "transferButton"));
        QCOMPARE(shown, QString("Please do this after openingUSB communication with the pulser."));
        auto* run = child<QPushButton>(w, "runStopButton");
        QVERIFY(!run->isEnabled());

        click(link);
        QCOMPARE(link->text(), QString("Close"));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString("USB link opened (simulated spectrometer)"));
        transfer(w);
        auto* counter = child<QLineEdit>(w, "acqCountEdit");
        click(run);
        QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QString("2/2 scans"), kTimeout);
        waitForRunCaption(w);

        // On a closed link Run is not offered at all.
        click(link);
        QVERIFY(!run->isEnabled());

        // The opened link runs the program transferred before the close.
        click(link);
        click(run);
        QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QString("2/2 scans"), kTimeout);
        waitForRunCaption(w);
        QVERIFY(std::abs(firstPoint(w)) > 500);
    }
};

QTEST_MAIN(NmrPageClickTest)
#include "nmr_page_click_test.moc"
