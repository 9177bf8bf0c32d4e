// The editor page without widgets: the questions of New, Open, Save As and the history in each
// state, the recent-files list and its edge cases, Compile and "Compile && Transfer" with the
// texts and colours of the error pane, the channel listing, the exported files and where a
// line of the error pane points.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/model/editor_model.h"
#include "common/text_file.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using app::Answer;
using app::CompileOutcome;
using app::EditorModel;
using app::FileChooser;
using app::SourceLocation;
namespace pane_color = app::pane_color;

using Texts = std::vector<std::string>;

} // namespace
} // namespace znmr::test

namespace znmr::app {
// GoogleTest finds this printer through the namespace of its argument, so it has to stand in
// znmr::app and not beside the tests. A failed comparison then shows "/p/x.ppg:1" in place of raw
// bytes.
void PrintTo(const SourceLocation& at, std::ostream* os) {
    *os << at.file << ":" << at.line;
}
} // namespace znmr::app

namespace znmr::test {
namespace {

// The source folder comes from the build as a string literal. The examples are read where they
// are, so tests must write their output to the temporary folder and not beside them.
std::string example(const std::string& name) {
    return std::string(ZNMR_SOURCE_DIR) + "/examples/" + name;
}

// Records what the model asks and shows; answers and file choices are scripted in advance.
struct ScriptedHooks final : app::EditorHooks {
    // With no answer scripted the reply is Yes, so a command goes on. A test that expects no
    // question must therefore look at `questions`; the outcome alone would not show one.
    Answer ask(const std::string& question) override {
        questions.push_back(question);
        calls.push_back("ask");
        if (answers.empty())
            return Answer::yes;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void showMessage(const std::string& text) override {
        messages.push_back(text);
        calls.push_back("message");
    }
    // An empty queue acts like a cancelled dialog, and so does a scripted nullopt. The request is
    // recorded before the choice is made, so cancelled dialogs are counted too.
    std::optional<std::string> chooseFile(FileChooser which, const std::string& folder,
                                          const std::string& proposed) override {
        dialogs.push_back({which, folder, proposed});
        calls.push_back("dialog");
        if (choices.empty())
            return std::nullopt;
        auto c = choices.front();
        choices.pop_front();
        return c;
    }
    void compileFinished(TnmrPPG* ppg) override {
        // The pointer is kept to be compared with model.ppg(). It is not owned here, and the tests
        // do not look into a program through this list.
        finished.push_back(ppg);
        calls.push_back("compiled");
    }
    void transferRequested() override { calls.push_back("transfer"); }

    struct Dialog {
        FileChooser which;
        std::string folder;
        std::string proposed;
    };
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> choices;
    Texts questions;
    Texts messages;
    std::vector<Dialog> dialogs;
    std::vector<TnmrPPG*> finished;
    // One list for all kinds of hook, since the separate lists above cannot show whether the
    // transfer was asked for before or after the compile was reported.
    Texts calls;
};

// The model is built on the hooks, so they are declared before it and destroyed after it. Every
// test starts with an untitled editor and an empty history.
class EditorModelTest : public ::testing::Test {
protected:
    // Ends in a slash, the form in which the model gives its own folder, so the two can be
    // compared as strings.
    std::string folder() const { return dir.path().string() + "/"; }
    // A file in the test's folder with these bytes.
    std::string file(const std::string& name, const std::string& bytes = "x\r\n") {
        // The bytes go to disk as they are given, line ends included. The default is one line, for
        // tests in which only the name matters.
        return dir.write(name, bytes).string();
    }
    std::string bytesOf(const std::string& path) const { return readFileBytes(path); }
    // A program of the test folder that uses the example gate file.
    std::string program(const std::string& name, const Texts& body) {
        std::string text = "uses = " + example("spectrometer.gates") + ";\n";
        for (const auto& l : body)
            text += l + "\n";
        return file(name, text);
    }

    TempDir dir;
    ScriptedHooks hooks;
    EditorModel model{hooks};
};

// --- the text and its file

TEST_F(EditorModelTest, StartsWithoutFileAndWithNothingToSave) {
    // Compile is enabled even without a file: the command itself turns the request down and says
    // why. Save and Transfer stay off because there is nothing to write or to send.
    EXPECT_FALSE(model.fileDefined());
    EXPECT_EQ(model.currentFileName(), "");
    EXPECT_FALSE(model.saveEnabled());
    EXPECT_TRUE(model.compileEnabled());
    EXPECT_FALSE(model.transferEnabled());
    EXPECT_EQ(model.ppg(), nullptr);
    EXPECT_EQ(model.selectedHistoryEntry(), -1);
}

TEST_F(EditorModelTest, OpenLoadsTheFileAndEverythingThatFollowsIt) {
    const std::string a = file("a.ppg", "line one\r\nline two\r\n");
    // Turned off first, to show that loading a file turns it on again.
    model.setCompileEnabled(false);
    hooks.choices = {a};
    ASSERT_TRUE(model.open());
    // The line ends of the file do not reach the editor. The joined text has a single "\n" between
    // lines and none after the last.
    EXPECT_EQ(model.lines(), (Texts{"line one", "line two"}));
    EXPECT_EQ(model.text(), "line one\nline two");
    EXPECT_EQ(model.currentFileName(), a);
    EXPECT_TRUE(model.fileDefined());
    EXPECT_FALSE(model.modified());
    EXPECT_FALSE(model.saveEnabled());
    EXPECT_TRUE(model.compileEnabled());
    // Opening a file also moves the folder in which the next dialog starts.
    EXPECT_EQ(model.ppgFilePath(), folder());
    EXPECT_EQ(model.history(), (Texts{a}));
    EXPECT_EQ(model.selectedHistoryEntry(), 0);
    EXPECT_TRUE(hooks.questions.empty());
}

// The folder can be set from outside, and it follows each file opened, even one opened by its path
// without a dialog. Nothing is proposed while the text has no file.
TEST_F(EditorModelTest, OpenStartsInTheLastFolderProposingTheCurrentFile) {
    model.setPpgFilePath("/somewhere/");
    hooks.choices = {std::nullopt};
    EXPECT_FALSE(model.open());
    ASSERT_EQ(hooks.dialogs.size(), 1U);
    EXPECT_EQ(hooks.dialogs[0].which, FileChooser::open);
    EXPECT_EQ(hooks.dialogs[0].folder, "/somewhere/");
    EXPECT_EQ(hooks.dialogs[0].proposed, "");

    const std::string a = file("a.ppg");
    ASSERT_TRUE(model.openPPGFile(a));
    // The second dialog is cancelled as well; it is opened just to see what it is given.
    hooks.choices = {std::nullopt};
    model.open();
    EXPECT_EQ(hooks.dialogs[1].folder, folder());
    EXPECT_EQ(hooks.dialogs[1].proposed, a);
    // Cancelling the dialog leaves the editor as it was.
    EXPECT_EQ(model.currentFileName(), a);
}

// The version tells a view when it must load the text anew. Typed text came from the view, so a
// change of the version there would make it reload what it already shows.
TEST_F(EditorModelTest, TextVersionChangesOnlyWhenTheModelReplacesTheText) {
    const unsigned start = model.textVersion();
    model.editText("typed");
    EXPECT_EQ(model.textVersion(), start);
    model.newFile(); // answered Yes by default
    EXPECT_GT(model.textVersion(), start);
    const unsigned afterNew = model.textVersion();
    model.openPPGFile(file("a.ppg"));
    EXPECT_GT(model.textVersion(), afterNew);
}

// New, Open and Save As ask only when there is something to lose; No abandons the command.
TEST_F(EditorModelTest, NewAndOpenAskBeforeDiscardingUnsavedText) {
    const std::string discard = "Are you sure to discard the current texts without saving?";
    struct Case {
        const char* name;
        bool edited;
        Answer answer;
        bool carriedOut;
        Texts questions;
    };
    // The unmodified case scripts No on purpose. If a question were asked after all, that answer
    // would stop the command and the case would fail.
    const Case cases[] = {
        {"unmodified: no question", false, Answer::no, true, {}},
        {"modified, Yes", true, Answer::yes, true, {discard}},
        {"modified, No", true, Answer::no, false, {discard}},
    };
    for (const Case& c : cases) {
        for (const bool isNew : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (isNew ? " (New)" : " (Open)"));
            // Fresh hooks for each pass: New leaves the scripted file choice unused, and an
            // unmodified text leaves the answer, which the next pass would otherwise pick up.
            ScriptedHooks h;
            EditorModel m(h);
            const std::string a = file("a.ppg", "old\r\n");
            const std::string b = file("b.ppg", "other\r\n");
            ASSERT_TRUE(m.openPPGFile(a));
            if (c.edited)
                m.editText("changed");
            h.answers = {c.answer};
            h.choices = {b};
            // Both commands return whether they were carried out, so one expectation serves the
            // two.
            EXPECT_EQ(isNew ? m.newFile() : m.open(), c.carriedOut);
            EXPECT_EQ(h.questions, c.questions);
            if (!c.carriedOut) {
                EXPECT_EQ(m.text(), "changed");
                EXPECT_EQ(m.currentFileName(), a);
                EXPECT_TRUE(h.dialogs.empty()); // No comes before the dialog
            } else if (isNew) {
                EXPECT_EQ(m.text(), "");
                EXPECT_FALSE(m.fileDefined());
                EXPECT_EQ(m.currentFileName(), "");
                EXPECT_EQ(m.selectedHistoryEntry(), -1);
                EXPECT_FALSE(m.modified());
            } else {
                EXPECT_EQ(m.text(), "other");
                EXPECT_EQ(m.currentFileName(), b);
            }
        }
    }
}

// Save has no file to write to and gives false. The compiler works from the file on disk, so an
// unnamed text cannot be compiled either: the refusal shows its message and makes no program
// object.
TEST_F(EditorModelTest, EditingAnUnnamedTextNeverEnablesSaveAndCompileAsksToSave) {
    model.editText("start\ninit\nrelax");
    EXPECT_TRUE(model.modified());
    EXPECT_FALSE(model.saveEnabled());
    EXPECT_FALSE(model.save());
    EXPECT_EQ(model.compile(), CompileOutcome::refused);
    EXPECT_EQ(hooks.messages, (Texts{"Please save the pulse program before compiling"}));
    EXPECT_TRUE(hooks.finished.empty());
    EXPECT_EQ(model.ppg(), nullptr);
}

TEST_F(EditorModelTest, SaveWritesCrLfLinesAndDisablesItself) {
    const std::string a = file("a.ppg", "old\n");
    model.openPPGFile(a);
    // Compile is turned off to show that the edit below enables it again.
    model.setCompileEnabled(false);
    model.editText("first\nsecond");
    EXPECT_TRUE(model.saveEnabled());
    EXPECT_TRUE(model.compileEnabled()); // an edit enables Compile again
    // Unsaved changes: compiling would not compile what the editor shows.
    EXPECT_EQ(model.compile(), CompileOutcome::refused);
    ASSERT_TRUE(model.save());
    // Every line gets CR LF, the last one included, although the old file had a bare LF. The ends
    // are thus made anew and not carried over.
    EXPECT_EQ(bytesOf(a), "first\r\nsecond\r\n");
    EXPECT_FALSE(model.saveEnabled());
    EXPECT_FALSE(model.modified());
}

// The same file is chosen twice. The No must leave its bytes and the editor's unnamed state
// untouched; the Yes then writes, takes over the name and the folder, and puts the file at the top
// of the history.
TEST_F(EditorModelTest, SaveAsAsksBeforeOverwritingAndNamesTheFileWithoutFolder) {
    const std::string existing = file("taken.ppg", "keep\r\n");
    model.editText("new text");
    hooks.choices = {existing};
    hooks.answers = {Answer::no};
    EXPECT_FALSE(model.saveAs());
    EXPECT_EQ(hooks.questions, (Texts{"Are you sure to overwrite the existing filetaken.ppg?"}));
    EXPECT_EQ(bytesOf(existing), "keep\r\n");
    EXPECT_FALSE(model.fileDefined());

    hooks.choices = {existing};
    hooks.answers = {Answer::yes};
    ASSERT_TRUE(model.saveAs());
    EXPECT_EQ(bytesOf(existing), "new text\r\n");
    EXPECT_EQ(model.currentFileName(), existing);
    EXPECT_TRUE(model.fileDefined());
    EXPECT_FALSE(model.modified());
    EXPECT_EQ(model.ppgFilePath(), folder());
    EXPECT_EQ(model.history(), (Texts{existing}));
    EXPECT_EQ(model.selectedHistoryEntry(), 0);
}

TEST_F(EditorModelTest, SaveAsOntoANewFileAsksNothing) {
    model.setPpgFilePath("/start/");
    model.editText("abc");
    const std::string fresh = folder() + "sub/fresh.ppg";
    // The folder is made beforehand because Save As does not create it: writing into a missing one
    // is a failure.
    std::filesystem::create_directories(folder() + "sub");
    hooks.choices = {fresh};
    ASSERT_TRUE(model.saveAs());
    EXPECT_TRUE(hooks.questions.empty());
    EXPECT_EQ(hooks.dialogs[0].which, FileChooser::saveAs);
    EXPECT_EQ(hooks.dialogs[0].folder, "/start/");
    EXPECT_EQ(bytesOf(fresh), "abc\r\n");
    // The dialog started in "/start/". The folder changes after the write, to the one the file
    // went into.
    EXPECT_EQ(model.ppgFilePath(), folder() + "sub/");
}

// The name, the history and the modified flag are updated after the write has succeeded. A failure
// leaves them all as they were, and the text can still be saved elsewhere.
TEST_F(EditorModelTest, AFailedWriteIsReportedAndKeepsTheUnsavedState) {
    model.editText("text");
    hooks.choices = {folder() + "missing/x.ppg"};
    EXPECT_FALSE(model.saveAs());
    ASSERT_EQ(hooks.messages.size(), 1U);
    EXPECT_NE(hooks.messages[0].find("missing/x.ppg"), std::string::npos) << hooks.messages[0];
    EXPECT_FALSE(model.fileDefined());
    EXPECT_TRUE(model.modified());
    EXPECT_TRUE(model.history().empty());
}

// The file is read before the text is replaced, so a failed read costs the user nothing. The path
// does not enter the history either.
TEST_F(EditorModelTest, AnUnreadableFileIsReportedAndTheEditorKeepsItsText) {
    model.editText("mine");
    EXPECT_FALSE(model.openPPGFile(folder() + "nothing.ppg"));
    EXPECT_EQ(hooks.messages.size(), 1U);
    EXPECT_EQ(model.text(), "mine");
    EXPECT_FALSE(model.fileDefined());
    EXPECT_TRUE(model.history().empty());
}

TEST(EditorTexts, CaretAndQuestions) {
    EXPECT_EQ(app::caretText(1, 1), "1 : 1");
    EXPECT_EQ(app::caretText(12, 7), "12 : 7");
    EXPECT_EQ(app::discardModifiedQuestion("/p/q/spin-echo.ppg"),
              "spin-echo.ppg has been modified. Are you sure to discard it?");
    EXPECT_EQ(app::missingFileMessage("/p/gone.ppg"), "File /p/gone.ppg does not exist.");
    // The channel number becomes the extension: "out.txt" with channel 2 gives "out.ch2". A name
    // without one has it added, and a dot in a folder, as in "/d.x/out", is not taken for the
    // start of an extension.
    EXPECT_EQ(app::exportFileName("/d/out.txt", 2), "/d/out.ch2");
    EXPECT_EQ(app::exportFileName("/d/out", 1), "/d/out.ch1");
    EXPECT_EQ(app::exportFileName("/d.x/out", 3), "/d.x/out.ch3");
}

// --- the recent files

TEST_F(EditorModelTest, HistoryLinesNameTheFileThenItsFolder) {
    // Two spaces stand between name and folder, and the folder keeps its closing slash, so a file
    // in the root shows "(/)".
    model.setHistory({"/data/ppg/spin-echo.ppg", "/x.ppg"});
    EXPECT_EQ(model.historyLines(), (Texts{"spin-echo.ppg  (/data/ppg/)", "x.ppg  (/)"}));
}

// The list runs from newest to oldest and holds 20. The 21st file pushes out f0, which leaves f20
// in front and f1 at the end.
TEST_F(EditorModelTest, OpeningTwentyOneFilesDropsTheOldest) {
    Texts opened;
    for (int i = 0; i < 21; ++i) {
        opened.push_back(file("f" + std::to_string(i) + ".ppg"));
        ASSERT_TRUE(model.openPPGFile(opened.back()));
    }
    ASSERT_EQ(model.history().size(), 20U);
    EXPECT_EQ(model.history().front(), opened[20]);
    EXPECT_EQ(model.history().back(), opened[1]);
    EXPECT_EQ(model.selectedHistoryEntry(), 0);
}

// The paths are given newest first, so the cut is made at the end: of 0 to 24 the entries 0 to 19
// stay. Setting the list opens nothing and selects nothing.
TEST_F(EditorModelTest, SetHistoryKeepsTheNewestTwenty) {
    Texts paths;
    for (int i = 0; i < 25; ++i)
        paths.push_back("/p/" + std::to_string(i));
    model.setHistory(paths);
    ASSERT_EQ(model.history().size(), 20U);
    EXPECT_EQ(model.history().back(), "/p/19");
    EXPECT_EQ(model.selectedHistoryEntry(), -1);
}

// Opening finds the entry and only selects it; saving is what moves it to the front. From c, b, a
// the save of a gives a, c, b, with the other two in their old order.
TEST_F(EditorModelTest, ReopeningAListedFileKeepsItsPlaceUntilItIsSaved) {
    const std::string a = file("a.ppg");
    const std::string b = file("b.ppg");
    const std::string c = file("c.ppg");
    for (const auto& f : {a, b, c})
        model.openPPGFile(f);
    ASSERT_EQ(model.history(), (Texts{c, b, a}));

    ASSERT_TRUE(model.openPPGFile(a));
    EXPECT_EQ(model.history(), (Texts{c, b, a}));
    EXPECT_EQ(model.selectedHistoryEntry(), 2);

    model.editText("edited");
    ASSERT_TRUE(model.save());
    EXPECT_EQ(model.history(), (Texts{a, c, b}));
    EXPECT_EQ(model.selectedHistoryEntry(), 0);

    // Saving the first entry moves nothing.
    model.editText("again");
    ASSERT_TRUE(model.save());
    EXPECT_EQ(model.history(), (Texts{a, c, b}));
}

// Save As puts the path on top without looking for an earlier entry, so b, a becomes a, b, a. The
// overwrite question is answered with the default Yes.
TEST_F(EditorModelTest, SaveAsOntoAListedFileAddsASecondEntryAtTheTop) {
    const std::string a = file("a.ppg");
    const std::string b = file("b.ppg");
    model.openPPGFile(a);
    model.openPPGFile(b);
    hooks.choices = {a};
    ASSERT_TRUE(model.saveAs());
    EXPECT_EQ(model.history(), (Texts{a, b, a}));
    EXPECT_EQ(model.selectedHistoryEntry(), 0);
}

TEST_F(EditorModelTest, HistoryClickLoadsTheFileWithoutReordering) {
    const std::string a = file("a.ppg", "text of a\r\n");
    const std::string b = file("b.ppg", "text of b\r\n");
    model.openPPGFile(a);
    model.openPPGFile(b);
    // Turned off so that the load made by the click can be seen to enable it again.
    model.setCompileEnabled(false);
    // Index 1 is a, the older of the two. The selection moves to it while the order stays, so the
    // rows do not jump under the mouse.
    model.historyClick(1);
    EXPECT_EQ(model.text(), "text of a");
    EXPECT_EQ(model.currentFileName(), a);
    EXPECT_EQ(model.history(), (Texts{b, a}));
    EXPECT_EQ(model.selectedHistoryEntry(), 1);
    EXPECT_TRUE(model.compileEnabled());

    // The current file's own entry changes nothing, even with unsaved changes.
    model.editText("changed");
    model.historyClick(1);
    EXPECT_TRUE(hooks.questions.empty());
    EXPECT_EQ(model.text(), "changed");
}

// The question is about the text that would be lost, so it names the current b.ppg and not the
// file clicked. After a No the selection has to go back, or the list would mark a file that the
// editor does not show.
TEST_F(EditorModelTest, HistoryClickAsksAboutUnsavedChangesNamingTheCurrentFile) {
    const std::string a = file("a.ppg", "text of a\r\n");
    const std::string b = file("b.ppg", "text of b\r\n");
    model.openPPGFile(a);
    model.openPPGFile(b);
    model.editText("changed b");

    hooks.answers = {Answer::no};
    model.historyClick(1);
    EXPECT_EQ(hooks.questions, (Texts{"b.ppg has been modified. Are you sure to discard it?"}));
    EXPECT_EQ(model.text(), "changed b");
    EXPECT_EQ(model.selectedHistoryEntry(), 0); // back on the current file's entry

    hooks.answers = {Answer::yes};
    model.historyClick(1);
    EXPECT_EQ(model.text(), "text of a");
    EXPECT_FALSE(model.modified());
}

// An unnamed text has no file name to put in the question, so the general wording is used. There
// is no entry to go back to either, and the selection returns to -1.
TEST_F(EditorModelTest, HistoryClickWithAnUnnamedTextAsksTheDiscardQuestion) {
    const std::string a = file("a.ppg");
    model.openPPGFile(a);
    model.newFile();
    model.editText("unnamed");
    hooks.answers = {Answer::no};
    model.historyClick(0);
    EXPECT_EQ(hooks.questions,
              (Texts{"Are you sure to discard the current texts without saving?"}));
    EXPECT_EQ(model.selectedHistoryEntry(), -1);
    EXPECT_EQ(model.text(), "unnamed");
}

// The clicked file is looked for before anything is loaded. Its entry is dropped, the editor stays
// on a, and the selection stays on index 0, where a still stands.
TEST_F(EditorModelTest, HistoryClickOnAVanishedFileReportsAndRemovesIt) {
    const std::string a = file("a.ppg");
    const std::string gone = file("gone.ppg");
    model.openPPGFile(gone);
    model.openPPGFile(a);
    std::filesystem::remove(gone);
    model.historyClick(1);
    EXPECT_EQ(hooks.messages, (Texts{"File " + gone + " does not exist."}));
    EXPECT_EQ(model.history(), (Texts{a}));
    EXPECT_EQ(model.currentFileName(), a);
    EXPECT_EQ(model.selectedHistoryEntry(), 0);
}

// With no neighbour left to load, the editor goes back to its state after New: no text, no name
// and nothing to save.
TEST_F(EditorModelTest, ClosingTheOnlyEntryEmptiesTheEditor) {
    model.openPPGFile(file("a.ppg", "content\r\n"));
    model.closeHistoryEntry();
    EXPECT_TRUE(model.history().empty());
    EXPECT_EQ(model.selectedHistoryEntry(), -1);
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(model.currentFileName(), "");
    EXPECT_FALSE(model.fileDefined());
    EXPECT_FALSE(model.modified());
}

// Closing index 2 of c, b, a loads index 1, which is b. Closing index 0 has nothing above it, so
// what has moved up to index 0 is loaded.
TEST_F(EditorModelTest, ClosingAnEntryLoadsItsNeighbourAbove) {
    const std::string a = file("a.ppg", "A\r\n");
    const std::string b = file("b.ppg", "B\r\n");
    const std::string c = file("c.ppg", "C\r\n");
    for (const auto& f : {a, b, c})
        model.openPPGFile(f); // history c, b, a
    model.historyClick(2);    // a
    model.closeHistoryEntry();
    EXPECT_EQ(model.history(), (Texts{c, b}));
    EXPECT_EQ(model.selectedHistoryEntry(), 1);
    EXPECT_EQ(model.currentFileName(), b);
    EXPECT_EQ(model.text(), "B");

    model.historyClick(0); // c, the first: its neighbour is the new first entry
    model.closeHistoryEntry();
    EXPECT_EQ(model.history(), (Texts{b}));
    EXPECT_EQ(model.selectedHistoryEntry(), 0);
    EXPECT_EQ(model.currentFileName(), b);
}

// The question comes before the entry is removed, so a No leaves both the history and the edited
// text as they were.
TEST_F(EditorModelTest, ClosingAsksAboutUnsavedChangesAndNoKeepsTheEntry) {
    const std::string a = file("a.ppg");
    model.openPPGFile(a);
    model.editText("changed");
    hooks.answers = {Answer::no};
    model.closeHistoryEntry();
    EXPECT_EQ(hooks.questions, (Texts{"a.ppg has been modified. Are you sure to discard it?"}));
    EXPECT_EQ(model.history(), (Texts{a}));
    EXPECT_EQ(model.text(), "changed");
}

TEST_F(EditorModelTest, ClosingWithoutSelectionDoesNothing) {
    // A list set from outside has no selected entry, which is the state tested here.
    model.setHistory({file("a.ppg")});
    model.closeHistoryEntry();
    EXPECT_EQ(model.history().size(), 1U);
    EXPECT_TRUE(hooks.questions.empty());
}

// --- compiling

TEST_F(EditorModelTest, ASuccessfulCompileShowsTheResultInGreenAndTheListing) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    ASSERT_EQ(model.compile(), CompileOutcome::succeeded);
    TnmrPPG* ppg = model.ppg();
    ASSERT_NE(ppg, nullptr);
    EXPECT_TRUE(ppg->compiled);
    EXPECT_EQ(ppg->NOFChannels(), 3);
    // The hook is given the object that the model holds, so a window can use either of the two.
    EXPECT_EQ(hooks.finished, (std::vector<TnmrPPG*>{ppg}));
    // One warning is worded as "a warning message", without a number; from two on the count is
    // shown.
    EXPECT_EQ(model.errorLines(),
              (Texts{"Compilation has been successful, but please watch a warning message."}));
    EXPECT_EQ(model.errorColor(), pane_color::green);
    EXPECT_EQ(model.warningLines(),
              (Texts{" [Warning] : Acquisition phase is not explicitly specified in the current "
                     "pulse program, and accordingly it has been fixed to +x."}));
    EXPECT_EQ(model.infoLines(), ppg->info);
    ASSERT_FALSE(model.infoLines().empty());
    EXPECT_TRUE(model.ppgCompiled());
    EXPECT_TRUE(model.transferEnabled());
    EXPECT_TRUE(model.exportEnabled());
    EXPECT_EQ(model.channelItems(), (Texts{"CH1", "CH2", "CH3"}));
    EXPECT_EQ(model.selectedChannel(), 0);
    ASSERT_EQ(model.listingLines().size(), 12U);
    // The duration is stored four counts short: 0x31C is 796, and 796 + 4 = 800 counts for 5 us.
    // The two words before the bar are the gates, the upper 32 first. 0x00000009 has bits 0 and 3
    // set; 0x00000CC8 has bits 3, 6, 7, 10 and 11, which count from 32 and give 35, 38, 39, 42 and
    // 43.
    EXPECT_EQ(model.listingLines()[3],
              "003 = A1 000000031C 00000CC8 00000009  | 1 |  OUT (0xA1) for 5 us "
              "(800=0x000000031C+4 counts) with active gates 0,3,35,38,39,42,43");
    EXPECT_EQ(model.listingColor(), pane_color::navy);

    // The take is empty unless the program has compiled, so it is tested before its fields are
    // read.
    const auto take = model.receiverTake();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->al, 2048U);
    EXPECT_FLOAT_EQ(take->dw, 5.0F);
}

TEST_F(EditorModelTest, TheSuccessLineCountsTheWarnings) {
    struct Case {
        const char* name;
        std::string file;
        const char* line;
    };
    // The last two programs differ by the three AUX lines, and those account for the step from
    // five warnings to two. The count has to follow the program and not be a fixed text.
    const Case cases[] = {
        {"none", example("phase-cycle.ppg"), "Compilation has been successful."},
        {"two",
         program("two.ppg", {"TIME T90 = 5u;", "AUX NA = 1;", "AUX PD = 1s;", "AUX DW = 5u;",
                             "start", "init", "pulse(T90; TX)", "relax"}),
         "Compilation has been successful, but please watch 2 warning messages."},
        {"five",
         program("five.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "relax"}),
         "Compilation has been successful, but please watch 5 warning messages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model.openPPGFile(c.file));
        // The first line of the error pane is printed if this fails, since the outcome alone would
        // not tell what the compiler objected to.
        ASSERT_EQ(model.compile(), CompileOutcome::succeeded) << model.errorLines()[0];
        EXPECT_EQ(model.errorLines(), (Texts{c.line}));
    }
}

TEST_F(EditorModelTest, AFailedCompileShowsTheMessagesInRedAndKeepsTheOldListing) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    ASSERT_EQ(model.compile(), CompileOutcome::succeeded);
    // A channel other than the first is picked, so that a failed compile which reset the selection
    // would be noticed.
    model.selectChannel(1);
    const Texts oldListing = model.listingLines();

    ASSERT_TRUE(model.openPPGFile(program(
        "bad.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "bogus(3u)", "relax"})));
    ASSERT_EQ(model.compile(), CompileOutcome::failed);
    EXPECT_EQ(model.errorLines(), (Texts{"[ERROR (66) AT LINE 5] : Invalid command: BOGUS"}));
    EXPECT_EQ(model.errorColor(), pane_color::red);
    EXPECT_FALSE(model.ppgCompiled());
    EXPECT_FALSE(model.transferEnabled());
    EXPECT_FALSE(model.exportEnabled());
    EXPECT_FALSE(model.receiverTake());
    // The hook is told of a failed compile too, with the new program object. A listener has to ask
    // whether the program compiled before it uses it.
    EXPECT_EQ(hooks.finished.size(), 2U);
    EXPECT_EQ(hooks.finished.back(), model.ppg());
    // The channels, the selection and the listing still come from the last good compile. Only the
    // error pane and what may be done next follow the failed one.
    EXPECT_EQ(model.channelItems(), (Texts{"CH1", "CH2", "CH3"}));
    EXPECT_EQ(model.selectedChannel(), 1);
    EXPECT_EQ(model.listingLines(), oldListing);
    // Export is turned down before its dialog, although the old listing is still on the page.
    EXPECT_FALSE(model.exportListing());
    EXPECT_TRUE(hooks.dialogs.empty());
}

// A Data Process replay that stopped writes its lines into the error pane in red, over the
// green line of a good compile.
TEST_F(EditorModelTest, ErrorsOfAnotherPageReplaceTheErrorPaneInRed) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    ASSERT_EQ(model.compile(), CompileOutcome::succeeded);
    ASSERT_EQ(model.errorColor(), pane_color::green);
    model.showExternalErrors({"Data-process error:", "You are trying to cut more points."});
    EXPECT_EQ(model.errorLines(),
              (Texts{"Data-process error:", "You are trying to cut more points."}));
    EXPECT_EQ(model.errorColor(), pane_color::red);
    EXPECT_TRUE(model.ppgCompiled()) << "the program stays compiled";
}

// The compiler reads the file from disk and not the editor's text. The loss therefore shows up as
// an ordinary compile error, with -1 for a message that belongs to no line.
TEST_F(EditorModelTest, AFileThatVanishedSinceItWasOpenedIsACompileError) {
    const std::string gone = file("gone.ppg");
    model.openPPGFile(gone);
    std::filesystem::remove(gone);
    ASSERT_EQ(model.compile(), CompileOutcome::failed);
    EXPECT_EQ(model.errorLines(),
              (Texts{"[ERROR (500) AT LINE -1] : File \"" + gone + "\" does not exist."}));
}

// Settings and results of one compile must not carry over into the next, so the program is built
// anew even when the file has not changed.
TEST_F(EditorModelTest, EveryCompileMakesANewProgramObject) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    model.compile();
    model.compile();
    ASSERT_EQ(hooks.finished.size(), 2U);
    EXPECT_EQ(hooks.finished[1], model.ppg());
    EXPECT_NE(hooks.finished[0], hooks.finished[1]);
}

// The calls are compared as a whole for each of the three ways out: a refusal gives just a
// message, a failed compile is reported without a transfer, and a good one is reported first and
// then transferred.
TEST_F(EditorModelTest, CompileAndTransferAsksForTheTransferOnlyAfterASuccess) {
    model.compileAndTransfer();
    EXPECT_EQ(hooks.calls, (Texts{"message"}));
    EXPECT_EQ(hooks.messages, (Texts{"Please save the pulse program before compiling"}));

    // The calls of the step before are dropped, so that each comparison sees one command.
    hooks.calls.clear();
    ASSERT_TRUE(model.openPPGFile(program("bad.ppg", {"start", "init", "relax", "x"})));
    EXPECT_EQ(model.compileAndTransfer(), CompileOutcome::failed);
    EXPECT_EQ(hooks.calls, (Texts{"compiled"}));

    hooks.calls.clear();
    ASSERT_TRUE(model.openPPGFile(example("spin-echo.ppg")));
    EXPECT_EQ(model.compileAndTransfer(), CompileOutcome::succeeded);
    // The window has the new program before it transfers.
    EXPECT_EQ(hooks.calls, (Texts{"compiled", "transfer"}));
}

TEST_F(EditorModelTest, WithGpibACompiledProgramGetsTheMagnetCurrentVariable) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    model.compile();
    EXPECT_EQ(model.ppg()->Variables.index("Magnet Current"), -1);
    // The setting acts on the next compile. The program made before it stays without the variable,
    // which is why a second compile follows.
    model.setUseGpib(true);
    model.compile();
    const int k = model.ppg()->Variables.index("Magnet Current");
    // A missing name gives -1, which must not be used as an index in the lines below.
    ASSERT_GE(k, 0);
    EXPECT_EQ(model.ppg()->Variables[k].typeOfVar, TType::ampVariable);
    EXPECT_EQ(model.ppg()->Variables[k].Value, 0.0);
}

// Before the first compile there is no program to take names from, and the list is empty instead
// of an error. Afterwards the gates come from the gate file and the variables from the program.
TEST_F(EditorModelTest, HighlighterNamesComeFromTheLastCompile) {
    EXPECT_TRUE(model.gateNames().empty());
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    model.compile();
    const Texts gates = model.gateNames();
    const Texts variables = model.variableNames();
    EXPECT_NE(std::find(gates.begin(), gates.end(), "TX"), gates.end());
    EXPECT_NE(std::find(gates.begin(), gates.end(), "AMP1"), gates.end());
    EXPECT_NE(std::find(variables.begin(), variables.end(), "T90"), variables.end());
    EXPECT_NE(std::find(variables.begin(), variables.end(), "A90"), variables.end());
}

// --- the "Compiled PPG" page

TEST_F(EditorModelTest, SelectingAChannelShowsItsOwnLines) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    model.compile();
    // Item 1 is CH2. It has as many lines as CH1 and the same durations, here 0x31C again, but its
    // gate words are zero.
    model.selectChannel(1);
    ASSERT_EQ(model.listingLines().size(), 12U);
    EXPECT_EQ(model.listingLines()[0],
              "000 = FF 0000000000 00000000 00000000  | 1 |  READY (0xFF): Standby until all "
              "other rf channels have been ready for the next operation.");
    EXPECT_EQ(model.listingLines()[3],
              "003 = A1 000000031C 00000000 00000000  | 1 |  OUT (0xA1) for 5 us "
              "(800=0x000000031C+4 counts) with no active gates");
    EXPECT_EQ(model.listingColor(), pane_color::navy);
    // An index of -1 means no channel and empties the listing.
    model.selectChannel(-1);
    EXPECT_TRUE(model.listingLines().empty());
    model.selectChannel(3); // no such item
    EXPECT_EQ(model.selectedChannel(), -1);
}

TEST_F(EditorModelTest, ExportWritesOneFilePerChannelWithOnlyTheInstructionLines) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    model.compile();
    hooks.choices = {folder() + "listing.txt"};
    ASSERT_TRUE(model.exportListing());
    ASSERT_EQ(hooks.dialogs.size(), 1U);
    EXPECT_EQ(hooks.dialogs[0].which, FileChooser::exportListing);
    // The dialog proposes the program's own path with the extension of the first channel.
    EXPECT_EQ(hooks.dialogs[0].proposed, example("single-pulse.ch1"));
    // The chosen name is just a pattern: ".txt" is replaced by ".ch1" to ".ch3", and no file is
    // written under the name itself.
    EXPECT_FALSE(std::filesystem::exists(folder() + "listing.txt"));
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        std::string expected;
        // The files hold the raw instruction lines of the program. The readable part that the page
        // adds after the bar is left out, and each line ends in CR LF.
        for (const auto& line : model.ppg()->compiledPPG[static_cast<std::size_t>(c - 1)])
            expected += line + "\r\n";
        EXPECT_EQ(bytesOf(folder() + "listing.ch" + std::to_string(c)), expected);
    }
    const std::string ch1 = bytesOf(folder() + "listing.ch1");
    // The first line is 37 characters long, and with its CR LF 39. The line end comes right after
    // the last word, where the page would show the explanation.
    EXPECT_EQ(ch1.substr(0, 39), "000 = FF 0000000000 00000000 00000000\r\n");
    EXPECT_NE(ch1.find("\r\n003 = A1 000000031C 00000CC8 00000009\r\n"), std::string::npos);
    EXPECT_NE(
        bytesOf(folder() + "listing.ch2").find("\r\n003 = A1 000000031C 00000000 00000000\r\n"),
        std::string::npos);
}

// The cancelled dialog that follows also gives false, so the result alone does not tell a failure
// from a cancel; the message does.
TEST_F(EditorModelTest, ExportIntoAMissingFolderIsReported) {
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    model.compile();
    hooks.choices = {folder() + "none/listing"};
    EXPECT_FALSE(model.exportListing());
    EXPECT_EQ(hooks.messages.size(), 1U);
    hooks.choices = {std::nullopt};
    EXPECT_FALSE(model.exportListing());
}

// --- where an error line points

class ErrorLocationTest : public EditorModelTest {
protected:
    // Compiles the file and gives where each line of the error pane points.
    std::vector<std::optional<SourceLocation>> locations(const std::string& path) {
        // Only for programs that fail to compile. The result has one entry for each line of the
        // pane, and an entry is empty where the line points nowhere.
        EXPECT_TRUE(model.openPPGFile(path));
        EXPECT_EQ(model.compile(), CompileOutcome::failed);
        std::vector<std::optional<SourceLocation>> out;
        for (std::size_t i = 0; i < model.errorLines().size(); ++i)
            out.push_back(model.errorLocation(i));
        return out;
    }
    // The asynchronous example with one piece of text replaced, as `name`.
    std::string async(const std::string& name, const std::string& from, const std::string& to) {
        // The piece has to be in the example. If it were not, find would give npos and replace
        // would throw std::out_of_range, so a changed example cannot pass unnoticed. Only the
        // first match is replaced.
        std::string text = readFileBytes(example("async-decoupling.ppg"));
        text.replace(text.find(from), from.size(), to);
        // The gate file beside the program, as the example expects it.
        file("spectrometer.gates", readFileBytes(example("spectrometer.gates")));
        return file(name, text);
    }
};

TEST_F(ErrorLocationTest, MessagesPointAtTheLineOfTheFileThatHoldsTheFault) {
    struct Case {
        const char* name;
        std::string path;
        int line; // 0: points nowhere
        std::string file;
    };
    std::vector<Case> cases;
    {
        const auto p = program("main.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)",
                                            "bogus(3u)", "relax"});
        cases.push_back({"main part", p, 6, p});
    }
    {
        const auto p =
            program("pre.ppg", {"TIME T90 = 5u;", "AMP A = 200;", "start", "init", "relax"});
        cases.push_back({"preamble", p, 3, p});
    }
    {
        // The replacement has as many lines as the original, so the lines of the example keep
        // their numbers.
        const auto p = async("body.ppg", "delay(10u)\ncontinue", "bogus(10u)\ncontinue");
        cases.push_back({"inside an asynchronous sequence", p, 21, p});
    }
    {
        const auto p = async("header.ppg", "async(2; DECOUPLE)", "async(4; DECOUPLE)");
        cases.push_back({"asynchronous header", p, 19, p});
    }
    {
        // This piece adds a line behind "sync(2)" in the main part. The sequences that follow it
        // must not shift the number.
        const auto p = async("main2.ppg", "sync(2)\n", "sync(2)\nbogus(1u)\n");
        cases.push_back({"main part of a program with a trailer", p, 17, p});
    }
    cases.push_back({"no start: no line", program("nostart.ppg", {"TIME T = 5u;"}), 0, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = locations(c.path);
        // The first entry is read in both branches below, so an empty pane has to end the test
        // here.
        ASSERT_FALSE(at.empty());
        if (c.line == 0) {
            EXPECT_FALSE(at[0]) << model.errorLines()[0];
        } else {
            EXPECT_EQ(at[0], (SourceLocation{c.file, c.line})) << model.errorLines()[0];
        }
    }
}

// The import is written with a backslash and in lower case, while the file is "Part.inc" in a
// folder below. The message shows the name in capitals; the location has to be the path that
// really exists, or the file could not be opened.
TEST_F(ErrorLocationTest, AMessageAboutAnImportedFileNamesThatFile) {
    const std::string part = file("sub/Part.inc", "pulse(T90; TX)\r\nfoo(1u)\r\n");
    const std::string p =
        program("imp.ppg", {"TIME T90 = 5u;", "start", "init", "import(sub\\part.inc)", "relax"});
    const auto at = locations(p);
    ASSERT_EQ(model.errorLines(), (Texts{"[ERROR (66) AT LINE 2 OF " + folder() +
                                         "SUB\\PART.INC] : Invalid command: "
                                         "FOO"}));
    // A line number followed by a file name already counts from one, so the 2 is used as it is.
    // Messages without a file name get one added.
    EXPECT_EQ(at[0], (SourceLocation{part, 2}));

    // A double-click opens the imported file and gives its line.
    EXPECT_EQ(model.goToError(0), 2);
    EXPECT_EQ(model.currentFileName(), part);
    EXPECT_EQ(model.text(), "pulse(T90; TX)\nfoo(1u)");
    EXPECT_EQ(model.history().front(), part);
}

TEST_F(ErrorLocationTest, GoingToAnErrorInTheCurrentFileOnlyGivesTheLine) {
    const auto p = program("main.ppg", {"TIME T90 = 5u;", "start", "init", "bogus(3u)", "relax"});
    locations(p);
    const unsigned version = model.textVersion();
    EXPECT_EQ(model.goToError(0), 5);
    EXPECT_EQ(model.textVersion(), version);
    EXPECT_FALSE(model.goToError(1)); // past the pane
}

// Going to the imported file would replace the edited text, so the question has to come first. A
// No gives no line at all, and the caller has nothing to move to.
TEST_F(ErrorLocationTest, GoingToAnotherFileAsksBeforeDiscardingEdits) {
    file("sub/part.inc", "foo(1u)\r\n");
    const std::string p =
        program("imp.ppg", {"TIME T90 = 5u;", "start", "init", "import(sub/part.inc)", "relax"});
    locations(p);
    model.editText("edited");
    hooks.answers = {Answer::no};
    EXPECT_FALSE(model.goToError(0));
    EXPECT_EQ(hooks.questions,
              (Texts{"Are you sure to discard the current texts without saving?"}));
    EXPECT_EQ(model.currentFileName(), p);
}

TEST(ErrorSourceLocation, LinesThatAreNotErrorMessagesPointNowhere) {
    // The program is needed for its path alone, which is the file meant by a message that names
    // none.
    TnmrPPG ppg(3, "/p/x.ppg");
    // Near misses of the message form: no number, no closing bracket, a negative line, "OF"
    // without a file name. Each has to give an empty result and not a guessed place.
    for (const char* line : {"Compilation has been successful.", "[ERROR (66) AT LINE ] : x",
                             "[ERROR (66) AT LINE 3 : x", "[ERROR (66) AT LINE -1] : x",
                             "[ERROR (803) AT LINE 2 OF ] : x",
                             "Several files match \"A\" without regard to case in \"/p\": a, A."}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(app::errorSourceLocation(line, ppg));
    }
    EXPECT_EQ(app::errorSourceLocation("[ERROR (4) AT LINE 0] : Duplicated ID!", ppg),
              (SourceLocation{"/p/x.ppg", 1}));
}

// --- what a compile needs, and what it is refused for

// The modified state is a difference from the file: an edit undone by hand is no change, so
// the opened file compiles without a save; a real difference still asks for one.
TEST_F(EditorModelTest, CompileNeedsASaveOnlyWhenTheTextDiffersFromTheFile) {
    // The edits, each the file's text with this appended ("" is the text itself).
    struct Case {
        const char* name;
        std::vector<std::string> appended;
        CompileOutcome outcome;
    };
    const Case cases[] = {
        {"untouched", {}, CompileOutcome::succeeded},
        {"edited and edited back", {"x", ""}, CompileOutcome::succeeded},
        {"edited", {"\n{ a note }"}, CompileOutcome::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
        const std::string text = model.text();
        // Each edit sets the whole text and does not add to the one before. After "x" and then "",
        // the text is again that of the file.
        for (const std::string& tail : c.appended)
            model.editText(text + tail);
        hooks.messages.clear();
        // The flag has to agree with the outcome: a refusal for any other reason would not pass.
        EXPECT_EQ(model.modified(), c.outcome == CompileOutcome::refused);
        EXPECT_EQ(model.compile(), c.outcome);
        EXPECT_EQ(hooks.messages, c.outcome == CompileOutcome::refused
                                      ? Texts{"Please save the pulse program before compiling"}
                                      : Texts{});
        // Ends the pass with an empty editor. For the edited case this asks whether to discard,
        // and the unscripted answer is Yes.
        model.newFile();
    }
}

TEST_F(EditorModelTest, DuringARunCompileAndTransferAreRefused) {
    bool running = false;
    // The model asks through this function each time and does not keep a flag. The variable is
    // captured by reference, so changing it is enough to start or end the run.
    model.setRunQuery([&running] { return running; });
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    // Compiled before the run begins, so that Transfer would be enabled if it were not for the
    // run.
    ASSERT_EQ(model.compile(), CompileOutcome::succeeded);
    hooks.calls.clear();
    running = true;
    EXPECT_FALSE(model.compileEnabled());
    EXPECT_FALSE(model.transferEnabled());
    EXPECT_EQ(model.compile(), CompileOutcome::refused);
    EXPECT_EQ(model.compileAndTransfer(), CompileOutcome::refused);
    const std::string refusal =
        "The pulse program is running: stop it before compiling or transferring.";
    // Each of the two commands gives one message. Compile and transfer in one must stop at the
    // first refusal and not add a second.
    EXPECT_EQ(hooks.messages, (Texts{refusal, refusal}));
    EXPECT_EQ(hooks.calls, (Texts{"message", "message"})); // no compile, no transfer
    EXPECT_TRUE(model.ppgCompiled());                      // the running program stays

    // Both come back with no new compile, so the program made before the run can still be
    // transferred.
    running = false;
    EXPECT_TRUE(model.compileEnabled());
    EXPECT_TRUE(model.transferEnabled());
}

TEST_F(EditorModelTest, TheErrorLineIsTheLineOfTheCurrentFileTheFirstErrorNames) {
    const std::string bad = program(
        "bad.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "bogus(3u)", "relax"});
    ASSERT_TRUE(model.openPPGFile(bad));
    // The answer rests on the last compile and not on the text, so a faulty program that has just
    // been opened has no mark yet.
    EXPECT_FALSE(model.errorLineInEditor()); // nothing compiled yet
    ASSERT_EQ(model.compile(), CompileOutcome::failed);
    EXPECT_EQ(model.errorLineInEditor(), 6); // the uses line is line 1
    // Another file in the editor: the mark does not belong to it.
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    EXPECT_FALSE(model.errorLineInEditor());
    ASSERT_EQ(model.compile(), CompileOutcome::succeeded);
    EXPECT_FALSE(model.errorLineInEditor());
}

// The star follows the modified state, and the name is shown without its folder. An untouched
// editor without a file has no title; "Untitled" appears with the first edit.
TEST_F(EditorModelTest, TheTitleNamesTheFileAndMarksUnsavedChanges) {
    EXPECT_EQ(model.titleText(), "");
    model.editText("start");
    EXPECT_EQ(model.titleText(), "Untitled *");
    const std::string a = file("a.ppg", "old\r\n");
    ASSERT_TRUE(model.openPPGFile(a));
    EXPECT_EQ(model.titleText(), "a.ppg");
    model.editText("new");
    EXPECT_EQ(model.titleText(), "a.ppg *");
    ASSERT_TRUE(model.save());
    EXPECT_EQ(model.titleText(), "a.ppg");
}

// Warnings belong to the file they were given for. Opening another one empties the pane at once,
// before that one is compiled.
TEST_F(EditorModelTest, OpeningAnotherProgramDropsThePreviousWarnings) {
    const std::string warned =
        program("five.ppg", {"TIME T90 = 5u;", "start", "init", "pulse(T90; TX)", "relax"});
    ASSERT_TRUE(model.openPPGFile(warned));
    ASSERT_EQ(model.compile(), CompileOutcome::succeeded);
    ASSERT_EQ(model.warningLines().size(), 5U);
    // Loading the same file again keeps them: they are still its warnings.
    model.historyClick(0);
    EXPECT_EQ(model.warningLines().size(), 5U);
    ASSERT_TRUE(model.openPPGFile(example("single-pulse.ppg")));
    EXPECT_TRUE(model.warningLines().empty());
}

} // namespace
} // namespace znmr::test
