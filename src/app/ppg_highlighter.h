#pragma once

// Colours of the pulse program language in the editor: the words of the preamble and of the
// main part (in any case), `{` comments to the end of their line, numbers with their unit
// letter, and the gate and variable names the last compile knew. A declaration's caption, the
// text in parentheses after its value, is the operator's prose: no word in it is coloured.

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace znmr::app {

class PpgHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit PpgHighlighter(QTextDocument* document);

    // The gates and variables of the last compile; the text is coloured again.
    void setNames(const QStringList& gates, const QStringList& variables);

    // What each kind of word is drawn with, for the tests and the legend.
    const QTextCharFormat& declarationFormat() const { return declaration_; }
    const QTextCharFormat& commandFormat() const { return command_; }
    const QTextCharFormat& commentFormat() const { return comment_; }
    const QTextCharFormat& numberFormat() const { return number_; }
    const QTextCharFormat& gateFormat() const { return gate_; }
    const QTextCharFormat& variableFormat() const { return variable_; }
    const QTextCharFormat& captionFormat() const { return caption_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void apply(const QString& text, const QRegularExpression& pattern,
               const QTextCharFormat& format);

    QRegularExpression declarations_;
    QRegularExpression commands_;
    QRegularExpression numbers_;
    QRegularExpression gates_;
    QRegularExpression variables_;
    QTextCharFormat declaration_;
    QTextCharFormat command_;
    QTextCharFormat comment_;
    QTextCharFormat number_;
    QTextCharFormat gate_;
    QTextCharFormat variable_;
    QTextCharFormat caption_;
};

} // namespace znmr::app
