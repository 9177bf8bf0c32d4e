#pragma once

// Small helpers the pages and panels share to build and render their controls.

#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace znmr::app {

// Gives a new control its object name (the name the tests and the window find it by) and
// hands it back, so that creating and naming a control stay one expression.
template <class W> W* named(W* widget, const char* objectName) {
    widget->setObjectName(objectName);
    return widget;
}

inline QStringList toQStringList(const std::vector<std::string>& lines) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        out << QString::fromStdString(line);
    return out;
}

// A memo the program writes and the operator only reads; long lines scroll instead of wrapping.
inline QPlainTextEdit* readOnlyMemo(const char* objectName) {
    auto* memo = named(new QPlainTextEdit, objectName);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

// Shows the lines in a pane. The text is replaced only when it changed, so that rendering the
// same lines again keeps the pane's scroll position and selection. Returns whether it changed.
inline bool showLines(QPlainTextEdit* pane, const std::vector<std::string>& lines) {
    const QString text = toQStringList(lines).join('\n');
    if (pane->toPlainText() == text)
        return false;
    pane->setPlainText(text);
    return true;
}

// Shows the items in a list. The list is filled again only when they changed, so that
// rendering the same items again keeps its scroll position.
inline void showItems(QListWidget* list, const std::vector<std::string>& items) {
    const QStringList texts = toQStringList(items);
    bool same = list->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i)
        same = list->item(i)->text() == texts[i];
    if (!same) {
        list->clear();
        list->addItems(texts);
    }
}

} // namespace znmr::app
