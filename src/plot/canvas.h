#pragma once

// What the drawing of a data set needs of a paint surface. Coordinates are pixels with the
// origin at the top left. Rectangles and ellipses take the corners (left, top) and (right,
// bottom) with the right and bottom edges outside the figure, as a window system's GDI does.
// The drawing state (pen, brush, font, current position) stays until it is set again.

#include <string>

#include "data/fid.h"

namespace znmr::plot {

// How the pen puts its pixels down: with its colour, or by inverting what is under it (so that
// drawing the same line twice leaves the surface as it was).
enum class PenMode { copy, invert };

struct TextExtent {
    int width = 0;
    int height = 0;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    virtual void setPenWidth(int width) = 0;
    virtual void setPenColor(TColor color) = 0;
    virtual void setPenMode(PenMode mode) = 0;
    virtual void setBrushColor(TColor color) = 0;
    // Font sizes are in points.
    virtual void setFontName(const std::string& name) = 0;
    virtual void setFontSize(int size) = 0;
    virtual void setFontStyle(const TFontStyles& style) = 0;
    virtual void setFontColor(TColor color) = 0;

    // The rectangle filled with the brush, no outline.
    virtual void fillRect(int left, int top, int right, int bottom) = 0;
    // Outline with the pen, inside filled with the brush.
    virtual void rectangle(int left, int top, int right, int bottom) = 0;
    // Moves the current position; lineTo draws from it with the pen and moves it to the end.
    virtual void moveTo(int x, int y) = 0;
    virtual void lineTo(int x, int y) = 0;
    // The ellipse inside the bounding box, outlined with the pen and filled with the brush.
    virtual void ellipse(int left, int top, int right, int bottom) = 0;
    // Text in the font with its top left corner at (x, y), on the brush colour (the text's cell
    // is painted first, so that a shorter text with trailing blanks wipes a longer one).
    virtual void textOut(int x, int y, const std::string& text) = 0;
    virtual TextExtent textExtent(const std::string& text) = 0;
};

} // namespace znmr::plot
