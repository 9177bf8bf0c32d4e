// The main window on the offscreen platform over the simulated spectrometer: its caption and
// pages, the named controls of the NMR page, a compiled program run from the Run button to the
// end of the sequence, and the settings file written at shut-down but not after a close in
// the middle of a run.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/editor_page.h"
#include "app/main_window.h"
#include "app/model/editor_model.h"
#include "app/model/settings.h"
#include "app/nmr_page.h"

using znmr::app::MainWindow;
using znmr::app::MainWindowOptions;

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    MainWindowOptions options() const {
        MainWindowOptions o;
        o.backend = "simulator";
        o.iniFile = dir.filePath("nmr.ini").toStdString();
        return o;
    }
    // A short program: each scan lasts about a millisecond.
    // Presses a button of the question box the window is about to show.
    static void answerNextQuestion(QMessageBox::StandardButton answer) {
        QTimer::singleShot(0, [answer] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    box->button(answer)->click();
        });
    }
    QString program(int na = 3) const {
        const QString gates = QString(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates";
        const QString path = dir.filePath("quick.ppg");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("uses = " + gates +
                 ";\nTIME T90 = 5u;\nAUX PD = 1m;\nAUX NA = " + QString::number(na) +
                 ";\nAUX AL = 64;\n"
                 "AUX DW = 10u;\nstart\ninit\npulse(T90; TX)\npulse(1u; RX)\nrelax\n")
                    .toUtf8());
        return path;
    }

private slots:
    void pagesAndCaption() {
        MainWindow w(options());
        QCOMPARE(w.windowTitle(), QString("ZORVANEK NMR 1.01-alpha4  13 May 2013"));
        auto* pages = w.findChild<QTabWidget*>("PageControl1");
        QVERIFY(pages);
        QStringList names;
        for (int i = 0; i < pages->count(); ++i)
            names << pages->tabText(i);
        QCOMPARE(names, (QStringList{"PPG Editor", "Compiled PPG", "NMR", "Data Process"}));
        // Start-up brings the NMR page to the front.
        QCOMPARE(pages->currentIndex(), 2);
        for (const char* name : {"runStopButton",
                                 "acqCountEdit",
                                 "RepeatScanCheckBox",
                                 "AcqPhaseEdit",
                                 "TerminalMemo",
                                 "RCVRTerminalMemo",
                                 "infoMemo2",
                                 "VariableListView",
                                 "VariableEdit",
                                 "applyButton",
                                 "NSTComboBox",
                                 "enableArrayCheckBox",
                                 "dfOnRadioButton",
                                 "dfTrackBar1",
                                 "stepRadioButton1",
                                 "nacqComboBox",
                                 "spinNoiseCheckBox",
                                 "ppgOpenCloseButton",
                                 "ShowHideInterfaceButton",
                                 "autoSaveCheckBox"})
            QVERIFY2(w.findChild<QWidget*>(name), name);
        // No program yet: Run is disabled, and without GPIB the terminal has no GPIB page.
        QVERIFY(!w.findChild<QPushButton*>("runStopButton")->isEnabled());
        auto* terminals = w.findChild<QTabWidget*>("InterfacePageControl");
        for (int i = 0; i < terminals->count(); ++i)
            QVERIFY(terminals->tabText(i) != "GPIB-488");
        QCOMPARE(w.findChild<QPushButton*>("ppgOpenCloseButton")->text(), QString("Close"));
    }

    void withGpibTheMagnetCurrentIsAVariable() {
        const QString ini = dir.filePath("gpib.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[MISC]\r\nuseGPIB=1\r\n");
        f.close();
        MainWindowOptions o = options();
        o.iniFile = ini.toStdString();
        MainWindow w(o);
        auto* terminals = w.findChild<QTabWidget*>("InterfacePageControl");
        QStringList tabs;
        for (int i = 0; i < terminals->count(); ++i)
            tabs << terminals->tabText(i);
        QVERIFY(tabs.contains("GPIB-488"));
        QVERIFY(!w.findChild<QPlainTextEdit*>("GPIBTerminalMemo")->toPlainText().isEmpty());
        w.openAndCompile(program());
        auto* variables = w.findChild<QTreeWidget*>("VariableListView");
        QVERIFY(!variables->findItems("Magnet Current", Qt::MatchExactly).isEmpty());
    }

    void hideInterfaceTogglesItsCaption() {
        MainWindow w(options());
        auto* button = w.findChild<QPushButton*>("ShowHideInterfaceButton");
        QCOMPARE(button->text(), QString("Hide interface"));
        button->click();
        QCOMPARE(button->text(), QString("Show interface"));
        button->click();
        QCOMPARE(button->text(), QString("Hide interface"));
    }

    void aRunFromTheRunButtonToTheEnd() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(program());
        auto* run = w.findChild<QPushButton*>("runStopButton");
        QVERIFY(run->isEnabled());
        auto* variables = w.findChild<QTreeWidget*>("VariableListView");
        QVERIFY(variables->topLevelItemCount() > 0);
        run->click();
        QCOMPARE(run->text(), QString("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(run->text(), QString("Run"), 10000);
        const QString info = w.findChild<QPlainTextEdit*>("infoMemo2")->toPlainText();
        QVERIFY2(info.contains("Sequence started at "), qPrintable(info));
        QVERIFY2(info.contains("Sequence FINISHED at "), qPrintable(info));
        QCOMPARE(w.findChild<QLineEdit*>("acqCountEdit")->text(), QString("3/3 scans"));
        const auto records =
            w.run().acquiredData()->with([](const znmr::TFID_2D& set) { return set.length_2D(); });
        QCOMPARE(records, 1u);
    }

    void settingsSurviveARestart() {
        const QString ini = dir.filePath("restart.ini");
        MainWindowOptions o = options();
        o.iniFile = ini.toStdString();
        const QString file = program();
        QRect closedAt;
        {
            MainWindow w(o);
            w.show();
            w.openAndCompile(file);
            w.move(20, 30);
            closedAt = w.geometry();
            w.close();
        }
        const znmr::app::Settings saved = znmr::app::readSettings(ini.toStdString());
        QCOMPARE(saved.window, (znmr::app::Rect{closedAt.x(), closedAt.y(), closedAt.width(),
                                                closedAt.height()}));
        MainWindow again(o);
        QCOMPARE(again.editorPage()->model().history(),
                 (std::vector<std::string>{file.toStdString()}));
    }

    void closingWritesTheSettingsButNotDuringARun() {
        const QString ini = dir.filePath("nmr.ini");
        QFile::remove(ini);
        {
            MainWindow w(options());
            w.show();
            w.close();
        }
        QVERIFY(QFile::exists(ini));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("[WINDOW]"));
        QVERIFY(text.contains("[STYLE_ACQ]"));
        f.close();

        // A run that lasts: No keeps the window and the run, Yes closes without the file.
        QFile::remove(ini);
        {
            MainWindow w(options());
            w.show();
            w.openAndCompile(program(100000));
            w.findChild<QPushButton*>("runStopButton")->click();
            QVERIFY(w.run().running());
            answerNextQuestion(QMessageBox::No);
            w.close();
            QVERIFY(w.isVisible());
            QVERIFY(w.run().running());
            answerNextQuestion(QMessageBox::Yes);
            w.close();
            QVERIFY(!w.isVisible());
            QVERIFY(!w.run().running());
        }
        QVERIFY(!QFile::exists(ini));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
