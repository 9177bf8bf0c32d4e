#pragma once

// The drawing's canvas on a QPainter: a widget's paint event or a QImage for a file. The
// inverting pen is QPainter::RasterOp_NotDestination, which inverts every pixel under the pen
// whatever its colour, so that a line drawn twice leaves the surface as it was; like all raster
// operations it needs the raster paint engine (QImage, and widgets painted through their
// backing store). Font sizes are points at 96 pixels per inch, the resolution the plot's
// margins and text positions were laid out for, whatever the surface's own resolution.

#include <QColor>
#include <QFont>
#include <QPoint>

#include "plot/canvas.h"

class QPainter;

namespace znmr::plot {

class PainterCanvas : public Canvas {
public:
    // Paints with `painter` (active, and outliving the canvas) onto a surface of width x height
    // pixels. Starts with a 1-pixel black pen in copy mode, a white brush and the painter's font.
    PainterCanvas(QPainter& painter, int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }

    void setPenWidth(int width) override;
    void setPenColor(TColor color) override;
    void setPenMode(PenMode mode) override;
    void setBrushColor(TColor color) override;
    void setFontName(const std::string& name) override;
    void setFontSize(int size) override;
    void setFontStyle(const TFontStyles& style) override;
    void setFontColor(TColor color) override;

    void fillRect(int left, int top, int right, int bottom) override;
    void rectangle(int left, int top, int right, int bottom) override;
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void ellipse(int left, int top, int right, int bottom) override;
    void textOut(int x, int y, const std::string& text) override;
    TextExtent textExtent(const std::string& text) override;

private:
    // Pen, brush and mode for the figures drawn with the pen.
    void usePen();
    // Plain copying, for fills and text, which the pen's mode does not touch.
    void useCopy();

    QPainter& painter_;
    int width_;
    int height_;
    int penWidth_ = 1;
    QColor penColor_{Qt::black};
    PenMode penMode_ = PenMode::copy;
    QColor brushColor_{Qt::white};
    QFont font_;
    QColor fontColor_{Qt::black};
    QPoint at_;
};

// A colour of the data set (0xRRGGBB) for Qt.
QColor toQColor(TColor color);

} // namespace znmr::plot
