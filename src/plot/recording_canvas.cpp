/*
 * Turns canvas calls into lines of text instead of pixels, so that a drawing can be read or
 * compared as a list of operations. Each setter and drawing call formats its name and arguments
 * and passes the line to record, in the order the calls come. Values are written as given, without
 * the clamping or conversion a painting canvas may do.
 */
#include "plot/recording_canvas.h"

#include <cstdio>
#include <utility>

namespace znmr::plot {

namespace {

std::string colorText(TColor c) {
    // Six hex digits and the terminating zero fit in the eight bytes; the mask keeps a value with
    // a high byte from needing more digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%06X", c & 0xFFFFFFu);
    return buffer;
}

std::string corners(const char* op, int left, int top, int right, int bottom) {
    return std::string(op) + ' ' + std::to_string(left) + ' ' + std::to_string(top) + ' ' +
           std::to_string(right) + ' ' + std::to_string(bottom);
}

std::string point(const char* op, int x, int y) {
    return std::string(op) + ' ' + std::to_string(x) + ' ' + std::to_string(y);
}

} // namespace

void RecordingCanvas::setPenWidth(int width) {
    record("penWidth " + std::to_string(width));
}

void RecordingCanvas::setPenColor(TColor color) {
    record("penColor " + colorText(color));
}

void RecordingCanvas::setPenMode(PenMode mode) {
    record(std::string("penMode ") + (mode == PenMode::copy ? "copy" : "invert"));
}

void RecordingCanvas::setBrushColor(TColor color) {
    record("brushColor " + colorText(color));
}

void RecordingCanvas::setFontName(const std::string& name) {
    record("fontName \"" + name + '"');
}

void RecordingCanvas::setFontSize(int size) {
    record("fontSize " + std::to_string(size));
}

// Each style has a fixed place, with a dash when it is off: bold and underline give "B-U-".
void RecordingCanvas::setFontStyle(const TFontStyles& s) {
    std::string letters = "fontStyle ";
    letters += s.bold ? 'B' : '-';
    letters += s.italic ? 'I' : '-';
    letters += s.underline ? 'U' : '-';
    letters += s.strikeOut ? 'S' : '-';
    record(std::move(letters));
}

void RecordingCanvas::setFontColor(TColor color) {
    record("fontColor " + colorText(color));
}

void RecordingCanvas::fillRect(int left, int top, int right, int bottom) {
    record(corners("fillRect", left, top, right, bottom));
}

void RecordingCanvas::rectangle(int left, int top, int right, int bottom) {
    record(corners("rectangle", left, top, right, bottom));
}

void RecordingCanvas::moveTo(int x, int y) {
    record(point("moveTo", x, y));
}

void RecordingCanvas::lineTo(int x, int y) {
    record(point("lineTo", x, y));
}

void RecordingCanvas::ellipse(int left, int top, int right, int bottom) {
    record(corners("ellipse", left, top, right, bottom));
}

// The quotes keep spaces at either end of the text visible in the line.
void RecordingCanvas::textOut(int x, int y, const std::string& text) {
    record(point("textOut", x, y) + " \"" + text + '"');
}

// A fixed size of 6 by 13 per character byte, whatever font is set, keeps positions worked out
// from it independent of installed fonts: "1 M" measures 18 by 13, so a centred label starts 9
// left of its column. Measuring is not recorded.
TextExtent RecordingCanvas::textExtent(const std::string& text) {
    return {static_cast<int>(text.size()) * 6, 13};
}

} // namespace znmr::plot
