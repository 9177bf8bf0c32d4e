#include "app/ppg_highlighter.h"

#include <algorithm>
#include <utility>

namespace znmr::app {

namespace {

// Words of the language are matched whole and without regard to case, as the compiler reads
// them.
QRegularExpression wordsPattern(QStringList words) {
    if (words.isEmpty())
        return QRegularExpression(); // an empty pattern: marks nothing (see apply)
    // The longest first, so a name that begins another one does not cut it short.
    std::sort(words.begin(), words.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& w : words)
        w = QRegularExpression::escape(w);
    return QRegularExpression("(?<![A-Za-z0-9_])(?:" + words.join('|') + ")(?![A-Za-z0-9_])",
                              QRegularExpression::CaseInsensitiveOption);
}

QTextCharFormat charFormat(const QColor& color, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setForeground(color);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

// Where the caption of a declaration line lies: from its "(" after the "=" up to and with its
// ")" (or the end of the code when it is not closed on this line); -1 when there is none.
std::pair<qsizetype, qsizetype> captionSpan(const QString& code) {
    const qsizetype equals = code.indexOf('=');
    const qsizetype open = equals < 0 ? -1 : code.indexOf('(', equals);
    if (open < 0)
        return {-1, 0};
    const qsizetype close = code.indexOf(')', open);
    return {open, (close < 0 ? code.size() : close + 1) - open};
}

constexpr int preambleState = 0;
constexpr int mainPartState = 1;

} // namespace

PpgHighlighter::PpgHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      declarations_(
          wordsPattern({"USES", "CLK", "TIME", "LOOP", "AMP", "INT", "PHASE", "FREQ", "AUX",
                        "START", "PHASELIST", "ACQPHASE", "AMPSHAPE", "PHASESHAPE", "APSHAPE"})),
      commands_(wordsPattern({"INIT", "PULSE", "DELAY", "LOOP", "ENDLP", "ASYNC", "SYNC", "ACCUM",
                              "RELAX", "READY", "EXTTRIG", "WAIT_H", "WAIT_L", "IMPORT", "CONTINUE",
                              "STANDBY"})),
      // A number, perhaps with a fraction and an exponent, and the unit letter of a duration;
      // not the digits inside a name such as T90.
      numbers_("(?<![A-Za-z0-9_.])(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?[numsNUMS]?"
               "(?![A-Za-z0-9_])"),
      // On the editor's black background.
      declaration_(charFormat(QColor(0x56, 0xB6, 0xF7), true)),
      command_(charFormat(QColor(0xFF, 0xD7, 0x5F), true)),
      comment_(charFormat(QColor(0x8A, 0xA8, 0x8A), false, true)),
      number_(charFormat(QColor(0xF7, 0x8C, 0x6C))), gate_(charFormat(QColor(0xE0, 0x8E, 0xF0))),
      variable_(charFormat(QColor(0x9C, 0xE0, 0x7A))),
      caption_(charFormat(QColor(0xD0, 0xD0, 0xD0), false, true)) {}

void PpgHighlighter::setNames(const QStringList& gates, const QStringList& variables) {
    gates_ = wordsPattern(gates);
    variables_ = wordsPattern(variables);
    rehighlight();
}

void PpgHighlighter::apply(const QString& text, const QRegularExpression& pattern,
                           const QTextCharFormat& f) {
    if (pattern.pattern().isEmpty())
        return;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), f);
    }
}

void PpgHighlighter::highlightBlock(const QString& text) {
    // The part before a comment only: a word inside a comment is part of the comment.
    const qsizetype brace = text.indexOf('{');
    QString code = brace < 0 ? text : text.left(brace);
    const bool mainPart = previousBlockState() == mainPartState;
    // Only the preamble declares; the parentheses of the main part are commands' arguments.
    const auto [captionStart, captionLength] =
        mainPart ? std::pair<qsizetype, qsizetype>{-1, 0} : captionSpan(code);
    if (captionStart >= 0)
        code.replace(captionStart, captionLength, QString(captionLength, ' '));
    apply(code, numbers_, number_);
    apply(code, variables_, variable_);
    apply(code, gates_, gate_);
    // LOOP is both a declaration and a command: in the preamble it declares, after the start
    // line it runs a loop. The words of the part a line is in are applied last.
    if (mainPart) {
        apply(code, declarations_, declaration_);
        apply(code, commands_, command_);
    } else {
        apply(code, commands_, command_);
        apply(code, declarations_, declaration_);
    }
    // The compiler ends the preamble at the first line that begins with "start".
    setCurrentBlockState(mainPart || code.trimmed().startsWith("start", Qt::CaseInsensitive)
                             ? mainPartState
                             : preambleState);
    if (captionStart >= 0)
        setFormat(static_cast<int>(captionStart), static_cast<int>(captionLength), caption_);
    if (brace >= 0)
        setFormat(static_cast<int>(brace), static_cast<int>(text.size() - brace), comment_);
}

} // namespace znmr::app
