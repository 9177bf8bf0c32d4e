#pragma once

// The pulse program editor: a plain text editor in a fixed-pitch font with the line numbers in
// a margin on its left, since the compiler's messages name lines by number.

#include <QPlainTextEdit>

namespace znmr::app {

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // Puts the caret at the start of a line (from 1; clamped to the text) and shows it.
    void goToLine(int line);
    // Selects a whole line (from 1; nothing when the text has no such line) and shows it,
    // leaving the focus where it is.
    void selectLine(int line);
    // Marks a whole line (from 1) with a dark red background, the line a compile error points
    // at; 0 removes the mark. The mark stays through edits until it is set again.
    void markErrorLine(int line);
    int markedErrorLine() const { return errorLine_; }
    // The caret's line and column, both from 1.
    int caretLine() const;
    int caretColumn() const;

    // The width the line-number margin needs for the current number of lines.
    int lineNumberAreaWidth() const;

signals:
    // The caret moved (a click, a key, a load): line and column from 1.
    void caretMoved(int line, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberArea;
    void paintLineNumbers(QPaintEvent* event);
    void updateMarginWidth();
    void updateLineNumberArea(const QRect& rect, int dy);

    QWidget* lineNumberArea_ = nullptr;
    int errorLine_ = 0;
};

} // namespace znmr::app
