// The main window on the offscreen platform over the simulated spectrometer: its caption and
// pages, the named controls of the NMR page, a compiled program run from the Run button to the
// end of the sequence, and the settings file written at shut-down but not after a close in
// the middle of a run; data sets written by "Save" and at the end of a run, an array run from
// the Array tab, a queue of experiment files, and the Compiled PPG page following a live update.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "acquisition/experiment_file.h"
#include "app/editor_page.h"
#include "app/main_window.h"
#include "app/model/editor_model.h"
#include "app/model/settings.h"
#include "app/nmr_page.h"
#include "app/timing_widget.h"
#include "simulator/spectrometer.h"

using znmr::app::MainWindow;
using znmr::app::MainWindowOptions;

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The simulated spectrometer in virtual time: a run of many scans takes no longer than
    // the window takes to handle its news.
    MainWindowOptions options() const {
        MainWindowOptions o;
        o.iniFile = dir.filePath("nmr.ini").toStdString();
        o.clock = std::make_shared<znmr::link::VirtualClock>();
        o.backend = "simulator";
        return o;
    }
    // Presses a button of the question box the window is about to show; with `asked`, keeps
    // the question's text there.
    static void answerNextQuestion(QMessageBox::StandardButton answer, QString* asked = nullptr) {
        QTimer::singleShot(0, [answer, asked] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                    if (asked != nullptr)
                        *asked = box->text();
                    box->button(answer)->click();
                }
        });
    }
    // A short program: each scan lasts about a millisecond.
    QString program(int na = 3, const QString& folder = {}, const QString& pd = "1m") const {
        const QString gates = QString(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates";
        const QString path = (folder.isEmpty() ? dir.path() : folder) + "/quick.ppg";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("uses = " + gates + ";\nTIME T90 = 5u;\nAUX PD = " + pd +
                 ";\nAUX NA = " + QString::number(na) +
                 ";\nAUX AL = 64;\n"
                 "AUX DW = 10u;\nstart\ninit\npulse(T90; TX)\npulse(1u; RX)\nrelax\n")
                    .toUtf8());
        return path;
    }

    // Inversion recovery with delays short enough for a test: 180 - VD - 90 - acquisition.
    QString inversionRecovery() const {
        const QString gates = QString(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates";
        const QString path = dir.filePath("ir.ppg");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The tests rely on these values: VD at 100u supplies the initial value "100" on the Array
        // tab, and NA at 2 means each array item is scanned twice.
        f.write(("uses = " + gates +
                 ";\nTIME T90 = 5u;\nTIME T180 = 10u;\nTIME VD = 100u (recovery delay);\n"
                 "AUX PD = 1m;\nAUX NA = 2;\nAUX AL = 64;\nAUX DW = 10u;\nstart\ninit\n"
                 "pulse(T180; TX)\ndelay(VD)\npulse(T90; TX)\npulse(1u; RX)\nrelax\n")
                    .toUtf8());
        return path;
    }
    // Needs a compiled program, since Run is disabled without one. By default a failed check in
    // here returns from this helper only: the failure is recorded, but the calling test goes on to
    // its next line.
    static void runToTheEnd(MainWindow& w) {
        auto* run = w.findChild<QPushButton*>("runStopButton");
        QVERIFY(run->isEnabled());
        run->click();
        // The wait keeps processing events, so the window's timers and queued signals are
        // delivered. It asks for both the idle state and the caption, so that the button is ready
        // for another run when the helper returns.
        QTRY_VERIFY_WITH_TIMEOUT(!w.run().running() && run->text() == "Run", 15000);
    }
    // Sorting by name gives a fixed order to compare with a literal list. Subfolders are left out,
    // and a folder that does not exist gives an empty list.
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // Splitting at CR LF also checks the line ends: a file with bare LF would come back as a
    // single line. Empty parts are dropped, so last() is the last written text and not the rest
    // after the final line end. A file that can't be opened gives an empty list.
    static QStringList linesOf(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    // Only the count leaves the callback, so no reference to the data set is kept after with()
    // returns. The conversion to size_t lets QCOMPARE match the type of the expected value.
    static std::size_t records(MainWindow& w) {
        return w.run().acquiredData()->with(
            [](const znmr::TFID_2D& set) { return std::size_t{set.length_2D()}; });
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
        // The order matters as well as the names, because the index 2 checked next stands for
        // "NMR" only in this order.
        QCOMPARE(names, (QStringList{"PPG Editor", "Compiled PPG", "NMR", "Data Process"}));
        // Start-up brings the NMR page to the front.
        QCOMPARE(pages->currentIndex(), 2);
        // The other tests and the page code meet through these object names; passing the name as
        // the failure message tells which control is missing.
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
                                 "autoSaveCheckBox",
                                 "loadExpButton"})
            QVERIFY2(w.findChild<QWidget*>(name), name);
        // No program yet: Run is disabled, and without GPIB the terminal has no GPIB page.
        QVERIFY(!w.findChild<QPushButton*>("runStopButton")->isEnabled());
        auto* terminals = w.findChild<QTabWidget*>("InterfacePageControl");
        for (int i = 0; i < terminals->count(); ++i)
            QVERIFY(terminals->tabText(i) != "GPIB-488");
        // "Close" is what the button offers on an open link, so this shows that the window opened
        // the simulated link by itself at start-up.
        QCOMPARE(w.findChild<QPushButton*>("ppgOpenCloseButton")->text(), QString("Close"));
    }

    void withGpibTheMagnetCurrentIsAVariable() {
        const QString ini = dir.filePath("gpib.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[MISC]\r\nuseGPIB=1\r\n");
        // Closing flushes the text to disk before the window is built, because the GPIB choice is
        // already visible in the pages right after construction.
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
        // The program does not declare "Magnet Current", so the row found after compiling can only
        // have been added by the window because GPIB is in use.
        w.openAndCompile(program());
        auto* variables = w.findChild<QTreeWidget*>("VariableListView");
        QVERIFY(!variables->findItems("Magnet Current", Qt::MatchExactly).isEmpty());
    }

    // The status bar keeps the link's backend and state in view; Close and Open follow.
    void theStatusBarNamesTheLinkAndItsState() {
        MainWindow w(options());
        auto* label = w.findChild<QLabel*>("linkStatusLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Link: simulated spectrometer"));
        auto* openClose = w.findChild<QPushButton*>("ppgOpenCloseButton");
        // The click takes effect before it returns, so caption and label are compared without
        // waiting. The second click must bring back exactly the first texts.
        openClose->click();
        QCOMPARE(openClose->text(), QString("Open"));
        QCOMPARE(label->text(), QString("Link closed (simulated spectrometer)"));
        openClose->click();
        QCOMPARE(openClose->text(), QString("Close"));
        QCOMPARE(label->text(), QString("Link: simulated spectrometer"));
    }

    // Either plot's "Style setting" opens the dialog modally on that plot's record: the rest
    // of the window takes no input until it is closed.
    void theStyleDialogIsModalOnThePlotOfItsButton() {
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        struct Case {
            const char* button;
            const char* checked;
        };
        for (const Case& c : {Case{"styleSetButton", "acqRadioButton"},
                              Case{"procFIDStyleSetButton", "procRadioButton"}}) {
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            w.findChild<QPushButton*>(c.button)->click();
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY2(modal != nullptr, c.button);
            QCOMPARE(modal->objectName(), QString("styleSettingForm"));
            QVERIFY2(modal->findChild<QRadioButton*>(c.checked)->isChecked(), c.checked);
            modal->close();
        }
        QVERIFY(QApplication::activeModalWidget() == nullptr);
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
        // The caption must change within the click itself. A waiting check here could miss it,
        // since three scans of about a millisecond are soon over.
        QCOMPARE(run->text(), QString("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(run->text(), QString("Run"), 10000);
        const QString info = w.findChild<QPlainTextEdit*>("infoMemo2")->toPlainText();
        QVERIFY2(info.contains("Sequence started at "), qPrintable(info));
        QVERIFY2(info.contains("Sequence FINISHED at "), qPrintable(info));
        // Both numbers come from the default NA of program(): 3 scans done of 3 asked for.
        QCOMPARE(w.findChild<QLineEdit*>("acqCountEdit")->text(), QString("3/3 scans"));
        const auto records =
            w.run().acquiredData()->with([](const znmr::TFID_2D& set) { return set.length_2D(); });
        // Without an array the scans are added into one record, so NA = 3 still gives a length of
        // 1. An array run has one record for each item instead.
        QCOMPARE(records, 1u);
    }

    // Apply on the Variables tab sends the update to the pulser; the Compiled PPG page hears of
    // it and draws the listing and the diagram again: VD from 100 to 300 µs moves the 90° pulse
    // from 1 + 10 + 100 to 1 + 10 + 300 µs.
    void aLiveUpdateRedrawsTheCompiledPage() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(inversionRecovery());
        auto* timing = w.findChild<znmr::app::TimingWidget*>("timingDiagram");
        QVERIFY(timing);
        const auto pulseAt = [timing] {
            const auto& d = timing->diagram();
            for (const auto& r : d.rows)
                if (r.channel == 1 && r.gate == "TX" && r.bars.size() == 2)
                    return d.realUs(r.bars[1].startUs);
            return -1.0;
        };
        QCOMPARE(pulseAt(), 111.0);
        auto* list = w.findChild<QTreeWidget*>("VariableListView");
        const auto vd = list->findItems("VD", Qt::MatchExactly);
        QCOMPARE(vd.size(), 1);
        list->setCurrentItem(vd.first());
        auto* edit = w.findChild<QLineEdit*>("VariableEdit");
        edit->selectAll();
        QTest::keyClicks(edit, "300");
        auto* apply = w.findChild<QPushButton*>("applyButton");
        QVERIFY(apply->isEnabled());
        apply->click();
        // The lines go out from the link's thread; the page hears of them when they have.
        QTRY_COMPARE(pulseAt(), 311.0);
        // 300 µs is 48000 counts, 4 of them the pulser's own.
        const QString listing = w.findChild<QPlainTextEdit*>("compiledPPGMemo")->toPlainText();
        QVERIFY2(listing.contains("= A1 000000BB7C"), qPrintable(listing));
    }

    void settingsSurviveARestart() {
        // An ini file of its own keeps the programs opened by other tests out of the history,
        // which must hold exactly one entry at the end.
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
            // Read back after the move instead of being taken as 20, 30: move() places the window
            // frame, while geometry() describes the area inside it, so the two can differ by the
            // frame.
            closedAt = w.geometry();
            w.close();
        }
        const znmr::app::Settings saved = znmr::app::readSettings(ini.toStdString());
        QCOMPARE(saved.window, (znmr::app::Rect{closedAt.x(), closedAt.y(), closedAt.width(),
                                                closedAt.height()}));
        // The first window is closed and destroyed by now, so this one can know the geometry and
        // the opened program only from the file.
        MainWindow again(o);
        QCOMPARE(again.editorPage()->model().history(),
                 (std::vector<std::string>{file.toStdString()}));
    }

    // The NMR page's divider stays where the operator left it, and a wider window widens the
    // plot side only.
    void theNmrPageDividerSurvivesARestart() {
        const QString ini = dir.filePath("divider.ini");
        MainWindowOptions o = options();
        o.iniFile = ini.toStdString();
        QList<int> left;
        {
            MainWindow w(o);
            w.setWindowState(Qt::WindowNoState); // a first start maximises on a small screen
            w.setGeometry(10, 40, 1200, 700);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* split = w.findChild<QSplitter*>("NMRPageSplitter");
            QVERIFY(split);
            const int total = split->sizes()[0] + split->sizes()[1];
            split->setSizes({total - 480, 480});
            QCoreApplication::processEvents();
            left = split->sizes();
            w.resize(1400, 700);
            QTRY_VERIFY(split->sizes()[0] > left[0]);
            QCOMPARE(split->sizes()[1], left[1]);
            left = split->sizes();
            w.close();
        }
        QCOMPARE(znmr::app::readSettings(ini.toStdString()).nmrSplitter,
                 (std::vector<int>{left[0], left[1]}));
        MainWindow again(o);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // The offscreen screen (800 px) is smaller than the window was: the plot side gives up
        // the width, the settings side keeps its own.
        QTRY_COMPARE(again.findChild<QSplitter*>("NMRPageSplitter")->sizes()[1], left[1]);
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

        // Closed during its run, the window keeps the run's journal beside its settings; the
        // next start offers it, and No deletes it.
        const QString journal = dir.filePath("acquisition.journal");
        QVERIFY(QFile::exists(journal));
        QString asked;
        answerNextQuestion(QMessageBox::No, &asked);
        { MainWindow again(options()); }
        QVERIFY2(asked.startsWith("The last run was not saved: the program ended during it. Its "
                                  "journal \"" +
                                  journal + "\" holds "),
                 qPrintable(asked));
        QVERIFY(!QFile::exists(journal));
        // A window that closes after its run leaves none.
        {
            MainWindow w(options());
            w.show();
            w.openAndCompile(program());
            runToTheEnd(w);
            w.close();
        }
        QVERIFY(!QFile::exists(journal));
    }

    // "Path" takes the chosen name without its extensions as the base name of the data files,
    // in a folder of that name.
    void pathGivesTheFolderAndTheBaseName() {
        MainWindow w(options());
        struct Case {
            std::string chosen, dataFilePath, baseName;
        };
        // The cases cover a plain name, a trailing slash that is dropped, and a name with two
        // extensions: "run3.fid.bak" is cut at its first dot to "run3", not at its last to
        // "run3.fid".
        for (const Case& c : {Case{"/data/nmr/run1", "/data/nmr/run1", "run1"},
                              Case{"/data/nmr/run2/", "/data/nmr/run2", "run2"},
                              Case{"/data/nmr/run3.fid.bak", "/data/nmr/run3", "run3"}}) {
            w.setDataPath(c.chosen);
            QCOMPARE(w.settings().DataFilePath, c.dataFilePath);
            QCOMPARE(w.dataBaseName(), c.baseName);
            QCOMPARE(w.findChild<QLineEdit*>("currentDirectoryEdit")->text(),
                     QString::fromStdString(c.dataFilePath));
        }
        // Choosing a path only sets names; the folder is not created until something is saved.
        QVERIFY(!QDir("/data/nmr/run1").exists());
    }

    void saveWritesTheDataSetIntoTheChosenFolder() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(program());
        // Neither "sets" nor "run1" exists yet, so the save has to create both levels.
        const QString folder = dir.filePath("sets/run1");
        w.setDataPath(folder.toStdString());
        runToTheEnd(w);
        w.findChild<QPushButton*>("dataSaveButton")->click();
        // The program and experiment copies keep the program's name, "quick", while the log and
        // data files take the base name of the chosen path, "run1". The gate file, which this
        // program names by its full path, is not copied.
        QCOMPARE(filesIn(folder),
                 (QStringList{"quick.exp", "quick.ppg", "run1.log", "run1.sm2d", "run1.sm2p"}));
        const QStringList info =
            w.findChild<QPlainTextEdit*>("infoMemo2")->toPlainText().split('\n');
        QVERIFY2(info.last().startsWith("\"run1\" saved at "), qPrintable(info.last()));
        // The list search matches a regular expression against whole entries, so the pattern needs
        // the trailing ".*" to cover the time after the fixed words.
        QVERIFY(info.indexOf(QRegularExpression("^Sequence FINISHED at .*")) >= 0);
        // The log ends with the saved-at line; the editor now holds the copy in the data set.
        QCOMPARE(linesOf(folder + "/run1.log").last(), info.last());
        // The 64 is the AL value of the compiled program, carried through the run into the
        // parameter file.
        QCOMPARE(linesOf(folder + "/run1.sm2p").first(), QString("point=64"));
        QCOMPARE(QString::fromStdString(w.editorPage()->model().currentFileName()),
                 folder + "/quick.ppg");
    }

    void automaticSaveAtTheEndOfEachRunIntoNumberedFolders() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(program());
        // The path and both check boxes are set before the first run, because the data set is
        // written at its end without any press of Save.
        const QString folder = dir.filePath("auto/exp");
        w.setDataPath(folder.toStdString());
        w.findChild<QCheckBox*>("autoSaveCheckBox")->click();
        w.findChild<QCheckBox*>("subDirectoryCheckBox")->click();
        runToTheEnd(w);
        QCOMPARE(filesIn(folder + "/1"),
                 (QStringList{"exp.log", "exp.sm2d", "exp.sm2p", "quick.exp", "quick.ppg"}));
        // The editor now points into folder 1; the next run saves into the next folder.
        runToTheEnd(w);
        // The second folder lies beside the first, as auto/exp/2 and not auto/exp/1/2, although
        // the program now being edited is the copy inside folder 1.
        QVERIFY(QFile::exists(folder + "/2/exp.sm2d"));
        const auto saved =
            znmr::acquisition::loadExperiment((folder + "/2/quick.exp").toStdString());
        QVERIFY(saved.automaticDataSave);
        QVERIFY(saved.createSubDirectory);
        // The experiment stores the base name alone; the folder number is not part of it.
        QCOMPARE(saved.fileName, std::string("exp"));
    }

    void theArrayTabArraysAVariableForARun() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(inversionRecovery());
        auto* enable = w.findChild<QCheckBox*>("enableArrayCheckBox");
        auto* combo = w.findChild<QComboBox*>("variableComboBox");
        QCOMPARE(combo->placeholderText(), QString("no array"));
        enable->click();
        QVERIFY(enable->isChecked());
        QCOMPARE(combo->placeholderText(), QString("Select from below"));
        QVERIFY(combo->findText("NA") < 0);
        const int vd = combo->findText("VD");
        QVERIFY(vd >= 0);
        emit combo->activated(vd);
        auto* group = w.findChild<QGroupBox*>("arrayVariableGroupBox");
        QVERIFY(!group->isHidden());
        QCOMPARE(group->title(), QString("VD"));
        QCOMPARE(w.findChild<QLineEdit*>("initialValueEdit")->text(), QString("100"));
        QCOMPARE(w.findChild<QLineEdit*>("arrayLengthEdit")->text(), QString("1"));
        QVERIFY(!w.findChild<QComboBox*>("incrementUnitComboBox")->isHidden());
        w.findChild<QRadioButton*>("randomArrayRadioButton")->click();
        QVERIFY(!w.findChild<QWidget*>("randomArrayPanel")->isHidden());
        w.findChild<QPlainTextEdit*>("randomArrayMemo")->setPlainText("100\n\n200\n300");
        w.findChild<QPushButton*>("randomArrayApplyButton")->click();
        auto* list = w.findChild<QListWidget*>("ArrayVariableListBox");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("VD:  (3 items; 100,200,300)"));
        QVERIFY(group->isHidden());
        QCOMPARE(combo->findText("VD"), -1);
        // Before the run: the values in VD's unit and how long the run will take.
        const QStringList preview = w.findChild<QLabel*>("arrayPreviewLabel")->text().split('\n');
        QCOMPARE(preview.size(), 2);
        QCOMPARE(preview[0], QString("VD: 100u, 200u, 300u (3 values)"));
        QVERIFY2(preview[1].startsWith("Total time of the run: 3 points, "),
                 qPrintable(preview[1]));

        runToTheEnd(w);
        QCOMPARE(records(w), std::size_t{3});
        QCOMPARE(w.findChild<QLineEdit*>("arrayCountEdit")->text(), QString("Array(VD) 3/3"));
        const QString info = w.findChild<QPlainTextEdit*>("infoMemo2")->toPlainText();
        QVERIFY2(info.contains("Array (2/3) started at "), qPrintable(info));
        QVERIFY2(info.contains("Array (3/3) started at "), qPrintable(info));
        // The end of the run gives VD its first value back.
        const auto vdRow =
            w.findChild<QTreeWidget*>("VariableListView")->findItems("VD", Qt::MatchExactly);
        QCOMPARE(vdRow.size(), 1);
        QCOMPARE(vdRow.first()->text(2), QString("100u"));
    }

    void leavingTheArrayTabUnfinishedDisablesTheArray() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(inversionRecovery());
        auto* settings = w.findChild<QTabWidget*>("NMRSettingsPageControl");
        settings->setCurrentIndex(2);
        auto* enable = w.findChild<QCheckBox*>("enableArrayCheckBox");
        // Enabling the array without choosing a variable is what counts as unfinished when the tab
        // is left.
        enable->click();
        QVERIFY(enable->isChecked());
        QString shown;
        // Leaving the tab opens the message box inside setCurrentIndex(), so the answer is queued
        // first. The box is accepted before that call returns, so the local string captured by
        // reference is still alive.
        QTimer::singleShot(0, [&shown] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                    shown = box->text();
                    box->accept();
                }
        });
        settings->setCurrentIndex(0);
        QCOMPARE(shown, QString("Array setting has not been finished, and has been disabled "
                                "automatically."));
        QVERIFY(!enable->isChecked());
        // The option used by the run has to be cleared along with the check box, or the next run
        // would still be an array.
        QVERIFY(!w.run().options().enableArray);
    }

    // Two experiment files, each beside its program, run one after the other and save their
    // data beside themselves.
    void aJobQueueRunsEachExperiment() {
        MainWindow w(options());
        w.show();
        QStringList files;
        for (const char* name : {"jobA", "jobB"}) {
            const QString folder = dir.filePath(name);
            QVERIFY(QDir().mkpath(folder));
            // Long enough for the queue to see the run start before it ends.
            program(2, folder, "100m");
            // Both folders hold files of the same names, and the program is given without a
            // folder, so each job must find "quick.ppg" beside its own job.exp and save its data
            // there.
            znmr::acquisition::ExperimentSettings e;
            e.automaticDataSave = true;
            e.fileName = "job";
            e.ppgFileName = "quick.ppg";
            e.carrierFrequency = 42.5;
            const QString file = folder + "/job.exp";
            znmr::acquisition::writeExperimentFile(file.toStdString(), e);
            files << file;
        }
        for (const QString& file : files)
            w.jobQueue().addJob(file.toStdString());
        // The jobs were added directly to the queue and not through the page, so the page is
        // rendered again before its list is counted.
        w.nmrPage()->render();
        QCOMPARE(w.findChild<QListWidget*>("jobListBox")->count(), 2);
        w.findChild<QSpinBox*>("jobIntervalEdit")->setValue(1);
        auto* runJob = w.findChild<QPushButton*>("jobImplementButton");
        runJob->click();
        QVERIFY(!runJob->isEnabled());
        // The data files mark the progress of the queue: jobA's file is awaited first, then
        // jobB's, each with its own time limit. The button is enabled again only when the whole
        // queue is done.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("jobA/job.sm2d")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("jobB/job.sm2d")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(runJob->isEnabled(), 10000);
        QVERIFY(w.jobQueue().job() == nullptr);
        // The window keeps the settings of the last experiment, so the data path is jobB's folder
        // and the carrier frequency is the one loaded from its file.
        QCOMPARE(w.settings().DataFilePath, dir.filePath("jobB").toStdString());
        QCOMPARE(w.findChild<QLineEdit*>("carrierFrequencyEdit")->text(), QString("42.5"));
        QCOMPARE(linesOf(dir.filePath("jobB/job.sm2p")).at(2), QString("sf1=42.5"));
    }

    // "Path" is a save dialog: it starts in the folder of the data set chosen last, takes a
    // name that does not exist yet, and the folder is made by the Save, which asks nothing.
    void thePathDialogTakesANewNameAndTheSaveMakesItsFolder() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(program());
        const QString sets = dir.filePath("pathsets");
        QVERIFY(QDir().mkpath(sets));
        w.setDataPath((sets + "/old").toStdString());
        QString startedIn;
        QTimer::singleShot(0, [&startedIn, sets] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                    startedIn = dialog->directory().absolutePath();
                    dialog->selectFile(sets + "/ir1");
                    static_cast<QDialog*>(dialog)->accept(); // as the Save button does
                }
        });
        w.findChild<QPushButton*>("setPathButton")->click();
        QCOMPARE(startedIn, sets);
        QCOMPARE(w.settings().DataFilePath, (sets + "/ir1").toStdString());
        QCOMPARE(w.dataBaseName(), std::string("ir1"));
        QVERIFY(!QDir(sets + "/ir1").exists());
        // The dialog's own event loop let the transfer begin; Run comes back when it is done.
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QPushButton*>("runStopButton")->isEnabled(), 15000);

        runToTheEnd(w);
        QString asked;
        answerNextQuestion(QMessageBox::No, &asked);
        w.findChild<QPushButton*>("dataSaveButton")->click();
        QCOMPARE(asked, QString());
        QVERIFY(QFile::exists(sets + "/ir1/ir1.sm2d"));
        QCoreApplication::processEvents(); // the unused answer goes
    }

    // An empty folder holds nothing to overwrite; the text data option clicked after the run
    // reaches the next Save.
    void anEmptyFolderIsSavedWithoutAQuestionAndTheTextOptionTakesEffectAtOnce() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(program());
        const QString folder = dir.filePath("sets/empty");
        QVERIFY(QDir().mkpath(folder));
        w.setDataPath(folder.toStdString());
        runToTheEnd(w);
        w.findChild<QCheckBox*>("asciSaveCheckBox")->click();
        QString asked;
        answerNextQuestion(QMessageBox::No, &asked);
        w.findChild<QPushButton*>("dataSaveButton")->click();
        QCOMPARE(asked, QString());
        QVERIFY(QFile::exists(folder + "/empty.sm2d"));
        QVERIFY(QFile::exists(folder + "/empty.dat"));
        QCoreApplication::processEvents();
    }

    void saveAsksBeforeOverwritingTheFolder() {
        MainWindow w(options());
        w.show();
        w.openAndCompile(program());
        const QString folder = dir.filePath("sets/again");
        w.setDataPath(folder.toStdString());
        runToTheEnd(w);
        auto* save = w.findChild<QPushButton*>("dataSaveButton");
        save->click();
        QVERIFY(QFile::exists(folder + "/again.sm2d"));
        QFile::remove(folder + "/again.sm2d");
        QString asked;
        answerNextQuestion(QMessageBox::No, &asked);
        save->click();
        QCOMPARE(asked, folder + " already exists. Overwrite?");
        QVERIFY(!QFile::exists(folder + "/again.sm2d"));
    }

    void loadingAnExperimentRestoresItsArrayAndOptions() {
        MainWindow w(options());
        w.show();
        QCOMPARE(w.loadExperiment(dir.filePath("none.exp").toStdString()),
                 std::string("File does not exist."));
        const QString folder = dir.filePath("irexp");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(inversionRecovery(), folder + "/ir.ppg"));
        znmr::acquisition::ExperimentSettings e;
        e.fileName = "t1";
        e.ppgFileName = "ir.ppg";
        e.carrierFrequency = 60.25;
        e.arrayEnabled = true;
        e.arrayLength = 3;
        e.arrays = {{"VD", znmr::TKindOfArray::Linear, 100, 50, {}, -1}};
        e.acquisitionPhase = 90;
        e.transferEveryScan = false;
        e.scansPerTransfer = 4;
        const std::string file = (folder + "/t1.exp").toStdString();
        znmr::acquisition::writeExperimentFile(file, e);
        QCOMPARE(w.loadExperiment(file), std::string());
        QCOMPARE(w.settings().DataFilePath, folder.toStdString());
        QCOMPARE(w.dataBaseName(), std::string("t1"));
        QCOMPARE(w.findChild<QLineEdit*>("carrierFrequencyEdit")->text(), QString("60.25"));
        QCOMPARE(w.findChild<QLineEdit*>("AcqPhaseEdit")->text(), QString("90"));
        QVERIFY(w.findChild<QRadioButton*>("stepRadioButton2")->isChecked());
        QVERIFY(w.findChild<QCheckBox*>("enableArrayCheckBox")->isChecked());
        auto* list = w.findChild<QListWidget*>("ArrayVariableListBox");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("VD: 100u + (n−1)·50u, n = 1..3"));
        QCOMPARE(w.arrayPanel().arrayLength(), 3);
        QVERIFY(w.findChild<QPushButton*>("runStopButton")->isEnabled());
    }
};

// Creates the application and calls each private slot as a test. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
