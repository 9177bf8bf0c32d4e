// The "Modulation" page beside "Recent Files" on the offscreen platform: Map with good and
// faulty templates and rows, Open and Save through the editor page's dialogs, and the two Clear
// buttons.
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "app/editor_page.h"
#include "scripted_editor_dialogs.h"

using znmr::app::Answer;
using znmr::app::EditorDialogs;
using znmr::app::EditorPage;
using znmr::app::FileChooser;

namespace {

using FakeDialogs = znmr::test::ScriptedEditorDialogs;

} // namespace

// Works the modulation controls of an EditorPage without a main window, by mouse clicks and by
// reading the two memos. Each test gets a new page and a cleared set of scripted dialogs: a test
// puts file choices in before a click, then reads back which choosers were asked for and which
// messages were shown. The page holds a pointer to the dialogs, so it is destroyed after each test
// while they still exist.
class ModulationPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<EditorPage> page;
    FakeDialogs dialogs;

    // Stops the whole test program on an unknown name, because a helper that returns a pointer
    // can't use QVERIFY, which returns without a value.
    template <class W> W* control(const char* name) {
        W* w = page->findChild<W*>(name);
        if (w == nullptr)
            qFatal("no control %s", name);
        return w;
    }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    QPlainTextEdit* params() { return control<QPlainTextEdit>("modParamsMemo"); }
    QPlainTextEdit* sequence() { return control<QPlainTextEdit>("modSeqMemo"); }

private slots:
    void init() {
        page = std::make_unique<EditorPage>();
        // Assigning a new value clears the recorded messages, questions and choices but keeps the
        // object's address, which is what the page is given next.
        dialogs = FakeDialogs{};
        page->setDialogs(&dialogs);
    }
    // Members are destroyed in reverse order, so without this reset the dialogs would go before
    // the page that points to them.
    void cleanup() { page.reset(); }

    void pageSitsBesideRecentFiles() {
        auto* tabs = control<QTabWidget>("HistoryPageControl");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), "Recent Files");
        QCOMPARE(tabs->tabText(1), "Modulation");
        const std::vector<std::pair<const char*, const char*>> buttons = {
            {"openModParamsButton", "Open"},
            {"clearModParamsButton", "Clear"},
            {"mapModParamsButton", "Map"},
            {"modSeqSaveButton", "Save"},
            {"clearModSeqMemoButton", "Clear"}};
        for (const auto& [name, caption] : buttons)
            QCOMPARE(control<QPushButton>(name)->text(), caption);
        QVERIFY(tabs->widget(1)->isAncestorOf(control<QLineEdit>("seqEdit")));
    }

    void map_data() {
        // The columns are fetched by name in map(). "old" as expected lines means that Map refused
        // the template and left the result memo untouched.
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("two rows") << "pulse(%1, %2)"
                                  << "10u 0\n20u 90"
                                  << "pulse(10u, 0)\npulse(20u, 90)" << QStringList{};
        QTest::newRow("extra values ignored, blank runs") << "d%1"
                                                          << "  5m   7 8  \n"
                                                          << "d5m" << QStringList{};
        // The second row has one value for two placeholders, so mapping stops there: the first
        // line stays and the valid third row is never reached.
        QTest::newRow("short row keeps earlier lines")
            << "pulse(%1, %2)"
            << "10u 0\n10u\n30u 180"
            << "pulse(10u, 0)" << QStringList{"Invalid expression."};
        QTest::newRow("empty row stops") << "%1;"
                                         << "a\n\nb"
                                         << "a;" << QStringList{"Invalid expression."};
        // Placeholders must be numbered from 1 in the order they appear, so a template starting
        // with %2 is refused before any row is used.
        QTest::newRow("wrong first number")
            << "%2 x"
            << "1 2"
            << "old" << QStringList{"\"%\" must be followed by \"1\"."};
        // %1 and %2 are in order, so the bare third percent sign is reported with the number
        // expected there, 3.
        QTest::newRow("lone percent at end")
            << "%1 %2 %"
            << "1 2 3"
            << "old" << QStringList{"\"%\" must be followed by \"3\"."};
        QTest::newRow("no placeholder") << "pulse"
                                        << "1"
                                        << "old" << QStringList{"%1,%2,... not found."};
    }
    void map() {
        QFETCH(QString, templ);
        QFETCH(QString, rows);
        QFETCH(QString, lines);
        QFETCH(QStringList, messages);
        params()->setPlainText(rows);
        control<QLineEdit>("seqEdit")->setText(templ);
        // The preset text tells a refused template, which leaves it, from a mapped one, which
        // replaces it.
        sequence()->setPlainText("old");
        click("mapModParamsButton");
        QCOMPARE(sequence()->toPlainText(), lines);
        QCOMPARE(dialogs.messages, messages);
    }

    void saveRefusesEmptyResultBeforeAskingForAFile() {
        click("modSeqSaveButton");
        QCOMPARE(dialogs.messages, QStringList{"Empty!"});
        // No chooser may have been opened: the empty result is refused before the user is asked
        // for a file name.
        QVERIFY(dialogs.asked.empty());
    }

    void saveWritesLinesWithCrLf() {
        const QString path = dir.filePath("seq.txt");
        sequence()->setPlainText("pulse(10u, 0)\npulse(20u, 90)");
        dialogs.choices.push_back(path.toStdString());
        click("modSeqSaveButton");
        QCOMPARE(dialogs.asked, std::vector<FileChooser>{FileChooser::saveModulationLines});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each line ends in CR LF, the last one included, although the memo itself separates lines
        // with a bare newline and has none at the end.
        QCOMPARE(f.readAll(), QByteArray("pulse(10u, 0)\r\npulse(20u, 90)\r\n"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void openLoadsTheTableOrNamesAMissingFile() {
        const QString path = dir.filePath("rows.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("10u 0\r\n20u 90\r\n");
        f.close();
        // One choice is used for each click on Open: first the existing file, then the missing
        // one.
        dialogs.choices = {path.toStdString(), dir.filePath("missing.txt").toStdString()};
        click("openModParamsButton");
        QCOMPARE(params()->toPlainText(), "10u 0\n20u 90");
        click("openModParamsButton");
        QCOMPARE(dialogs.messages, QStringList{"File does not exist."});
        // A failed open must leave the table loaded before it as it was.
        QCOMPARE(params()->toPlainText(), "10u 0\n20u 90");
        QCOMPARE(dialogs.asked, std::vector<FileChooser>(2, FileChooser::openModulationParams));
    }

    void clearButtonsEmptyTheirMemo() {
        params()->setPlainText("1 2");
        sequence()->setPlainText("x");
        click("clearModParamsButton");
        QCOMPARE(params()->toPlainText(), "");
        // Checked between the two clicks, to show that the first button leaves the other memo
        // alone.
        QCOMPARE(sequence()->toPlainText(), "x");
        click("clearModSeqMemoButton");
        QCOMPARE(sequence()->toPlainText(), "");
    }
};

QTEST_MAIN(ModulationPageTest)
#include "modulation_page_test.moc"
