/*
 * Draws the plot's canvas calls with a QPainter. The setters only store pen, brush, mode and font
 * in the canvas; each drawing call then loads what it needs into the painter, through usePen for
 * lines and outlined figures or useCopy for fills and text. Figures are given by corners whose
 * right and bottom lie just outside, which is converted here to Qt's rectangles.
 */
#include "plot/qt/painter_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>

namespace znmr::plot {

namespace {

// The corners of a figure, right and bottom outside it, as Qt's rectangle of the pixels inside.
QRect inside(int left, int top, int right, int bottom) {
    // A QRect built from two points includes both of them, hence the 1 taken off: corners 0 and 10
    // cover the ten pixels 0 to 9.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QColor toQColor(TColor c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

PainterCanvas::PainterCanvas(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height), font_(painter.font()) {
    // Pixel-exact lines: the plot's geometry is worked out to the pixel.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void PainterCanvas::setPenWidth(int width) {
    // Qt takes a width of 0 as a cosmetic pen, so 1 is the least that is passed on.
    penWidth_ = std::max(1, width);
}

void PainterCanvas::setPenColor(TColor color) {
    penColor_ = toQColor(color);
}

void PainterCanvas::setPenMode(PenMode mode) {
    penMode_ = mode;
}

void PainterCanvas::setBrushColor(TColor color) {
    brushColor_ = toQColor(color);
}

void PainterCanvas::setFontName(const std::string& name) {
    font_.setFamily(qText(name));
}

void PainterCanvas::setFontSize(int size) {
    // Points to pixels at 96 per inch: size 8 gives 10.67, rounded to 11. Qt wants a pixel size
    // above 0, hence the lower bound.
    font_.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 96.0 / 72.0))));
}

void PainterCanvas::setFontStyle(const TFontStyles& style) {
    font_.setBold(style.bold);
    font_.setItalic(style.italic);
    font_.setUnderline(style.underline);
    font_.setStrikeOut(style.strikeOut);
}

void PainterCanvas::setFontColor(TColor color) {
    fontColor_ = toQColor(color);
}

// Loaded anew for each figure, since textOut leaves its own pen in the painter and useCopy resets
// the mode. The brush is set too, so rectangle and ellipse also paint their interior.
void PainterCanvas::usePen() {
    QPen pen(penColor_);
    pen.setWidth(penWidth_);
    // Wide pens end and join round, so that a curve of short lines stays smooth.
    pen.setCapStyle(penWidth_ > 1 ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter_.setPen(pen);
    painter_.setBrush(brushColor_);
    painter_.setCompositionMode(penMode_ == PenMode::invert ? QPainter::RasterOp_NotDestination
                                                            : QPainter::CompositionMode_SourceOver);
}

void PainterCanvas::useCopy() {
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void PainterCanvas::fillRect(int left, int top, int right, int bottom) {
    useCopy();
    painter_.fillRect(inside(left, top, right, bottom), brushColor_);
}

// Qt's outline reaches one pixel past the rectangle's width, so the size is one less than the
// figure's: corners 0 and 10 give width 9, with the outline on columns 0 and 9.
void PainterCanvas::rectangle(int left, int top, int right, int bottom) {
    usePen();
    // The outline runs along the outermost pixels of the figure.
    painter_.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void PainterCanvas::moveTo(int x, int y) {
    at_ = QPoint(x, y);
}

void PainterCanvas::lineTo(int x, int y) {
    usePen();
    const QPoint to(x, y);
    painter_.drawLine(at_, to);
    // The end becomes the next start, so one moveTo followed by several lineTo calls draws a
    // connected curve.
    at_ = to;
}

void PainterCanvas::ellipse(int left, int top, int right, int bottom) {
    usePen();
    painter_.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void PainterCanvas::textOut(int x, int y, const std::string& text) {
    useCopy();
    const QString t = qText(text);
    const QFontMetrics metrics(font_);
    // The text's box is filled with the brush colour first, covering whatever lies under the
    // label. Qt places text by its baseline, so the ascent is added below to make y the top of the
    // box.
    painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(t), metrics.height()), brushColor_);
    painter_.setFont(font_);
    painter_.setPen(fontColor_);
    painter_.drawText(x, y + metrics.ascent(), t);
}

TextExtent PainterCanvas::textExtent(const std::string& text) {
    // Measured with the same font and metrics as the box in textOut, so a caller can place a label
    // by this size before drawing it.
    const QFontMetrics metrics(font_);
    return {metrics.horizontalAdvance(qText(text)), metrics.height()};
}

} // namespace znmr::plot
