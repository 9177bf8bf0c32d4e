#pragma once

// Helpers the parts of the "NMR" page share.

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>

#include <string>

#include "app/widget_helpers.h"

namespace znmr::app {

// A read-only memo in the fixed-pitch font.
inline QPlainTextEdit* fixedPitchMemo(const char* name) {
    auto* m = readOnlyMemo(name);
    m->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return m;
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A digit, backspace or Enter as the key handlers of the boxes take it; other keys give 0.
inline char keyChar(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return 13;
    if (e->key() == Qt::Key_Backspace)
        return 8;
    const QString t = e->text();
    return t.size() == 1 && t[0].unicode() < 128 ? static_cast<char>(t[0].unicode()) : 0;
}

} // namespace znmr::app
