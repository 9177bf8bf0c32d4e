// The "PPG Editor" and "Compiled PPG" pages on the offscreen platform: the named controls,
// typing and saving (also of a file that is not UTF-8), Compile filling the panes and the
// listing, a double-click on an error line, the recent-files list with its pop-up Close, the
// transfer signals and the colours of the highlighter.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <deque>
#include <tuple>

#include "app/code_editor.h"
#include "app/compiled_page.h"
#include "app/editor_page.h"
#include "app/ppg_highlighter.h"
#include "scripted_editor_dialogs.h"

using znmr::TnmrPPG;
using znmr::app::Answer;
using znmr::app::CodeEditor;
using znmr::app::CompiledPage;
using znmr::app::EditorDialogs;
using znmr::app::EditorPage;
using znmr::app::FileChooser;
using znmr::app::PpgHighlighter;

namespace {

using FakeDialogs = znmr::test::ScriptedEditorDialogs;

// ZNMR_SOURCE_DIR is a macro for a string literal, so the path points at the examples folder of
// the source tree itself. Tests that open these files must not click Save, or they would rewrite
// the examples; tests that save work on copies in the temporary directory.
QString example(const char* name) {
    return QString(ZNMR_SOURCE_DIR) + "/examples/" + name;
}

// The foreground colour the highlighter gave the character at `pos` of the block.
QColor colourAt(const QTextBlock& block, int pos) {
    // The formats are read from the block's layout because QSyntaxHighlighter puts its colours
    // there and leaves the character formats of the document alone. The ranges are half open:
    // start 11 with length 2 covers positions 11 and 12.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length)
            return r.format.foreground().color();
    // An invalid QColor stands for "no range covers this character". It equals QColor(), which the
    // check for names before a compile relies on.
    return {};
}

} // namespace

// Qt Test runs each private slot as a test of its own. Every test that needs the pages builds a
// fresh Pages, but the temporary directory is shared by all of them, so a file name used twice
// refers to the same file on disk.
class EditorPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Opening with WriteOnly truncates, so a name written earlier is replaced. Without the Text
    // flag the bytes reach the disk as given, "\r\n" included. The QFile closes when it goes out
    // of scope, so the contents are flushed before the caller opens the returned path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Also read without the Text flag, so that a comparison sees the real line endings.
    QByteArray read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A program that uses the example gate file, one line per entry.
    QString program(const QString& name, const QStringList& body) {
        return write(
            name,
            ("uses = " + example("spectrometer.gates") + ";\n" + body.join('\n') + "\n").toUtf8());
    }

    // The order of the members matters. The compiled page is built on the editor page, and the
    // editor page is given a pointer to the dialogs, so the dialogs come first and are destroyed
    // last.
    struct Pages {
        FakeDialogs dialogs;
        EditorPage editor;
        CompiledPage compiled{editor};
        Pages() { editor.setDialogs(&dialogs); }
        // Searches by object name, first below the editor page and then below the compiled page,
        // so a test need not know which page owns a control. The result is null if neither has it
        // or if its type is not T; most callers use it without a check.
        template <class T> T* find(const char* name) {
            T* w = editor.findChild<T*>(name);
            return w != nullptr ? w : compiled.findChild<T*>(name);
        }
        // The label has no name of its own here: it is the first QLabel found inside the status
        // bar.
        QString caretText() {
            return find<QStatusBar>("EditorStatusBar")->findChild<QLabel*>()->text();
        }
    };

private slots:
    void namedControlsAndCaptions() {
        Pages p;
        // In a Qt button text "&&" shows as one ampersand, while a single "&" would mark a
        // mnemonic. text() returns the raw string, so the double form is expected here.
        const std::pair<const char*, const char*> buttons[] = {
            {"SpeedButton3", "New"},        {"SpeedButton1", "Open"},
            {"ppgSaveBtn", "Save"},         {"SpeedButton2", "Save As"},
            {"compileButton", "Compile"},   {"compileAndTransferButton", "Compile && Transfer"},
            {"transferButton", "TRANSFER"}, {"compiledPPGExportButton", "Export to File"},
        };
        for (const auto& [name, caption] : buttons) {
            auto* b = p.find<QPushButton>(name);
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QString(caption));
        }
        // With no file and no compile there is nothing to save, transfer or export. Compile is
        // enabled all the same; without a saved file it answers with a message, as
        // compileWithoutASavedFileAsksToSave checks.
        QVERIFY(!p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        QVERIFY(!p.find<QPushButton>("transferButton")->isEnabled());
        QVERIFY(!p.find<QPushButton>("compiledPPGExportButton")->isEnabled());
        QVERIFY(p.find<QPushButton>("compileButton")->isEnabled());

        for (const char* name : {"PPGMemo", "errorMessageMemo", "WarningsMemo", "compiledPPGMemo"})
            QVERIFY2(p.find<QPlainTextEdit>(name), name);
        for (const char* name : {"errorMessageMemo", "WarningsMemo", "compiledPPGMemo"})
            QVERIFY2(p.find<QPlainTextEdit>(name)->isReadOnly(), name);
        QVERIFY(p.find<QLabel>("currentFileNameLabel"));
        QVERIFY(p.find<QListWidget>("EditorHistoryListBox"));
        QVERIFY(p.find<QListWidget>("CHListView"));
        auto* close = p.editor.findChild<QAction*>("ClosePopup");
        QVERIFY(close);
        QCOMPARE(close->text(), QString("Close"));

        // The order of the tabs is fixed here because aDoubleClickOnAnErrorLineMovesTheCaretThere
        // addresses them by index, 0 for errors and 1 for warnings.
        auto* messages = p.find<QTabWidget>("PageControl3");
        QVERIFY(messages);
        QCOMPARE(messages->tabText(0), QString("Error(s)"));
        QCOMPARE(messages->tabText(1), QString("Warning(s)"));
        QCOMPARE(messages->widget(0), p.find<QPlainTextEdit>("errorMessageMemo"));
        QCOMPARE(messages->widget(1), p.find<QPlainTextEdit>("WarningsMemo"));
        // The caret at the very start of the text.
        QCOMPARE(p.caretText(), QString("1 : 1"));
    }

    void typingMarksTheFileModifiedAndSaveWritesIt() {
        Pages p;
        const QString file = write("typed.ppg", "start\r\n");
        QVERIFY(p.editor.openFile(file));
        QCOMPARE(p.find<QLabel>("currentFileNameLabel")->text(), file);
        auto* save = p.find<QPushButton>("ppgSaveBtn");
        QVERIFY(!save->isEnabled());
        QVERIFY(!p.editor.model().modified());

        // The spy starts after openFile, so it records just the caret moves of this edit.
        QSignalSpy caret(&p.editor, &EditorPage::caretMoved);
        auto* editor = p.find<QPlainTextEdit>("PPGMemo");
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClicks(editor, "x");
        QVERIFY(p.editor.model().modified());
        QVERIFY(save->isEnabled());
        QCOMPARE(caret.last(), (QVariantList{1, 2}));
        QCOMPARE(p.caretText(), QString("1 : 2"));

        save->click();
        // The text widget knows lines, not "\r\n", so this also checks that saving restores the
        // line ending the file had.
        QCOMPARE(read(file), QByteArray("xstart\r\n"));
        QVERIFY(!save->isEnabled());
        QVERIFY(!p.editor.model().modified());
    }

    void aFileThatIsNotUtf8IsSavedBackByteForByte() {
        Pages p;
        // A lone 0xB5 is the micro sign in Latin-1 but is not valid UTF-8. The hex escape ends at
        // the "s" because that is no hex digit; a letter from a to f in its place would be
        // swallowed by the escape.
        const QString file = write("latin1.ppg", "{ 5 \xB5s }\r\n");
        QVERIFY(p.editor.openFile(file));
        auto* editor = p.find<QPlainTextEdit>("PPGMemo");
        // The editor shows the same sign as U+00B5, written here as its UTF-8 bytes C2 B5. The
        // final line break is not part of the shown text.
        QCOMPARE(editor->toPlainText(), QString::fromUtf8("{ 5 \xC2\xB5s }"));
        // As the final line break is not shown, the end of the text lies before it. The "!"
        // therefore lands after the brace, and saving puts "\r\n" behind it again.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, "!");
        p.find<QPushButton>("ppgSaveBtn")->click();
        QCOMPARE(read(file), QByteArray("{ 5 \xB5s }!\r\n"));
    }

    void compileFillsThePanesAndTheListing() {
        Pages p;
        QSignalSpy compiled(&p.editor, &EditorPage::compiled);
        QVERIFY(p.editor.openFile(example("single-pulse.ppg")));
        p.find<QPushButton>("compileButton")->click();
        QCOMPARE(compiled.count(), 1);
        // The signal carries the model's own program object, not a copy of it.
        QCOMPARE(compiled[0][0].value<TnmrPPG*>(), p.editor.model().ppg());
        // Colouring the names of the compile is no edit.
        QVERIFY(!p.editor.model().modified());
        QVERIFY(!p.find<QPushButton>("ppgSaveBtn")->isEnabled());

        auto* errors = p.find<QPlainTextEdit>("errorMessageMemo");
        QCOMPARE(errors->toPlainText(),
                 QString("Compilation has been successful, but please watch a warning message."));
        QCOMPARE(errors->palette().color(QPalette::Text), QColor(0x00, 0x80, 0x00));
        QVERIFY(p.find<QPlainTextEdit>("WarningsMemo")
                    ->toPlainText()
                    .startsWith(" [Warning] : Acquisition phase is not explicitly specified"));
        QCOMPARE(p.find<QPlainTextEdit>("WarningsMemo")->palette().color(QPalette::Text),
                 QColor(0x00, 0x00, 0xFF));

        auto* channels = p.find<QListWidget>("CHListView");
        QCOMPARE(channels->count(), 3);
        QCOMPARE(channels->item(0)->text(), QString("CH1"));
        QCOMPARE(channels->item(2)->text(), QString("CH3"));
        auto* listing = p.find<QPlainTextEdit>("compiledPPGMemo");
        QCOMPARE(listing->document()->blockCount(), 12);
        // Blocks count from 0, so block 3 is the line numbered 003. Its delay is 0x31C = 796, plus
        // 4 gives the 800 counts shown for 5 us. The gates are the set bits of the two words:
        // 0x00000009 has bits 0 and 3, and 0x00000CC8 has bits 3, 6, 7, 10 and 11, which count
        // from 32 and give 35, 38, 39, 42 and 43.
        QCOMPARE(listing->document()->findBlockByNumber(3).text(),
                 QString("003 = A1 000000031C 00000CC8 00000009  | 1 |  OUT (0xA1) for 5 us "
                         "(800=0x000000031C+4 counts) with active gates 0,3,35,38,39,42,43"));
        QCOMPARE(listing->palette().color(QPalette::Text), QColor(0x00, 0x00, 0x80));
        channels->setCurrentRow(1);
        QCOMPARE(listing->document()->findBlockByNumber(3).text(),
                 QString("003 = A1 000000031C 00000000 00000000  | 1 |  OUT (0xA1) for 5 us "
                         "(800=0x000000031C+4 counts) with no active gates"));
        QVERIFY(p.find<QPushButton>("transferButton")->isEnabled());
        QVERIFY(p.find<QPushButton>("compiledPPGExportButton")->isEnabled());
    }

    void compileWithoutASavedFileAsksToSave() {
        Pages p;
        QTest::keyClicks(p.find<QPlainTextEdit>("PPGMemo"), "start");
        // Typed text alone does not enable Save, because there is no file yet to write it to.
        QVERIFY(!p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        p.find<QPushButton>("compileButton")->click();
        QCOMPARE(p.dialogs.messages, QStringList{"Please save the pulse program before compiling"});
    }

    // A character typed and taken back leaves the opened file as it is on disk: Compile asks
    // for no save, the title shows no mark, and the program compiles.
    void anEditTakenBackCompilesWithoutASave() {
        Pages p;
        // Both spies are set up before openFile, so the title sent on opening is recorded too and
        // last() has an entry to return.
        QSignalSpy titles(&p.editor, &EditorPage::titleChanged);
        QSignalSpy compiled(&p.editor, &EditorPage::compiled);
        QVERIFY(p.editor.openFile(example("single-pulse.ppg")));
        QCOMPARE(titles.last().at(0).toString(), QString("single-pulse.ppg"));
        auto* memo = p.find<QPlainTextEdit>("PPGMemo");
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "x");
        QVERIFY(p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        QCOMPARE(titles.last().at(0).toString(), QString("single-pulse.ppg *"));
        // Whether the text is modified depends on its content, not on whether a key was pressed:
        // removing the "x" restores the opened text, so the title mark and the Save button go back
        // as well.
        QTest::keyClick(memo, Qt::Key_Backspace);
        QVERIFY(!p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        QCOMPARE(titles.last().at(0).toString(), QString("single-pulse.ppg"));
        p.find<QPushButton>("compileButton")->click();
        QCOMPARE(p.dialogs.messages, QStringList{});
        QCOMPARE(compiled.count(), 1);
        // The count shows that the signal came; the flag of the program it carries shows that the
        // compile succeeded.
        QVERIFY(compiled.last().at(0).value<TnmrPPG*>()->compiled);
    }

    // A file the editor shows other than its bytes (a UTF-8 byte order mark, which the editor
    // does not show) is still unchanged when nothing was typed, or what was typed is taken back.
    void aFileShownOtherThanItsBytesIsUnchangedUntilEdited() {
        Pages p;
        // EF BB BF is the UTF-8 byte order mark. Since the editor does not show it, comparing the
        // shown text with the bytes on disk would report a change where nobody typed one.
        const QByteArray body = "\xEF\xBB\xBF{ made on Windows }\r\nstart\r\n";
        const QString path = write("bom.ppg", body);
        QVERIFY(p.editor.openFile(path));
        auto* memo = p.find<QPlainTextEdit>("PPGMemo");
        p.editor.highlighter()->setNames({"TX"}, {"T90"}); // recolouring is no edit
        QVERIFY(!p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "x");
        QVERIFY(p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        QTest::keyClick(memo, Qt::Key_Backspace);
        QVERIFY(!p.find<QPushButton>("ppgSaveBtn")->isEnabled());
        QVERIFY(!p.editor.model().modified());
        // Nothing was saved, so the file must still hold its bytes, byte order mark included.
        QCOMPARE(read(path), body);
    }

    // The commands of the tool bar have their keys, and the tooltips name them.
    void theToolBarCommandsHaveKeysNamedInTheirTooltips() {
        Pages p;
        // Each entry holds the object name, the shortcut and the tooltip. The key is spelled out
        // in the tooltip too, so changing a shortcut means changing both.
        const std::tuple<const char*, QKeySequence, const char*> keys[] = {
            {"SpeedButton1", QKeySequence("Ctrl+O"), "Open a pulse program (Ctrl+O)"},
            {"ppgSaveBtn", QKeySequence("Ctrl+S"), "Save the pulse program (Ctrl+S)"},
            {"compileButton", QKeySequence("F7"), "Compile the saved pulse program (F7)"},
            {"compileAndTransferButton", QKeySequence("F8"),
             "Compile and send the program to the pulser (F8)"},
        };
        for (const auto& [name, key, tip] : keys) {
            auto* b = p.find<QPushButton>(name);
            QCOMPARE(b->shortcut(), key);
            QCOMPARE(b->toolTip(), QString(tip));
        }
    }

    // The line a compile error names gets the editor's mark; a good compile removes it.
    void aFailedCompileMarksTheLineOfItsError() {
        Pages p;
        const QString bad = program(
            "bad.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "bogus(3u)", "relax"});
        QVERIFY(p.editor.openFile(bad));
        auto* editor = p.editor.editor();
        // Zero means that no line is marked; real lines count from 1.
        QCOMPARE(editor->markedErrorLine(), 0);
        p.find<QPushButton>("compileButton")->click();
        QCOMPARE(editor->markedErrorLine(), 6);
        QCOMPARE(editor->extraSelections().size(), 1);
        // The mark is an extra selection, drawn over the text without changing the document. Its
        // cursor must sit in the block with the bad command, not just carry the right number.
        QCOMPARE(editor->extraSelections().front().cursor.block().text(), QString("bogus(3u)"));
        QVERIFY(p.editor.openFile(example("single-pulse.ppg")));
        // Opening another file already clears the mark, before any compile. The compile that
        // follows must then leave it cleared.
        QCOMPARE(editor->markedErrorLine(), 0);
        p.find<QPushButton>("compileButton")->click();
        QCOMPARE(editor->markedErrorLine(), 0);
        QVERIFY(editor->extraSelections().isEmpty());
    }

    void aDoubleClickOnAnErrorLineMovesTheCaretThere() {
        Pages p;
        p.editor.resize(1000, 700);
        // The page has to be really shown: the click below is aimed at a position taken from the
        // laid-out text, and that needs the final geometry.
        p.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.editor));
        const QString bad = program(
            "bad.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "bogus(3u)", "relax"});
        QVERIFY(p.editor.openFile(bad));
        auto* messages = p.find<QTabWidget>("PageControl3");
        // Brings the warnings to the front first, so that the check after the compile proves a
        // switch and not the initial state.
        messages->setCurrentIndex(1);
        p.find<QPushButton>("compileButton")->click();
        QCOMPARE(messages->currentIndex(), 0); // the errors come to the front
        auto* errors = p.find<QPlainTextEdit>("errorMessageMemo");
        QCOMPARE(errors->toPlainText(), QString("[ERROR (66) AT LINE 5] : Invalid command: BOGUS"));
        QCOMPARE(errors->palette().color(QPalette::Text), QColor(0xFF, 0x00, 0x00));
        QVERIFY(!p.find<QPushButton>("transferButton")->isEnabled());

        // A new cursor on the document stands at position 0, so its rectangle lies on the first
        // message. cursorRect() uses viewport coordinates, which is why the click goes to the
        // viewport and not to the widget.
        const QPoint onFirstLine = errors->cursorRect(QTextCursor(errors->document())).center();
        QTest::mouseDClick(errors->viewport(), Qt::LeftButton, {}, onFirstLine);
        QCOMPARE(p.editor.editor()->caretLine(), 6);
        QCOMPARE(p.editor.editor()->textCursor().block().text(), QString("bogus(3u)"));
        QCOMPARE(p.caretText(), QString("6 : 1"));
    }

    void historyListLoadsAndClosesEntries() {
        Pages p;
        const QString a = write("a.ppg", "text of a\r\n");
        const QString b = write("b.ppg", "text of b\r\n");
        // The history is set on the model directly, which does not go through the page, so
        // render() is called to bring the list up to date.
        p.editor.model().setHistory({b.toStdString(), a.toStdString()});
        p.editor.render();
        auto* list = p.find<QListWidget>("EditorHistoryListBox");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), "a.ppg  (" + dir.path() + "/)");
        // No file is open yet, so no row is current. That also makes the setCurrentRow(1) below a
        // real change of row, which is what loads the file.
        QCOMPARE(list->currentRow(), -1);

        list->setCurrentRow(1);
        QCOMPARE(p.find<QPlainTextEdit>("PPGMemo")->toPlainText(), QString("text of a"));
        QCOMPARE(p.find<QLabel>("currentFileNameLabel")->text(), a);

        auto* close = p.editor.findChild<QAction*>("ClosePopup");
        close->trigger(); // a goes, b above it is loaded
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(p.find<QPlainTextEdit>("PPGMemo")->toPlainText(), QString("text of b"));
        // Closing the last entry has no neighbour to load: the text and the file name become empty
        // and the model has no file.
        close->trigger();
        QCOMPARE(list->count(), 0);
        QCOMPARE(p.find<QPlainTextEdit>("PPGMemo")->toPlainText(), QString());
        QCOMPARE(p.find<QLabel>("currentFileNameLabel")->text(), QString());
        QVERIFY(!p.editor.model().fileDefined());
    }

    void transferSignalsAndButtons() {
        Pages p;
        QSignalSpy fromEditor(&p.editor, &EditorPage::transferRequested);
        QSignalSpy fromListing(&p.compiled, &CompiledPage::transferRequested);
        QVERIFY(p.editor.openFile(example("spin-echo.ppg")));
        p.find<QPushButton>("compileAndTransferButton")->click();
        QCOMPARE(fromEditor.count(), 1);

        auto* transfer = p.find<QPushButton>("transferButton");
        // click() does nothing on a disabled button, so this also depends on the compile above
        // having succeeded and enabled the transfer.
        transfer->click();
        QCOMPARE(fromListing.count(), 1);
        p.compiled.setTransferEnabled(false);
        QVERIFY(!transfer->isEnabled());

        // Disabling covers both compile buttons, but it does not last: the next edit of the text
        // enables Compile again.
        p.editor.setCompileEnabled(false);
        QVERIFY(!p.find<QPushButton>("compileButton")->isEnabled());
        QVERIFY(!p.find<QPushButton>("compileAndTransferButton")->isEnabled());
        QTest::keyClicks(p.find<QPlainTextEdit>("PPGMemo"), " ");
        QVERIFY(p.find<QPushButton>("compileButton")->isEnabled());
    }

    void theHighlighterColoursEachKindOfWord() {
        CodeEditor editor;
        PpgHighlighter highlighter(editor.document());
        // The mixed case of "time", "Start" and "PULSE" checks that words are recognised whatever
        // their case. The comment on the first line has no closing brace, yet "loop" on the next
        // line is expected to be code, so a comment ends with its line.
        editor.setPlainText("time T90 = 5u; { comment start\n"
                            "loop N = 3;\n"
                            "Start\n"
                            "PULSE(T90; TX) {x 2u\n"
                            "loop(1; N)");
        // Qt may put off the first highlighting until the event loop runs, and this test never
        // enters it, so the colouring is forced here.
        highlighter.rehighlight();
        const QTextDocument* doc = editor.document();
        const QTextBlock declaration = doc->findBlockByNumber(0);
        const QColor keyword = colourAt(declaration, 0);
        // Positions count from 0: in "time T90 = 5u; { comment start" the 5 is at 11, the brace at
        // 15, the "s" of "start" at 25, and 6 is the 9 inside T90.
        const QColor number = colourAt(declaration, 11);
        const QColor comment = colourAt(declaration, 15);
        QCOMPARE(keyword, highlighter.declarationFormat().foreground().color());
        QCOMPARE(number, highlighter.numberFormat().foreground().color());
        QCOMPARE(comment, highlighter.commentFormat().foreground().color());
        // If two of the formats shared a colour, the comparisons below could pass with the wrong
        // format.
        QVERIFY(keyword != number && keyword != comment && number != comment);
        // A keyword inside a comment is comment, the digits of a name are no number.
        QCOMPARE(colourAt(declaration, 25), comment);
        QVERIFY(colourAt(declaration, 6) != number);

        // LOOP declares in the preamble and runs a loop after the start line.
        const QColor command = highlighter.commandFormat().foreground().color();
        // The "Start" in block 2 is the border: the same word in block 1 is a declaration and in
        // block 4 a command.
        QCOMPARE(colourAt(doc->findBlockByNumber(1), 0), keyword);
        QCOMPARE(colourAt(doc->findBlockByNumber(4), 0), command);
        QCOMPARE(colourAt(doc->findBlockByNumber(3), 0), command);
        QCOMPARE(colourAt(doc->findBlockByNumber(3), 16), comment);

        // A caption is prose: its words are neither keywords, numbers nor names.
        {
            CodeEditor captioned;
            PpgHighlighter h(captioned.document());
            captioned.setPlainText("TIME T90 = 5u (pulse for 90 degrees, start of loop);\n"
                                   "start\n"
                                   "pulse(T90; TX)");
            // The names are set before the checks so that the caption is tested with names in
            // force, and so that T90 in the last line can be coloured as a variable.
            h.setNames({"TX"}, {"T90"});
            const QTextBlock line = captioned.document()->findBlockByNumber(0);
            const QColor caption = h.captionFormat().foreground().color();
            for (int pos : {15, 25, 28, 37, 46}) // pulse, 90, degrees, start, loop
                QCOMPARE(colourAt(line, pos), caption);
            QCOMPARE(colourAt(line, 11), h.numberFormat().foreground().color()); // 5u
            QCOMPARE(colourAt(line, 0), h.declarationFormat().foreground().color());
            // The parentheses of the main part are arguments, coloured as code.
            const QTextBlock pulse = captioned.document()->findBlockByNumber(2);
            QCOMPARE(colourAt(pulse, 6), h.variableFormat().foreground().color());
        }

        // Names are known only after a compile.
        const QTextBlock pulse = doc->findBlockByNumber(3);
        // Position 11 is the "T" of TX. Without names no format covers it, so colourAt gives the
        // invalid colour.
        QCOMPARE(colourAt(pulse, 11), QColor());
        // The first list holds gates, the second variables. No rehighlight() follows, so
        // setNames() has to recolour the document by itself.
        highlighter.setNames({"TX"}, {"T90"});
        QCOMPARE(colourAt(pulse, 11), highlighter.gateFormat().foreground().color());
        QCOMPARE(colourAt(pulse, 6), highlighter.variableFormat().foreground().color());
    }
};

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EditorPageTest)
#include "editor_page_test.moc"
