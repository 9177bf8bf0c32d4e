/*
 * Builds the widgets of the pulse program editor and keeps them a picture of an EditorModel. A
 * handler passes the user's action to the model, and render() then copies the model's state back
 * into the controls. The model calls back through Hooks, for its questions and file dialogs as
 * well as for the end of a compile. While render() fills the controls, rendering_ silences the
 * handlers those changes would set off. The text has a path of its own, since the editor may not
 * show a file byte for byte: renderText() loads it when the model's text version moves, and
 * editorChanged() sends edits back.
 */
#include "app/editor_page.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/code_editor.h"
#include "app/modulation_page.h"
#include "app/ppg_highlighter.h"
#include "app/widget_helpers.h"

namespace znmr::app {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The low 24 bits are red, green and blue from high to low, and the top byte is replaced by full
// opacity: 0x120000FF gives 0xFF0000FF, plain blue.
QColor toQColor(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (rgb & 0xFFFFFFu)));
}

void setTextColor(QWidget* w, std::uint32_t rgb) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, toQColor(rgb));
    w->setPalette(p);
}

QPushButton* button(const char* name, const char* caption) {
    return named(new QPushButton(caption), name);
}

// A key for a command of the tool bar, named in its tooltip.
void giveShortcut(QPushButton* b, const QKeySequence& keys, const QString& what) {
    b->setShortcut(keys);
    b->setToolTip(what + " (" + keys.toString(QKeySequence::NativeText) + ")");
}

QPlainTextEdit* readOnlyPane(const char* name) {
    auto* pane = named(new QPlainTextEdit, name);
    pane->setReadOnly(true);
    return pane;
}

} // namespace

// The file dialogs and message boxes of the platform.
class EditorPage::QtDialogs final : public EditorDialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}

    // Anything but Yes counts as no, including closing the box.
    Answer ask(const std::string& question) override {
        return QMessageBox::question(parent_, "ZORVANEK NMR", q(question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? Answer::yes
                   : Answer::no;
    }
    void showMessage(const std::string& text) override {
        QMessageBox::information(parent_, "ZORVANEK NMR", q(text));
    }
    // The proposed path, when there is one, takes the place of the folder as the dialog's starting
    // point. The result is empty when the user cancels, so the model must take nullopt as "do
    // nothing chosen" and not as an empty path.
    std::optional<std::string> chooseFile(FileChooser which, const std::string& folder,
                                          const std::string& proposed) override {
        const QString start = q(proposed.empty() ? folder : proposed);
        QString chosen;
        switch (which) {
        case FileChooser::open:
            chosen = QFileDialog::getOpenFileName(parent_, "Open", start, programFilter);
            break;
        case FileChooser::saveAs:
            // The model asks about overwriting itself.
            chosen = QFileDialog::getSaveFileName(parent_, "Save As", start, programFilter, nullptr,
                                                  QFileDialog::DontConfirmOverwrite);
            break;
        case FileChooser::exportListing:
            chosen =
                QFileDialog::getSaveFileName(parent_, "Export to File", start,
                                             "Compiled listings (*.ch1 *.ch2 *.ch3);;All files (*)",
                                             nullptr, QFileDialog::DontConfirmOverwrite);
            break;
        case FileChooser::openModulationParams:
            chosen = QFileDialog::getOpenFileName(parent_, "Open", start);
            break;
        // DontConfirmOverwrite is not set here, so the dialog itself asks before an existing file
        // is chosen.
        case FileChooser::saveModulationLines:
            chosen = QFileDialog::getSaveFileName(parent_, "Save", start);
            break;
        }
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdString();
    }

private:
    static constexpr const char* programFilter = "Pulse programs (*.ppg);;All files (*)";
    QWidget* parent_;
};

// What the model asks of the page.
class EditorPage::Hooks final : public EditorHooks {
public:
    explicit Hooks(EditorPage& page) : page_(page) {}
    // dialogs() is looked up at each call, so a change made by setDialogs() holds from the next
    // question on without the model being told.
    Answer ask(const std::string& question) override { return page_.dialogs().ask(question); }
    void showMessage(const std::string& text) override { page_.dialogs().showMessage(text); }
    std::optional<std::string> chooseFile(FileChooser which, const std::string& folder,
                                          const std::string& proposed) override {
        return page_.dialogs().chooseFile(which, folder, proposed);
    }
    void compileFinished(TnmrPPG* ppg) override { page_.afterCompile(ppg); }
    void transferRequested() override { emit page_.transferRequested(); }

private:
    EditorPage& page_;
};

// The members are built in the order of the class declaration, so hooks_ and qtDialogs_ exist
// before model_ is given the hooks, and they are destroyed after it. Keep model_ declared below
// both. Hooks only stores the reference to the page, which is still under construction at this
// point.
EditorPage::EditorPage(QWidget* parent)
    : QWidget(parent), hooks_(std::make_unique<Hooks>(*this)),
      qtDialogs_(std::make_unique<QtDialogs>(this)), model_(*hooks_) {
    newButton_ = button("SpeedButton3", "New");
    openButton_ = button("SpeedButton1", "Open");
    saveButton_ = button("ppgSaveBtn", "Save");
    saveAsButton_ = button("SpeedButton2", "Save As");
    compileButton_ = button("compileButton", "Compile");
    // The doubled ampersand shows as one; a single one would mark the next character as the
    // button's mnemonic.
    compileAndTransferButton_ = button("compileAndTransferButton", "Compile && Transfer");
    auto* toolBar = new QHBoxLayout;
    for (QPushButton* b : {newButton_, openButton_, saveButton_, saveAsButton_})
        toolBar->addWidget(b);
    toolBar->addSpacing(24);
    toolBar->addWidget(compileButton_);
    toolBar->addWidget(compileAndTransferButton_);
    toolBar->addStretch(1);
    giveShortcut(openButton_, QKeySequence(Qt::CTRL | Qt::Key_O), "Open a pulse program");
    giveShortcut(saveButton_, QKeySequence(Qt::CTRL | Qt::Key_S), "Save the pulse program");
    giveShortcut(compileButton_, QKeySequence(Qt::Key_F7), "Compile the saved pulse program");
    giveShortcut(compileAndTransferButton_, QKeySequence(Qt::Key_F8),
                 "Compile and send the program to the pulser");

    currentFileNameLabel_ = new QLabel;
    currentFileNameLabel_->setObjectName("currentFileNameLabel");
    currentFileNameLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    editor_ = new CodeEditor;
    editor_->setObjectName("PPGMemo");
    highlighter_ = new PpgHighlighter(editor_->document());
    statusBar_ = new QStatusBar;
    statusBar_->setObjectName("EditorStatusBar");
    statusBar_->setSizeGripEnabled(false);
    caretLabel_ = new QLabel(q(caretText(1, 1)));
    statusBar_->addWidget(caretLabel_);
    auto* editorBox = new QWidget;
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(editor_, 1);
    editorLayout->addWidget(statusBar_);

    errorMemo_ = readOnlyPane("errorMessageMemo");
    warningsMemo_ = readOnlyPane("WarningsMemo");
    setTextColor(warningsMemo_, pane_color::blue);
    messagePages_ = new QTabWidget;
    messagePages_->setObjectName("PageControl3");
    messagePages_->addTab(errorMemo_, "Error(s)");
    messagePages_->addTab(warningsMemo_, "Warning(s)");

    historyList_ = new QListWidget;
    historyList_->setObjectName("EditorHistoryListBox");
    // With this policy the list emits customContextMenuRequested, which opens historyMenu_ below,
    // instead of handling the menu itself.
    historyList_->setContextMenuPolicy(Qt::CustomContextMenu);
    historyMenu_ = new QMenu(this);
    QAction* close = historyMenu_->addAction("Close");
    close->setObjectName("ClosePopup");
    auto* historyPages = new QTabWidget;
    historyPages->setObjectName("HistoryPageControl");
    historyPages->addTab(historyList_, "Recent Files");
    // The modulation page gets a function rather than a reference, so that it too follows a later
    // setDialogs().
    historyPages->addTab(new ModulationPage([this]() -> EditorDialogs& { return dialogs(); }),
                         "Modulation");

    auto* editorAndMessages = new QSplitter(Qt::Vertical);
    editorAndMessages->addWidget(editorBox);
    editorAndMessages->addWidget(messagePages_);
    editorAndMessages->setStretchFactor(0, 4);
    editorAndMessages->setStretchFactor(1, 1);
    auto* columns = new QSplitter(Qt::Horizontal);
    columns->addWidget(editorAndMessages);
    columns->addWidget(historyPages);
    columns->setStretchFactor(0, 3);
    columns->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolBar);
    layout->addWidget(currentFileNameLabel_);
    layout->addWidget(columns, 1);

    // New, Save and Save As only render. Commands that may bring in another program, which are
    // Open, a click in the history and Close, go through byOperator(), which also reports the
    // change by programOpened().
    connect(newButton_, &QPushButton::clicked, this, [this] {
        model_.newFile();
        render();
    });
    connect(openButton_, &QPushButton::clicked, this,
            [this] { byOperator([this] { model_.open(); }); });
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        model_.save();
        render();
    });
    connect(saveAsButton_, &QPushButton::clicked, this, [this] {
        model_.saveAs();
        render();
    });
    connect(compileButton_, &QPushButton::clicked, this, [this] { compile(); });
    connect(compileAndTransferButton_, &QPushButton::clicked, this, [this] {
        model_.compileAndTransfer();
        render();
    });
    connect(editor_, &QPlainTextEdit::textChanged, this, &EditorPage::editorChanged);
    connect(editor_, &CodeEditor::caretMoved, this, [this](int line, int column) {
        caretLabel_->setText(q(caretText(line, column)));
        emit caretMoved(line, column);
    });
    connect(historyList_, &QListWidget::currentRowChanged, this, &EditorPage::historyRowChanged);
    connect(historyList_, &QWidget::customContextMenuRequested, this, &EditorPage::showHistoryMenu);
    connect(close, &QAction::triggered, this,
            [this] { byOperator([this] { model_.closeHistoryEntry(); }); });
    // The mouse events of a scrolling pane go to its viewport; a filter on errorMemo_ itself would
    // not see the double click.
    errorMemo_->viewport()->installEventFilter(this);

    // Nothing outside can be connected yet, so a titleChanged() emitted here reaches no one. As
    // shownTitle_ is then already set, the window has to read the first title from model().
    render();
}

void EditorPage::showEvent(QShowEvent* event) {
    renderButtons();
    QWidget::showEvent(event);
}

// Defined here because the unique_ptr members need the complete Hooks and QtDialogs to delete
// them, and the header only declares those classes.
EditorPage::~EditorPage() = default;

void EditorPage::setDialogs(EditorDialogs* dialogs) {
    dialogs_ = dialogs;
}

EditorDialogs& EditorPage::dialogs() {
    return dialogs_ != nullptr ? *dialogs_ : *qtDialogs_;
}

void EditorPage::setCompileEnabled(bool on) {
    model_.setCompileEnabled(on);
    renderButtons();
}

bool EditorPage::openFile(const QString& path) {
    const bool ok = model_.openPPGFile(path.toStdString());
    render();
    return ok;
}

// compiled() is not emitted here but in afterCompile(), which the model reaches through
// Hooks::compileFinished().
CompileOutcome EditorPage::compile() {
    const CompileOutcome outcome = model_.compile();
    render();
    return outcome;
}

void EditorPage::afterCompile(TnmrPPG* ppg) {
    highlighter_->setNames(toQStringList(model_.gateNames()),
                           toQStringList(model_.variableNames()));
    render();
    // render() marks the error line only when it loads a new text version, and a compile may leave
    // the text as it was, so the mark is set here in any case. It comes after render(), which may
    // replace the whole text.
    editor_->markErrorLine(model_.errorLineInEditor().value_or(0));
    if (!model_.ppgCompiled())
        messagePages_->setCurrentWidget(errorMemo_);
    // Emitted last, so that listeners find the page already showing the result.
    emit compiled(ppg);
}

void EditorPage::editorChanged() {
    // Loading a file changes the text before loadedShown_ is updated; without this test the new
    // text would be compared with the previous file's and taken for an edit.
    if (rendering_)
        return;
    const QString text = editor_->toPlainText();
    // The text goes back in the encoding found at the last load. Example: a file of a byte order
    // mark and "A" is shown as "A", so a mere recolouring gives "A", which stands for the full
    // file and equals the model's text. Typing "B" sends "AB"; deleting it again restores the
    // original bytes, mark included.
    const std::string bytes = latin1_ ? text.toLatin1().toStdString() : text.toStdString();
    // The highlighter's recolouring reports a change of the document too; only a change of the
    // text is an edit. The editor may show a file other than its bytes (it drops a UTF-8 byte
    // order mark): its text as loaded stands for the file's own.
    const std::string& edited = bytes == loadedShown_ ? loadedText_ : bytes;
    if (edited == model_.text())
        return;
    model_.editText(edited);
    renderButtons();
}

void EditorPage::historyRowChanged(int row) {
    // render() refills the list and sets its row, which also reports a row change; without this
    // test that would count as a click and could open a file.
    if (rendering_)
        return;
    byOperator([this, row] { model_.historyClick(row); });
}

void EditorPage::showHistoryMenu(const QPoint& at) {
    // The menu closes the model's selected entry; the list shows that one while it is open.
    render();
    // The position arrives in the viewport's coordinates. popup() returns at once, and the choice
    // arrives later through the action's triggered signal.
    historyMenu_->popup(historyList_->viewport()->mapToGlobal(at));
}

bool EditorPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == errorMemo_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        errorDoubleClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The event ends here, so the pane does not also select the word under the mouse.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EditorPage::errorDoubleClicked(const QPoint& at) {
    // A wrapped message is still one block: the block number is the message's index.
    const int block = errorMemo_->cursorForPosition(at).blockNumber();
    if (block < 0)
        return;
    // An empty pane still has one block, so the model can be asked for message 0 when there is
    // none. The caret moves only after render(), because loading a text would put it back at the
    // start.
    const auto line = model_.goToError(static_cast<std::size_t>(block));
    render();
    if (line)
        editor_->goToLine(*line);
}

void EditorPage::renderText() {
    // Setting the text again would lose the caret position and the undo history, so it happens
    // only for a new version.
    if (shownTextVersion_ == model_.textVersion())
        return;
    shownTextVersion_ = model_.textVersion();
    const std::string bytes = model_.text();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoding runs in this conversion to QString, so hasError() can be asked only afterwards.
    // Example: a lone byte 0xB5 is not valid UTF-8; the file is then read as Latin-1, where it
    // becomes U+00B5 and is written back as 0xB5.
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Files of the Windows program are in its ANSI code page, which Latin-1 keeps byte for
    // byte.
    latin1_ = utf8.hasError();
    if (latin1_)
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    editor_->setPlainText(text);
    // Read back from the editor, not taken from the decoded text, since the editor may alter it,
    // for instance in its line ends. The encoding must be the one editorChanged() uses, or the two
    // would not compare equal.
    const QString shown = editor_->toPlainText();
    loadedShown_ = latin1_ ? shown.toLatin1().toStdString() : shown.toStdString();
    loadedText_ = bytes;
    editor_->markErrorLine(model_.errorLineInEditor().value_or(0));
}

void EditorPage::renderButtons() {
    saveButton_->setEnabled(model_.saveEnabled());
    compileButton_->setEnabled(model_.compileEnabled());
    compileAndTransferButton_->setEnabled(model_.compileEnabled());
    const QString title = q(model_.titleText());
    // This runs after each edit, so the signal is held back until the title really differs.
    if (title != shownTitle_) {
        shownTitle_ = title;
        emit titleChanged(title);
    }
}

void EditorPage::render() {
    // The earlier value is put back at the end, not false: a listener to titleChanged() may call
    // render() again, and the inner call must not lift the guard while the outer one is still
    // filling controls.
    const bool wasRendering = rendering_;
    rendering_ = true;
    renderText();
    renderButtons();
    currentFileNameLabel_->setText(q(model_.currentFileName()));

    showItems(historyList_, model_.historyLines());
    historyList_->setCurrentRow(model_.selectedHistoryEntry());

    showLines(errorMemo_, model_.errorLines());
    setTextColor(errorMemo_, model_.errorColor());
    showLines(warningsMemo_, model_.warningLines());
    rendering_ = wasRendering;
}

void EditorPage::byOperator(const std::function<void()>& command) {
    // A copy, as the command may change the name. Going from "a.ppg" to "b.ppg" emits
    // programOpened(); loading "a.ppg" again, or ending with no file name, does not.
    const std::string before = model_.currentFileName();
    command();
    render();
    // A data set's copy of the program (opened by a save) is still the program that ran.
    if (!model_.currentFileName().empty() && model_.currentFileName() != before)
        emit programOpened();
}

} // namespace znmr::app
