#pragma once

// The "PPG Editor" page: the tool bar (New, Open, Save, Save As, Compile, Compile && Transfer),
// the name of the current file, the editor with its caret position below it, the compiler's
// "Error(s)" and "Warning(s)" panes and the "Recent Files" list with its pop-up "Close". It
// owns the EditorModel, renders it and calls it from its handlers.
//
// What the window connects: compiled() (after every compile: take the new program for the run
// and the Variables tab, reset the scan type, show model().infoLines() in the information
// pane and, when the program compiled, bring "Compiled PPG" to the front), transferRequested()
// (run the TRANSFER command), caretMoved(), titleChanged() (the window's title) and
// programOpened() (the operator loaded another file). The history and the folder of the file dialogs
// go to and come from the settings file through model().setHistory/history() and
// model().setPpgFilePath/ppgFilePath().

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/model/editor_model.h"

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace znmr::app {

class CodeEditor;
class PpgHighlighter;

// The question boxes and file dialogs of the page; the page uses Qt's unless it is given
// others (tests answer them without a screen).
class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    virtual Answer ask(const std::string& question) = 0;
    virtual void showMessage(const std::string& text) = 0;
    virtual std::optional<std::string> chooseFile(FileChooser which, const std::string& folder,
                                                  const std::string& proposed) = 0;
};

class EditorPage : public QWidget {
    Q_OBJECT
public:
    explicit EditorPage(QWidget* parent = nullptr);
    ~EditorPage() override;

    EditorModel& model() { return model_; }
    // Other dialogs than Qt's; nullptr returns to Qt's. They must outlive their use.
    void setDialogs(EditorDialogs* dialogs);

    // Brings every control up to the model's state.
    void render();
    // Disables Compile until the next edit or load (nothing in the window does so now: Compile
    // is offered whenever there is a program and no run).
    void setCompileEnabled(bool on);
    // Loads a file without asking (the command line's --open); false when it cannot be read.
    bool openFile(const QString& path);
    // The Compile button's command, for the window (the command line's --open).
    CompileOutcome compile();

    CodeEditor* editor() const { return editor_; }
    PpgHighlighter* highlighter() const { return highlighter_; }

signals:
    // A compile replaced the program (ppg->compiled tells whether it succeeded). The previous
    // program object no longer exists.
    void compiled(TnmrPPG* ppg);
    // "Compile && Transfer" compiled successfully.
    void transferRequested();
    // The editor's caret: line and column from 1.
    void caretMoved(int line, int column);
    // What the window's title shows for the editor (EditorModel::titleText) changed.
    void titleChanged(const QString& text);
    // Another file was loaded into the editor: what the previous program left (its scan
    // counter, its variable log) no longer applies.
    void programOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A run may have started or ended while another page was shown.
    void showEvent(QShowEvent* event) override;

private:
    class Hooks;
    class QtDialogs;

    EditorDialogs& dialogs();
    void afterCompile(TnmrPPG* ppg);
    void editorChanged();
    void historyRowChanged(int row);
    void showHistoryMenu(const QPoint& at);
    void errorDoubleClicked(const QPoint& at);
    void renderText();
    void renderButtons();
    // Runs a command of the operator's that may load another file, then renders.
    void byOperator(const std::function<void()>& command);

    std::unique_ptr<Hooks> hooks_;
    std::unique_ptr<QtDialogs> qtDialogs_;
    EditorDialogs* dialogs_ = nullptr;
    EditorModel model_;

    QPushButton* newButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* saveAsButton_ = nullptr;
    QPushButton* compileButton_ = nullptr;
    QPushButton* compileAndTransferButton_ = nullptr;
    QLabel* currentFileNameLabel_ = nullptr;
    CodeEditor* editor_ = nullptr;
    PpgHighlighter* highlighter_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* caretLabel_ = nullptr;
    QTabWidget* messagePages_ = nullptr;
    QPlainTextEdit* errorMemo_ = nullptr;
    QPlainTextEdit* warningsMemo_ = nullptr;
    QListWidget* historyList_ = nullptr;
    QMenu* historyMenu_ = nullptr;

    // The text version the editor shows, and whether its file was not UTF-8 (it is then written
    // back byte for byte as Latin-1).
    unsigned shownTextVersion_ = ~0U;
    bool latin1_ = false;
    // The text the model gave at the last load, and as the editor showed it.
    std::string loadedText_;
    std::string loadedShown_;
    bool rendering_ = false;
    QString shownTitle_;
};

} // namespace znmr::app
