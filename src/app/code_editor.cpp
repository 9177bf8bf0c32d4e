/*
 * Shows text with numbered lines and moves to, selects or marks a line by its number. The numbers
 * are painted by the editor itself onto a child widget lying in the left viewport margin, and the
 * block count, update and resize handlers keep that widget's width, position and contents in step
 * with the text. Callers count lines from 1 and Qt's text blocks from 0, so the methods convert by
 * one in each direction. Caret changes leave through caretMoved.
 */
#include "app/code_editor.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>

namespace znmr::app {

// The margin beside the editor; it only forwards its painting to the editor, which knows where
// each line is.
class LineNumberArea : public QWidget {
public:
    // The parent is the editor, not its viewport, so the area sits beside the text and Qt deletes
    // it with the editor.
    explicit LineNumberArea(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->lineNumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintLineNumbers(event); }

private:
    CodeEditor* editor_;
};

namespace {

// White text on black, as the operators know the editor.
const QColor background(0, 0, 0);
const QColor foreground(255, 255, 255);
const QColor marginBackground(40, 40, 40);
const QColor marginNumbers(150, 150, 150);

} // namespace

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, foreground);
    setPalette(p);
    // A tab as wide as four characters, like the programs' indentation.
    setTabStopDistance(4 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));

    // Created before the connections and the first margin update, because resizeEvent and
    // updateLineNumberArea use the pointer without a null test.
    lineNumberArea_ = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMarginWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { emit caretMoved(caretLine(), caretColumn()); });
    // blockCountChanged reports changes only, so the first width has to be set here.
    updateMarginWidth();
}

int CodeEditor::caretLine() const {
    return textCursor().blockNumber() + 1;
}

int CodeEditor::caretColumn() const {
    return textCursor().positionInBlock() + 1;
}

void CodeEditor::goToLine(int line) {
    const int last = document()->blockCount();
    // With 10 lines, 0 goes to block 0 and 99 to block 9. Even an empty document has one block, so
    // the clamp range is valid.
    const QTextBlock block = document()->findBlockByNumber(std::clamp(line, 1, last) - 1);
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
    setFocus();
    // setTextCursor reports no move when the caret was already there; the status bar must still
    // show where it is.
    emit caretMoved(caretLine(), caretColumn());
}

void CodeEditor::selectLine(int line) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    // Unlike goToLine, a number outside the text is ignored instead of clamped.
    if (line < 1 || !block.isValid())
        return;
    QTextCursor cursor(block);
    // The anchor stays at the line's start and the caret ends behind its last character, so a
    // 5-character line reports column 6.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    centerCursor();
    emit caretMoved(caretLine(), caretColumn());
}

void CodeEditor::markErrorLine(int line) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    QList<QTextEdit::ExtraSelection> marks;
    // Cleared first, so a number outside the text removes the old mark and leaves 0.
    errorLine_ = 0;
    if (line >= 1 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(0x80, 0x10, 0x10));
        // The cursor selects no text; this property stretches the background over the full width.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        marks.push_back(mark);
        errorLine_ = line;
    }
    // Replaces the whole list of extra selections, so any other kind added later must be included
    // here.
    setExtraSelections(marks);
}

int CodeEditor::lineNumberAreaWidth() const {
    int digits = 1;
    // 1234 is divided three times, giving 4 digits. The minimum of 3 keeps the margin from
    // changing width below 1000 lines.
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    digits = std::max(digits, 3);
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void CodeEditor::updateMarginWidth() {
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

// A nonzero dy means the text scrolled, so the numbers move by the same amount; otherwise just the
// strip beside the changed text is repainted.
void CodeEditor::updateLineNumberArea(const QRect& rect, int dy) {
    if (dy != 0)
        lineNumberArea_->scroll(0, dy);
    else
        lineNumberArea_->update(0, rect.y(), lineNumberArea_->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateMarginWidth();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    lineNumberArea_->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
}

void CodeEditor::paintLineNumbers(QPaintEvent* event) {
    QPainter painter(lineNumberArea_);
    painter.fillRect(event->rect(), marginBackground);
    painter.setPen(marginNumbers);
    painter.setFont(font());
    // Starts at the first visible block and walks down until past the area to repaint, so the cost
    // does not grow with the document. The margin and the viewport share their top edge, so text
    // positions fit here unchanged.
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int height = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        // Hidden blocks are not drawn but still count in the numbering.
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, lineNumberArea_->width() - 4, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top = bottom;
    }
}

} // namespace znmr::app
