/*
 * Builds a page that turns rows of parameters and a template line into a list of generated lines,
 * which can be saved to a file. Rows are typed or loaded into the upper memo, the Map button
 * combines them with the template into the lower memo, and Save writes that memo out. The memos
 * themselves hold the data: each handler reads their text anew, so edits by hand count in both.
 * Parsing, mapping and file access are left to functions outside the widget, and their messages go
 * to the operator through the dialogs.
 */
#include "app/modulation_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/editor_page.h"
#include "app/model/memo_text.h"
#include "app/model/modulation.h"
#include "app/widget_helpers.h"

namespace znmr::app {

namespace {

// The memo's lines as the operator sees them: an empty memo has none, and the line end after
// the last line does not start another.
std::vector<std::string> memoLines(const QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    std::vector<std::string> lines;
    if (text.isEmpty())
        return lines;
    // Only one line end is dropped, so blank lines at the end still count: "a" with one line end
    // gives one line, with two it gives "a" and an empty line.
    if (text.endsWith('\n'))
        text.chop(1);
    for (const QString& line : text.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

QPushButton* button(const char* name, const char* caption) {
    return named(new QPushButton(caption), name);
}

} // namespace

// Takes a function rather than the dialogs themselves; the handlers call it each time they need a
// dialog, so it must stay callable as long as the page lives.
ModulationPage::ModulationPage(std::function<EditorDialogs&()> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
    // The widgets are made without a parent; adding them to layouts that end up under the page's
    // own layout makes the page their owner.
    modParamsMemo_ = named(new QPlainTextEdit, "modParamsMemo");
    modParamsMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    openModParamsButton_ = button("openModParamsButton", "Open");
    clearModParamsButton_ = button("clearModParamsButton", "Clear");
    seqEdit_ = named(new QLineEdit, "seqEdit");
    mapModParamsButton_ = button("mapModParamsButton", "Map");
    modSeqMemo_ = named(new QPlainTextEdit, "modSeqMemo");
    modSeqMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    modSeqSaveButton_ = button("modSeqSaveButton", "Save");
    clearModSeqMemoButton_ = button("clearModSeqMemoButton", "Clear");

    auto* paramsButtons = new QHBoxLayout;
    paramsButtons->addWidget(openModParamsButton_);
    paramsButtons->addWidget(clearModParamsButton_);
    paramsButtons->addStretch(1);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(new QLabel("ppg Line"));
    templateRow->addWidget(seqEdit_, 1);
    templateRow->addWidget(mapModParamsButton_);
    auto* seqButtons = new QHBoxLayout;
    seqButtons->addWidget(modSeqSaveButton_);
    seqButtons->addWidget(clearModSeqMemoButton_);
    seqButtons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    // Both memos have the same stretch factor, so they share the spare height while the button
    // rows keep theirs.
    layout->addWidget(modParamsMemo_, 1);
    layout->addLayout(paramsButtons);
    layout->addLayout(templateRow);
    layout->addWidget(modSeqMemo_, 1);
    layout->addLayout(seqButtons);

    connect(openModParamsButton_, &QPushButton::clicked, this,
            &ModulationPage::openModParamsButtonClick);
    connect(clearModParamsButton_, &QPushButton::clicked, this,
            &ModulationPage::clearModParamsButtonClick);
    connect(mapModParamsButton_, &QPushButton::clicked, this,
            &ModulationPage::mapModParamsButtonClick);
    connect(modSeqSaveButton_, &QPushButton::clicked, this, &ModulationPage::modSeqSaveButtonClick);
    connect(clearModSeqMemoButton_, &QPushButton::clicked, this,
            &ModulationPage::clearModSeqMemoButtonClick);
}

void ModulationPage::openModParamsButtonClick() {
    // An empty choice means there is nothing to open, and the memo stays as it is.
    const auto chosen = dialogs_().chooseFile(FileChooser::openModulationParams, {}, {});
    if (!chosen)
        return;
    try {
        // The file is loaded before showLines runs, so a failed load leaves the memo's earlier
        // text in place.
        showLines(modParamsMemo_, loadMemoLines(*chosen));
    } catch (const FileError& e) {
        dialogs_().showMessage(e.what());
    }
}

void ModulationPage::clearModParamsButtonClick() {
    modParamsMemo_->clear();
}

void ModulationPage::mapModParamsButtonClick() {
    // Read once, so that the template checked is also the one mapped.
    const std::string text = seqEdit_->text().toStdString();
    // A faulty template leaves the earlier result alone; a faulty row keeps the lines before it.
    if (const auto fault = parseModulationTemplate(text).message) {
        dialogs_().showMessage(*fault);
        return;
    }
    const ModulationResult result = mapModulation(text, memoLines(modParamsMemo_));
    // Shown before the message, so the operator already sees the lines made up to a faulty row
    // when the message about it appears.
    showLines(modSeqMemo_, result.lines);
    if (result.message)
        dialogs_().showMessage(*result.message);
}

void ModulationPage::modSeqSaveButtonClick() {
    // Taken once, before the file dialog, so that the lines checked are exactly those saved. A
    // refusal comes first and spares the operator choosing a file for nothing.
    const std::vector<std::string> lines = memoLines(modSeqMemo_);
    if (const auto refusal = modulationSaveRefusal(lines)) {
        dialogs_().showMessage(*refusal);
        return;
    }
    const auto chosen = dialogs_().chooseFile(FileChooser::saveModulationLines, {}, {});
    if (!chosen)
        return;
    try {
        saveModulationLines(lines, *chosen);
    } catch (const FileError& e) {
        dialogs_().showMessage(e.what());
    }
}

void ModulationPage::clearModSeqMemoButtonClick() {
    modSeqMemo_->clear();
}

} // namespace znmr::app
