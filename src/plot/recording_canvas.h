#pragma once

// A canvas that draws nothing and writes down every call with its arguments, one line each, so
// that tests can compare the drawing of a plot with the lines they expect:
//   fillRect 0 0 240 190        rectangle 20 45 220 145     moveTo 20 95       lineTo 40 75
//   ellipse 10 10 20 20         textOut 15 145 "0.1"        penWidth 1         penColor 555555
//   penMode copy|invert         brushColor 000000           fontName "Tahoma"  fontSize 11
//   fontStyle ----|BIUS         fontColor 00FFFF
// Colours are written as six upper-case hex digits RRGGBB; a font style as four letters B I U S
// (bold, italic, underline, strike-out), each replaced by '-' when off.

#include <string>
#include <vector>

#include "plot/canvas.h"

namespace znmr::plot {

class RecordingCanvas : public Canvas {
public:
    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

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
    // A fixed cell: 6 pixels a character, 13 high (not recorded: it draws nothing).
    TextExtent textExtent(const std::string& text) override;

    const std::vector<std::string>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

private:
    void record(std::string line) { calls_.push_back(std::move(line)); }

    int width_;
    int height_;
    std::vector<std::string> calls_;
};

} // namespace znmr::plot
